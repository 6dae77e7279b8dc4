#pragma once

#include "shell/modes/AreaBase.h"
#include "media/thumbnails/ModeThumbnail.h"
#include "media/players/ModeEnlargeView.h"
#include "upload/ModeUpload.h"
#include "effects/ModeEffect.h"
#include "media/edit/ModeEdit.h"

/** The right-hand area of the main window: holds the five modes and shows the one that the current
    mode number names. It never calls the RequestListener itself; it hands it to the modes. */
class AreaWork : public AreaBase
{
public:
    AreaWork();
    ~AreaWork() override;

    void currentFolderChanged() override;
    void currentFileChanged() override;
    void currentModeChanged() override;
    void setRequestListener (RequestListener* listener) override;
    virtual void windowMoved();

    int manageFile (int fileOperation);
    bool canChangeMode (int newMode);
    void playComponentClosed();
    void stopEnlargeViewPlayback();
    void windowActivityChanged (bool isActive);

    /** The mode shown now, or null before the first one was shown. */
    ModeBase* getVisibleMode() const { return visibleMode; }

    void paint (Graphics& g) override;
    void resized() override;

private:
    void showMode (ModeBase& mode);
    void reshowMode (ModeBase& mode);

    ModeBase* visibleMode = nullptr;
    ModeThumbnail modeThumbnail;
    ModeEnlargeView modeEnlargeView;
    ModeUpload modeUpload;
    ModeEffect modeEffect;
    ModeEdit modeEdit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AreaWork)
};
