/*
 * Runs a piece of work behind a modal panel with three text lines, a striped bar and an optional
 * Cancel button. The timer drives it: the first tick starts the listener's work, and further ticks
 * poll it, advance the bar and close the panel once the work reports its end. Cancel only asks the
 * work to stop, so the panel stays until that same polling sees the end. With lingering on, the
 * finished panel stays a while with a full bar.
 */
#include "shell/dialogs/FVProgressWindow.h"

#include "platform/fonts/TextFont.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/dialogs/ModalDialog.h"

#include <BinaryData.h>

namespace
{
const Colour panelColour (52, 52, 52);
const Colour emptyBarColour (36, 36, 36);
} // namespace

FVProgressWindow::FVProgressWindow (FVProgressWindowListener* workListener, bool hideCancelButton, bool linger)
    : listener (workListener), lingerAfterFinish (linger)
{
    tileImage = ImageCache::getFromMemory (BinaryData::progress_tile_png, BinaryData::progress_tile_pngSize);
    buttonImage = FVDialogButton::getButtonImage();
    pressedImage = FVDialogButton::getPressedImage();
    disabledImage = buttonImage.createCopy();

    cancelButton = std::make_unique<FVUploadModeDialogButton> ("cancel");
    DrawableImage normal, pressed, disabled;
    normal.setImage (buttonImage);
    pressed.setImage (pressedImage);
    disabled.setImage (disabledImage);
    disabled.setOpacity (0.7f);
    // The button keeps its own copies of the drawables, so these locals may go out of scope.
    cancelButton->setImages (&normal, nullptr, &pressed, &disabled);
    cancelButton->setButtonText (LocalizeManager::getInstance()->getMessage ("Other/Dialog/BtnCaptionCancel"));
    cancelButton->setWantsKeyboardFocus (false);
    cancelButton->addListener (this);
    addChildComponent (cancelButton.get());
    // Visibility is also the record of whether the work can be cancelled: dialogCloseRequested
    // reads it.
    cancelButton->setVisible (! hideCancelButton);

    // setSize calls resized, which uses cancelButton, so the button must exist by now.
    setSize (300, 149);
    startTimer (timerInterval);
}

FVProgressWindow::~FVProgressWindow()
{
    stopTimer();
}

// Also replaces a cancel message that requestCancel has put in the first line.
void FVProgressWindow::setLines (const String& first, const String& second, const String& third)
{
    line1 = first;
    line2 = second;
    line3 = third;
    repaint();
}

void FVProgressWindow::resized()
{
    cancelButton->setBounds (getWidth() - 80, getHeight() - 28, 64, 19);
}

void FVProgressWindow::paint (Graphics& g)
{
    g.fillAll (panelColour);

    auto font = LocalizeManager::getInstance()->getFont ("Other/Dialog");
    font.setHeight (14.0f);
    g.setColour (Colours::white);

    int y = 12;
    for (const auto* line : { &line1, &line2, &line3 })
    {
        g.setFont (fontForText (font, *line));
        g.drawText (*line, barX, y, barWidth, 20, Justification::centred, true);
        y += 20;
    }

    // A missing picture has width 0; at least 1 avoids a division by zero below.
    const int tileWidth = jmax (1, tileImage.getWidth());

    // Tiles start one width left of the bar, so scrolling to the right opens no gap. For a bar of
    // 250 and tiles of 20 there are 14, from -20 to 260 at scroll offset 0.
    for (int i = 0; i < barWidth / tileWidth + 2; ++i)
    {
        const int offset = scrollOffset - tileWidth + i * tileWidth;

        if (offset >= barWidth)
            continue;

        g.drawImageAt (tileImage, barX + offset, barY);

        // Tiles overhang the bar at both ends: paint the panel over them again.
        g.setColour (panelColour);
        g.fillRect (0, barY, barX, barHeight);
        g.fillRect (barX + barWidth, barY, getWidth() - barX - barWidth, barHeight);
    }

    // The stripes were drawn over the full width; the part not yet reached is now painted over. At
    // 0.5 of a 250 wide bar, the right 125 are covered. shown can pass 1, hence the upper limit.
    const int filled = jmin ((int) (shown * (float) barWidth), barWidth);
    g.setColour (emptyBarColour);
    g.fillRect (barX + jmax (0, filled), barY, barWidth - jmax (0, filled), barHeight);
}

void FVProgressWindow::timerCallback()
{
    if (shown >= 1.0f)
    {
        scrollOffset += scrollStep;

        // The pattern repeats after one tile width, so starting again at 0 continues the movement.
        if (scrollOffset >= tileImage.getWidth())
            scrollOffset = 0;
    }

    bool stop = false;

    if (listener == nullptr)
    {
        stop = true;
    }
    else if (! finished)
    {
        if (! started)
        {
            // This runs on the message thread, so the panel cannot repaint until start returns.
            listener->start();
            started = true;
        }

        if (listener->isFinished())
        {
            if (lingerAfterFinish)
                finished = true;
            else
                stop = true;
        }

        if (finished)
        {
            shown = 1.0f;
        }
        else
        {
            const float progress = listener->getProgress();

            // The bar follows in fixed steps and may overshoot: with progress 0.5 and a step of
            // 0.2 it goes 0.2, 0.4, 0.6 and waits there. The end of the work is decided by
            // isFinished, not by the bar.
            if (reached < progress)
            {
                reached += listener->getProgressStep();
                shown = reached;
            }

            if (reached >= 1.0f)
                shown += listener->getProgressStep();
        }

        repaint();
    }

    if (finished)
    {
        // The tick that sees the end already counts. If the quotient is 3, three ticks count up
        // from 0 and the fourth closes the panel.
        if (lingerTicks < lingerTime / timerInterval)
            ++lingerTicks;
        else
            stop = true;

        repaint();
    }

    if (stop)
        close();
}

void FVProgressWindow::close()
{
    stopTimer();
    // From here on dialogCloseRequested lets the window go.
    closed = true;

    if (auto* window = findParentComponentOfClass<DialogWindow>())
        window->exitModalState (0);
}

void FVProgressWindow::requestCancel()
{
    if (listener != nullptr)
        listener->cancel();

    line1 = LocalizeManager::getInstance()->getMessage ("Other/Dialog/CancelMessage");
    repaint();
}

void FVProgressWindow::buttonClicked (Button* button)
{
    if (button == cancelButton.get())
        requestCancel();
}

bool FVProgressWindow::dialogCloseRequested()
{
    // Closing the window must not abandon running work: it asks the work to stop, and the panel
    // closes when the work says it has ended. Work that cannot be cancelled (no Cancel button) is
    // waited for; once the work has ended the window may go at once.
    if (closed || finished)
        return false;

    if (cancelButton->isVisible())
        requestCancel();

    return true;
}

void runProgressWindow (FVProgressWindowListener* listener, bool hideCancelButton, const String& line1,
                        const String& line2, const String& line3, bool lingerAfterFinish)
{
    // The panel lives on the stack, so the modal run must be over before this function returns.
    FVProgressWindow panel (listener, hideCancelButton, lingerAfterFinish);
    panel.setLines (line1, line2, line3);

    // The panel is on screen even while dialogs are scripted: it ends by itself, with the work.
    runModalDialogWindow ("Ferrovel", "", "Ferrovel", customComponent, &panel, false);
}
