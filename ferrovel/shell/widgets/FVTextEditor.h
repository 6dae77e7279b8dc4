#pragma once

#include <JuceHeader.h>

class FVTextEditor;

class FVTextEditorListener
{
public:
    /** The user clicked outside the editor while it ran modally; it has left the modal state. */
    virtual void textEditorInputAttemptWhenModal (FVTextEditor*) {}
};

/** The inline editor in which a folder gets its name: runs modally and reports a click outside. */
class FVTextEditor : public TextEditor
{
public:
    FVTextEditor();

    void setListener (FVTextEditorListener* l) { listener = l; }
    void inputAttemptWhenModal() override;

private:
    FVTextEditorListener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FVTextEditor)
};
