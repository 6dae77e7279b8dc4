/*
 * Works the thumbnail field with mouse and keyboard events sent through a real window's peer and
 * checks selection, opening, menu, dragging and rubber band. TileWindow loads a folder into the
 * field and waits until the tiles have finished loading; TilePage takes the listener's place and
 * counts what the field asks for. The last test uses the complete thumbnail page instead. Folder
 * and file name are kept in ApplicationState, which all tests share, so each window sets them
 * anew.
 */
#include <gtest/gtest.h>

#include "media/thumbnails/ModeThumbnail.h"
#include "media/thumbnails/ThumbnailField.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "support/MovieFixtureFiles.h"

#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "gui/ThumbnailPageWindow.h"
#include "support/PostedMessages.h"

namespace
{
/** Six small movies below the media folder. */
File tileMovieFolder()
{
    const File folder = File (getMediaFolderPath()).getChildFile ("Tiles");
    folder.createDirectory();
    MovieFixtures::Recipe r;
    r.videoCodec = "libx264";
    for (int i = 0; i < 6; ++i)
        FerrovelTest::movieFixture (folder, String::formatted ("t%d.mov", i), r);
    return folder;
}

/** The page's side, recording what the field asks for. */
struct TilePage : ThumbnailFieldListener
{
    // Besides recording the name, this stores it as the current file, so the shared state follows
    // the selection.
    void thumbnailFileSelected (const String& name) override
    {
        ApplicationState::setCurrentFileName (name);
        selected.add (name);
    }
    void openFileInPlayer() override { ++opened; }
    void showThumbnailMenu() override { ++menus; }
    void thumbnailFilesChanged() override { ++changes; }
    void scrollToShow (int, int) override {}
    StringArray selected;
    int opened = 0, menus = 0, changes = 0;
};

// A JUCE drag needs a DragAndDropContainer among the parents of the dragged component, so the
// field is placed inside one.
struct DragContent : Component, DragAndDropContainer {};

/** A real movie and a file the movie runtime cannot open below the media folder. */
File brokenMovieFolder()
{
    const File folder = File (getMediaFolderPath()).getChildFile ("Broken");
    folder.createDirectory();
    MovieFixtures::Recipe r;
    r.videoCodec = "libx264";
    FerrovelTest::movieFixture (folder, "good.mov", r);
    // The extension brings this file into the field as a tile, and the text in it keeps a picture
    // from being made.
    EXPECT_TRUE (folder.getChildFile ("broken.mov").replaceWithText ("no movie at all"));
    return folder;
}

/** A field of the movies of a folder (six real ones by default) in a window, pictures made. */
struct TileWindow
{
    explicit TileWindow (const File& folder = tileMovieFolder())
    {
        // The state comes before loadFolder, which gets no folder as an argument.
        ApplicationState::setCurrentMode (1);
        ApplicationState::setCurrentFolder (folder);
        ApplicationState::setCurrentFileName ("");
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&content, false);
        window.setBounds (20, 20, 720, 560);
        content.setBounds (0, 0, 720, 520);
        content.addAndMakeVisible (field);
        // The listener is in place before the folder is loaded, so calls made during loading are
        // recorded too.
        field.setListener (&page);
        field.setBounds (0, 36, 700, 480);
        window.setVisible (true);
        field.loadFolder();
        // The wait is over when no tile is loading any more. An empty field does not count as
        // ready, so a folder without movies would run into the 60-second limit.
        EXPECT_TRUE (MovieTest::waitFor ([this] {
            for (int i = 0; i < field.getNumTiles(); ++i)
                if (field.getTile (i)->isLoading())
                    return false;
            return field.getNumTiles() > 0;
        }, 60000));
    }
    ~TileWindow()
    {
        // The tiles go while the listener is still alive. The window was declared before its
        // content and is destroyed after it, so it must let go of the content here.
        field.clear();
        window.clearContentComponent();
    }

    /** Mouse events through the peer at a point of a component: move, press, drags, release. */
    void mouse (Component& c, Point<int> at, ModifierKeys keys, ModifierKeys button, std::vector<Point<int>> dragTo = {})
    {
        // Each point is converted when it is sent, from the component to the screen and from there
        // to the peer, so it stays right even if the component has moved in between.
        auto* peer = c.getPeer();
        const auto send = [peer, &c] (Point<int> p, ModifierKeys mods) {
            const auto screen = c.localPointToGlobal (p);
            // The pointer itself is moved as well, so code that asks the desktop for the mouse
            // position gets the same point as the event.
            Desktop::getInstance().setMousePosition (screen);
            // The toolkit reads the keys held from its own record of the keyboard.
            ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screen.toFloat()), mods,
                                    MouseInputSource::defaultPressure, MouseInputSource::defaultOrientation, Time::currentTimeMillis());
        };
        send (at, keys);
        // The toolkit has no separate press event here: the same point with the button flag newly
        // set is the press, and the later event without that flag is the release. The keys stay
        // held throughout.
        send (at, keys.withFlags (button.getRawFlags()));
        for (auto p : dragTo)
            send (p, keys.withFlags (button.getRawFlags()));
        send (dragTo.empty() ? at : dragTo.back(), keys);
        // This record is global; a Shift or Ctrl left in it would affect the next click.
        ModifierKeys::currentModifiers = {};
        // Work that the events only posted is carried out now, so the checks see its result.
        FerrovelTest::handlePostedMessages();
    }

    void click (int tile, ModifierKeys keys = {}, ModifierKeys button = ModifierKeys::leftButtonModifier)
    {
        mouse (*field.getTile (tile), { 20, 20 }, keys, button);
    }

    // Gives -1 for an unknown name, so callers check the result before they use it as an index.
    int indexOf (const String& name) const
    {
        for (int i = 0; i < field.getNumTiles(); ++i)
            if (field.getTile (i)->getFile().getFileName() == name)
                return i;
        return -1;
    }

    // Sorts a copy, so tests can compare which tiles are selected without depending on the order
    // in which they were chosen.
    Array<int> sorted() const
    {
        Array<int> s (field.getSelection());
        s.sort();
        return s;
    }

    DocumentWindow window { "Tiles", Colours::grey, 0 };
    DragContent content;
    ThumbnailField field;
    TilePage page;
};

const ModifierKeys shiftKey (ModifierKeys::shiftModifier), ctrlKey (ModifierKeys::ctrlModifier);
const ModifierKeys rightButton (ModifierKeys::rightButtonModifier);
} // namespace

TEST (ThumbnailFieldGui, RealPicturesArriveForEveryTile)
{
    TileWindow w;
    ASSERT_EQ (6, w.field.getNumTiles());
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FALSE (w.field.getTile (i)->hasNoPicture()) << i;
        ASSERT_NE (nullptr, w.field.getTile (i)->getImage());
        // Pictures are 320 pixels wide.
        EXPECT_EQ (320, w.field.getTile (i)->getImage()->getWidth());
    }
}

TEST (ThumbnailFieldGui, PressSelectsAndAClickOnTheSelectedTileOpensIt)
{
    TileWindow w;
    w.click (1);
    EXPECT_EQ (Array<int> { 1 }, w.sorted());
    // The first click only selects. Opening takes a press on a tile that was already selected, so
    // the same click opens the file the second time.
    EXPECT_EQ (0, w.page.opened);
    w.click (1);
    EXPECT_EQ (1, w.page.opened);
    EXPECT_EQ (String ("t1.mov"), w.page.selected[w.page.selected.size() - 1]);
}

TEST (ThumbnailFieldGui, AClickOnASelectedTileWithoutPictureDoesNothingAndAVanishedFileIsReported)
{
    TileWindow w (brokenMovieFolder());
    // The positions are looked up by name, so the test does not rely on the order of the tiles.
    const int broken = w.indexOf ("broken.mov"), good = w.indexOf ("good.mov");
    ASSERT_GE (broken, 0);
    ASSERT_GE (good, 0);
    ASSERT_TRUE (w.field.getTile (broken)->hasNoPicture());
    ASSERT_FALSE (w.field.getTile (good)->hasNoPicture());

    StringArray boxes;
    setModalDialogResponder ([&boxes] (const String& message, const String&, ModalDialogType) { boxes.add (message); return 0; });

    // The tile without a picture, selected and clicked again: its file is there, nothing happens.
    w.click (broken);
    w.click (broken);
    EXPECT_EQ (Array<int> { broken }, w.sorted());
    EXPECT_TRUE (boxes.isEmpty()) << boxes.joinIntoString ("|");
    EXPECT_EQ (0, w.page.opened);
    EXPECT_EQ (0, w.page.changes);
    // The tile can be selected, but its name is not passed on to the page as the current file.
    EXPECT_FALSE (w.page.selected.contains ("broken.mov"));

    // A selected tile whose file went meanwhile is reported and the page reloads.
    w.click (good);
    // The file goes after its tile was selected and before the second click, so the field still
    // shows a tile with a picture for a file that no longer exists.
    ASSERT_TRUE (w.field.getTile (good)->getFile().deleteFile());
    w.click (good);
    setModalDialogResponder (nullptr);
    EXPECT_EQ (StringArray (LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrFileDoesNotExist")), boxes);
    // The page is told once that the files changed, and the missing movie is not opened.
    EXPECT_EQ (1, w.page.changes);
    EXPECT_EQ (0, w.page.opened);
}

TEST (ThumbnailFieldGui, ShiftCtrlAndRightClicks)
{
    TileWindow w;
    w.click (1);
    w.click (3, shiftKey);
    // Shift selects the range from the last clicked tile, 1, to the clicked one, 3. The Ctrl click
    // below adds tile 5 and leaves the gap at 4.
    EXPECT_EQ ((Array<int> { 1, 2, 3 }), w.sorted());
    w.click (5, ctrlKey);
    EXPECT_EQ ((Array<int> { 1, 2, 3, 5 }), w.sorted());

    // A right click on a selected tile keeps the selection and opens the menu.
    w.click (2, {}, rightButton);
    EXPECT_EQ ((Array<int> { 1, 2, 3, 5 }), w.sorted());
    EXPECT_EQ (1, w.page.menus);
    // On an unselected tile it selects only that one.
    w.click (4, {}, rightButton);
    EXPECT_EQ (Array<int> { 4 }, w.sorted());
    EXPECT_EQ (2, w.page.menus);
}

TEST (ThumbnailFieldGui, DraggingAMultipleSelectionKeepsIt)
{
    TileWindow w;
    w.click (0);
    w.click (2, shiftKey);
    auto& tile = *w.field.getTile (1);
    // The press lands on a tile of the selection and must not reduce it to that tile, since a drag
    // of all three may follow. The points lead steadily away from the press at 20, 20, so that the
    // movement counts as a drag and not as a click.
    w.mouse (tile, { 20, 20 }, {}, ModifierKeys::leftButtonModifier, { Point<int> (40, 40), Point<int> (80, 90), Point<int> (120, 130) });
    EXPECT_EQ (&tile, w.field.getDraggedTile());
    EXPECT_EQ ((Array<int> { 0, 1, 2 }), w.sorted());
    // Without the drag, a press and release on a selected tile would have opened it.
    EXPECT_EQ (0, w.page.opened);
}

TEST (ThumbnailFieldGui, RubberBandWithAndWithoutCtrl)
{
    TileWindow w;
    w.click (5);
    // From the background left of tile 0 across tiles 0 and 1: the earlier selection goes.
    const auto t0 = w.field.getTile (0)->getBounds(), t1 = w.field.getTile (1)->getBounds();
    // The band starts 10 pixels left of tile 0 and ends in the middle of tile 1, so it touches
    // both without having to cover tile 1 completely.
    w.mouse (w.field, { t0.getX() - 10, 5 }, {}, ModifierKeys::leftButtonModifier, { Point<int> (t1.getCentreX(), t1.getCentreY()) });
    EXPECT_EQ ((Array<int> { 0, 1 }), w.sorted());

    // With Ctrl the band toggles what it sweeps.
    w.mouse (w.field, { t0.getX() - 10, 5 }, ctrlKey, ModifierKeys::leftButtonModifier, { Point<int> (t0.getCentreX(), t0.getCentreY()) });
    // Tile 0 was selected and is swept, so it drops out; tile 1 is not reached and stays.
    EXPECT_EQ (Array<int> { 1 }, w.sorted());

    // A click on the background without a drag clears the selection.
    w.mouse (w.field, { 5, 5 }, {}, ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (w.field.getSelection().isEmpty());
}

TEST (ThumbnailFieldGui, KeysThroughTheWindow)
{
    TileWindow w;
    w.click (4);
    // Key presses go to the window's peer, which passes them to the component with the keyboard
    // focus.
    w.field.grabKeyboardFocus();
    // Five tiles fit in a row, so tile 4 ends the first row and tile 5 starts the second. Right
    // does not wrap around to 5, and down from 4 would need a tile 9.
    FerrovelTest::pressKeyThroughPeer (w.window, KeyPress (KeyPress::rightKey));   // end of the row
    EXPECT_EQ (4, w.field.getAnchor());
    FerrovelTest::pressKeyThroughPeer (w.window, KeyPress (KeyPress::downKey));
    EXPECT_EQ (4, w.field.getAnchor());   // no tile below
    FerrovelTest::pressKeyThroughPeer (w.window, KeyPress (KeyPress::leftKey));
    EXPECT_EQ (3, w.field.getAnchor());
    FerrovelTest::pressKeyThroughPeer (w.window, KeyPress ('a', ModifierKeys::ctrlModifier, 'a'));
    EXPECT_EQ (6, w.field.getNumSelected());
}

TEST (ModeThumbnailGui, HoverShowsSliderAndDeleteIsTitledByFolder)
{
    FerrovelTest::ThumbnailPageWindow shown (tileMovieFolder());
    auto& page = shown.page;

    // The controls need not appear at the moment the pointer moves, so the test waits for them
    // instead of reading their state at once.
    Desktop::getInstance().setMousePosition (page.localPointToGlobal (Point<int> (200, 200)));
    EXPECT_TRUE (MovieTest::waitFor ([&] { return page.getSliderSpace().isVisible() && page.getMenuButton().isVisible(); }));
    Desktop::getInstance().setMousePosition ({ 1500, 1100 });
    EXPECT_TRUE (MovieTest::waitFor ([&] { return ! page.getSliderSpace().isVisible(); }));

    for (int i : { 0, 1, 2 })
        page.getField().addToSelection (i);
    String title;
    // The answer 0 declines the deletion, so the three tiles remain selected for the menu check
    // below.
    setModalDialogResponder ([&title] (const String&, const String& t, ModalDialogType) { title = t; return 0; });
    page.deleteSelectedFiles();
    setModalDialogResponder (nullptr);
    EXPECT_EQ (String ("Tiles"), title);

    // Several tiles: only Copy and Delete.
    for (int id = 1; id <= 6; ++id)
        EXPECT_EQ (id == 4 || id == 5, page.isMenuItemEnabled (id)) << id;
}
