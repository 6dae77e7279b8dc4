#pragma once

#include <JuceHeader.h>

/** Lets dialog content decide what a close request (the window manager's close, Alt+F4) does. */
class DialogCloseRequestHandler
{
public:
    virtual ~DialogCloseRequestHandler() = default;

    /** True when the content took care of the request and the dialog must stay. */
    virtual bool dialogCloseRequested() = 0;
};

/** The window of every modal dialog: grey, kept off the task bar, deaf to the Escape key. A close
    request hides it, which ends its modal run, unless the content handles the request itself. */
class FVDialogWindow : public DialogWindow
{
public:
    explicit FVDialogWindow (const String& title);

    int getDesktopWindowStyleFlags() const override;
    void closeButtonPressed() override;
    bool escapeKeyPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FVDialogWindow)
};
