/*
 * Declares the main window's content, the one object through which areas and modes reach each
 * other. They send requests through the RequestListener interface, recorder changes arrive through
 * DevConnectionListener, and the window calls a few plain methods directly. The child components
 * are held as raw pointers that start null.
 */
#pragma once

#include "shell/modes/RequestListener.h"
#include "shell/recorder/DevConnectionListener.h"
#include "shell/modes/ModeRequests.h"

// Forward declarations are enough for the pointers below; code that uses an object returned by a
// getter must include that class's own header.
class AreaFolderCtl;
class AreaWork;
class AreaFuncButton;
class BlackComponent;
class PlayComponent;
class FVLookAndFeel;
class DevConnection;

/** The content of the main window: lays out the function bar, the folder tree and the work area,
    owns the dimmer and the player overlay, watches for the recorder, and carries out every request
    of the areas and modes, telling the areas what changed. */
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
    // The same kind of request has one entry for each sender, so the implementation can tell them
    // apart. The mode is a plain int, so the compiler does not catch a wrong value.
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

    // The getters hand out the stored pointers without passing on ownership, and give null as long
    // as the member is unset.
    AreaFolderCtl* getAreaFolderCtl() const { return areaFolderCtl; }
    AreaWork* getAreaWork() const { return areaWork; }
    AreaFuncButton* getAreaFuncButton() const { return areaFuncButton; }
    BlackComponent* getBlackComponent() const { return blackComponent; }
    PlayComponent* getPlayComponent() const { return playComponent; }
    StretchableLayoutResizerBar* getResizerBar() const { return resizerBar; }

    void paint (Graphics& g) override;
    void resized() override;

private:
    static void createDataFolders();
    static void prepareRecorder();
    static void chooseFirstCurrentFolder();

    // Raw pointers are not deleted with the object, unlike modeRequests below.
    AreaFolderCtl* areaFolderCtl = nullptr;
    AreaWork* areaWork = nullptr;
    AreaFuncButton* areaFuncButton = nullptr;
    BlackComponent* blackComponent = nullptr;
    // A JUCE resizer bar keeps a pointer to its layout manager, so the manager must outlive the
    // bar.
    StretchableLayoutManager layout;
    StretchableLayoutResizerBar* resizerBar = nullptr;
    // JUCE does not take ownership of a look-and-feel, which must outlive its use by components.
    FVLookAndFeel* lookAndFeel = nullptr;
    DevConnection* devConnection = nullptr;
    PlayComponent* playComponent = nullptr;

    /** The tree's width as preferred, or as the user last dragged it; the layout's limits apply. */
    static constexpr int preferredFolderTreeWidth = 240;
    int folderTreeWidth = preferredFolderTreeWidth;

    std::unique_ptr<ModeRequests> modeRequests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
