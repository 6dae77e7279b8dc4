#pragma once

#include "shell/widgets/OnScreenTextField.h"
#include "upload/UploaderUIBase.h"

#include <memory>

/** The upload wizard's second page (ModeType 7): the account name and password of the video
    service, the switch that remembers them in the settings (scrambled), and the start of the upload
    (startUpload). The presses of "next", "prev" and the switch are handled by the mode, which is the
    buttons' listener. Message thread only. */
class YouTubeLogin : public UploaderUIBase,
                     private OnScreenTextField::Listener
{
public:
    explicit YouTubeLogin (Button::Listener* buttonListener);
    ~YouTubeLogin() override;

    /** Runs the upload of the current movie under the modal progress window and returns whether it
        succeeded. A missing movie gives error code 1 without a thread; a refused login sets code 2.
        The result is read once the upload thread has ended. The client must hold the account,
        movie and metadata already. */
    bool startUpload();

    String getAccount() const { return accountEditor->getText(); }
    String getPassword() const { return passwordEditor->getText(); }
    bool isMemorizeOn() const { return memorizeToggle->getToggleState(); }
    String getScrambledAccount() const { return scramble (getAccount()); }
    String getScrambledPassword() const { return scramble (getPassword()); }

    /** The keyless scrambling of the remembered values: each UTF-16 code unit becomes four capital
        letters. */
    static String scramble (const String& text);
    /** The reverse of scramble. Reads whole groups of four only and masks letters outside their
        range, so that any stored text gives some text. */
    static String unscramble (const String& text);

    /** Both remembered values are unscrambled before either editor gets its text (each editor's
        change stores the remembered values again). */
    void loadRememberedAccount();
    /** Toggle on: the switch and both scrambled values go into the settings; off: all cleared. */
    void storeRememberedAccount();
    void updateNextButton();
    void focusAccount();

    bool isNextButton (Button* b) const { return b == nextButton.get(); }
    bool isPrevButton (Button* b) const { return b == prevButton.get(); }
    bool isMemorizeToggle (Button* b) const { return b == memorizeToggle.get(); }

    OnScreenTextField& getAccountEditor() { return *accountEditor; }
    OnScreenTextField& getPasswordEditor() { return *passwordEditor; }
    DrawableButton& getNextButton() { return *nextButton; }
    DrawableButton& getPrevButton() { return *prevButton; }
    ToggleButton& getMemorizeToggle() { return *memorizeToggle; }

    void paintPage (Graphics& g) override;
    void windowActivityChanged (bool) override {}

private:
    void fieldTextChanged (OnScreenTextField&) override;
    void fieldFocusLost (OnScreenTextField&) override;
    void placeControls();

    Image nextImageNormal, nextImageOver, prevImageNormal, prevImageOver;
    OwnedArray<Drawable> drawables;
    std::unique_ptr<OnScreenTextField> accountEditor, passwordEditor;
    std::unique_ptr<DrawableButton> nextButton, prevButton;
    std::unique_ptr<ToggleButton> memorizeToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YouTubeLogin)
};
