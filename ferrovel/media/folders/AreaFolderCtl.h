#pragma once

// media/folders: the folder tree on the left of the main window (AreaFolderCtl); its copy thread and
// folder dialogs belong here too.

#include "shell/modes/AreaBase.h"

/** The folder tree on the left of the main window: for now the panel's background only. It already
    takes the recorder messages of the main component (0 the recorder went away, 1 one was attached),
    which carry nothing but their type: the handler finds the recorder entry when it runs. */
class AreaFolderCtl : public AreaBase,
                      private MessageListener
{
public:
    AreaFolderCtl();

    void currentFolderChanged() override;
    void currentFileChanged() override;
    void currentModeChanged() override;

    /** Posts a message of this type to the area, handled later on the message thread. */
    void postFolderMessage (int type);

    void paint (Graphics& g) override;

private:
    void handleMessage (const Message& message) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AreaFolderCtl)
};
