/*
 * Decides which thumbnail menu items are offered and whether a movie may be uploaded, from the
 * arguments alone, with no state that changes between calls.
 */
#include "media/thumbnails/ThumbnailMenuRules.h"

bool isThumbnailMenuItemEnabled (ThumbnailMenuItem item, int numSelected, bool singleWithoutPicture,
                                 const File& singleFile)
{
    const bool oneWithPicture = numSelected == 1 && ! singleWithoutPicture;
    switch (item)
    {
        case ThumbnailMenuItem::copy:
        case ThumbnailMenuItem::remove:   return numSelected > 0;
        case ThumbnailMenuItem::upload:
        {
            static const StringArray soundExtensions { "wav", "mp3", "m4a" };
            // The extension comes with its dot, so ".WAV" is cut and lowered to "wav" before the
            // lookup.
            return oneWithPicture && ! soundExtensions.contains (singleFile.getFileExtension().substring (1).toLowerCase());
        }
        case ThumbnailMenuItem::edit:
        case ThumbnailMenuItem::effect:
        case ThumbnailMenuItem::property: return oneWithPicture;
    }
    return false;
}

UploadLimitResult checkUploadLimits (double durationSeconds, int64 fileSize, int durationLimitSeconds, int64 sizeLimit)
{
    // With a limit of 60, 60.005 s still passes and 60.02 s is too long; a size equal to its limit
    // passes too.
    if (durationSeconds - 0.01 > (double) durationLimitSeconds)
        return UploadLimitResult::tooLong;
    if (fileSize > sizeLimit)
        return UploadLimitResult::tooBig;
    return UploadLimitResult::allowed;
}
