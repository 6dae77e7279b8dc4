/*
 * Drives a real mode button bar against the shared application state, with a recording listener in
 * place of the main component. A test puts folder, file name and mode into ApplicationState, tells
 * the bar through currentFileChanged or currentModeChanged, and then reads which buttons are
 * enabled and lit. Clicks travel through a real window's peer to the bar and on to the listener,
 * which either stores the requested mode or refuses it. The menu, document and dialog hooks are
 * global, so they are cleared after each test.
 */
#include "gui/DialogTestSupport.h"
#include "support/TestEnvironment.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/settings/ApplicationState.h"
#include "shell/modes/AreaFuncButton.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/modes/UnsetRequestListener.h"
#include "shell/modes/ModeType.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace FerrovelTest;

namespace
{
/** The main component's part in a mode change: records the requests and carries them out unless
    told to refuse. */
class RecordingRequests : public UnsetRequestListener
{
public:
    bool requestChangeCurrentFolder (const File&) override { return true; }
    void requestChangeCurrentMode_fromAreaFuncButton (int mode) override
    {
        // Recorded before the refusal is looked at, so a refused request counts as well.
        requests.add (mode);
        if (bar != nullptr)
            marksWhileAsked.add (litButtons (*bar));

        // The call returns nothing, so a refusal shows only in the stored mode staying as it was.
        if (! refuse)
            ApplicationState::setCurrentMode (mode);
    }

    /** The names of the mode buttons toggled on, in the bar's order. */
    static String litButtons (AreaFuncButton& b)
    {
        // No lit button gives an empty string and two give "View Edit", so comparing with a single
        // name also fails when a second button is lit.
        StringArray lit;
        for (auto* button : { b.getViewButton(), b.getEditButton(), b.getEffectButton(), b.getUploadButton() })
            if (button->getToggleState())
                lit.add (button->getName());
        return lit.joinIntoString (" ");
    }

    Array<int> requests;
    bool refuse = false;
    AreaFuncButton* bar = nullptr;   // when set, the marks are recorded at each request
    StringArray marksWhileAsked;
};

/** The state of one mode button: "e" enabled, "t" toggled on, "-" neither. */
String stateOf (Button* button)
{
    // A button of the current mode reads "t", lit but not clickable, and a button that can be
    // clicked to change mode reads "e".
    String state;
    if (button->isEnabled()) state << "e";
    if (button->getToggleState()) state << "t";
    return state.isEmpty() ? String ("-") : state;
}

class AreaFuncButtonTest : public ::testing::Test
{
protected:
    // The bar is a member and so is built before this runs, under whatever state the previous test
    // left. Tests that read mode marks must therefore tell the bar about the state first.
    void SetUp() override
    {
        folder = TestEnvironment::get().makeScratchFolder ("current");
        ApplicationState::setCurrentFolder (folder);
        ApplicationState::setCurrentFileName ({});
        ApplicationState::setCurrentMode (ModeType::thumbnail);
    }

    void TearDown() override
    {
        // The hooks outlive the test, while the lambdas given to them capture its local variables
        // by reference. Left in place, they would point at dead variables in the next test.
        AreaFuncButton::setHelpMenuRunner (nullptr);
        AreaFuncButton::setDocumentOpener (nullptr);
        setModalDialogResponder (nullptr);
    }

    /** View, Edit, Effect, Upload states after the state is set and the bar told. */
    String states (AreaFuncButton& bar, int mode, const String& fileName)
    {
        // Both values must be stored before the bar is told, because the notification carries
        // neither of them.
        ApplicationState::setCurrentMode (mode);
        ApplicationState::setCurrentFileName (fileName);
        bar.currentFileChanged();
        return stateOf (bar.getViewButton()) + " " + stateOf (bar.getEditButton()) + " "
             + stateOf (bar.getEffectButton()) + " " + stateOf (bar.getUploadButton());
    }

    /** The bar in a window of its own, as wide as the main window's bar. */
    void openWindow()
    {
        window = std::make_unique<DocumentWindow> ("Bar", Colours::grey, 0);
        // The window does not own the bar, which stays a member of the fixture and must outlive
        // it.
        window->setContentNonOwned (&bar, false);
        bar.setBounds (0, 0, 1000, 42);
        window->setBounds (50, 50, 1000, 60);
        window->setVisible (true);
        // Only tests that open the window connect the listener; in the others the bar has nobody
        // to ask.
        bar.setRequestListener (&requests);
    }

    File folder;
    // The order of these members matters, since they are destroyed in reverse: first the window,
    // while its content still exists, then the bar, and last the listener the bar points to.
    RecordingRequests requests;
    AreaFuncButton bar;
    std::unique_ptr<DocumentWindow> window;
};
} // namespace

TEST_F (AreaFuncButtonTest, ButtonsAreEnabledAndMarkedByModeAndFileType)
{
    folder.getChildFile ("clip.mov").create();
    folder.getChildFile ("song.WAV").create();
    folder.getChildFile ("voice.m4a").create();
    folder.getChildFile ("a.mp3").create();
    folder.getChildFile ("notes.txt").create();
    // A folder with a movie's extension, to show that the name alone does not decide about Upload.
    folder.getChildFile ("inner.mov").createDirectory();

    struct Case { int mode; const char* file; const char* expected; };   // View Edit Effect Upload
    // For "song.WAV" in thumbnail mode, "t e e -" reads: View lit and disabled, Edit and Effect
    // clickable, Upload off because it is a sound file. Without a file all but View are off. The
    // upload pages keep Upload lit, while enlargeView and none light no button.
    const Case cases[] = {
        { ModeType::thumbnail,       "",          "t - - -" },
        { ModeType::thumbnail,       "clip.mov",  "t e e e" },
        { ModeType::thumbnail,       "song.WAV",  "t e e -" },
        { ModeType::thumbnail,       "voice.m4a", "t e e -" },
        { ModeType::thumbnail,       "notes.txt", "t e e e" },
        { ModeType::thumbnail,       "inner.mov", "t e e -" },
        { ModeType::enlargeView,     "clip.mov",  "e e e e" },
        { ModeType::enlargeView,     "",          "e - - -" },
        { ModeType::upload,          "clip.mov",  "e e e t" },
        { ModeType::effect,          "clip.mov",  "e e t e" },
        { ModeType::edit,            "a.mp3",     "e t e -" },
        { ModeType::uploadInputInfo, "clip.mov",  "e e e t" },
        { ModeType::uploadLogin,     "clip.mov",  "e e e t" },
        { ModeType::uploadResult,    "clip.mov",  "e e e t" },
        { ModeType::none,            "clip.mov",  "e e e e" },
    };

    // All rows run on the same bar, so a mark left over from the row before fails the next one:
    // Upload must go dark again when the effect row follows the upload row.
    for (const auto& c : cases)
        EXPECT_EQ (String (c.expected), states (bar, c.mode, c.file)) << c.mode << " " << c.file;
}

TEST_F (AreaFuncButtonTest, AFolderNamedLikeAMovieIsNoCurrentFile)
{
    // Joining a folder with an empty file name gives the folder's own path, which here ends in
    // .mov. A check of the extension alone would take it for a movie and enable the buttons.
    const auto trip = folder.getChildFile ("Trip.mov");
    trip.createDirectory();
    ApplicationState::setCurrentFolder (trip);
    EXPECT_EQ (String ("t - - -"), states (bar, ModeType::thumbnail, ""));
}

TEST_F (AreaFuncButtonTest, UploadIsNeverEnabledForASoundFileOrAFolder)
{
    ApplicationState::setCurrentFileName ("a.MP3");
    // Asking for the button to be enabled is not enough: the bar still checks the current file,
    // and the upper-case extension counts as a sound file too.
    bar.setUploadButtonEnabled (true);
    EXPECT_FALSE (bar.getUploadButton()->isEnabled());

    folder.getChildFile ("album.mov").createDirectory();
    ApplicationState::setCurrentFileName ("album.mov");
    bar.setUploadButtonEnabled (true);
    EXPECT_FALSE (bar.getUploadButton()->isEnabled());

    // The same call now succeeds, which shows that the two refusals above came from the file and
    // not from the mode.
    ApplicationState::setCurrentFileName ("clip.mov");
    bar.setUploadButtonEnabled (true);
    EXPECT_TRUE (bar.getUploadButton()->isEnabled());
    bar.setUploadButtonEnabled (false);
    EXPECT_FALSE (bar.getUploadButton()->isEnabled());
}

TEST_F (AreaFuncButtonTest, ButtonsArePlacedNamedAndTipped)
{
    bar.setBounds (0, 0, 1000, 42);

    // The four buttons touch, each starting 121 pixels after the last, and end at 742. That leaves
    // 258 pixels on both sides of a bar 1000 wide, and 5 above and below in a height of 42. Help
    // ends at 982, 18 pixels from the right edge.
    EXPECT_EQ (Rectangle<int> (258, 5, 121, 32), bar.getViewButton()->getBounds());
    EXPECT_EQ (Rectangle<int> (379, 5, 121, 32), bar.getEditButton()->getBounds());
    EXPECT_EQ (Rectangle<int> (500, 5, 121, 32), bar.getEffectButton()->getBounds());
    EXPECT_EQ (Rectangle<int> (621, 5, 121, 32), bar.getUploadButton()->getBounds());
    EXPECT_EQ (Rectangle<int> (954, 9, 28, 24), bar.getHelpButton()->getBounds());
    EXPECT_TRUE (bar.getWantsKeyboardFocus());

    auto* localize = LocalizeManager::getInstance();
    const std::pair<Button*, const char*> buttons[] = {
        { bar.getViewButton(), "View" }, { bar.getEffectButton(), "Effect" }, { bar.getEditButton(), "Edit" },
        { bar.getUploadButton(), "Upload" }, { bar.getHelpButton(), "Help" },
    };

    for (const auto& [button, name] : buttons)
    {
        EXPECT_EQ (String (name), button->getName());
        EXPECT_EQ (localize->getMessage ("Area/FuncButton/ToolTip" + String (name)), button->getTooltip()) << name;
        // A missing text could make both sides of the comparison above empty and equal, so the tip
        // must also have content.
        EXPECT_TRUE (button->getTooltip().isNotEmpty()) << name;
        EXPECT_FALSE (button->getWantsKeyboardFocus()) << name;
        // The mode buttons flip their own toggle state when clicked, so the bar has to put it back
        // after a refusal. Help has no state to keep.
        EXPECT_EQ (button != bar.getHelpButton(), button->getClickingTogglesState()) << name;
    }
}

TEST_F (AreaFuncButtonTest, PicturesAreTheSetOfTheInterfaceLanguage)
{
    const String language = LocalizeManager::getInstance()->getLanguage();
    // Pictures are numbered by button and then by state, with Effect before Edit, unlike the order
    // on the bar. Effect's pressed picture is therefore 1 * 3 + 1 = 4, and the mode buttons take 0
    // to 11.
    int index = 0;

    for (const auto* mode : { "view", "effect", "edit", "upload" })
    {
        for (const auto* state : { "normal", "pressed", "current" })
        {
            int size = 0;
            const auto name = String ("func_") + mode + "_" + language + "_" + state + "_png";
            const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
            // Stops the test here, because the lines below use the data.
            ASSERT_NE (nullptr, data) << name;
            const auto& picture = bar.getPicture (index++);
            // Images compare equal only when they share the same pixel data, so this holds when
            // the bar took its picture from the image cache for this very resource.
            EXPECT_EQ (ImageCache::getFromMemory (data, size), picture) << name;
            EXPECT_EQ (121, picture.getWidth());
            EXPECT_EQ (32, picture.getHeight());
        }
    }

    // Whatever follows the twelve mode pictures has the size of the Help button, 28 by 24.
    for (; index < AreaFuncButton::pictureCount; ++index)
    {
        EXPECT_EQ (28, bar.getPicture (index).getWidth());
        EXPECT_EQ (24, bar.getPicture (index).getHeight());
    }
}

TEST_F (AreaFuncButtonTest, ClicksAskForTheModeAndARefusalKeepsTheMarks)
{
    // The file must exist and be a movie's, or Edit, Effect and Upload would be disabled and the
    // clicks on them would ask nothing.
    folder.getChildFile ("clip.mov").create();
    ApplicationState::setCurrentFileName ("clip.mov");
    // In this mode no button is lit and View is enabled, so the first click can ask for the
    // thumbnail mode.
    ApplicationState::setCurrentMode (ModeType::enlargeView);
    openWindow();
    bar.currentModeChanged();

    clickThroughPeer (*bar.getViewButton());
    EXPECT_EQ (Array<int> (ModeType::thumbnail), requests.requests);
    EXPECT_EQ (String ("t"), stateOf (bar.getViewButton()));

    // The edit mode refuses to be entered (unsaved work elsewhere): the click's toggle is undone.
    requests.refuse = true;
    clickThroughPeer (*bar.getEditButton());
    // The whole history is compared, so a click that asked twice would fail here too.
    EXPECT_EQ (Array<int> (ModeType::thumbnail, ModeType::edit), requests.requests);
    EXPECT_EQ (String ("e"), stateOf (bar.getEditButton()));
    EXPECT_EQ (String ("t"), stateOf (bar.getViewButton()));

    requests.refuse = false;
    // Two accepted changes in a row: Effect lights up and must be enabled and dark again once
    // Upload is accepted.
    clickThroughPeer (*bar.getEffectButton());
    clickThroughPeer (*bar.getUploadButton());
    EXPECT_EQ (Array<int> (ModeType::thumbnail, ModeType::edit, ModeType::effect, ModeType::upload), requests.requests);
    EXPECT_EQ (String ("t"), stateOf (bar.getUploadButton()));
    EXPECT_EQ (String ("e"), stateOf (bar.getEffectButton()));

    // A button of the current mode is disabled: clicking it asks nothing.
    clickThroughPeer (*bar.getUploadButton());
    EXPECT_EQ (4, requests.requests.size());
}

TEST_F (AreaFuncButtonTest, AClickedButtonKeepsItsTooltipHiddenUntilTheMouseLeavesIt)
{
    ApplicationState::setCurrentMode (ModeType::enlargeView);
    openWindow();
    bar.currentModeChanged();
    // With the change refused the mode stays enlargeView, so View remains an enabled button and
    // the tooltip is seen apart from any change of mode.
    requests.refuse = true;

    auto* view = bar.getViewButton();
    clickThroughPeer (*view);
    EXPECT_EQ (String(), view->getTooltip());

    // The mouse moves on to the bar's empty part.
    auto* peer = bar.getPeer();
    // The point (20, 20) lies left of the View button, the first in the row, so the mouse is over
    // no button.
    Desktop::getInstance().setMousePosition (bar.localPointToGlobal (Point<int> (20, 20)));
    // The peer takes positions relative to itself, so the point goes from the bar to the screen
    // and from there to the peer.
    const auto elsewhere = peer->globalToLocal (bar.localPointToGlobal (Point<int> (20, 20)).toFloat());
    // Empty modifiers mean that no mouse button is held: this is a plain move that leaves View,
    // not a drag.
    peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, elsewhere, {}, MouseInputSource::defaultPressure,
                            MouseInputSource::defaultOrientation, Time::currentTimeMillis());
    EXPECT_EQ (LocalizeManager::getInstance()->getMessage ("Area/FuncButton/ToolTipView"), view->getTooltip());
}

TEST_F (AreaFuncButtonTest, TheHelpMenuTogglesTheStartUpChecksAndOpensHelpAndVersion)
{
    auto* localize = LocalizeManager::getInstance();
    // One setting on and one off, so that the list shows both a ticked and an unticked item.
    AppSetting::showSysVerupDialog = true;
    AppSetting::showFirmVerupDialog = false;

    int choice = 1;
    StringArray items;
    // Takes the place of the popup: it writes down the items as the user would see them and
    // answers with the choice. That is captured by reference, so assigning it later steers the
    // next call.
    AreaFuncButton::setHelpMenuRunner ([&] (PopupMenu& menu)
    {
        items.clear();
        for (PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            // A ticked item 1 becomes "1+" and its text, an unticked one "1" and its text, and a
            // separator "-".
            items.add (item.isSeparator ? String ("-")
                                        : String (item.itemID) + (item.isTicked ? "+" : "") + item.text);
        }
        return choice;
    });

    bar.showHelpMenu();
    EXPECT_EQ (StringArray ("1+" + localize->getMessage ("Area/FuncButton/Menu/SysVerupDialog"),
                            "2" + localize->getMessage ("Area/FuncButton/Menu/FirmVerupDialog"),
                            "-",
                            "3" + localize->getMessage ("Area/FuncButton/Menu/Help"),
                            "4" + localize->getMessage ("Area/FuncButton/Menu/Version")), items);
    // The list above still has the tick because the menu was built before the choice was carried
    // out.
    EXPECT_FALSE (AppSetting::showSysVerupDialog);

    choice = 2;
    bar.showHelpMenu();
    EXPECT_TRUE (AppSetting::showFirmVerupDialog);
    // Again the menu shows the state before the choice, so item 2 has no "+" although the setting
    // is now on.
    EXPECT_TRUE (items[1].startsWith ("2" + localize->getMessage ("Area/FuncButton/Menu/FirmVerupDialog")));

    choice = 0;   // dismissed
    bar.showHelpMenu();
    // Both settings keep the values the two earlier choices gave them.
    EXPECT_FALSE (AppSetting::showSysVerupDialog);
    EXPECT_TRUE (AppSetting::showFirmVerupDialog);

    File opened;
    AreaFuncButton::setDocumentOpener ([&] (const File& document) { opened = document; });
    choice = 3;
    bar.showHelpMenu();
    EXPECT_EQ (File (getApplicationFolderPath()).getChildFile (localize->getDocumentationPath()), opened);
    // The path is also checked on disk, so a documentation path that leads nowhere fails.
    EXPECT_TRUE (opened.existsAsFile());

    StringArray dialogs;
    setModalDialogResponder ([&] (const String&, const String& title, ModalDialogType type)
    {
        dialogs.add (title + "|" + String ((int) type));
        return 0;
    });
    choice = 4;
    bar.showHelpMenu();
    EXPECT_EQ (StringArray ("Version Information|2"), dialogs);
}

TEST_F (AreaFuncButtonTest, TheNewModesButtonLightsOnlyOnceTheChangeIsAccepted)
{
    folder.getChildFile ("clip.mov").create();
    // While the mode change is asked for (an upload check's error box may show meanwhile), only the
    // current mode's button is lit; afterwards the accepted mode's, or the old one's after a refusal.
    const struct { int from; const char* clicked; bool refuse; const char* after; } cases[] = {
        { ModeType::effect, "Upload", true, "Effect" },
        { ModeType::effect, "Upload", false, "Upload" },
        { ModeType::thumbnail, "Edit", true, "View" },
        { ModeType::edit, "Effect", false, "Effect" },
        { ModeType::upload, "View", true, "Upload" },
    };
    openWindow();
    // Switches on the recording of marks, which stays off while this pointer is null.
    requests.bar = &bar;

    for (auto& c : cases)
    {
        SCOPED_TRACE (String (c.clicked) + " from " + String (c.from));
        ApplicationState::setCurrentFileName ("clip.mov");
        ApplicationState::setCurrentMode (c.from);
        bar.currentModeChanged();
        // Taken from the bar itself once it shows the starting mode, for example "Effect" in the
        // first row.
        const auto before = RecordingRequests::litButtons (bar);
        requests.marksWhileAsked.clear();
        requests.refuse = c.refuse;

        for (auto* button : { bar.getViewButton(), bar.getEditButton(), bar.getEffectButton(), bar.getUploadButton() })
            if (button->getName() == c.clicked)
                clickThroughPeer (*button);

        // The expected list has one entry, so this also proves that the click asked exactly once.
        // In the second row the mark is "Effect" during the request and "Upload" after it.
        EXPECT_EQ (StringArray (before), requests.marksWhileAsked);
        EXPECT_EQ (String (c.after), RecordingRequests::litButtons (bar));
    }
}
