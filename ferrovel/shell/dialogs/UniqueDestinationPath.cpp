#include "shell/dialogs/UniqueDestinationPath.h"

int parseCopyNumber (const String& name)
{
    if (! name.endsWithChar (')'))
        return -1;
    const int open = name.lastIndexOf ("~(");
    if (open < 0)
        return -1;
    const String digits = name.substring (open + 2, name.length() - 1);
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
        return -1;
    return digits.getIntValue();
}

namespace UniqueDestinationPathRule
{
/** The names of the files (not folders) directly inside folder; none when it cannot be listed. */
StringArray listFileNames (const File& folder)
{
    StringArray names;

    for (const auto& entry : RangedDirectoryIterator (folder, false, "*", File::findFiles))
        names.add (entry.getFile().getFileName());

    return names;
}

/** The candidate's name part with its copy number replaced by k: the number's digits and the ")"
    come off the end and k and ")" go on, so "a~(03)" becomes "a~(04)". */
String withCopyNumber (const String& namePart, int k)
{
    const int current = parseCopyNumber (namePart);

    if (current < 0)
        return namePart + "~(" + String (k) + ")";

    return namePart.dropLastCharacters (String (current).length() + 1) + String (k) + ")";
}

constexpr int maxCopyNumber = 999999999;

String findFreeName (const File& source, const File& folder, const StringArray* handedOut)
{
    const auto existing = listFileNames (folder);
    const auto sourceExtension = source.getFileExtension();
    const int startNumber = parseCopyNumber (source.getFileNameWithoutExtension());

    const auto isTaken = [&] (const String& name)
    {
        return existing.contains (name, false) || (handedOut != nullptr && handedOut->contains (name, false))
               || folder.getChildFile (name).exists();
    };

    auto candidate = source.getFileName();

    // Copy numbers stay below ten digits, the most a name's number is read with.
    for (int k = startNumber;; k = k < 0 ? 1 : k + 1)
    {
        if (k != startNumber)
            candidate = withCopyNumber (candidate.dropLastCharacters (sourceExtension.length()), k) + sourceExtension;

        if (! isTaken (candidate) || k >= maxCopyNumber)
            return candidate;
    }
}

/** The path in folder of the chosen name with extension in place of the source's own. */
String destinationPath (const File& folder, const String& name, const File& source, const String& extension)
{
    return folder.getChildFile (name.dropLastCharacters (source.getFileExtension().length()) + extension).getFullPathName();
}
} // namespace UniqueDestinationPathRule

void makeUniqueDestinationPath (const File& source, const String& folderPath, String& result, const String& extension,
                                StringArray& handedOut)
{
    const File folder (folderPath);
    const auto name = UniqueDestinationPathRule::findFreeName (source, folder, &handedOut);
    handedOut.add (name);
    result = UniqueDestinationPathRule::destinationPath (folder, name, source, extension);
}

void makeUniqueDestinationPath (const File& source, const String& folderPath, String& result, const String& extension)
{
    const File folder (folderPath);
    const auto name = UniqueDestinationPathRule::findFreeName (source, folder, nullptr);
    result = UniqueDestinationPathRule::destinationPath (folder, name, source, extension);
}
