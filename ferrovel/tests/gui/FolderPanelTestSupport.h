#pragma once

// Shared by the folder panel's window tests: the main component's side of the panel, and a way to
// let the panel handle what it posted.

#include "shell/modes/ModeType.h"
#include "shell/modes/RequestListener.h"
#include "shell/settings/ApplicationState.h"

#include <JuceHeader.h>

namespace FerrovelTest
{
/** The main component's side: records the folder changes asked for and makes them current,
    unless told to refuse. */
struct FolderRequests : public RequestListener
{
    bool requestChangeCurrentFolder (const File& folder) override
    {
        asked.add (folder.getFullPathName());
        if (refuse)
            return false;
        ApplicationState::setCurrentFolder (folder);
        ApplicationState::setCurrentMode (ModeType::thumbnail);
        return true;
    }

    void requestChangeCurrentFile (const String&) override {}
    void requestChangeCurrentMode_fromModeThumbnail (int) override {}
    void requestChangeCurrentMode_fromModeEnlargeView (int) override {}
    void requestChangeCurrentMode_fromModeUpload (int) override {}
    void requestChangeCurrentMode_fromAreaFuncButton (int) override {}
    int requestManageFile (int) override { return 2; }
    void setUploadButtonEnabled (bool) override {}
    void repaintArea (int) override {}
    void setBlackComponentVisible (bool) override {}
    int getMainWindowScreenX() override { return 0; }
    int getMainWindowScreenY() override { return 0; }
    int getMainWindowWidth() override { return 0; }
    int getMainWindowHeight() override { return 0; }
    void openPlayComponent() override {}
    void closePlayComponent() override {}
    bool isMouseOverLayoutResizer() override { return overResizer; }

    StringArray asked;
    bool refuse = false;
    bool overResizer = false;
};

/** Runs the message loop until everything posted before this call was handled. */
inline void handlePostedMessages()
{
    bool reached = false;
    MessageManager::callAsync ([&reached] { reached = true; });
    while (! reached)
        MessageManager::getInstance()->runDispatchLoopUntil (5);
}

} // namespace FerrovelTest
