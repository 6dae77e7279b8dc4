#pragma once

// shell/modes: the three areas of the main window (AreaBase: the function bar AreaFuncButton, the
// folder tree, the work area AreaWork of app/), the modes the work area shows one at a time (ModeBase,
// numbered by ModeType), what areas and modes may ask of the main component (RequestListener,
// carried out by ModeRequests) and the version dialog. Start with RequestListener and ModeBase.

#include "shell/modes/RequestListener.h"
#include "shell/modes/VideoServiceCheck.h"

/** Base of the five modes that the work area shows one at a time. A mode loads its content when it
    becomes visible and stops its work when it is hidden; it talks to the rest of the program only
    through its RequestListener, which may still be null while the work area is being built. */
class ModeBase : public Component
{
public:
    ~ModeBase() override = default;

    /** Carries out a FileOperationType on path: 0 done, 1 failed, 2 not handled. */
    virtual int manageFile (int fileOperationType, const String& path) = 0;

    /** Whether this mode may be left for newMode; a mode may ask the user first. */
    virtual bool canChangeMode (int newMode);

    virtual void windowMoved() {}
    virtual void playComponentClosed() {}

    void setRequestListener (RequestListener* listener) { requestListener = listener; }
    bool hasUnsavedChanges() const { return unsavedChanges; }

    /** The listener to ask through. Until the main component has given one (the work area already
        shows a mode while it is being built) requests go nowhere: folder changes are refused,
        file operations are not handled and the window's geometry reads 0. */
    RequestListener& getRequestListener() const;

    //==============================================================================
    /** Asks whether to save unsaved work: 0 save, 1 do not save, 2 cancel. */
    static int confirmSave();
    static void showSaveError (bool isMovie);

    /** Makes the last saved file the current folder and file; no area is told. */
    static void selectLastSavedFile();
    static void setLastSavedFile (const File& file);

    /** Whether the video service answers. The check runs off the message thread while a waiting
        panel with Cancel shows (VideoServiceCheck::waitForAnswer); the windows keep painting. When
        the service does not answer a message box says so; after Cancel there is no box. False in
        both cases: the caller stays where it is. Message thread; runs modal loops. */
    static bool checkInternetConnection();

    /** Hands in how checkInternetConnection asks the video service (upload/ knows it, above the
        modes); set once at start, before any mode is shown. Until then no service answers. */
    static void setVideoServiceCheck (VideoServiceCheck::Starter startCheck);
    static int getUploadDurationLimit();
    static int64 getUploadSizeLimit();

    /** Where the thumbnail picture of the last saved file belongs in the thumbnail cache. The cache
        folder is created, so that the picture can be written at once. */
    static File getLastSavedThumbnailFile();

    /** Whether the current file exists in the current folder; optionally tells the user it does not. */
    static bool checkCurrentFileExists (bool showMessage);

protected:
    bool unsavedChanges = false;

    /** Four words of a mode's own small state, zero until the mode sets them. */
    uint32 modeWords[4] = {};

private:
    RequestListener* requestListener = nullptr;
};
