#pragma once

#include "shell/dialogs/FVDialogButton.h"
#include "shell/dialogs/FVDialogWindow.h"
#include "shell/dialogs/FVProgressWindowListener.h"

/** The modal panel that watches long work: three lines of text, a bar that creeps towards the
    work's progress at a bounded speed (its tiles scroll once it is full) and a Cancel button. It
    polls its listener every 40 ms, starts it on the first tick and closes when the listener says the
    work is over, optionally after showing the full bar for 200 ms. A close request acts as Cancel:
    the panel never closes while the work still runs. */
class FVProgressWindow : public Component,
                         public Timer,
                         public Button::Listener,
                         public DialogCloseRequestHandler
{
public:
    FVProgressWindow (FVProgressWindowListener* listener, bool hideCancelButton, bool lingerAfterFinish);
    ~FVProgressWindow() override;

    void setLines (const String& first, const String& second, const String& third);

    void paint (Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (Button* button) override;
    bool dialogCloseRequested() override;

    float getShownProgress() const { return shown; }
    int getScrollOffset() const { return scrollOffset; }
    bool isClosed() const { return closed; }
    const String& getLine1() const { return line1; }
    Button* getCancelButton() const { return cancelButton.get(); }

    static constexpr int barX = 28, barY = 92, barWidth = 243, barHeight = 16;
    static constexpr int timerInterval = 40;
    static constexpr int scrollStep = 3;
    static constexpr int lingerTime = 200;

private:
    void requestCancel();
    void close();

    Image tileImage, buttonImage, pressedImage, disabledImage;
    FVProgressWindowListener* listener = nullptr;
    std::unique_ptr<FVUploadModeDialogButton> cancelButton;
    int scrollOffset = 0;
    float reached = 0.0f;
    float shown = 0.0f;
    bool started = false;
    bool finished = false;
    bool lingerAfterFinish = false;
    bool closed = false;
    int lingerTicks = 0;
    String line1, line2, line3;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FVProgressWindow)
};

/** Shows the progress panel modally over the application with the three lines and returns once the
    listener reports that its work is over. */
void runProgressWindow (FVProgressWindowListener* listener, bool hideCancelButton, const String& line1,
                        const String& line2, const String& line3, bool lingerAfterFinish);
