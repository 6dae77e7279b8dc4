#pragma once

// media/thumbnails: the thumbnail page of the work area (ModeThumbnail), which shows the recordings
// of the current folder; the cache worker (JPEGManager), the tiles and the field.

#include <JuceHeader.h>

#include <memory>

#include "media/thumbnails/GuideSpace.h"
#include "media/thumbnails/ScrollBarEx.h"
#include "media/thumbnails/SliderSpace.h"
#include "media/thumbnails/ThumbnailField.h"
#include "shell/modes/ModeBase.h"
#include "shell/widgets/FVLookAndFeel.h"
#include "shell/widgets/PointerRestWatch.h"

class MovaraComponent;

/** The thumbnail page (ModeType::thumbnail): a guide strip with the tile-size slider and the menu button, the
    thumbnail field and its scroll bar. Turns the field's events into requests to the main component,
    runs the tile menu and Delete, and checks before a mode change that the current file can be used
    there (making its cache picture before an upload). Shown again after every folder change, which
    reloads the field; hidden, it stops the cache worker. The 50 ms hover look runs only from the
    pointer's moves over the page (or the page's own moves) until it sees the pointer at rest.
    Message thread only. */
class ModeThumbnail : public ModeBase,
                      private Button::Listener,
                      private ThumbnailFieldListener,
                      private Slider::Listener,
                      private ScrollBar::Listener,
                      private Timer
{
public:
    ModeThumbnail();
    ~ModeThumbnail() override;

    int manageFile (int fileOperationType, const String& path) override;
    /** Before the page is left for mode: a missing current file is reported and refused (the page
        reloads); an upload needs the service, a movie within the upload limits and its cache
        picture (made here when missing); any other mode needs a file the runtime can open. A file
        that cannot be opened for an upload is refused with an error-log line. May show boxes. */
    bool canChangeMode (int mode) override;
    void playComponentClosed() override;

    void paint (Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseWheelMove (const MouseEvent& e, const MouseWheelDetails& wheel) override;
    bool keyPressed (const KeyPress& key) override;

    ThumbnailField& getField() { return *field; }
    ScrollBarEx& getScrollBar() { return *scrollBar; }
    SliderSpace& getSliderSpace() { return *sliderSpace; }
    DrawableButton& getMenuButton() { return *menuButton; }

    /** Whether the menu offers the item for the field's selection now. */
    bool isMenuItemEnabled (int itemId) const;
    /** Carries out a menu choice (0 or less: nothing), as if it had been picked. */
    void runMenuCommand (int itemId);
    void deleteSelectedFiles();
    void reloadField();
    /** The property box of the one selected file (nothing unless exactly one is selected). */
    void showSelectedFileProperties();
    /** Asks for a folder and copies the selected files there under free names, watched by the
        progress window; a copy into the shown folder reloads the page. */
    void copySelectedFiles();

    static constexpr int guideHeight = 36;
    static constexpr int scrollBarWidth = 16;
    static constexpr int wheelStep = 60;
    static constexpr int hoverIntervalMs = 50;

    /** Whether the hover look runs now (it sleeps while the pointer rests). */
    bool isHoverLookRunning() const { return isTimerRunning(); }

private:
    void buttonClicked (Button*) override;
    void sliderValueChanged (Slider*) override;
    void scrollBarMoved (ScrollBar*, double newRangeStart) override;
    void timerCallback() override;

    void thumbnailFileSelected (const String& fileName) override;
    void openFileInPlayer() override;
    void showThumbnailMenu() override;
    void thumbnailFilesChanged() override;
    void scrollToShow (int top, int bottom) override;
    void scrollKeyPressed (const KeyPress& key) override;
    void deleteKeyPressed() override;
    void scrollBy (int delta) override;

    void fitScrollBarAndField();
    bool checkMenuCommand (int itemId);
    bool canUpload (const File& movie, const File& picture);
    void showMessage (const String& path);

    FVLookAndFeel lookAndFeel { "" };
    std::unique_ptr<GuideSpace> guide;
    std::unique_ptr<SliderSpace> sliderSpace;
    std::unique_ptr<Drawable> menuNormal, menuOver;
    std::unique_ptr<DrawableButton> menuButton;
    std::unique_ptr<ThumbnailField> field;
    std::unique_ptr<ScrollBarEx> scrollBar;
    std::unique_ptr<MovaraComponent> probe;
    PointerRestWatch pointerWatch { *this, [this] { if (! isTimerRunning()) startTimer (hoverIntervalMs); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeThumbnail)
};
