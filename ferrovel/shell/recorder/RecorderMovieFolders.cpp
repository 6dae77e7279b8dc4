/*
 * Looks for movie folders in up to eleven places: the given "DCIM" path, then the same path below
 * ten numbered variants of the drive root. Each attempt lists one folder and filters it by name,
 * and clears the result first, so nothing is carried over from a failed attempt. The caller's
 * array owns the File objects.
 */
#include "shell/recorder/RecorderMovieFolders.h"
#include "platform/files/Folders.h"
#include "shell/util/FileSorting.h"
#include "shell/recorder/RecorderDetection.h"
#include "shell/settings/AppFolders.h"

namespace RecorderMovieFoldersRules
{
/** How many other mount names ("<root> 0" .. "<root> 9") are tried after the drive root. */
constexpr int numRetries = 10;

// "100_JEXA" and "123_jexa" pass; "099_JEXA" has the right form but its number is below 100.
bool isMovieFolderName (const String& name)
{
    if (name.length() != 8 || ! name.substring (3).equalsIgnoreCase ("_JEXA"))
        return false;

    for (int i = 0; i < 3; ++i)
        if (! CharacterFunctions::isDigit (name[i]))
            return false;

    return name.substring (0, 3).getIntValue() >= 100;
}
} // namespace RecorderMovieFoldersRules

int findRecorderMovieFoldersIn (const File& dcimFolder, OwnedArray<File>& result)
{
    result.clear();

    for (const auto& sub : Folders::findSubFolders (dcimFolder))
        result.add (new File (sub));

    sortFilesByName (result);

    // Runs backwards because removing an entry shifts those after it.
    for (int i = result.size(); --i >= 0;)
        if (! RecorderMovieFoldersRules::isMovieFolderName (result.getUnchecked (i)->getFileName()))
            result.remove (i);

    return result.size();
}

int findRecorderMovieFoldersBelow (const String& dcimPath, const String& driveRootPath, OwnedArray<File>& result)
{
    result.clear();

    if (dcimPath.isEmpty())
        return 0;

    if (findRecorderMovieFoldersIn (File (dcimPath), result) > 0)
        return result.size();

    if (driveRootPath.isEmpty() || ! dcimPath.startsWith (driveRootPath))
        return 0;

    // With root "/media/CARD" and path "/media/CARD/DCIM" this is "/DCIM", so the first retry
    // looks in "/media/CARD 0/DCIM".
    const auto belowRoot = dcimPath.substring (driveRootPath.length());

    for (int k = 0; k < RecorderMovieFoldersRules::numRetries; ++k)
        if (findRecorderMovieFoldersIn (File (driveRootPath + " " + String (k) + belowRoot), result) > 0)
            break;

    return result.size();
}

int findRecorderMovieFolders (OwnedArray<File>& result)
{
    const auto dcimPath = getRecorderDcimPath();

    // The array may still hold an earlier recorder's folders, so it is emptied here too.
    if (dcimPath.isEmpty())
    {
        result.clear();
        return 0;
    }

    return findRecorderMovieFoldersBelow (dcimPath, TargetDriveAcquire::getInstance()->getDriveRoot().getFullPathName(),
                                          result);
}
