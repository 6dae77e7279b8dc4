#pragma once

#include <JuceHeader.h>

#include <functional>

#include "shell/dialogs/FvFolderSelectDialogSave.h"

/** What the save destination dialog of the modes that save (edit, effect) answered: OK, sound
    only, and the folder chosen. Message thread only. */
struct SaveDestination
{
    bool ok = false;
    bool onlySound = false;
    File folder;

    /** Answers the dialog in place of the user (tests); it is told whether the sound-only toggle may
        be changed and whether it is shown. */
    using Responder = std::function<SaveDestination (bool onlySoundEnabled, bool toggleShown)>;

    /** The responder's answer when it is set; otherwise runs the dialog, modally, with the sound-only
        toggle usable when onlySoundEnabled (else ticked and fixed) and hidden unless toggleShown. */
    static SaveDestination ask (const Responder& responder, bool onlySoundEnabled, bool toggleShown)
    {
        if (responder)
            return responder (onlySoundEnabled, toggleShown);

        FvFolderSelectDialogSave dialog;
        dialog.setOnlySaveAudioEnabled (onlySoundEnabled);
        if (! toggleShown)
            dialog.hideOnlySaveAudioToggle();

        SaveDestination answer;
        answer.ok = dialog.showDialog();
        answer.onlySound = dialog.isOnlySaveAudio();
        if (auto* item = dialog.getSelectedFolderItem())
            answer.folder = File (item->getPath());
        return answer;
    }
};
