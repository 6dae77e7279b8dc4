/*
 * Runs a whole MainComponent inside a real desktop window and checks its start-up folders, its
 * layout and resizing limits, the requests that change mode, folder and file, and the dimmer and
 * player overlay. A test first prepares the disk, then calls open(), because construction makes
 * the folders and picks the current one. Results are read partly from the component's children and
 * partly from ApplicationState and AppSetting, whose static values outlast a test. Mouse input to
 * the resizer bar and the overlay is given as hand-made events passed straight to their handlers.
 */
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/settings/ApplicationState.h"
#include "shell/modes/AreaFuncButton.h"
#include "app/AreaWork.h"
#include "shell/widgets/BlackComponent.h"
#include "app/MainComponent.h"
#include "app/PlayComponent.h"
#include "media/folders/AreaFolderCtl.h"
#include "media/players/ModeEnlargeView.h"
#include "shell/modes/ModeType.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
File mediaFolder() { return File (getMediaFolderPath()); }
File tempFolder() { return File (getTempFolderPath (false)); }
File errorLog() { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log"); }

/** The main component in a window of its own on the screen, as the main window holds it. */
class MainComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With the user data folder gone, finding it after open() shows that start-up made it.
        File (getUserDataFolderPath()).deleteRecursively();
        tempFolder().deleteRecursively();
        AppSetting::fullScreenWindow = false;
        // Resizing the main component writes these two settings, so a size left by an earlier test
        // would upset the coordinates expected here.
        AppSetting::windowW = 1000;
        AppSetting::windowH = 600;
    }

    // Kept out of SetUp() so that a test can create or delete folders before the component reads
    // them.
    void open()
    {
        main = new MainComponent();
        window = std::make_unique<DocumentWindow> ("Main", Colours::lightgrey, DocumentWindow::allButtons);
        // The window takes ownership of the component, and the true makes it follow the content's
        // size, so main->setSize() resizes the window as well.
        window->setContentOwned (main, true);
        window->setTopLeftPosition (40, 60);
        window->setVisible (true);
    }

    // Gives an empty string when no mode is visible, so a comparison fails with a message instead
    // of dereferencing null.
    static String visibleMode (MainComponent& component)
    {
        auto* mode = component.getAreaWork()->getVisibleMode();
        return mode != nullptr ? mode->getName() : String();
    }

    // Not owned here: the window deletes the component, and this pointer dangles once the window
    // is reset.
    MainComponent* main = nullptr;
    std::unique_ptr<DocumentWindow> window;
};

TEST_F (MainComponentTest, FirstStartMakesTheFoldersAndOpensTheMediaFolder)
{
    open();

    for (auto path : { getUserDataFolderPath(), getSettingFolderPath(), getMediaFolderPath(), getThumbnailFolderPath(),
                       getThumbnailMediaFolderPath(), getThumbnailRecorderFolderPath() })
        EXPECT_TRUE (File (path).isDirectory()) << path;

    EXPECT_EQ (mediaFolder(), ApplicationState::getCurrentFolder());
    EXPECT_EQ (String(), ApplicationState::getCurrentFileName());
    EXPECT_EQ (ModeType::thumbnail, ApplicationState::getCurrentMode());
    EXPECT_EQ (String ("ModeThumbnail"), visibleMode (*main));
    EXPECT_EQ (String ("FerrovelWindow"), main->getName());

    // The areas' tooltips are shown by a tooltip window inside the main component.
    int tooltipWindows = 0;
    // Exactly one is expected: none would leave the tooltips unshown, and a second would compete
    // with the first.
    for (auto* child : main->getChildren())
        tooltipWindows += dynamic_cast<TooltipWindow*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (1, tooltipWindows);

    // Every mode asks through the main component.
    for (auto* mode : main->getAreaWork()->getChildren())
        EXPECT_EQ (static_cast<RequestListener*> (main), &dynamic_cast<ModeBase&> (*mode).getRequestListener())
            << mode->getName();
}

TEST_F (MainComponentTest, TheDesktopOfferedAsADestinationExists)
{
    const auto desktop = File::getSpecialLocation (File::userDesktopDirectory);
    // The folder is removed beforehand so that its presence afterwards is the work of start-up. A
    // folder that was not there counts as deleted, so the check passes then too.
    ASSERT_TRUE (desktop.deleteRecursively());
    open();
    EXPECT_TRUE (desktop.isDirectory()) << desktop.getFullPathName();
}

TEST_F (MainComponentTest, FirstMediaSubFolderIsCurrent)
{
    // zoo is made first, so order of creation would give the wrong folder. Beach sorts before zoo
    // whether or not case counts.
    mediaFolder().getChildFile ("zoo").createDirectory();
    mediaFolder().getChildFile ("Beach").createDirectory();
    open();
    EXPECT_EQ (mediaFolder().getChildFile ("Beach"), ApplicationState::getCurrentFolder());
}

TEST_F (MainComponentTest, TemporaryFolderIsPrivateAndGoesWithTheComponent)
{
    open();
    const auto temp = tempFolder();
    ASSERT_TRUE (temp.isDirectory());

    struct stat info {};
    ASSERT_EQ (0, stat (temp.getFullPathName().toRawUTF8(), &info));
    // The mask drops the file type bits from st_mode and leaves the permissions: full access for
    // the owner, none for group and others.
    EXPECT_EQ (0700u, info.st_mode & 0777u);
    EXPECT_EQ (getuid(), info.st_uid);

    // A file inside means the folder can only go if its contents are deleted with it.
    temp.getChildFile ("piece.wav").create();
    // A neighbour in the same parent folder shows that the clean-up stops at the component's own
    // folder.
    const auto sibling = temp.getSiblingFile ("NotOurs");
    sibling.createDirectory();

    // Destroys the component through its owner, so main must not be used from here on.
    window.reset();
    EXPECT_FALSE (temp.exists());
    EXPECT_TRUE (sibling.isDirectory());
}

TEST_F (MainComponentTest, LaysOutBarTreeAndWorkArea)
{
    open();
    EXPECT_EQ (1000, main->getWidth());
    EXPECT_EQ (600, main->getHeight());

    EXPECT_EQ (Rectangle<int> (0, 0, 1000, 42), main->getAreaFuncButton()->getBounds());

    // Tree, bar and work area side by side below the bar, filling the rest.
    const auto tree = main->getAreaFolderCtl()->getBounds();
    const auto bar = main->getResizerBar()->getBounds();
    const auto work = main->getAreaWork()->getBounds();
    // The widths add up to the window, 240 + 8 + 752 = 1000, and the heights too, 42 + 558 = 600.
    EXPECT_EQ (Rectangle<int> (0, 42, 240, 558), tree);
    EXPECT_EQ (Rectangle<int> (240, 42, 8, 558), bar);
    EXPECT_EQ (Rectangle<int> (248, 42, 752, 558), work);
    EXPECT_EQ (main->getLocalBounds(), main->getBlackComponent()->getBounds());
    EXPECT_FALSE (main->getBlackComponent()->isVisible());

    // The remembered size is the content size.
    main->setSize (1100, 700);
    EXPECT_EQ (1100, AppSetting::windowW);
    EXPECT_EQ (700, AppSetting::windowH);

    // Z-order: areas, dimmer, then the bar in front of the dimmer.
    const int dimmer = main->getIndexOfChildComponent (main->getBlackComponent());
    // A higher child index is nearer the front.
    EXPECT_GT (dimmer, main->getIndexOfChildComponent (main->getAreaFuncButton()));
    EXPECT_GT (main->getIndexOfChildComponent (main->getResizerBar()), dimmer);
}

/** The tree's width at each width of the main component: 240 where the limits allow it. */
TEST_F (MainComponentTest, TreeTakesItsPreferredWidthWithinTheLimits)
{
    open();

    // The work area keeps at least 620 and the bar takes 8, so at 850 the tree gets 850 - 628 =
    // 222 and at 790 it gets 162. At 700 only 72 would be left, and the tree's minimum of 150
    // wins. The last 1000 shows that the tree grows back after being squeezed.
    for (auto [width, expectedTree] : { std::pair { 1000, 240 }, std::pair { 850, 222 }, std::pair { 790, 162 },
                                        std::pair { 700, 150 }, std::pair { 1920, 240 }, std::pair { 1000, 240 } })
    {
        main->setSize (width, 600);
        const auto tree = main->getAreaFolderCtl()->getBounds();
        const auto work = main->getAreaWork()->getBounds();
        EXPECT_EQ (expectedTree, tree.getWidth()) << width;
        EXPECT_EQ (tree.getRight(), main->getResizerBar()->getX()) << width;
        EXPECT_EQ (main->getResizerBar()->getRight(), work.getX()) << width;
        // The smallest layout is 150 + 8 + 620 = 778, so in a narrower component the work area
        // runs past the right edge.
        EXPECT_EQ (std::max (width, 778), work.getRight()) << width;
    }
}

/** Drags the bar's left edge to x, as the mouse would. */
void dragResizerBar (StretchableLayoutResizerBar* bar, int x)
{
    // Positions are relative to the bar, which is gripped 4 pixels from its left edge. With the
    // bar at 240 and x = 290 the end is 54, a drag of 50, which brings the left edge to 290.
    const Point<float> start (4.0f, 100.0f), end ((float) (x - bar->getX()) + 4.0f, 100.0f);
    const auto now = Time::getCurrentTime();
    auto source = Desktop::getInstance().getMainMouseSource();
    bar->mouseDown (MouseEvent (source, start, ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                bar, bar, now, start, now, 1, false));
    // Carries the same press position as the first event, since the bar moves by the distance from
    // there.
    bar->mouseDrag (MouseEvent (source, end, ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                bar, bar, now, start, now, 1, false));
}

TEST_F (MainComponentTest, DraggedTreeWidthIsKeptWhenTheWindowIsResized)
{
    open();
    dragResizerBar (main->getResizerBar(), 290);
    ASSERT_EQ (290, main->getAreaFolderCtl()->getWidth());

    // At 850 the limits squeeze the tree to 222, yet 1000 brings back 290: the dragged width is
    // remembered, not the squeezed one.
    for (auto [width, expectedTree] : { std::pair { 1400, 290 }, std::pair { 850, 222 }, std::pair { 1000, 290 } })
    {
        main->setSize (width, 600);
        EXPECT_EQ (expectedTree, main->getAreaFolderCtl()->getWidth()) << width;
    }
}

TEST_F (MainComponentTest, ResizerBarKeepsTheTreeAndWorkAreaWithinLimits)
{
    open();
    // Each drag starts where the last one ended. The 300 is the tree's own maximum, because the
    // work area would still have 1000 - 308 = 692, well above its 620.
    for (auto [target, expectedTree] : { std::pair { 10, 150 }, std::pair { 290, 290 }, std::pair { 600, 300 } })
    {
        dragResizerBar (main->getResizerBar(), target);
        EXPECT_EQ (expectedTree, main->getAreaFolderCtl()->getWidth()) << target;
        EXPECT_GE (main->getAreaWork()->getWidth(), 620);
    }
}

TEST_F (MainComponentTest, ModeRequestsReachTheWorkArea)
{
    open();

    // The thumbnail page lets the edit mode have a current file that the runtime opens.
    MovieFixtures::Recipe recipe;
    recipe.videoCodec = "mjpeg";
    FerrovelTest::movieFixture (ApplicationState::getCurrentFolder(), "first.mov", recipe);
    main->requestChangeCurrentFile ("first.mov");

    main->requestChangeCurrentMode_fromAreaFuncButton (ModeType::edit);
    EXPECT_EQ (String ("ModeEdit"), visibleMode (*main));

    main->requestChangeCurrentMode_fromModeUpload (ModeType::upload);
    // Both upload modes are shown by the one ModeUpload component, so the step shows in the
    // current mode and not in the visible name.
    main->requestChangeCurrentMode_fromModeUpload (ModeType::uploadLogin);
    EXPECT_EQ (ModeType::uploadLogin, ApplicationState::getCurrentMode());
    EXPECT_EQ (String ("ModeUpload"), visibleMode (*main));

    // The log is emptied first, so the message found below must come from the next request.
    errorLog().deleteFile();
    // This mode is reported as an error when asked for by the enlarge view, but the change is
    // still carried out.
    main->requestChangeCurrentMode_fromModeEnlargeView (ModeType::uploadInputInfo);
    EXPECT_EQ (ModeType::uploadInputInfo, ApplicationState::getCurrentMode());
    EXPECT_EQ (String ("ModeUpload"), visibleMode (*main));
    EXPECT_TRUE (errorLog().loadFileAsString().contains ("MainComponent::requestChangeCurrentMode_fromModeEnlargeView() : ERROR ModeType"));

    const auto folder = mediaFolder().getChildFile ("Trips");
    // Changing the folder also leaves the upload mode and returns to the thumbnails.
    EXPECT_TRUE (main->requestChangeCurrentFolder (folder));
    EXPECT_EQ (folder, ApplicationState::getCurrentFolder());
    EXPECT_EQ (ModeType::thumbnail, ApplicationState::getCurrentMode());
    EXPECT_EQ (String ("ModeThumbnail"), visibleMode (*main));

    main->requestChangeCurrentFile ("clip.mov");
    EXPECT_EQ (String ("clip.mov"), ApplicationState::getCurrentFileName());
    EXPECT_EQ (2, main->requestManageFile (3));
}

TEST_F (MainComponentTest, DimmerAndWindowGeometry)
{
    open();
    main->setBlackComponentVisible (true);
    EXPECT_TRUE (main->getBlackComponent()->isVisible());
    main->setBlackComponentVisible (false);
    EXPECT_FALSE (main->getBlackComponent()->isVisible());

    EXPECT_EQ (window->getScreenX(), main->getMainWindowScreenX());
    EXPECT_EQ (window->getScreenY(), main->getMainWindowScreenY());
    EXPECT_EQ (window->getWidth(), main->getMainWindowWidth());
    EXPECT_EQ (window->getHeight(), main->getMainWindowHeight());

    // Numbers that name no area do nothing.
    const int areas[] = { WindowArea::functionBar, WindowArea::folderTree, WindowArea::workArea, WindowArea::mainWindow, 4, -1 };

    // There is no expectation here: the loop passes if every call returns.
    for (int area : areas)
        main->repaintArea (area);
}

/** The dimmer and the player overlay's margin let 40 % of what lies behind them show through. */
TEST_F (MainComponentTest, DimmerAndOverlayDarkenWhatLiesBehindThem)
{
    open();
    // The overlay has to be opened before getPlayComponent() has anything to give.
    main->openPlayComponent();

    for (Component* layer : { static_cast<Component*> (main->getBlackComponent()),
                              static_cast<Component*> (main->getPlayComponent()) })
    {
        Image behind (Image::ARGB, 16, 16, true);
        {
            Graphics g (behind);
            g.fillAll (Colours::white);
            // Calling paint() directly draws the layer alone, without its child components.
            layer->paint (g);
        }

        const auto pixel = behind.getPixelAt (3, 3);
        EXPECT_EQ (255, pixel.getAlpha());
        // 40 % of white is 0.4 * 255 = 102. Equal red and blue show that the darkening adds no
        // tint between them.
        EXPECT_NEAR (102, pixel.getRed(), 2);
        EXPECT_EQ (pixel.getRed(), pixel.getBlue());
    }
}

TEST_F (MainComponentTest, KnowsWhenTheMouseIsOverTheResizerBar)
{
    open();
    // Moves the real pointer, so the window must already be on the screen for these coordinates to
    // hit the bar.
    Desktop::setMousePosition (main->getResizerBar()->getScreenBounds().getCentre());
    EXPECT_TRUE (main->isMouseOverLayoutResizer());

    Desktop::setMousePosition (main->getAreaWork()->getScreenBounds().getCentre());
    EXPECT_FALSE (main->isMouseOverLayoutResizer());
}

TEST_F (MainComponentTest, ClickOnTheOverlayMarginClosesIt)
{
    open();
    main->openPlayComponent();
    auto* overlay = main->getPlayComponent();
    ASSERT_NE (nullptr, overlay);
    EXPECT_EQ (main->getLocalBounds(), overlay->getBounds());
    EXPECT_GT (main->getIndexOfChildComponent (overlay), main->getIndexOfChildComponent (main->getResizerBar()));
    // The view is centred: (1000 - 700) / 2 = 150 and (600 - 420) / 2 = 90. What surrounds it is
    // the margin clicked below.
    EXPECT_EQ (Rectangle<int> (150, 90, 700, 420), overlay->getEnlargeView().getBounds());

    // Opening again while it is open keeps the one overlay.
    const int children = main->getNumChildComponents();
    // The child count is compared as well, since a second overlay could be added while the getter
    // still returned the first.
    main->openPlayComponent();
    EXPECT_EQ (overlay, main->getPlayComponent());
    EXPECT_EQ (children, main->getNumChildComponents());

    // A click inside the view does not close the overlay.
    auto& view = overlay->getEnlargeView();
    view.mouseDown (MouseEvent (Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, {}, 0.0f, 0.0f, 0.0f,
                                0.0f, 0.0f, &view, &view, Time::getCurrentTime(), { 10.0f, 10.0f },
                                Time::getCurrentTime(), 1, false));
    EXPECT_EQ (overlay, main->getPlayComponent());

    // The point (5, 5) is in the overlay's coordinates, left of 150 and above 90, so it falls on
    // the margin.
    overlay->mouseDown (MouseEvent (Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f,
                                    0.0f, 0.0f, overlay, overlay, Time::getCurrentTime(), { 5.0f, 5.0f },
                                    Time::getCurrentTime(), 1, false));
    EXPECT_EQ (nullptr, main->getPlayComponent());
}

TEST_F (MainComponentTest, DeviceChangeWithoutRecorderChangesNothing)
{
    open();
    const auto folder = ApplicationState::getCurrentFolder();
    // The notification is given with no recorder set up by this fixture, and the current folder
    // must survive it.
    main->devConnectionChanged();
    EXPECT_EQ (folder, ApplicationState::getCurrentFolder());
}
} // namespace
