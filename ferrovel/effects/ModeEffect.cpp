// The effect mode's page: construction, layout, painting, showing and hiding, the menus and the
// two buttons.

#include "effects/ModeEffect.h"

#include "media/movie/MovaraComponent.h"
#include "platform/fonts/TextFont.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/ApplicationState.h"

#include <BinaryData.h>

namespace ModeEffectPage
{
// Looks a picture up under its resource name, in which the dot becomes an underscore:
// "effect_sound.png" is found as "effect_sound_png". An unknown name gives a null image, whose
// width and height are 0.
Image picture (const String& name)
{
    int size = 0;
    const auto resource = name.replaceCharacter ('.', '_');
    if (const auto* data = BinaryData::getNamedResource (resource.toRawUTF8(), size))
        return ImageCache::getFromMemory (data, size);
    return {};
}

std::unique_ptr<Drawable> drawable (const Image& image)
{
    auto d = std::make_unique<DrawableImage>();
    d->setImage (image);
    return d;
}

/** Title path and element name of each menu, in ModeEffect::MenuIndex order. */
struct MenuSource { const char* titlePath; const char* name; };
constexpr MenuSource menuSources[ModeEffect::menuCount] = {
    { "Area/Work/Effect/ReverbTitle", "Reverb" },
    { "Area/Work/Effect/MasteringTitle", "Mastering" },
    { "Area/Work/Effect/NormalizeTitle", "Normalize" }
};

const Colour pageGrey (38, 38, 38);
const Colour panelGrey (60, 60, 60);

constexpr int widestMenu = 180;
constexpr int menuGap = 3;        // between two menus
constexpr int buttonGap = 41;     // from the last menu's left edge + its width to the buttons
constexpr int rowFromBottom = 80; // the menus' and the Audition button's top, from the bottom

// Expects the dot and lower case; ".MP3" would not match, so the caller converts first.
bool isSoundExtension (const String& lowerExtension)
{
    return lowerExtension == ".mp3" || lowerExtension == ".m4a" || lowerExtension == ".wav";
}
} // namespace ModeEffectPage

ModeEffect::ModeEffect()
    : movieContainer (std::make_unique<Component>()),
      movie (std::make_unique<MovaraComponent>()),
      soundPicture (ModeEffectPage::picture ("effect_sound.png"))
{
    using namespace ModeEffectPage;
    setName ("ModeEffect");

    movieContainer->setWantsKeyboardFocus (false);
    movie->setWantsKeyboardFocus (false);
    addAndMakeVisible (*movieContainer);
    movieContainer->addAndMakeVisible (*movie);

    auto* localize = LocalizeManager::getInstance();
    for (int k = 0; k < menuCount; ++k)
    {
        menus[k] = std::make_unique<EffectPullDownMenu> (localize->getMessage (menuSources[k].titlePath),
                                                         localize->getMessageFilePath(), menuSources[k].name);
        addAndMakeVisible (*menus[k]);
        menus[k]->setComboBoxListener (this);
    }

    // The buttons must exist before updateSaveButton, which dereferences saveButton. This also
    // records the picture sizes that resized needs.
    createButtons();
    updateSaveButton();
}

ModeEffect::~ModeEffect()
{
    isAuditioning = false;
    movie->stop();
    movie->setPosition (0);
    stopTimer();
    progressPipe = stopProgressProcess (progressPipe);
    // The movie is a child of the container, not of the page, so removeAllChildren below would not
    // detach it.
    movieContainer->removeChildComponent (movie.get());
    removeAllChildren();   // the children are owned by the unique pointers
}

void ModeEffect::createButtons()
{
    using namespace ModeEffectPage;
    // Any language other than "jp" uses the English pictures.
    const String language = LocalizeManager::getInstance()->getLanguage() == "jp" ? "jp" : "en";

    const auto auditionNormal = picture ("effect_audition_" + language + "_normal.png");
    const auto auditionOn = picture ("effect_audition_" + language + "_on.png");
    const auto saveNormal = picture ("effect_save_" + language + "_normal.png");
    const auto savePressed = picture ("effect_save_" + language + "_pressed.png");

    // The sizes are kept because resized gives each button the size of its normal picture, and the
    // Audition width also enters the width and position of the menus.
    auditionPictureWidth = auditionNormal.getWidth();
    auditionPictureHeight = auditionNormal.getHeight();
    savePictureWidth = saveNormal.getWidth();
    savePictureHeight = saveNormal.getHeight();

    auditionButton = std::make_unique<DrawableButton> ("Audition", DrawableButton::ImageRaw);
    {
        // DrawableButton copies the drawables it is given, so these may be destroyed at the end of
        // the block.
        auto normal = drawable (auditionNormal), on = drawable (auditionOn);
        // The second picture while pressed and in every toggled-on state.
        auditionButton->setImages (normal.get(), nullptr, on.get(), nullptr, on.get(), on.get(), on.get(), nullptr);
    }
    // A click flips the toggle before the listeners are called, so buttonClicked reads the new
    // state.
    auditionButton->setClickingTogglesState (true);

    saveButton = std::make_unique<DrawableButton> ("Save", DrawableButton::ImageRaw);
    {
        auto normal = drawable (saveNormal), pressed = drawable (savePressed);
        saveButton->setImages (normal.get(), nullptr, pressed.get());
    }

    for (auto* button : { auditionButton.get(), saveButton.get() })
    {
        button->setWantsKeyboardFocus (false);
        button->addListener (this);
        addAndMakeVisible (*button);
    }
}

File ModeEffect::currentFile() const
{
    // Looked up afresh on each call, so it follows a change of the current folder or file name.
    return ApplicationState::getCurrentFolder().getChildFile (ApplicationState::getCurrentFileName());
}

//==============================================================================
int ModeEffect::menuWidthFor (int pageWidth, int pictureWidth)
{
    // The shortfall is shared among the three menus. With a picture 100 wide, a page of 700 is
    // below 710, so each menu gets 180 - (100 - 700 + 613) / 3 = 180 - 4 = 176; from 710 on it
    // stays at 180.
    if (pageWidth < pictureWidth + 610)
        return ModeEffectPage::widestMenu - (pictureWidth - pageWidth + 613) / 3;
    return ModeEffectPage::widestMenu;
}

int ModeEffect::firstMenuXFor (int pageWidth, int menuWidth, int pictureWidth)
{
    // The 47 is the 41 pixels of buttonGap plus 6 more. A page of 800 with menus of 180 and a
    // picture of 100 leaves 113, and half of that, truncated, puts the first menu at 56.
    return (int) ((pageWidth - 3 * menuWidth - pictureWidth - 47) * 0.5);
}

void ModeEffect::resized()
{
    using namespace ModeEffectPage;
    const int w = getWidth(), h = getHeight();
    const int menuWidth = menuWidthFor (w, auditionPictureWidth);
    const int x0 = firstMenuXFor (w, menuWidth, auditionPictureWidth);

    for (int k = 0; k < menuCount; ++k)
    {
        menus[k]->setTopLeftPosition (x0 + k * (menuWidth + menuGap), h - rowFromBottom);
        menus[k]->setMenuWidth (menuWidth);
    }

    // The offset counts the three widths without the gaps between the menus. With x0 = 56 and
    // menus of 180, the last menu ends at 602 and the buttons start at 637.
    const int buttonX = x0 + 3 * menuWidth + buttonGap;
    auditionButton->setBounds (buttonX, h - rowFromBottom, auditionPictureWidth, auditionPictureHeight);
    // Audition's top is at h - 80, so h - 70 plus its height leaves 10 pixels between the two
    // buttons.
    saveButton->setBounds (buttonX, h - 70 + auditionPictureHeight, savePictureWidth, savePictureHeight);

    layoutMovie();
    getRequestListener().repaintArea (WindowArea::mainWindow);
}

void ModeEffect::layoutMovie()
{
    // The area ends at h - 97, two pixels above the panel that paint draws from h - 95. paint uses
    // the same numbers for the sound picture, so change both together.
    movieContainer->setBounds (8, 36, getWidth() - 16, getHeight() - 133);

    int w = 0, h = 0;
    movie->getMovieNormalSize (w, h);
    // Without a picture size there is nothing to scale and the division below would be by zero;
    // the movie keeps its bounds.
    if (w <= 0 || h <= 0)
        return;

    // The smaller ratio makes both sides fit: a 640 x 480 movie in an 800 x 450 area gets
    // min(1.25, 0.9375) and becomes 600 x 450. Small movies are enlarged too.
    const float s = jmin ((float) movieContainer->getWidth() / (float) w, (float) movieContainer->getHeight() / (float) h);
    movie->setSize ((int) ((float) w * s), (int) ((float) h * s));
    movie->setCentrePosition (movieContainer->getLocalBounds().getCentre());
}

//==============================================================================
void ModeEffect::paint (Graphics& g)
{
    using namespace ModeEffectPage;
    const int w = getWidth(), h = getHeight();
    auto* localize = LocalizeManager::getInstance();

    g.fillAll (pageGrey);
    g.setColour (panelGrey);
    g.fillRoundedRectangle (6.0f, 6.0f, (float) (w - 26), 24.0f, 6.0f);
    g.setColour (Colours::white);
    const auto title = localize->getMessage ("Area/Work/Effect/Title") + "  " + ApplicationState::getCurrentFileName();
    g.setFont (fontForText (localize->getFont ("Area/Work/Effect"), title));
    g.drawText (title, 24, 6, w - 40, 24, Justification::centredLeft, true);

    // Painting also switches the movie's visibility and the window's dimming, so a change of
    // isBusy shows only with the next repaint.
    if (isBusy)
    {
        // A child paints over its parent, so the movie has to be hidden for the black area to
        // show.
        movie->setVisible (false);
        g.setColour (Colours::black);
        g.fillRect (movieContainer->getBounds());
        getRequestListener().repaintArea (WindowArea::functionBar);
        getRequestListener().setBlackComponentVisible (true);
    }
    else
    {
        getRequestListener().setBlackComponentVisible (false);
        if (! isMovieSource)
        {
            g.drawImageWithin (soundPicture, 8, 36, w - 16, h - 133, RectanglePlacement::centred);
        }
        else
        {
            // Undoes the hiding done while busy, and fits the movie again in case its size has
            // changed.
            layoutMovie();
            movieContainer->setEnabled (true);
            movieContainer->setVisible (true);
            movie->setVisible (true);
        }
    }

    g.setColour (panelGrey);
    g.fillRoundedRectangle (6.0f, (float) (h - 95), (float) (w - 12), 89.0f, 6.0f);
}

//==============================================================================
void ModeEffect::visibilityChanged()
{
    if (isVisible())
    {
        // Sent without notification, so that buttonClicked does not run and stop an audition that
        // is not there.
        auditionButton->setToggleState (false, dontSendNotification);

        // The control is made while the movie is showing: a sound file's movie hides after the load.
        movieContainer->setVisible (true);
        movie->setVisible (true);
        const auto file = currentFile();
        if (loadAndWaitUntilOpen (file))
        {
            soundBitsPerSample = movie->getSoundBitsPerSample();
            // Leaves the movie stopped at its start.
            movie->play();
            movie->stop();
            movie->setPosition (0);

            // Lower case lets ".MOV" and ".WAV" count like their lower-case forms.
            const auto extension = file.getFileExtension().toLowerCase();
            if (ModeEffectPage::isSoundExtension (extension))
            {
                isMovieSource = false;
                movie->setVisible (false);
            }
            else if (extension == ".mov")
            {
                movieContainer->setVisible (true);
                isMovieSource = true;
            }
        }
        getRequestListener().repaintArea (WindowArea::mainWindow);
        return;
    }

    // On hiding, the audition flag goes first, then the movie is rewound and closed if one is
    // open, and the timer is stopped.
    isAuditioning = false;
    if (movie->isMovieOpen())
    {
        movie->stop();
        movie->setPosition (0);
        movie->closeMovie();
    }
    stopTimer();
    movieContainer->setVisible (false);
    for (auto& menu : menus)
        menu->selectFirstItem();
    // selectFirstItem tells no listener: the Save button follows the menus here.
    updateSaveButton();
    // Has to come after the menus are reset, so that the selection remembered is the one without
    // effects and no unsaved settings remain.
    rememberSavedSelection();
}

//==============================================================================
void ModeEffect::updateSaveButton()
{
    // Index 0 means no effect, so Save is enabled as soon as one of the three menus is on another
    // entry.
    bool chosen = false;
    for (auto& menu : menus)
        chosen = chosen || menu->getSelectedIndex() != 0;
    saveButton->setEnabled (chosen);
}

void ModeEffect::comboBoxChanged (ComboBox* comboBox)
{
    updateSaveButton();

    // The audition skips normalisation, so a new Normalize preset would not change what is heard
    // and does not restart it.
    const bool restarts = comboBox == &menus[reverbMenu]->getComboBox() || comboBox == &menus[masteringMenu]->getComboBox();
    if (! restarts || ! isAuditioning)
        return;

    // The audition must be off first: setting a toggle to the state it already has notifies
    // nobody. Switching it on below then calls buttonClicked synchronously, which starts the
    // audition with the new presets.
    stopAudition (0);
    if (checkCurrentFileExists (true))
        auditionButton->setToggleState (true, sendNotificationSync);
}

void ModeEffect::buttonClicked (Button* button)
{
    if (! checkCurrentFileExists (true))
    {
        // The click may already have switched the toggle on. It is put back silently, since a
        // notification would enter this method again.
        auditionButton->setToggleState (false, dontSendNotification);
        stopAuditionIfPlaying();
        return;
    }

    if (button == auditionButton.get())
    {
        if (auditionButton->getToggleState())
            startAudition();
        else
            stopAudition (0);
    }
    else if (button == saveButton.get())
    {
        saveClicked();
    }
}

void ModeEffect::clearBusy()
{
    isBusy = false;
    // The repaint is what brings the movie back and lifts the dimming, both in paint.
    repaint();
}

void ModeEffect::abandonBusyState()
{
    clearBusy();
    isSavingForModeChange = false;
    // Once another mode is current, this page may no longer be painted, so the dimming that paint
    // would lift is lifted here.
    if (ApplicationState::getCurrentMode() != ModeType::effect)
        getRequestListener().setBlackComponentVisible (false);
}
