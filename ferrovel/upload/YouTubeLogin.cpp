/*
 * Builds the account page, keeps the remembered account in the settings up to date as the fields
 * change, and runs the upload behind a progress window. Text is stored through scramble and read
 * back through unscramble; the two share their bit maps and base letters and must stay exact
 * inverses. A change in either field stores both fields and then updates "next". startUpload
 * returns only after the upload thread has ended, with the result left in the base's fields.
 */
#include "upload/YouTubeLogin.h"

#include "platform/fonts/TextFont.h"
#include "shell/dialogs/FVProgressWindow.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppSetting.h"
#include "shell/settings/ApplicationState.h"
#include "upload/UploadArt.h"
#include "upload/YouTubeUploadThread.h"
#include "upload/YouTubeUploader.h"

#include <array>

namespace YouTubeLoginLayout
{
constexpr float fontHeight = 12.0f;
const Rectangle<int> accountBounds { 240, 100, 250, 20 };
const Rectangle<int> passwordBounds { 240, 150, 250, 20 };
const Point<int> nextPosition { 450, 330 };
const Point<int> prevPosition { 50, 330 };
const Point<int> memorizePosition { 240, 180 };
constexpr int memorizeHeight = 18;

struct PageText
{
    const char* path;
    Rectangle<int> bounds;
};

const PageText pageTexts[] = {
    { "Area/Work/Upload/YouTubeLogin/Login", { 24, 38, 200, 24 } },
    { "Area/Work/Upload/YouTubeLogin/Account", { 240, 77, 200, 24 } },
    { "Area/Work/Upload/YouTubeLogin/Password", { 240, 127, 200, 24 } },
};

String message (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

// Where each input bit of the high and the low byte goes in the scrambled byte.
constexpr std::array<int, 8> highByteBits { 5, 3, 1, 6, 0, 2, 7, 4 };
// Each map holds every position from 0 to 7 once, so no two bits meet and the step can be undone.
// With a changed map, text stored earlier would read back wrong.
constexpr std::array<int, 8> lowByteBits { 6, 4, 0, 2, 5, 7, 3, 1 };

// The letters the four characters of a scrambled code unit count from.
constexpr std::array<juce_wchar, 4> scrambleBases { 'J', 'E', 'C', 'F' };

// Moves each set bit to the place its map names. With the low map 0x41 has bits 0 and 6 set, which
// go to 6 and 3 and give 0x48.
int permuteBits (int byte, const std::array<int, 8>& map)
{
    int result = 0;
    for (int bit = 0; bit < 8; ++bit)
        if ((byte >> bit) & 1)
            result |= 1 << map[(size_t) bit];
    return result;
}

// The inverse of permuteBits with the same map: it looks at the mapped place and sets the original
// bit, so 0x48 gives 0x41 again.
int unpermuteBits (int byte, const std::array<int, 8>& map)
{
    int result = 0;
    for (int bit = 0; bit < 8; ++bit)
        if ((byte >> map[(size_t) bit]) & 1)
            result |= 1 << bit;
    return result;
}

/** The 4-bit value a scrambled letter stands for: its low byte counted from base, masked. */
int scrambledNibble (juce_wchar letter, juce_wchar base)
{
    // The mask brings any letter into 0 to 15: counted from 'J', 'N' is 4, and 'I', one below the
    // base, wraps to 15.
    return ((int) (letter & 0xff) - (int) base) & 0x0f;
}
} // namespace YouTubeLoginLayout

using namespace YouTubeLoginLayout;

YouTubeLogin::YouTubeLogin (Button::Listener* buttonListener)
{
    setName ("YouTubeLogin");
    contentHeight = pageContentHeight;

    nextImageNormal = UploadArt::localisedPicture ("upload_login_next", "normal");
    nextImageOver = UploadArt::localisedPicture ("upload_login_next", "over");
    prevImageNormal = UploadArt::localisedPicture ("upload_login_prev", "normal");
    prevImageOver = UploadArt::localisedPicture ("upload_login_prev", "over");

    const auto editorFont = LocalizeManager::getInstance()->getFont ("Main").withHeight (fontHeight);
    accountEditor = std::make_unique<OnScreenTextField> ("InputAccount");
    passwordEditor = std::make_unique<OnScreenTextField> ("InputPassword", (juce_wchar) '*');
    for (auto* editor : { accountEditor.get(), passwordEditor.get() })
    {
        editor->setFont (editorFont);
        editor->setPopupMenuEnabled (false);
        editor->addListener (this);
    }

    nextButton = UploadArt::makeButton ("next", nextImageNormal, nextImageOver, drawables);
    nextButton->setTooltip (message ("Area/Work/Upload/Tooltip/StartUpload"));
    prevButton = UploadArt::makeButton ("prev", prevImageNormal, prevImageOver, drawables);
    prevButton->setTooltip (message ("Area/Work/Upload/Tooltip/BackDescription"));

    memorizeToggle = std::make_unique<ToggleButton> (message ("Area/Work/Upload/YouTubeLogin/Memorize"));
    memorizeToggle->setColour (ToggleButton::textColourId, Colours::white);
    memorizeToggle->setSize (editorFont.getStringWidth (memorizeToggle->getButtonText()) + 4, memorizeHeight);

    // The casts give the list one element type; without them it would mix two pointer types and
    // not compile.
    for (auto* button : { static_cast<Button*> (nextButton.get()), static_cast<Button*> (prevButton.get()),
                          static_cast<Button*> (memorizeToggle.get()) })
        button->addListener (buttonListener);

    controls.add (accountEditor.get(), passwordEditor.get(), nextButton.get(), prevButton.get(), memorizeToggle.get());
    placeControls();

    // Set before the fields are filled, because a text change stores the account according to this
    // switch.
    memorizeToggle->setToggleState (AppSetting::memorizeUsernameAndPassword, dontSendNotification);
    loadRememberedAccount();
    // Called directly, so the button fits the loaded texts even if setting them reports no change.
    updateNextButton();
}

YouTubeLogin::~YouTubeLogin()
{
    for (auto* editor : { accountEditor.get(), passwordEditor.get() })
        editor->removeListener (this);
}

// Turns each code unit into four letters, one per 4-bit half of its two permuted bytes, each
// counted from its own base. "A" (0x0041) permutes to 0x00 and 0x48, so the values 0, 0, 4 and 8
// give "JEGN". An empty text stays empty.
String YouTubeLogin::scramble (const String& text)
{
    String result;
    // One UTF-16 code unit at a time: a character beyond the basic plane gives two groups.
    const auto utf16 = text.toUTF16();
    for (auto* p = utf16.getAddress(); *p != 0; ++p)
    {
        const int unit = (int) (uint16) *p;

        const int high = permuteBits ((unit >> 8) & 0xff, highByteBits);
        const int low = permuteBits (unit & 0xff, lowByteBits);
        const int nibbles[] = { high >> 4, high & 0x0f, low >> 4, low & 0x0f };
        for (size_t i = 0; i < scrambleBases.size(); ++i)
            result << String::charToString (scrambleBases[i] + (juce_wchar) nibbles[i]);
    }
    return result;
}

String YouTubeLogin::unscramble (const String& text)
{
    Array<CharPointer_UTF16::CharType> units;
    const int length = text.length();
    auto letters = text.getCharPointer();
    // Reads whole groups of four only, so up to three letters left at the end are ignored.
    for (int consumed = 0; consumed + 4 <= length; consumed += 4)
    {
        int nibbles[4];
        for (size_t i = 0; i < scrambleBases.size(); ++i)
            nibbles[i] = scrambledNibble (letters.getAndAdvance(), scrambleBases[i]);

        const int high = unpermuteBits ((nibbles[0] << 4) | nibbles[1], highByteBits);
        const int low = unpermuteBits ((nibbles[2] << 4) | nibbles[3], lowByteBits);
        const int unit = (high << 8) | low;
        if (unit != 0)  // a masked stray group must not end the text early
            units.add ((CharPointer_UTF16::CharType) unit);
    }
    // The UTF-16 pointer is read up to a zero, so the terminator is needed even when there are no
    // units.
    units.add (0);
    return String (CharPointer_UTF16 (units.getRawDataPointer()));
}

void YouTubeLogin::loadRememberedAccount()
{
    // Both settings are read before either field is set. Should setting the first field report a
    // change, the store that follows would write the second one while it is still empty.
    const auto account = unscramble (AppSetting::systemPrm1);
    const auto password = unscramble (AppSetting::systemPrm2);
    accountEditor->setText (account, true);
    passwordEditor->setText (password, true);
}

void YouTubeLogin::storeRememberedAccount()
{
    // With the switch off, both stored texts are overwritten with empty ones, so an account
    // remembered earlier is forgotten as well.
    AppSetting::memorizeUsernameAndPassword = isMemorizeOn();
    AppSetting::systemPrm1 = isMemorizeOn() ? getScrambledAccount() : String();
    AppSetting::systemPrm2 = isMemorizeOn() ? getScrambledPassword() : String();
}

void YouTubeLogin::updateNextButton()
{
    nextButton->setEnabled (getAccount().isNotEmpty() && getPassword().isNotEmpty());
}

void YouTubeLogin::focusAccount()
{
    // Without an editor the focus stays where it is.
    if (auto* editor = accountEditor->getEditor())
        editor->grabKeyboardFocus();
}

void YouTubeLogin::fieldTextChanged (OnScreenTextField&)
{
    storeRememberedAccount();
    updateNextButton();
}

void YouTubeLogin::fieldFocusLost (OnScreenTextField& field)
{
    const int caret = field.getCaretPosition();
    // An empty range at the caret drops the highlight and leaves the caret in place.
    field.setHighlightedRegion ({ caret, caret });
}

bool YouTubeLogin::startUpload()
{
    const auto movie = ApplicationState::getCurrentFolder().getChildFile (ApplicationState::getCurrentFileName());
    if (! movie.existsAsFile())
    {
        // No thread runs: the account and password handed to the client go now, not at the next upload.
        YouTubeUploader::getInstance()->reset();
        setErrorCode (movieMissing);
        return false;
    }

    // Clears what an earlier attempt left behind. This has to come before the thread starts, or it
    // could wipe out the new result.
    setErrorCode (noError);
    setSuccess (false);
    {
        YouTubeUploadThread thread (this);
        thread.startThread();
        runProgressWindow (&thread, false, message ("Area/Work/Upload/YouTubeUploadProgress/Uploading"), {}, {}, false);
    }  // the thread has ended here, so the result below is final
    return isSuccess();
}

void YouTubeLogin::placeControls()
{
    placeControl (*accountEditor, accountBounds);
    placeControl (*passwordEditor, passwordBounds);
    placeControl (*nextButton, nextButton->getBounds().withPosition (nextPosition));
    // The size set in the constructor is kept, and the position is always worked out from the page
    // constant.
    placeControl (*prevButton, prevButton->getBounds().withPosition (prevPosition));
    placeControl (*memorizeToggle, memorizeToggle->getBounds().withPosition (memorizePosition));
}

void YouTubeLogin::paintPage (Graphics& g)
{
    const auto font = LocalizeManager::getInstance()->getFont ("Area/Work/Upload/Win").withHeight (fontHeight).boldened();
    g.setColour (Colours::white);
    for (const auto& text : pageTexts)
    {
        // The font is picked for each message, since the letters of one language may need another
        // face.
        g.setFont (fontForText (font, message (text.path)));
        g.drawText (message (text.path), text.bounds.translated (0, -scrollOffset), Justification::centredLeft, false);
    }
    // Brings the controls in line with the captions just drawn: at offset -70 both buttons at page
    // height 330 stand at 400.
    placeControls();
}
