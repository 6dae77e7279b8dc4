#pragma once

#include "shell/modes/RequestListener.h"

/** A listener that carries out nothing: it stands in where no main component listens, and a test's
    listener can build on it to record only the requests it looks at. */
class UnsetRequestListener : public RequestListener
{
public:
    bool requestChangeCurrentFolder (const File&) override { return false; }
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
    bool isMouseOverLayoutResizer() override { return false; }
};
