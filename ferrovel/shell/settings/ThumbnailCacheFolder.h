#pragma once

#include <JuceHeader.h>

/** The cache folder of a folder's thumbnails, by the first case that fits: a folder two levels below
    the connected recorder's drive root (the sub-folders of its "DCIM") maps to RECORDER\<name>; the
    user's desktop to <thumbnail root>\<name>; any other folder to the "Media" cache folder extended
    with the folder's path relative to the media folder. Reads the recorder state; any thread. */
File thumbnailCacheFolderFor (const File& folder);

/** Whether a cache folder lies below the thumbnail root. A folder whose cache would fall outside
    (a folder outside the media folder mirrored by relative path) gets no cache at all, so that no
    cache run creates or deletes files elsewhere. */
bool isUsableThumbnailCacheFolder (const File& cacheFolder);

/** Whether a name is a plain file name: not empty, no separator, not "." or "..". Index entries
    that are not are ignored, so that no index deletes outside its cache folder. */
bool isPlainCacheFileName (const String& name);
