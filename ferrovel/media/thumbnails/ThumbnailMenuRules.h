#pragma once

#include <JuceHeader.h>

/** The thumbnail menu's items, by identifier. */
enum class ThumbnailMenuItem
{
    edit = 1,
    effect = 2,
    upload = 3,
    copy = 4,
    remove = 5,
    property = 6
};

/** Whether the item is offered: Copy and Delete need a selection; Edit, Effect and Property need
    exactly one selected tile with a picture; Upload also refuses a sound file. */
bool isThumbnailMenuItemEnabled (ThumbnailMenuItem item, int numSelected, bool singleWithoutPicture,
                                 const File& singleFile);

/** Why a movie may not be uploaded: none, too long (duration - 0.01 s above the limit in seconds)
    or too big (size above the limit in bytes), checked in that order. */
enum class UploadLimitResult { allowed, tooLong, tooBig };
UploadLimitResult checkUploadLimits (double durationSeconds, int64 fileSize, int durationLimitSeconds, int64 sizeLimit);
