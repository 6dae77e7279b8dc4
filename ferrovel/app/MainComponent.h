#pragma once

#include "shell/modes/RequestListener.h"
#include "shell/recorder/DevConnectionListener.h"
#include "shell/modes/ModeRequests.h"

class AreaFolderCtl;
class AreaWork;
class AreaFuncButton;
class BlackComponent;
class PlayComponent;
class DevConnection;
class RestingTooltips;

/** The content of the main window: lays out the function bar, the folder tree and the work area,
    owns the dimmer and the player overlay, watches for the recorder, and carries out every request
    of the areas and modes, telling the areas what changed. It owns its children; their look is
    the window's (FerrovelWindow), which outlives them. */
class MainComponent : public Component,
                      public RequestListener,
                      public DragAndDropContainer,
                      public DevConnectionListener
{
public:
    MainComponent();
    ~MainComponent() override;

    //==============================================================================
    bool requestChangeCurrentFolder (const File& folder) override;
    void requestChangeCurrentFile (const String& fileName) override;
    void requestChangeCurrentMode_fromModeThumbnail (int mode) override;
    void requestChangeCurrentMode_fromModeEnlargeView (int mode) override;
    void requestChangeCurrentMode_fromModeUpload (int mode) override;
    void requestChangeCurrentMode_fromAreaFuncButton (int mode) override;
    int requestManageFile (int fileOperation) override;
    void setUploadButtonEnabled (bool enabled) override;
    void repaintArea (int area) override;
    void setBlackComponentVisible (bool visible) override;
    int getMainWindowScreenX() override;
    int getMainWindowScreenY() override;
    int getMainWindowWidth() override;
    int getMainWindowHeight() override;
    void openPlayComponent() override;
    void closePlayComponent() override;
    bool isMouseOverLayoutResizer() override;

    void devConnectionChanged() override;

    //==============================================================================
    void windowMoved();
    void stopEnlargeViewPlayback();
    void rememberSizeBeforeFullScreen (bool isFullScreen);
    void windowActivityChanged (bool isActive);

    /** The size a start gives the main component, from the loaded settings: the size it had
        before full screen when the window was left full screen, else its last size. */
    static Rectangle<int> getRememberedSize();

    AreaFolderCtl* getAreaFolderCtl() const { return areaFolderCtl.get(); }
    AreaWork* getAreaWork() const { return areaWork.get(); }
    AreaFuncButton* getAreaFuncButton() const { return areaFuncButton.get(); }
    BlackComponent* getBlackComponent() const { return blackComponent.get(); }
    PlayComponent* getPlayComponent() const { return playComponent.get(); }
    StretchableLayoutResizerBar* getResizerBar() const { return resizerBar.get(); }

    void paint (Graphics& g) override;
    void resized() override;

private:
    /** Removes the application's temporary folder when it goes: only the folder itself, a link in
        its place is removed, not followed. */
    struct TemporaryFolderRemover
    {
        ~TemporaryFolderRemover();
    };

    static void createDataFolders();
    static void prepareRecorder();
    static void chooseFirstCurrentFolder();

    // Members go in the reverse of this order: the requests first, then the children (the overlay
    // on top first, the areas last), then the recorder watch, the layout the resizer bar works
    // on, and last the temporary folder, which the children may still use until they are gone.
    TemporaryFolderRemover temporaryFolderRemover;
    StretchableLayoutManager layout;
    std::unique_ptr<DevConnection> devConnection;
    std::unique_ptr<AreaFolderCtl> areaFolderCtl;
    std::unique_ptr<AreaWork> areaWork;
    std::unique_ptr<AreaFuncButton> areaFuncButton;
    std::unique_ptr<BlackComponent> blackComponent;
    std::unique_ptr<StretchableLayoutResizerBar> resizerBar;
    std::unique_ptr<RestingTooltips> tooltips;
    std::unique_ptr<PlayComponent> playComponent;
    std::unique_ptr<ModeRequests> modeRequests;

    /** The tree's width as preferred, or as the user last dragged it; the layout's limits apply. */
    static constexpr int preferredFolderTreeWidth = 240;
    int folderTreeWidth = preferredFolderTreeWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
