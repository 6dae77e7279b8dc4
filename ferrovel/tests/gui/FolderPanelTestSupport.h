#pragma once

// Shared by the folder panel's window tests: the main component's side of the panel, a search for a
// folder's item in its tree, and a way to let the panel handle what it posted.

#include "shell/modes/ModeType.h"
#include "shell/modes/UnsetRequestListener.h"
#include "shell/settings/ApplicationState.h"
#include "shell/widgets/FVTreeViewItem.h"
#include "support/PostedMessages.h"

#include <JuceHeader.h>

namespace FerrovelTest
{
/** The main component's side: records the folder changes asked for and makes them current,
    unless told to refuse. */
struct FolderRequests : public UnsetRequestListener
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

    bool isMouseOverLayoutResizer() override { return overResizer; }

    StringArray asked;
    bool refuse = false;
    bool overResizer = false;
};

/** The item of the panel's tree (below its root, depth first) whose path is that folder's; null
    when none is. */
inline FVTreeViewItem* findFolderItem (TreeView& tree, const File& folder)
{
    std::function<FVTreeViewItem* (TreeViewItem&)> find = [&] (TreeViewItem& parent) -> FVTreeViewItem*
    {
        for (int i = 0; i < parent.getNumSubItems(); ++i)
        {
            auto* item = static_cast<FVTreeViewItem*> (parent.getSubItem (i));
            if (item->getPath() == folder.getFullPathName())
                return item;
            if (auto* found = find (*item))
                return found;
        }
        return nullptr;
    };
    return find (*tree.getRootItem());
}

} // namespace FerrovelTest
