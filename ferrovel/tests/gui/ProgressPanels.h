#pragma once

#include "gui/DialogTestSupport.h"
#include "shell/dialogs/FVProgressWindow.h"

namespace FerrovelTest
{
/** Whether a window on the desktop shows a progress panel now: a box that comes up while this is
    true sits on top of the panel. */
inline bool isAProgressPanelShowing()
{
    auto& desktop = Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* top = desktop.getComponent (i);
        if (top != nullptr && top->isShowing()
            && findChild<FVProgressWindow> (*top, [] (FVProgressWindow& panel) { return panel.isShowing(); }) != nullptr)
            return true;
    }
    return false;
}
} // namespace FerrovelTest
