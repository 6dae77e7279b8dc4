#include "media/movie/MovaraComponent.h"
#include "shell/dialogs/UniqueDestinationPath.h"

// Unique names: the name a saved file gets so that it replaces no file of the folder, counting
// up a "~(n)" copy number, in the case of the movie's own extension.

String matchExtensionCase (const String& moviePath, const String& extension)
{
    const String own = File (moviePath).getFileExtension();
    return own == own.toLowerCase() ? extension.toLowerCase() : extension.toUpperCase();
}

void MovaraComponent::makeUniqueName (const String& path, String& result, const String& extension)
{
    result = {};
    if (path.isEmpty())
        return;
    const File given (path);
    const File folder = given.getParentDirectory();
    StringArray taken;
    for (const auto& entry : RangedDirectoryIterator (folder, false, "*", File::findFiles))
        taken.add (entry.getFile().getFileName());

    const String name = given.getFileNameWithoutExtension();
    int number = parseCopyNumber (name);
    const String base = number >= 0 ? name.substring (0, name.lastIndexOf ("~(")) : name;
    String candidate = name + extension;
    // Names are compared exactly; a file the system finds under the candidate's name counts too,
    // so that on a case-blind disk (a recorder's FAT card) "CLIP.MP3" is never replaced by "clip.mp3".
    const auto isTaken = [&] (const String& n) { return taken.contains (n, false) || folder.getChildFile (n).existsAsFile(); };
    while (isTaken (candidate) && number < std::numeric_limits<int>::max())
    {
        number = number < 0 ? 1 : number + 1;
        candidate = base + "~(" + String (number) + ")" + extension;
    }
    result = folder.getChildFile (candidate).getFullPathName();
}
