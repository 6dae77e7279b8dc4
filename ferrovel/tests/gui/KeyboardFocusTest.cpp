// Where the keyboard is after a message box and when a page opens, in the main window driven as a
// user drives it: keys and clicks go to the X server, which hands them to the window it sees
// holding the keyboard or lying under the pointer.

#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "app/AreaWork.h"
#include "app/MainComponent.h"
#include "app/PlayComponent.h"
#include "media/edit/ModeEdit.h"
#include "media/folders/AreaFolderCtl.h"
#include "media/movie/MovaraComponent.h"
#include "media/players/FullScreenWnd.h"
#include "media/players/ModeEnlargeView.h"
#include "media/thumbnails/ModeThumbnail.h"
#include "media/thumbnails/ThumbnailField.h"
#include "shell/dialogs/SaveFileDialog.h"
#include "shell/modes/AreaFuncButton.h"
#include "shell/modes/ModeBase.h"
#include "shell/modes/ModeType.h"
#include "shell/modes/VersionInf.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/settings/ApplicationState.h"
#include "shell/widgets/FVTextEditor.h"
#include "shell/widgets/FVTreeViewItem.h"
#include "support/LoopbackHttpServer.h"
#include "support/MovieFixtureFiles.h"
#include "support/XServerInput.h"
#include "upload/ModeUpload.h"
#include "upload/YouTubeInputInfo.h"
#include "upload/YouTubeLogin.h"
#include "upload/YouTubeService.h"

#include <X11/keysym.h>

namespace Input = FerrovelTest::XServerInput;
using MovieTest::waitFor;

namespace
{
/** Counts the keys that travel through a component (it or a child holds the keyboard). */
struct KeysSeen : public KeyListener
{
    explicit KeysSeen (Component& c) : component (c) { component.addKeyListener (this); }
    ~KeysSeen() override { component.removeKeyListener (this); }
    bool keyPressed (const KeyPress&, Component*) override { ++count; return false; }

    Component& component;
    int count = 0;
};

/** Three movies in a folder of the media folder, the folder current. */
File keyboardMovieFolder()
{
    const auto folder = File (getMediaFolderPath()).getChildFile ("Keys");
    folder.createDirectory();
    MovieFixtures::Recipe recipe;
    recipe.videoCodec = "mjpeg";
    for (const auto* name : { "one.mov", "two.mov", "three.mov" })
        FerrovelTest::movieFixture (folder, name, recipe);
    return folder;
}

/** The main window over the movie folder, in the thumbnail mode with every tile listed. */
struct MainScreen
{
    MainScreen()
    {
        AppSetting::fullScreenWindow = false;
        AppSetting::windowW = 1000;
        AppSetting::windowH = 600;
        ApplicationState::setCurrentMode (ModeType::thumbnail);
        ApplicationState::setCurrentFolder (keyboardMovieFolder());
        ApplicationState::setCurrentFileName ("");
        main = new MainComponent();
        window.setContentOwned (main, true);
        window.setTopLeftPosition (40, 60);
        window.setVisible (true);
    }

    ~MainScreen() { ApplicationState::setCurrentMode (ModeType::thumbnail); }

    ModeThumbnail* thumbnails() const { return dynamic_cast<ModeThumbnail*> (main->getAreaWork()->getVisibleMode()); }
    ThumbnailField& grid() const { return thumbnails()->getField(); }
    TreeView& tree() const { return main->getAreaFolderCtl()->getTreeView(); }

    /** The window is drawn active and, as the X server sees it, holds the keyboard. */
    bool windowHasTheKeyboard() const
    {
        return window.isActiveWindow() && window.getPeer() != nullptr && window.getPeer()->isFocused();
    }

    bool ready() const
    {
        return window.isShowing() && thumbnails() != nullptr && grid().getNumTiles() == 3 && windowHasTheKeyboard();
    }

    DocumentWindow window { "Main", Colours::lightgrey, DocumentWindow::allButtons };
    MainComponent* main = nullptr;
};

/** Clicks, once the box shows, its button of that name, noting first where the keyboard is; clicks
    again, at a user's pace, while the box stays (a click may come before the box can take it). A
    box that never comes, or never goes, ends the running modal loop after a bounded wait instead
    of blocking. */
struct BoxAnswer : private Timer
{
    BoxAnswer (const String& name, Component& keyboardHolder) : buttonName (name), holder (keyboardHolder) { startTimer (100); }
    ~BoxAnswer() override { stopTimer(); }

    bool answered() const { return clicks > 0 && Component::getNumCurrentlyModalComponents() == 0; }

    bool boxHadTheKeyboard = false;

private:
    void timerCallback() override
    {
        if (answered())
        {
            stopTimer();
            return;
        }
        auto* box = dynamic_cast<TopLevelWindow*> (Component::getCurrentlyModalComponent());
        if (box != nullptr && box->isShowing() && ticks >= nextClickTick)
        {
            if (clicks++ == 0)
                boxHadTheKeyboard = box->hasKeyboardFocus (true) && ! holder.hasKeyboardFocus (true);
            if (auto* button = FerrovelTest::findChild<Component> (*box, [this] (Component& c) { return c.getName() == buttonName; }))
                Input::click (*button);
            nextClickTick = ticks + ticksBetweenClicks;
        }
        if (++ticks > 200)
        {
            stopTimer();
            if (auto* modal = Component::getCurrentlyModalComponent())
                modal->exitModalState (-99);
        }
    }

    static constexpr int ticksBetweenClicks = 6;   // apart by more than the double-click time

    const String buttonName;
    Component& holder;
    int clicks = 0, ticks = 0, nextClickTick = 0;
};

/** A kind of box: what holds the keyboard before it (made so by the user), how it opens, and its
    answer. */
struct BoxCase
{
    const char* name;
    std::function<Component*(MainScreen&)> holdKeyboard;
    std::function<void(MainScreen&)> open;
    const char* answer;
};

/** The component when the assertion holds, else null with the failure noted. */
Component* whenDone (const ::testing::AssertionResult& done, Component* component)
{
    if (done)
        return component;
    ADD_FAILURE() << done.message();
    return nullptr;
}

void expectDone (const ::testing::AssertionResult& done)
{
    EXPECT_TRUE (done);
}

Component* clickFirstTile (MainScreen& s)
{
    return whenDone (Input::clickUntil (*s.grid().getTile (0),
                                        [&s] { return s.grid().getAnchor() == 0 && s.grid().hasKeyboardFocus (true); },
                                        "the first tile selected, the keyboard on the grid"),
                     &s.grid());
}

Component* clickTree (MainScreen& s)
{
    return whenDone (Input::clickUntil (s.tree(), [&s] { return s.tree().hasKeyboardFocus (true); }, "the keyboard on the tree"),
                     &s.tree());
}

Component* clickEditMode (MainScreen& s)
{
    ApplicationState::setCurrentFileName ("one.mov");
    s.main->requestChangeCurrentMode_fromAreaFuncButton (ModeType::edit);
    auto* mode = dynamic_cast<ModeEdit*> (s.main->getAreaWork()->getVisibleMode());
    if (mode == nullptr || ! waitFor ([mode] { return mode->isLoaded(); }))
        return nullptr;
    const auto clicked = Input::clickUntil (*mode, [mode] { return mode->hasKeyboardFocus (true); }, "the keyboard on the edit mode");
    return whenDone (clicked, Component::getCurrentlyFocusedComponent());
}

void renameTreeFolderTo (MainScreen& s, const String& name)
{
    auto* folders = s.main->getAreaFolderCtl();
    folders->startRename (folders->getCurrentItem());
    auto* editor = folders->getRenameEditor();
    ASSERT_NE (nullptr, editor) << "no rename editor";
    editor->setText (name, false);
    expectDone (Input::pressKeyUntilTaken (XK_Return, *editor));
}

const BoxCase boxCases[] = {
    { "delete question", clickFirstTile, [] (MainScreen& s) { expectDone (Input::pressKeyUntilTaken (XK_Delete, s.grid())); }, "DialogCancel" },
    { "properties", clickFirstTile,
      [] (MainScreen& s) { MessageManager::callAsync ([&s] { s.thumbnails()->showSelectedFileProperties(); }); }, "DialogOK" },
    { "no longer exists", clickFirstTile,
      [] (MainScreen& s)
      {
          s.grid().getTile (0)->getFile().deleteFile();
          expectDone (Input::clickUntilTaken (*s.grid().getTile (0)));   // a click on the selected tile opens its file
      },
      "DialogOK" },
    { "rename error", clickTree, [] (MainScreen& s) { renameTreeFolderTo (s, "a:b"); }, "DialogOK" },
    { "save error", clickEditMode, [] (MainScreen&) { MessageManager::callAsync ([] { ModeBase::showSaveError (true); }); }, "DialogOK" },
    { "version box", clickTree, [] (MainScreen&) { MessageManager::callAsync ([] { VersionInf::showDialog(); }); }, "DialogOK" },
    { "save dialog", clickEditMode,
      [] (MainScreen&)
      {
          MessageManager::callAsync ([]
          {
              String chosen;
              showSaveFileDialog (chosen, File (getMediaFolderPath()).getChildFile ("frame.jpg").getFullPathName(), "jpg", nullptr);
          });
      },
      "Cancel" },
};
} // namespace

TEST (KeyboardAfterBox, TheComponentThatHadTheKeyboardHasItAgainOnceTheBoxHasClosed)
{
    for (const auto& box : boxCases)
    {
        SCOPED_TRACE (box.name);
        MainScreen screen;
        ASSERT_TRUE (waitFor ([&] { return screen.ready(); }));
        auto* holder = box.holdKeyboard (screen);
        ASSERT_NE (nullptr, holder);

        // While the box is up its window has the keyboard; once answered, the component of before
        // has it again, in the window drawn active and holding the X server's keyboard.
        BoxAnswer answer (box.answer, *holder);
        box.open (screen);
        ASSERT_TRUE (waitFor ([&] { return answer.answered(); }));
        EXPECT_TRUE (answer.boxHadTheKeyboard);
        EXPECT_TRUE (waitFor ([&] { return holder->hasKeyboardFocus (true) && screen.windowHasTheKeyboard(); }))
            << "the keyboard is on " << (Component::getCurrentlyFocusedComponent() != nullptr ? Component::getCurrentlyFocusedComponent()->getName() : String ("nothing"))
            << (screen.window.isActiveWindow() ? "" : ", the window drawn inactive");

        // A key the user presses reaches it.
        KeysSeen keys (*holder);
        Input::pressKey (XK_Left);
        EXPECT_TRUE (waitFor ([&] { return keys.count == 1; })) << "the key went elsewhere: " << keys.count << " keys seen";
        ApplicationState::setCurrentMode (ModeType::thumbnail);
    }
}

TEST (KeyboardAfterBox, TheArrowKeysMoveTheGridsSelectionAgainAfterTheDeleteQuestion)
{
    MainScreen screen;
    ASSERT_TRUE (waitFor ([&] { return screen.ready(); }));
    auto& grid = screen.grid();
    ASSERT_NE (nullptr, clickFirstTile (screen));
    ASSERT_TRUE (Input::pressKeyUntil (XK_Right, grid, [&] { return grid.getAnchor() == 1; }, "the second tile selected"));

    BoxAnswer answer ("DialogCancel", grid);
    ASSERT_TRUE (Input::pressKeyUntilTaken (XK_Delete, grid));
    ASSERT_TRUE (waitFor ([&] { return answer.answered(); }));
    Input::pressKey (XK_Left);
    EXPECT_TRUE (waitFor ([&] { return grid.getAnchor() == 0; })) << "the selection is on tile " << grid.getAnchor();

    // A click on another tile keeps the keys on the grid, whatever the window's report of its focus.
    ASSERT_TRUE (Input::clickUntil (*grid.getTile (2), [&] { return grid.getAnchor() == 2; }, "the third tile selected"));
    Input::pressKey (XK_Left);
    EXPECT_TRUE (waitFor ([&] { return grid.getAnchor() == 1; })) << "the selection is on tile " << grid.getAnchor();
}

namespace
{
/** The ways a user leaves the full-screen player. */
struct FullScreenExit
{
    const char* name;
    std::function<void(FullScreenWnd&)> leave;
};

const FullScreenExit fullScreenExits[] = {
    { "Escape", [] (FullScreenWnd& w) { expectDone (Input::pressKeyUntilTaken (XK_Escape, w)); } },
    { "end button", [] (FullScreenWnd& w) { expectDone (Input::clickUntilTaken (w.getFullScreenComponent().getEndButton())); } },
    { "click on the movie", [] (FullScreenWnd& w) { expectDone (Input::clickUntilTaken (w.getFullScreenComponent().getClickCatcher())); } },
};
} // namespace

TEST (KeyboardAfterFullScreen, TheGridHasTheKeyboardInTheActiveWindowOnceTheFullScreenPlayerIsLeft)
{
    for (const auto& exit : fullScreenExits)
    {
        SCOPED_TRACE (exit.name);
        MainScreen screen;
        ASSERT_TRUE (waitFor ([&] { return screen.ready(); }));
        auto& grid = screen.grid();
        ASSERT_NE (nullptr, clickFirstTile (screen));

        // A click on the selected tile opens the play overlay; its full-screen button takes the
        // movie over the whole screen, in a window that has the keyboard.
        ASSERT_TRUE (Input::clickUntil (*grid.getTile (0), [&] { return screen.main->getPlayComponent() != nullptr; }, "the play overlay"));
        auto& view = screen.main->getPlayComponent()->getEnlargeView();
        ASSERT_TRUE (waitFor ([&] { return view.getPlayer().isMovieOpen() && view.getFullScreenButton().isShowing(); }));
        ASSERT_TRUE (Input::clickUntil (view.getFullScreenButton(), [&]
        {
            auto* full = view.getFullScreenWnd();
            return full != nullptr && full->isShowing() && full->getPeer() != nullptr && full->getPeer()->isFocused();
        }, "the full-screen window holding the keyboard"));
        auto& fullScreenPlayer = view.getFullScreenWnd()->getFullScreenComponent().getPlayer();
        ASSERT_TRUE (waitFor ([&] { return fullScreenPlayer.isMovieOpen() && fullScreenPlayer.isVisible(); }));

        exit.leave (*view.getFullScreenWnd());
        ASSERT_TRUE (waitFor ([&] { return ! view.getFullScreenWnd()->isVisible(); }));
        EXPECT_TRUE (waitFor ([&] { return grid.hasKeyboardFocus (true) && screen.windowHasTheKeyboard(); }))
            << "the keyboard is on " << (Component::getCurrentlyFocusedComponent() != nullptr ? Component::getCurrentlyFocusedComponent()->getName() : String ("nothing"))
            << (screen.window.isActiveWindow() ? "" : ", the window drawn inactive");

        // The overlay's close button shows while the pointer is over the view: the user brings the
        // pointer there (wherever leaving the full screen left it) and clicks it.
        Input::moveTo (Desktop::getInstance().getDisplays().logicalToPhysical (view.getScreenBounds().getCentre()));
        ASSERT_TRUE (waitFor ([&] { return view.getCloseButton().isShowing(); })) << "the close button did not show under the pointer";

        // With the overlay closed, the arrow keys move the grid's selection as before.
        ASSERT_TRUE (Input::clickUntil (view.getCloseButton(), [&] { return screen.main->getPlayComponent() == nullptr; },
                                        "the play overlay closed"));
        Input::pressKey (XK_Right);
        EXPECT_TRUE (waitFor ([&] { return grid.getAnchor() == 1; })) << "the selection is on tile " << grid.getAnchor();
    }
}

namespace
{
/** The video service's category document on loopback, which the upload mode asks for on entry. */
struct CategoryService
{
    CategoryService()
    {
        auto service = YouTubeService::current();
        service.categoriesUrl = String (server.getBaseUrl()) + "/schemas/2007/categories.cat";
        YouTubeService::setCurrent (service);
    }

    ~CategoryService() { YouTubeService::setCurrent (before); }

    const YouTubeService before = YouTubeService::current();
    FerrovelTest::LoopbackHttpServer server { [] (const FerrovelTest::LoopbackHttpServer::Request&)
    {
        return FerrovelTest::LoopbackHttpServer::Response::http (
            200, "<cats xmlns:yt=\"urn:test\"><c term=\"Music\" label=\"Music\"><yt:assignable/></c></cats>");
    } };
};
} // namespace

TEST (KeyboardOnPageOpening, TheLoginPagesAccountFieldTakesTheKeysOnItsFirstOpeningAsOnLaterOnes)
{
    CategoryService service;
    MainScreen screen;
    ASSERT_TRUE (waitFor ([&] { return screen.ready(); }));
    ASSERT_NE (nullptr, clickFirstTile (screen));

    // Into the upload mode with the function bar's button, as the user goes; the mode checks the
    // service first.
    ModeUpload* upload = nullptr;
    ASSERT_TRUE (Input::clickUntil (*screen.main->getAreaFuncButton()->getUploadButton(), [&]
    {
        upload = dynamic_cast<ModeUpload*> (screen.main->getAreaWork()->getVisibleMode());
        return upload != nullptr && Component::getNumCurrentlyModalComponents() == 0;
    }, "the upload mode"));

    for (int opening = 1; opening <= 2; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        auto& details = upload->getInputInfoPage();
        details.getTitleEditor().setText ("Trip");
        details.getDescriptionEditor().setText ("By the sea");
        details.getTagsEditor().setText ("sea, sun");
        ASSERT_TRUE (waitFor ([&] { return details.getNextButton().isEnabled() && details.getNextButton().isShowing(); }));

        auto& login = upload->getLoginPage();
        login.getAccountEditor().setText ("", true);
        ASSERT_TRUE (Input::clickUntil (details.getNextButton(), [&] { return login.getAccountEditor().isShowing(); }, "the login page"));
        Input::type ("camuser");
        EXPECT_TRUE (waitFor ([&] { return login.getAccount() == "camuser"; })) << login.getAccount();
        EXPECT_TRUE (screen.windowHasTheKeyboard());

        ASSERT_TRUE (Input::clickUntil (login.getPrevButton(), [&] { return details.getNextButton().isShowing(); }, "the details page"));
    }
}
