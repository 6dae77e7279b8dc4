#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppFolders.h"
#include "shell/widgets/NativeEditor.h"
#include "support/MissingGlyphs.h"

#include <gtest/gtest.h>

namespace EditorGlyphsTest
{
using FerrovelTest::lettersMissingIn;

struct NoEvents : NativeEditorListener
{
    void nativeEditorTextChanged (NativeEditor*) override {}
    void nativeEditorReturnKeyPressed (NativeEditor*) override {}
    void nativeEditorEscapeKeyPressed (NativeEditor*) override {}
    void nativeEditorFocusLost (NativeEditor*) override {}
};

/** The upload page's title field, in the English message file's "Main" font as the page sets it. */
struct TitleWindow
{
    TitleWindow()
    {
        field.setFont (english.getFont ("Main").withHeight (14.0f));
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&content, false);
        window.setBounds (60, 60, 320, 120);
        content.setBounds (0, 0, 320, 80);
        content.addAndMakeVisible (field);
        field.setBounds (10, 10, 200, 24);
        window.setVisible (true);
        window.toFront (true);
        MovieTest::waitFor ([this] { return window.isShowing() && field.getEditor() != nullptr; });
    }

    ~TitleWindow() { window.clearContentComponent(); }

    TextEditor& editor() { return *field.getEditor(); }
    Image drawn() { return editor().createComponentSnapshot (editor().getLocalBounds()); }

    /** The field's drawing of text, and of as many empty boxes instead. */
    std::pair<Image, Image> drawnWithBoxes (const String& text)
    {
        const auto letters = drawn();
        field.setText (String::repeatedString (String::charToString (FerrovelTest::unassignedCharacter), text.length()));
        const auto boxes = drawn();
        field.setText (text);
        return { letters, boxes };
    }

    const LocalizeManager english { 1033, File (getLanguageDataFilePath()) };
    NoEvents events;
    DocumentWindow window { "Title", Colours::grey, 0 };
    Component content;
    NativeEditor field { "InputTitle", &events, false };
};

void expectDrawnWithItsLetters (TitleWindow& w, const String& text)
{
    ASSERT_EQ (text, w.field.getText());
    EXPECT_EQ (String(), lettersMissingIn (w.editor().getFont(), text)) << w.editor().getFont().getTypefaceName();
    EXPECT_EQ (14.0f, w.editor().getFont().getHeight());

    const auto [letters, boxes] = w.drawnWithBoxes (text);
    ASSERT_EQ (letters.getBounds(), boxes.getBounds());
    EXPECT_GT (FerrovelTest::countDifferentPixels (letters, boxes), 20) << text;
}
} // namespace EditorGlyphsTest

/** A Japanese name set in, pasted into and typed into a field in the English (Latin) font is drawn
    in a face that has its letters, not as the empty boxes of the Latin face; a Latin text after it
    is back in the field's own font. */
TEST (EditorGlyphs, AJapaneseTextSetPastedOrTypedIsDrawnWithItsLetters)
{
    EditorGlyphsTest::TitleWindow w;
    ASSERT_NE (nullptr, w.field.getEditor());
    const auto latinFont = w.editor().getFont();

    const auto prefilled = String::fromUTF8 ("運動会");
    w.field.setText (prefilled);
    EditorGlyphsTest::expectDrawnWithItsLetters (w, prefilled);

    w.field.setText ("Sports day");
    EXPECT_EQ (latinFont, w.editor().getFont());

    FerrovelTest::clickThroughPeer (w.field);
    ASSERT_TRUE (MovieTest::waitFor ([&w] { return w.editor().hasKeyboardFocus (false); }));
    w.field.setText ({});

    SystemClipboard::copyTextToClipboard (String::fromUTF8 ("北京"));
    FerrovelTest::pressKeyThroughPeer (w.window, KeyPress ('v', ModifierKeys::commandModifier, 0));
    EditorGlyphsTest::expectDrawnWithItsLetters (w, String::fromUTF8 ("北京"));

    w.field.setText ("Trip ");
    w.editor().moveCaretToEnd();
    FerrovelTest::pressKeyThroughPeer (w.window, KeyPress (0, 0, 0x65c5));  // 旅
    EditorGlyphsTest::expectDrawnWithItsLetters (w, String::fromUTF8 ("Trip 旅"));
}
