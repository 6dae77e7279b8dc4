/*
 * Shows a small desktop window with a message and a bar that fills by elapsed time, not by
 * reported work. The constructor settles pace, text and font before the window appears, then notes
 * the start time and starts a timer. Each tick recomputes fill, which the bar holds by reference
 * and so picks up by itself.
 */
#include "progress/program/ProgressProgramWindow.h"

#include "platform/fonts/TextFont.h"
#include "progress/ProgressPace.h"
#include "shell/l10n/LocalizeManager.h"

namespace
{
constexpr int progressWindowMargin = 20;
constexpr int progressBarHeight = 20;
constexpr float progressMessageHeight = 14.0f;
constexpr int progressBarStepMs = 100;

Rectangle<int> progressWindowBounds (const ProgressArguments& arguments, bool parsed)
{
    const Rectangle<int> size (ProgressArguments::windowWidth, ProgressArguments::windowHeight);
    if (parsed)
        return size.withPosition (arguments.x, arguments.y);

    // Without a parsed position the window is centred in the primary display's user area, which
    // leaves out the task bar; with no display it stays at 0, 0.
    const auto* display = Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display != nullptr ? size.withCentre (display->userArea.getCentre()) : size;
}
} // namespace

ProgressProgramWindow::ProgressProgramWindow (const ProgressArguments& arguments, bool parsed)
    : messageFont (progressMessageHeight)
{
    if (parsed)
    {
        pace = arguments.pace;
        if (arguments.messageKey.isNotEmpty())
            messageText = LocalizeManager::getInstance()->getMessage (arguments.messageKey);
        if (arguments.typeface.isNotEmpty())
            messageFont = Font (arguments.typeface, progressMessageHeight, Font::plain);
    }

    setName ("Progress");
    bar.setPercentageDisplay (false);
    addAndMakeVisible (bar);
    // An opaque component must cover its whole area; paint does so with its first fill.
    setOpaque (true);
    setBounds (progressWindowBounds (arguments, parsed));
    setAlwaysOnTop (true);
    addToDesktop (ComponentPeer::windowHasDropShadow | ComponentPeer::windowAppearsOnTaskbar);
    setVisible (true);

    shownAt = Time::getMillisecondCounter();
    startTimer (progressBarStepMs);
}

ProgressProgramWindow::~ProgressProgramWindow()
{
    stopTimer();
}

void ProgressProgramWindow::paint (Graphics& g)
{
    g.fillAll (Colour::greyLevel (0.94f));
    g.setColour (Colour::greyLevel (0.55f));
    g.drawRect (getLocalBounds());

    g.setColour (Colours::black);
    g.setFont (fontForText (messageFont, messageText));
    // At 350 x 150 this leaves 310 x 70 for the text, ending at y 90; the bar starts at y 110.
    const auto textArea = getLocalBounds().reduced (progressWindowMargin).withTrimmedBottom (progressBarHeight + progressWindowMargin);
    g.drawFittedText (messageText, textArea, Justification::centred, 3);
}

void ProgressProgramWindow::resized()
{
    bar.setBounds (getLocalBounds().reduced (progressWindowMargin).removeFromBottom (progressBarHeight));
}

void ProgressProgramWindow::timerCallback()
{
    // Unsigned subtraction keeps the elapsed time right even if the millisecond counter wraps in
    // between.
    fill = ProgressPace::fillAfter ((Time::getMillisecondCounter() - shownAt) / 1000.0, pace);
}
