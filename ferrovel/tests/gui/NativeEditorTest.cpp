/*
 * Drives a NativeEditor in a real window with clicks and keys sent through the window's peer, and
 * compares the events its listener receives. EditorWindow holds the field under test, a second
 * text editor that can take the focus, and the recorder that the field reports to. Reports arrive
 * through the message queue, so the tests run the message loop before they look at the recorded
 * events.
 */
#include <gtest/gtest.h>

#include "shell/widgets/NativeEditor.h"

#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "support/PostedMessages.h"

namespace
{
/** Records the field's events in order, with the editor's bounds at focus loss. */
struct EditorEvents : NativeEditorListener
{
    void nativeEditorTextChanged (NativeEditor*) override { events.add ("text"); }
    void nativeEditorReturnKeyPressed (NativeEditor*) override { events.add ("return"); }
    void nativeEditorEscapeKeyPressed (NativeEditor*) override { events.add ("escape"); }
    void nativeEditorFocusLost (NativeEditor* e) override
    {
        events.add ("lost");
        // Taken inside the callback, because the test wants the size the editor has at the moment
        // of the report, not afterwards.
        boundsAtFocusLoss = e->getEditor()->getBounds();
    }
    void nativeEditorCaretMoved (NativeEditor*) override { events.add ("caret"); }
    void nativeEditorFocusGained (NativeEditor*) override { events.add ("gained"); }

    StringArray events;
    Rectangle<int> boundsAtFocusLoss;
};

struct EditorWindow
{
    EditorWindow()
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&content, false);
        window.setBounds (60, 60, 320, 200);
        content.setBounds (0, 0, 320, 160);
        content.addAndMakeVisible (field);
        content.addAndMakeVisible (other);
        field.setBounds (10, 10, 100, 24);
        other.setBounds (10, 60, 100, 24);
        window.setVisible (true);
        window.toFront (true);
        MovieTest::waitFor ([this] { return window.isShowing(); });
    }
    // Members are destroyed in reverse order, so content goes before window; the window has to let
    // go of it first.
    ~EditorWindow() { window.clearContentComponent(); }

    void settle() { FerrovelTest::handlePostedMessages(); }

    // Declared before field, which is given its address: the recorder exists first and is
    // destroyed last.
    EditorEvents events;
    DocumentWindow window { "Editor", Colours::grey, 0 };
    Component content;
    NativeEditor field { "Title", &events, false };
    TextEditor other { "Other" };
};
} // namespace

TEST (NativeEditor, FirstClickFocusesKeysReportTextThenCaretAndTabResets)
{
    EditorWindow w;
    EXPECT_FALSE (w.field.isActivated());
    FerrovelTest::clickThroughPeer (w.field);
    EXPECT_TRUE (MovieTest::waitFor ([&w] { return w.events.events.contains ("gained"); }));
    EXPECT_TRUE (w.field.isActivated());
    EXPECT_TRUE (w.field.getEditor()->hasKeyboardFocus (false));
    EXPECT_TRUE (w.events.events.contains ("gained"));

    // Forgets the events of the click, so that the exact comparison below sees those of the key
    // alone.
    w.events.events.clear();
    FerrovelTest::pressKeyThroughPeer (w.window, KeyPress ('x', 0, 'x'));
    EXPECT_TRUE (MovieTest::waitFor ([&w] { return w.events.events.contains ("caret"); }));
    // Compares the whole list: a missing, repeated or swapped event fails, not just an absent one.
    EXPECT_EQ ((StringArray { "text", "caret" }), w.events.events);
    EXPECT_EQ (String ("x"), w.field.getText());

    // The editor was narrowed meanwhile; leaving resets it to the whole field before the report.
    w.field.getEditor()->setBounds (0, 0, 10, 10);
    w.events.events.clear();
    FerrovelTest::pressKeyThroughPeer (w.window, KeyPress (KeyPress::tabKey));
    EXPECT_TRUE (MovieTest::waitFor ([&w] { return w.events.events.contains ("lost"); }));
    EXPECT_TRUE (w.events.events.contains ("lost"));
    // The field is 100 x 24, so the recorded bounds must be (0, 0, 100, 24) and not the 10 x 10
    // set above.
    EXPECT_EQ (w.field.getLocalBounds(), w.events.boundsAtFocusLoss);
}

TEST (NativeEditor, OneLineScrollsToKeepTheCaretInView)
{
    EditorWindow w;
    w.field.startEditing();
    EXPECT_TRUE (MovieTest::waitFor ([&w] { return w.field.getEditor()->hasKeyboardFocus (false); }));
    // Forty wide letters need far more than the 100 pixels of the field, so the text has to
    // scroll.
    for (int i = 0; i < 40; ++i)
        FerrovelTest::pressKeyThroughPeer (w.window, KeyPress ('m', 0, 'm'));
    w.settle();
    EXPECT_EQ (40, w.field.getText().length());
    const auto caret = w.field.getEditor()->getCaretRectangle();
    // The caret's rectangle is in the editor's own coordinates: in view means between 0 and the
    // editor's width.
    EXPECT_LE (caret.getRight(), w.field.getEditor()->getWidth());
    EXPECT_GE (caret.getX(), 0);
}

TEST (NativeEditor, MessagesForADeletedEditorAreDropped)
{
    EditorWindow w;
    // A recorder of its own, outside the block, so that it outlives the field and would still
    // catch a late report.
    EditorEvents events;
    {
        NativeEditor field ("Gone", &events, false);
        w.content.addAndMakeVisible (field);
        ASSERT_NE (nullptr, field.getEditor());
        field.setText ("abc");
        // Calls the handler directly, so a focus report is caused without the window having to be
        // active. The block then ends before the message loop runs, which leaves any pending
        // messages without their editor.
        field.getEditor()->focusGained (Component::focusChangedDirectly);
    }
    FerrovelTest::handlePostedMessages();
    EXPECT_FALSE (events.events.contains ("gained"));
    EXPECT_FALSE (events.events.contains ("caret"));
    EXPECT_FALSE (events.events.contains ("text"));
}
