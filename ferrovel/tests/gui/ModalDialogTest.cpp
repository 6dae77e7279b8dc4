/*
 * Opens the application's modal dialogs, answers them as a user would, and checks the returned
 * numbers, the layout and the texts. A call that runs a dialog returns only once the dialog has
 * ended, so a test sets up its WhenDialogShows or ModalScript object first, and that object acts
 * while the call is still waiting. Facts about a window are checked inside the callback, before
 * the click that ends it, and results after the call. One test answers through a global responder
 * instead and has to clear it again.
 */
#include "gui/DialogTestSupport.h"
#include "shell/dialogs/FVDialog.h"
#include "shell/dialogs/FVDialogWindow.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/dialogs/SaveConfirmDialog.h"
#include "shell/dialogs/SaveFileDialog.h"
#include "support/TestEnvironment.h"
#include "support/ThreadWakeUps.h"

#include <gtest/gtest.h>

using namespace FerrovelTest;

namespace
{
String message (const String& path) { return LocalizeManager::getInstance()->getMessage (path); }

/** What the user does in a dialog: an action on the window, then (when the window is still up)
    a second one. */
struct Answer
{
    const char* name;
    std::function<void (DialogWindow&)> act;
};

void pressEscapeThen (DialogWindow& window, const std::function<void (DialogWindow&)>& next)
{
    pressKeyThroughPeer (window, KeyPress (KeyPress::escapeKey));
    // EXPECT_TRUE only records a failure, so next still runs and answers the dialog; without an
    // answer the modal call would go on waiting.
    EXPECT_TRUE (window.isShowing()) << "Escape closed the dialog";
    next (window);
}

int runBox (ModalDialogType type, const std::function<void (DialogWindow&)>& act)
{
    // The user has to exist before the box opens, because runModalDialog returns only after the
    // box is answered. hasActed() then tells an answered box from a call that came back with 0
    // without showing one.
    WhenDialogShows user (act);
    const int result = runModalDialog ("Something happened.", "", "Ferrovel", type, nullptr, false);
    EXPECT_TRUE (user.hasActed());
    return result;
}

/** A custom dialog that ends with 7 when its button is clicked. */
class SevenComponent : public Component, public Button::Listener
{
public:
    SevenComponent()
    {
        // Clicks are aimed at the component name and not at the caption, so the button is named
        // Seven while it shows 7.
        button.setName ("Seven");
        button.addListener (this);
        button.setBounds (10, 10, 80, 24);
        addAndMakeVisible (button);
        setSize (200, 100);
    }

    void buttonClicked (Button*) override
    {
        // The window is looked up at click time because the component sits inside a DialogWindow
        // only while it is being shown. The value given to exitModalState becomes the result of
        // runModalDialog.
        if (auto* window = findParentComponentOfClass<DialogWindow>())
            window->exitModalState (7);
    }

    TextButton button { "7" };
};
} // namespace

TEST (ModalDialog, OkBoxGivesOneOnlyForOk)
{
    EXPECT_EQ (1, runBox (okBox, clickButtonNamed ("DialogOK")));
    EXPECT_EQ (0, runBox (okBox, requestCloseThroughPeer));
    EXPECT_EQ (1, runBox (okBox, [] (DialogWindow& w) { pressEscapeThen (w, clickButtonNamed ("DialogOK")); }));
}

TEST (ModalDialog, ABoxWaitingForTheUserLetsTheMessageThreadSleep)
{
    // The box waits untouched; its window's display refresh stops 3 s after its last paint, so the
    // message thread's wake-ups are counted from 4 s to 6 s, then the box is answered. A loop that
    // looks for messages every millisecond wakes about 2,000 times in that span.
    const String messageThread = currentThreadId();
    // The timers write to these locals by reference, which works because runBox keeps waiting
    // until the second callback has clicked OK.
    int64 sleepsAtStart = 0, sleepsAtEnd = 0;
    const int result = runBox (okBox, [&] (DialogWindow& window)
    {
        // Turns null when the window is deleted, so the callback at 6 s does not click in a box
        // that has already gone.
        Component::SafePointer<DialogWindow> box (&window);
        Timer::callAfterDelay (4000, [&] { sleepsAtStart = threadCounters()[messageThread].sleeps; });
        Timer::callAfterDelay (6000, [&, box]
        {
            sleepsAtEnd = threadCounters()[messageThread].sleeps;
            if (box != nullptr)
                clickButtonNamed ("DialogOK") (*box);
        });
    });
    EXPECT_EQ (1, result);
    // A start of zero means that no count was taken at 4 s, and the difference below would then
    // prove nothing.
    ASSERT_GT (sleepsAtStart, 0);
    // 200 sleeps in 2 s allow 100 a second, which leaves room for ordinary timers but still fails
    // a loop that polls each millisecond.
    EXPECT_LT (sleepsAtEnd - sleepsAtStart, 200);
}

TEST (ModalDialog, OkCancelBoxGivesOneForOkAndZeroOtherwise)
{
    // A close request counts as Cancel. Escape decides nothing: both Escape cases end with the
    // value of the button clicked afterwards, 0 or 1.
    const std::pair<Answer, int> cases[] = {
        { { "ok", clickButtonNamed ("DialogOK") }, 1 },
        { { "cancel", clickButtonNamed ("DialogCancel") }, 0 },
        { { "close request", requestCloseThroughPeer }, 0 },
        { { "escape, then cancel", [] (DialogWindow& w) { pressEscapeThen (w, clickButtonNamed ("DialogCancel")); } }, 0 },
        { { "escape, then ok", [] (DialogWindow& w) { pressEscapeThen (w, clickButtonNamed ("DialogOK")); } }, 1 },
    };

    for (const auto& [answer, expected] : cases)
        EXPECT_EQ (expected, runBox (okCancelBox, answer.act)) << answer.name;
}

TEST (ModalDialog, TheWindowHasNoTitleBarButtonsStaysOffTheTaskBarAndKeepsTheCallersContent)
{
    SevenComponent content;
    // Set inside the callback, so the test cannot pass when the window never showed and its checks
    // never ran.
    bool checked = false;

    WhenDialogShows user ([&] (DialogWindow& window)
    {
        EXPECT_EQ (String ("Seven up"), window.getName());
        EXPECT_EQ (19, window.getTitleBarHeight());
        EXPECT_EQ (nullptr, window.getCloseButton());
        EXPECT_EQ (nullptr, window.getMinimiseButton());
        EXPECT_FALSE (window.isResizable());
        EXPECT_EQ (0, window.getDesktopWindowStyleFlags() & ComponentPeer::windowAppearsOnTaskbar);
        EXPECT_EQ (Colour::greyLevel (128.0f / 255.0f), window.getBackgroundColour());
        EXPECT_EQ (&content, window.getContentComponent());
        EXPECT_EQ (content.getWidth(), window.getContentComponent()->getWidth());
        checked = true;
        // The click comes last because it ends the modal state, after which the window must not be
        // used.
        clickButtonNamed ("Seven") (window);
    });

    EXPECT_EQ (7, runModalDialog ("", "", "Seven up", customComponent, &content, false));
    EXPECT_TRUE (checked);
    // The content is a local of this test, so the dialog has to let go of it without deleting it.
    // With no parent left, it can go straight into the second dialog below.
    EXPECT_EQ (nullptr, content.getParentComponent());

    // Closed without an answer: 0; the content is still the caller's.
    WhenDialogShows closer (requestCloseThroughPeer);
    EXPECT_EQ (0, runModalDialog ("", "", "Seven up", customComponent, &content, true));
    EXPECT_EQ (200, content.getWidth());
}

TEST (ModalDialog, CentredOnScreenWhenAsked)
{
    WhenDialogShows user ([] (DialogWindow& window)
    {
        const auto area = Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
        // Both halves are rounded down separately: for an area 1920 wide and a window 201 wide
        // this gives 960 - 100 = 860, where halving the difference would give 859.
        EXPECT_EQ (area.getWidth() / 2 - window.getWidth() / 2, window.getX());
        EXPECT_EQ (area.getHeight() / 2 - window.getHeight() / 2, window.getY());
        clickButtonNamed ("DialogOK") (window);
    });

    EXPECT_EQ (1, runModalDialog ("Centred", "", "Ferrovel", okBox, nullptr, true));
}

TEST (FVDialog, SizeFollowsTheMessageWithinBounds)
{
    FVDialog shortBox ("OK?", false);
    EXPECT_EQ (192, shortBox.getWidth());
    // The button starts 80 from the right edge and is 64 wide, so 16 stay free beside it; 28 from
    // the bottom less its height of 19 leaves 9 below it.
    EXPECT_EQ (Rectangle<int> (192 - 80, shortBox.getHeight() - 28, 64, 19), shortBox.getOkButton()->getBounds());
    EXPECT_EQ (nullptr, shortBox.getCancelButton());
    EXPECT_EQ (message ("Other/Dialog/BtnCaptionOK"), shortBox.getOkButton()->getButtonText());
    EXPECT_FALSE (shortBox.getOkButton()->getWantsKeyboardFocus());

    const String longText = String::repeatedString ("This message is long enough to need more than one line of text in the box. ", 4);
    FVDialog longBox (longText, true);
    EXPECT_GT (longBox.getWidth(), 192);
    EXPECT_LE (longBox.getWidth(), 448);
    EXPECT_GT (longBox.getHeight(), shortBox.getHeight());
    // With two buttons Cancel takes the place 80 from the right edge and OK moves left by 72,
    // which is its width of 64 and a gap of 8.
    EXPECT_EQ (longBox.getWidth() - 80, longBox.getCancelButton()->getX());
    EXPECT_EQ (longBox.getWidth() - 152, longBox.getOkButton()->getX());
    EXPECT_EQ (String ("DialogCancel"), longBox.getCancelButton()->getName());
    EXPECT_EQ (message ("Other/Dialog/BtnCaptionCancel"), longBox.getCancelButton()->getButtonText());

    FVDialog plain;
    // A default-built dialog has no message and no buttons, and its result is 0 before anyone has
    // answered.
    EXPECT_EQ (0, plain.getResult());
    EXPECT_EQ (0, plain.getNumChildComponents());
}

namespace
{
/** The question centred across the top and Yes, No, Cancel left to right along the bottom. */
void expectSaveConfirmLayout (Component& content)
{
    struct Expected { const char* name; const char* captionPath; Rectangle<int> bounds; };
    // Yes and No share the name DialogOK, so only their position and caption tell them apart. The
    // starts are 70 apart, a width of 64 and a gap of 6, and Cancel ends at 384, 16 short of the
    // dialog's 400.
    const Expected buttons[] = {
        { "DialogOK",     "Other/Dialog/BtnCaptionYes",    { 180, 124, 64, 19 } },
        { "DialogOK",     "Other/Dialog/BtnCaptionNo",     { 250, 124, 64, 19 } },
        { "DialogCancel", "Other/Dialog/BtnCaptionCancel", { 320, 124, 64, 19 } },
    };

    Array<Button*> found;
    Label* question = nullptr;

    for (auto* child : content.getChildren())
    {
        if (auto* button = dynamic_cast<Button*> (child))
            found.add (button);
        else if (auto* label = dynamic_cast<Label*> (child))
            question = label;
    }

    // Keeps the loop below from indexing past the end. A failed ASSERT leaves only this helper, so
    // the caller still goes on to answer the dialog.
    ASSERT_EQ (3, found.size());
    // Sorting by x makes the check independent of the order in which the buttons were added as
    // children.
    std::sort (found.begin(), found.end(), [] (Button* a, Button* b) { return a->getX() < b->getX(); });

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (String (buttons[i].name), found[i]->getName()) << i;
        EXPECT_EQ (message (buttons[i].captionPath), found[i]->getButtonText()) << i;
        EXPECT_EQ (buttons[i].bounds, found[i]->getBounds()) << i;
        EXPECT_FALSE (found[i]->getWantsKeyboardFocus()) << i;
    }

    ASSERT_NE (nullptr, question);
    EXPECT_EQ (Rectangle<int> (0, 52, 400, 24), question->getBounds());
    EXPECT_EQ (message ("Other/Dialog/SaveConfirm"), question->getText());
    EXPECT_EQ (Justification (Justification::centred), question->getJustificationType());
}
} // namespace

TEST (SaveConfirmDialog, YesNoCancelAndACloseRequestCountsAsYes)
{
    // The results are 0 for Yes, 1 for No and 2 for Cancel. The second argument of
    // clickButtonNamed picks between the two buttons named DialogOK. Unlike in the OK/Cancel box,
    // a close request here gives the same 0 as Yes.
    const std::pair<Answer, int> cases[] = {
        { { "yes", clickButtonNamed ("DialogOK", 0) }, 0 },
        { { "no", clickButtonNamed ("DialogOK", 1) }, 1 },
        { { "cancel", clickButtonNamed ("DialogCancel") }, 2 },
        { { "close request", requestCloseThroughPeer }, 0 },
        { { "escape, then cancel", [] (DialogWindow& w) { pressEscapeThen (w, clickButtonNamed ("DialogCancel")); } }, 2 },
    };

    for (const auto& [answer, expected] : cases)
    {
        String title;
        // The action is copied under a new name because C++17 does not let a lambda capture a
        // structured binding such as answer.
        WhenDialogShows user ([&, act = answer.act] (DialogWindow& window)
        {
            title = window.getName();
            auto* content = window.getContentComponent();
            EXPECT_EQ (Rectangle<int> (0, 0, 400, 152), content->getLocalBounds());
            expectSaveConfirmLayout (*content);
            act (window);
        });

        SaveConfirmDialog dialog;
        EXPECT_EQ (expected, dialog.showDialog()) << answer.name;
        EXPECT_EQ (message ("Other/Dialog/Title"), title);
        EXPECT_EQ (0, dialog.getNumChildComponents());
    }
}

TEST (ModalDialogResponder, AnswersInsteadOfTheUser)
{
    StringArray asked;
    setModalDialogResponder ([&] (const String& text, const String& title, ModalDialogType type)
    {
        asked.add (title + "|" + text + "|" + String ((int) type));
        // The returned number comes back unchanged as the dialog's result: 0 for the message box
        // and 1, the value of No, for the save question.
        return type == customComponent ? 1 : 0;
    });

    EXPECT_TRUE (isModalDialogResponderSet());
    EXPECT_EQ (0, runModalDialog ("Broken", "", "ERROR", okCancelBox, nullptr, false));

    SaveConfirmDialog dialog;
    EXPECT_EQ (1, dialog.showDialog());

    // The responder holds a reference to the local list asked, so it must be cleared before this
    // test ends; a later dialog would otherwise call it with a dead reference.
    setModalDialogResponder (nullptr);
    EXPECT_FALSE (isModalDialogResponderSet());
    // Each entry is title, text and type number. The save question arrives as a custom component,
    // type 2, with an empty text because its question is a label inside the content.
    EXPECT_EQ (StringArray ("ERROR|Broken|1", message ("Other/Dialog/Title") + "||2"), asked);
}

namespace
{
/** In the toolkit's own save dialog: types name over the offered one and clicks the button with
    the given caption. */
ModalScript::Step inFileChooser (const String& name, const String& buttonText, StringArray& seen)
{
    // The name and caption are copied into the step because it runs later, but seen is a reference
    // and has to outlive the script.
    return [=, &seen] (Component& modal)
    {
        auto* chooser = dynamic_cast<FileChooserDialogBox*> (&modal);

        if (chooser == nullptr)
            return false;

        auto* browser = findChild<FileBrowserComponent> (*chooser, [] (FileBrowserComponent&) { return true; });
        // The chooser can hold more than one text editor; the one that is visible and editable is
        // taken as the name box.
        auto* nameBox = findChild<TextEditor> (*chooser, [] (TextEditor& box) { return ! box.isReadOnly() && box.isVisible(); });
        auto* button = findChild<TextButton> (*chooser, [&] (TextButton& b) { return b.getButtonText() == buttonText; });

        if (browser == nullptr || nameBox == nullptr || button == nullptr)
            return false;

        // Recorded before anything is typed, so the entry holds the name that the dialog offered.
        seen.add (chooser->getName() + "|" + browser->getRoot().getFullPathName() + "|" + nameBox->getText());

        // An empty name leaves the offered one in place, as the step that only cancels needs.
        if (name.isNotEmpty())
            nameBox->setText (name, true);

        clickThroughPeer (*button);
        return true;
    };
}

/** In one of the application's dialogs: clicks the named button. */
ModalScript::Step inDialog (const String& buttonName, StringArray& seen)
{
    return [=, &seen] (Component& modal)
    {
        auto* window = dynamic_cast<DialogWindow*> (&modal);

        if (window == nullptr)
            return false;

        seen.add (window->getName());
        clickButtonNamed (buttonName) (*window);
        return true;
    };
}
} // namespace

TEST (SaveFileDialog, TheToolkitsDialogAddsTheExtensionAndAsksBeforeReplacingAFile)
{
    // Where the desktop's own dialog programs are installed the toolkit runs them instead.
    for (const auto* program : { "zenity", "kdialog" })
        if (File ("/usr/bin").getChildFile (program).existsAsFile())
            GTEST_SKIP() << program << " would be shown instead of the toolkit's dialog";

    const auto folder = TestEnvironment::get().makeScratchFolder ("save-dialog");
    const auto initial = folder.getChildFile ("clip.jpg").getFullPathName();
    const auto offered = "Ferrovel|" + folder.getFullPathName() + "|clip.jpg";

    // A name typed without its extension gets it.
    StringArray seen;
    // A marker value that shows whether showSaveFileDialog wrote to the string; it must survive a
    // cancelled dialog.
    String chosen ("unchanged");
    {
        ModalScript user ({ inFileChooser ("shot", "Save", seen) });
        EXPECT_TRUE (showSaveFileDialog (chosen, initial, "jpg", nullptr));
        EXPECT_TRUE (user.isDone());
    }
    EXPECT_EQ (folder.getChildFile ("shot.jpg").getFullPathName(), chosen);
    EXPECT_EQ (StringArray (offered), seen);

    // The final name is taken: the user is asked, declines, and then cancels the dialog.
    folder.getChildFile ("shot.jpg").replaceWithText ("keep");
    seen.clear();
    chosen = "unchanged";
    {
        // The steps follow the dialogs in order: shot becomes shot.jpg, which exists, so the
        // question appears; declining it brings the chooser back, and cancelling that ends the
        // call with false.
        ModalScript user ({ inFileChooser ("shot", "Save", seen), inDialog ("DialogCancel", seen),
                            inFileChooser ({}, "Cancel", seen) });
        EXPECT_FALSE (showSaveFileDialog (chosen, initial, "jpg", nullptr));
        EXPECT_TRUE (user.isDone());
    }
    EXPECT_EQ (String ("unchanged"), chosen);
    EXPECT_EQ (String ("keep"), folder.getChildFile ("shot.jpg").loadFileAsString());
    // The last entry shows that the reopened chooser offers the completed name shot.jpg and not
    // the first offer, clip.jpg.
    EXPECT_EQ (StringArray (offered, "Ferrovel", "Ferrovel|" + folder.getFullPathName() + "|shot.jpg"), seen);
}
