#pragma once

#include "shell/modes/AreaBase.h"

/** How requests to change the current folder, file or mode are carried out: who is asked first, what is
    stored in ApplicationState, which areas are told in which order, and what is logged. The main
    component runs every such request through here. */
class ModeRequests
{
public:
    struct Areas
    {
        AreaBase* folderCtl = nullptr;
        AreaBase* work = nullptr;
        AreaBase* funcButton = nullptr;

        /** Asks the visible mode whether it may be left for the given mode. */
        std::function<bool (int newMode)> canChangeMode;
    };

    explicit ModeRequests (Areas areasToTell);

    bool changeCurrentFolder (const File& folder);
    void changeCurrentFile (const String& fileName);
    void fromModeThumbnail (int mode);
    void fromModeEnlargeView (int mode);
    void fromModeUpload (int mode);
    void fromAreaFuncButton (int mode);

private:
    void announceMode();
    bool mayLeaveVisibleMode (int newMode) const;

    Areas areas;
};
