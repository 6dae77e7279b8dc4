#pragma once

#include <JuceHeader.h>

#include <atomic>

class MovaraComponent;

/** One entry of the old index while the worker runs. */
class CheckedFileInfo
{
public:
    CheckedFileInfo (const String& fileName, const String& time, bool isUnconfirmed)
        : name (fileName), timeText (time), unconfirmed (isUnconfirmed) {}
    virtual ~CheckedFileInfo() = default;

    String name;
    String timeText;
    bool unconfirmed;
};

/** Receives the worker's result of each media file, on the worker thread while it holds the
    message-manager lock (the message thread is blocked, so components may be touched). */
class JPEGManageListener
{
public:
    virtual ~JPEGManageListener() = default;
    /** fileIndex counts the folder's media files in listing order from 0; ok when a movie has a
        usable picture or a sound file can be opened. */
    virtual void jpegReady (int fileIndex, bool ok) = 0;
};

/** The thumbnail cache worker: each run brings the cache folder of the current folder up to date.
    It makes missing or stale pictures (320 wide, frame at half the duration) through the movie
    component, probes the sound files, reports every file as soon as it is done, deletes the
    pictures of files that are gone or failed, and rewrites "ThumbnailInfo.xml".

    The movie component and the listener are not owned and must outlive the thread; nothing else
    may use that movie component while a run is active. Set them and the cache folder before
    startThread; stop with stopThread (-1): the run gives way to the stop request at every wait
    (the control's, the lock's) and after the file in hand, then still deletes and writes the index. */
class JPEGManager : public Thread
{
public:
    JPEGManager();
    ~JPEGManager() override;

    void setMovaraComponent (MovaraComponent* component) { movie = component; }
    void setListener (JPEGManageListener* l) { listener = l; }
    void setCacheFolder (File folder) { cacheFolder = folder; }

    void run() override;

    /** Appends a File element with the file's name and its modification time text. */
    static void addFileElement (XmlElement* info, const File& file);

    /** The extension after the last ".", in lower case, is "mov", "wav", "m4a" or "mp3", and the
        name is not hidden (does not start with "."). */
    static bool isMediaFile (const File& file);
    static bool isMovieName (const String& name);

    /** The media file of the running (or last) run at fileIndex, or File() when there is none.
        Lets the listener check that a report still names the file it shows. */
    File getListedFile (int fileIndex) const;

    /** Calls into the movie runtime (pictures made, files probed) since construction. */
    int getRuntimeCallCount() const { return runtimeCalls; }

    static constexpr int maxFiles = 2000;
    static constexpr int pictureWidth = 320;
    static constexpr float pictureFraction = 0.5f;

private:
    bool waitForControl();
    Array<File> listMediaFiles (const File& folder) const;
    void readOldIndex (OwnedArray<CheckedFileInfo>& entries) const;
    bool makeResult (const File& file);
    void report (int fileIndex, bool ok);
    void deleteUnconfirmedPictures (const OwnedArray<CheckedFileInfo>& entries) const;
    void writeIndex (std::unique_ptr<XmlElement> info) const;

    MovaraComponent* movie = nullptr;
    JPEGManageListener* listener = nullptr;
    File cacheFolder;

    CriticalSection listingLock;
    Array<File> listing;
    std::atomic<int> runtimeCalls { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JPEGManager)
};
