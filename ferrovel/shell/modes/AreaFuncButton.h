#pragma once

#include "shell/modes/AreaBase.h"

/** The function bar along the top of the main window: the mode buttons View, Edit, Effect and
    Upload, which ask the main component for the thumbnail page and the edit, effect and upload
    modes, and the Help button with its menu. The buttons' enabling and marks are worked out
    again from ApplicationState after every change. */
class AreaFuncButton : public AreaBase,
                       public Button::Listener
{
public:
    AreaFuncButton();
    ~AreaFuncButton() override;

    void currentFolderChanged() override;
    void currentFileChanged() override;
    void currentModeChanged() override;

    /** Upload as asked, but never for a sound file or a folder. */
    void setUploadButtonEnabled (bool enabled);

    void buttonClicked (Button* button) override;
    void buttonStateChanged (Button* button) override;
    void mouseMove (const MouseEvent& event) override;
    void restoreTooltips();
    void showHelpMenu();

    void paint (Graphics& g) override;
    void resized() override;

    /** Indices of the pictures, in their order: three per mode button (normal, pressed, current)
        for View, Effect, Edit and Upload, then Help (normal, pressed). */
    enum { pictureCount = 14 };
    const Image& getPicture (int index) const { return pictures[(size_t) index]; }

    DrawableButton* getViewButton() const   { return viewButton.get(); }
    DrawableButton* getEditButton() const   { return editButton.get(); }
    DrawableButton* getEffectButton() const { return effectButton.get(); }
    DrawableButton* getUploadButton() const { return uploadButton.get(); }
    DrawableButton* getHelpButton() const   { return helpButton.get(); }

    /** Shows the Help menu in place of the toolkit while set (tests): returns the chosen item id,
        0 for none. */
    using MenuRunner = std::function<int (PopupMenu& menu)>;
    static void setHelpMenuRunner (MenuRunner runner);

    /** Opens the help document in place of the system's handler while set (tests). */
    using DocumentOpener = std::function<void (const File& document)>;
    static void setDocumentOpener (DocumentOpener opener);

private:
    std::unique_ptr<DrawableButton> makeButton (const String& name, int firstPicture, bool isModeButton, const String& tooltipPath);
    void handleHelpMenuItem (int itemId);
    String tooltipFor (Button* button) const;
    bool isModeButton (Button* button) const;
    String currentFileExtension() const;
    bool currentFileCannotBeUploaded() const;

    std::array<Image, pictureCount> pictures;
    std::array<std::unique_ptr<DrawableImage>, pictureCount> drawables;
    std::unique_ptr<DrawableButton> viewButton, editButton, effectButton, uploadButton, helpButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AreaFuncButton)
};
