#pragma once

#include <JuceHeader.h>

#include "shell/widgets/EditorFontFollower.h"

class FVTextEditor;

class FVTextEditorListener
{
public:
    /** The user clicked outside the editor while it ran modally; it has left the modal state. */
    virtual void textEditorInputAttemptWhenModal (FVTextEditor*) {}
};

/** The inline editor in which a folder gets its name: runs modally and reports a click outside.
    Its text keeps a face that has its letters (see EditorFontFollower): at once for typed and
    pasted text, after followTextFont() for text set without notification. */
class FVTextEditor : public TextEditor
{
public:
    FVTextEditor();

    void setListener (FVTextEditorListener* l) { listener = l; }
    void inputAttemptWhenModal() override;
    void insertTextAtCaret (const String& text) override;

    /** Puts all the text in the face its letters need now (see EditorFontFollower::follow). */
    void followTextFont() { fontFollower.follow(); }

private:
    FVTextEditorListener* listener = nullptr;
    EditorFontFollower fontFollower { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FVTextEditor)
};
