/*
 * Works through the current folder's media files on a background thread, reusing an old index
 * entry when name and time text match and otherwise making a picture or probing the sound. run
 * waits for the movie control, publishes the listing, checks the files one by one while building a
 * new index in memory, then deletes the pictures of entries still unconfirmed and writes that
 * index. The listing can be read from other threads during a run, so it sits behind listingLock.
 */
#include "media/thumbnails/JPEGManager.h"

#include "media/movie/MovaraComponent.h"
#include "shell/settings/ThumbnailCacheFolder.h"
#include "media/thumbnails/ThumbnailTimeText.h"
#include "shell/l10n/JXMLDocument.h"
#include "shell/settings/ApplicationState.h"
#include "shell/util/FileSorting.h"

namespace
{
const char* const indexFileName = "ThumbnailInfo.xml";
constexpr int controlPollMs = 100;

String lowerExtensionOf (const String& name)
{
    return name.contains (".") ? name.fromLastOccurrenceOf (".", false, false).toLowerCase() : String();
}

File pictureFileFor (const File& folder, const String& name)
{
    // "a.mov" maps to "a.jpg"; only movies get pictures, so "a.wav" beside it does not claim the
    // same file.
    return folder.getChildFile (name).withFileExtension ("jpg");
}
} // namespace

JPEGManager::JPEGManager()
    : Thread ("JPEGManageThread")
{
}

JPEGManager::~JPEGManager()
{
    // -1 waits without a time limit, so the thread is not killed in the middle of a movie call or
    // a file write.
    stopThread (-1);
}

bool JPEGManager::isMediaFile (const File& file)
{
    static const StringArray extensions { "mov", "wav", "m4a", "mp3" };
    const auto name = file.getFileName();

    // Hidden files are never recordings: the saves write there until the file is whole (a killed
    // save leaves one behind), and other systems leave such files beside the recordings.
    return ! name.startsWithChar ('.') && extensions.contains (lowerExtensionOf (name));
}

bool JPEGManager::isMovieName (const String& name)
{
    return lowerExtensionOf (name) == "mov";
}

void JPEGManager::addFileElement (XmlElement* info, const File& file)
{
    auto* element = info->createNewChildElement ("File");
    element->setAttribute ("name", file.getFileName());
    element->addTextElement (formatThumbnailTimeText (file.getLastModificationTime()));
}

File JPEGManager::getListedFile (int fileIndex) const
{
    const ScopedLock lock (listingLock);
    return listing[fileIndex];
}

bool JPEGManager::waitForControl()
{
    // Also ends on a stop request, so stopping a run never hangs on a control that never comes.
    while (movie == nullptr || ! movie->isControlCreated())
    {
        if (threadShouldExit())
            return false;
        // stopThread also notifies the thread, which ends this wait early.
        wait (controlPollMs);
    }
    return true;
}

Array<File> JPEGManager::listMediaFiles (const File& folder) const
{
    OwnedArray<File> found;
    findChildFilesSorted ("*", File::findFiles, found, folder);
    Array<File> media;
    for (auto* f : found)
        if (isMediaFile (*f))
            media.add (*f);
    return media;
}

void JPEGManager::readOldIndex (OwnedArray<CheckedFileInfo>& entries) const
{
    const File index = cacheFolder.getChildFile (indexFileName);
    if (! index.existsAsFile())
        return;

    JXMLDocument document (index, JXMLDocument::ownFileLimit);
    auto* info = document.getElementByPath ("Info");
    if (info == nullptr)
        return;

    for (auto* entry : info->getChildIterator())
    {
        // The name later selects a picture to delete, so one that isPlainCacheFileName refuses
        // gets no entry. Only movies start unconfirmed, since sounds have no picture to clean up.
        const String name = entry->getStringAttribute ("name");
        if (isPlainCacheFileName (name))
            entries.add (new CheckedFileInfo (name, entry->getAllSubText(), isMovieName (name)));
    }
}

bool JPEGManager::makeResult (const File& file)
{
    ++runtimeCalls;
    if (isMovieName (file.getFileName()))
        return movie->saveThumbnailJpeg (pictureFileFor (cacheFolder, file.getFileName()).getFullPathName(),
                                         file, pictureWidth, pictureFraction);
    return movie->canOpenFile (file);
}

void JPEGManager::report (int fileIndex, bool ok)
{
    // Gives up when the thread is asked to stop, so a message thread blocked in stopThread cannot
    // deadlock with this one; the result is then not reported.
    const MessageManagerLock lock (this);
    if (lock.lockWasGained() && listener != nullptr)
        listener->jpegReady (fileIndex, ok);
}

void JPEGManager::deleteUnconfirmedPictures (const OwnedArray<CheckedFileInfo>& entries) const
{
    for (auto* entry : entries)
        if (entry->unconfirmed)
            pictureFileFor (cacheFolder, entry->name).deleteFile();
}

void JPEGManager::writeIndex (std::unique_ptr<XmlElement> info) const
{
    XmlElement root ("Thumbnail");
    // root takes over the element and deletes it.
    root.addChildElement (info.release());
    cacheFolder.getChildFile (indexFileName).replaceWithText (root.toString());
}

void JPEGManager::run()
{
    if (! waitForControl())
        return;

    const Array<File> files = listMediaFiles (ApplicationState::getCurrentFolder());
    {
        // Published before the first report, so that a listener can call getListedFile from
        // jpegReady.
        const ScopedLock lock (listingLock);
        listing = files;
    }
    cacheFolder.createDirectory();

    OwnedArray<CheckedFileInfo> entries;
    readOldIndex (entries);

    auto info = std::make_unique<XmlElement> ("Info");
    for (int i = 0; i < files.size() && i < maxFiles && ! threadShouldExit(); ++i)
    {
        const File& file = files.getReference (i);
        const String name = file.getFileName();
        const String timeText = formatThumbnailTimeText (file.getLastModificationTime());
        const bool movieFile = isMovieName (name);
        bool found = false;

        for (auto* entry : entries)
        {
            if (entry->name != name)
                continue;

            if (entry->timeText == timeText)
            {
                // Cleared before the picture is looked for: when it is missing, found stays false,
                // the block after this loop makes it, and the clean-up must not delete the new
                // file.
                entry->unconfirmed = false;
                if (movieFile && ! pictureFileFor (cacheFolder, name).existsAsFile())
                    continue;
                report (i, true);
                addFileElement (info.get(), file);
                found = true;
            }
            else
            {
                const bool ok = makeResult (file);
                report (i, ok);
                if (ok)
                {
                    entry->unconfirmed = false;
                    addFileElement (info.get(), file);
                    found = true;
                }
            }
        }

        if (! found)
        {
            // A file that fails here stays out of the index, so the next run tries it again.
            const bool ok = makeResult (file);
            report (i, ok);
            if (ok)
                addFileElement (info.get(), file);
        }
    }

    // After an early stop, movie entries not reached are still unconfirmed: their pictures go and
    // the new index lacks them, so a later run makes them afresh.
    deleteUnconfirmedPictures (entries);
    writeIndex (std::move (info));
}
