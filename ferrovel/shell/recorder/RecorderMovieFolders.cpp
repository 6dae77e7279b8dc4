#include "shell/recorder/RecorderMovieFolders.h"
#include "shell/util/FileSorting.h"
#include "shell/recorder/RecorderDetection.h"

namespace
{
bool isRecorderMovieFolderName (const String& name)
{
    if (name.length() != 8)
        return false;

    for (int i = 0; i < 3; ++i)
        if (! CharacterFunctions::isDigit (name[i]))
            return false;

    return name.substring (0, 3).getIntValue() >= 100;
}
} // namespace

int findRecorderMovieFoldersIn (const File& dcimFolder, OwnedArray<File>& result)
{
    result.clear();

    if (! dcimFolder.isDirectory())
        return 0;

    findChildFilesSorted ("???_JEXA", File::findDirectories, result, dcimFolder);

    for (int i = result.size(); --i >= 0;)
        if (! isRecorderMovieFolderName (result.getUnchecked (i)->getFileName()))
            result.remove (i);

    return result.size();
}

int findRecorderMovieFolders (OwnedArray<File>& result)
{
    auto* drive = TargetDriveAcquire::getInstance();

    if (! drive->isConnected())
    {
        result.clear();
        return 0;
    }

    return findRecorderMovieFoldersIn (drive->getDriveRoot().getChildFile ("DCIM"), result);
}
