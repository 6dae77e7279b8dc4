#pragma once

#include <JuceHeader.h>

/** The parts of the main window that RequestListener::repaintArea repaints, by their numbers. */
namespace WindowArea
{
enum
{
    functionBar = 0,
    folderTree = 1,
    workArea = 2,
    mainWindow = 3
};
} // namespace WindowArea

/** What the function bar, the folder tree, the modes and the player overlay may ask of the main
    component. The main component is the only implementation; it owns the shared state changes and
    tells the areas about them. */
class RequestListener
{
public:
    virtual ~RequestListener() = default;

    /** Makes the folder current (ModeType::thumbnail, no file). False when the visible mode refused to be left. */
    virtual bool requestChangeCurrentFolder (const File& folder) = 0;
    virtual void requestChangeCurrentFile (const String& fileName) = 0;

    virtual void requestChangeCurrentMode_fromModeThumbnail (int mode) = 0;
    virtual void requestChangeCurrentMode_fromModeEnlargeView (int mode) = 0;
    virtual void requestChangeCurrentMode_fromModeUpload (int mode) = 0;
    virtual void requestChangeCurrentMode_fromAreaFuncButton (int mode) = 0;

    /** Hands a file operation to the visible mode: 0 done, 1 failed, 2 not handled. */
    virtual int requestManageFile (int fileOperation) = 0;
    virtual void setUploadButtonEnabled (bool enabled) = 0;

    /** Repaints one WindowArea; numbers that name none do nothing. */
    virtual void repaintArea (int area) = 0;
    virtual void setBlackComponentVisible (bool visible) = 0;

    virtual int getMainWindowScreenX() = 0;
    virtual int getMainWindowScreenY() = 0;
    virtual int getMainWindowWidth() = 0;
    virtual int getMainWindowHeight() = 0;

    virtual void openPlayComponent() = 0;
    virtual void closePlayComponent() = 0;

    virtual bool isMouseOverLayoutResizer() = 0;
};
