/*
 * Drives the upload mode in a window with mouse clicks and key presses, and checks what its pages
 * show and what it sends to an HTTP server on loopback. Fixtures carry the shared set-up: one
 * points the global service settings at the loopback server, one puts a movie into the global
 * application state and hosts the mode, and one answers message boxes and records them. The
 * service fixture has to exist before the mode is shown, because showing starts the category
 * fetch. Page changes leave the mode through its listener, which writes the new mode to the
 * application state and has the mode show the page for it. Since settings, state and the box
 * responder are global, the fixtures' destructors put them back for the next test. The last test
 * runs the whole main window instead, to check who holds the keyboard after a page change.
 */
#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "gui/PeerMouse.h"
#include "gui/ProgressPanels.h"
#include "app/AreaWork.h"
#include "app/MainComponent.h"
#include "media/folders/AreaFolderCtl.h"
#include "media/thumbnails/ThumbnailField.h"
#include "shell/modes/AreaFuncButton.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/ModeType.h"
#include "shell/modes/UnsetRequestListener.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/settings/ApplicationState.h"
#include "shell/widgets/FVLookAndFeel.h"
#include "support/LoopbackHttpServer.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"
#include "upload/ModeUpload.h"
#include "upload/YouTubeInputInfo.h"
#include "upload/YouTubeLogin.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploadResult.h"

#include <gtest/gtest.h>

#include <optional>

using FerrovelTest::LoopbackHttpServer;

namespace
{
// Three of the four entries carry yt:assignable. The tests expect three items in the box, so "Old"
// must be left out, and they expect "Music", the last entry, as the preselected one.
const std::string uploadCategoryDocument =
    "<cats xmlns:yt=\"urn:test\"><c term=\"Film\" label=\"Film and Animation\"><yt:assignable/></c>"
    "<c term=\"Autos\" label=\"Autos and Vehicles\"><yt:assignable/></c><c term=\"Old\" label=\"Old\"/>"
    "<c term=\"Music\" label=\"Music\"><yt:assignable/></c></cats>";

String uploadText (const char* path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

/** The main component's part: page changes go back to the mode as the work area sends them. */
struct UploadRequests : public UnsetRequestListener
{
    // The state is written before the page is shown, because showCurrentPage takes no argument and
    // has to find the new mode there. Without a target the request is still recorded in the state.
    void requestChangeCurrentMode_fromModeUpload (int mode) override
    {
        ApplicationState::setCurrentMode (mode);
        if (target != nullptr)
            target->showCurrentPage();
    }
    void setBlackComponentVisible (bool visible) override { blackCalls.add (visible); }
    void openPlayComponent() override { ++playerOpenings; }

    // Not owned. UploadOnScreen points it at its own mode, which is what lets a click on Next end
    // on the following page.
    ModeUpload* target = nullptr;
    Array<bool> blackCalls;
    int playerOpenings = 0;
};

/** The service on loopback: login as loginAnswer says, the category document, and the upload. */
struct UploadService
{
    // The handler picks its answer by the start of the request line: rfind with position 0 matches
    // at the beginning or not at all. Whatever is neither login nor categories, the upload
    // included, gets a 201. With uploadHostRefuses the login still succeeds and the failure comes
    // at the upload itself.
    explicit UploadService (std::string loginAnswer = "Auth=tok42\nYouTubeUser=camuser\n", bool uploadHostRefuses = false)
        : server ([loginAnswer] (const LoopbackHttpServer::Request& r) {
              if (r.requestLine().rfind ("POST /youtube/accounts/ClientLogin", 0) == 0)
                  return LoopbackHttpServer::Response::http (200, loginAnswer);
              if (r.requestLine().rfind ("GET /schemas/2007/categories.cat", 0) == 0)
                  return LoopbackHttpServer::Response::http (200, uploadCategoryDocument);
              return LoopbackHttpServer::Response::http (201, "<entry/>");
          })
    {
        // A copy of the current settings is changed and set as a whole, so fields not named here
        // keep their values.
        auto service = YouTubeService::current();
        const String base (server.getBaseUrl());
        service.loginUrl = base + "/youtube/accounts/ClientLogin";
        service.uploadUrlBase = uploadHostRefuses ? "http://127.0.0.1:" + String (LoopbackHttpServer::findClosedPort()) : base;
        service.uploadHost = "uploads.example.test";
        service.categoriesUrl = base + "/schemas/2007/categories.cat";
        YouTubeService::setCurrent (service);
    }

    ~UploadService() { YouTubeService::setCurrent (before); }

    /** The login goes to a port where nobody answers. */
    void makeLoginUnreachable()
    {
        auto service = YouTubeService::current();
        service.loginUrl = "http://127.0.0.1:" + String (LoopbackHttpServer::findClosedPort()) + "/youtube/accounts/ClientLogin";
        YouTubeService::setCurrent (service);
    }

    // Returns the first upload request, or an empty one if none arrived. Callers must therefore
    // check that the body is not empty before searching it, as a search for absent text would
    // otherwise pass without any upload.
    LoopbackHttpServer::Request findUpload() const
    {
        for (auto& r : server.getRequests())
            if (r.requestLine().rfind ("POST /feeds/", 0) == 0)
                return r;
        return {};
    }

    // Filled in before the constructor body replaces the settings, so it holds what was current
    // earlier. The destructor puts that back while the server member still exists.
    const YouTubeService before = YouTubeService::current();
    LoopbackHttpServer server;
};

File uploadMovieFolder()
{
    // The folder is made at the first call and shared by all later ones. Movies with the same name
    // overwrite each other, so a test that needs two movies gives them different names.
    static File folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("mode-upload");
    return folder;
}

// Writes a file whose bytes follow a fixed pattern; it is not a playable movie. Byte 0 is 5, byte
// 1 is 18, and byte 20 is 265 cut to 9. As 13 is odd, each run of 256 bytes holds every byte value
// once, zeros and line breaks included, which shows up any place that handles the movie as text.
File makeUploadMovie (const String& name, int size)
{
    auto file = uploadMovieFolder().getChildFile (name);
    MemoryBlock bytes ((size_t) size, true);
    for (int i = 0; i < size; ++i)
        static_cast<uint8*> (bytes.getData())[i] = (uint8) (i * 13 + 5);
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

/** Runs the message queue up to everything posted before this call. */
void deliverUploadMessages()
{
    // Messages are delivered in the order they were posted, so once this flag is set, everything
    // queued earlier has run.
    bool delivered = false;
    MessageManager::callAsync ([&delivered] { delivered = true; });
    MovieTest::waitFor ([&delivered] { return delivered; });
}

/** The upload mode at 700 x height in a real window, for the given movie. */
struct UploadOnScreen
{
    // The mode member is constructed before this body sets the movie, so the mode has to take
    // folder and file name from the state when it is shown. It is added without being made
    // visible: nothing is fetched until show() or setVisible.
    explicit UploadOnScreen (const File& movie, int height = 500) : screen (holder, 700, height)
    {
        ApplicationState::setCurrentFolder (movie.getParentDirectory());
        ApplicationState::setCurrentFileName (movie.getFileName());
        ApplicationState::setCurrentMode (ModeType::upload);
        requests.target = &mode;
        mode.setRequestListener (&requests);
        holder.addChildComponent (mode);
        mode.setBounds (0, 0, 700, height);
        // Typed keys go through the window's peer, so the window is brought to the front with the
        // keyboard, and the wait lets it appear before a test clicks.
        screen.window.toFront (true);
        MovieTest::waitFor ([this] { return screen.window.isShowing(); });
    }

    // The mode is hidden first, while its listener and window still exist, so that leaving it runs
    // as in normal use. The state returns to the thumbnail mode for whatever test follows.
    ~UploadOnScreen()
    {
        mode.setVisible (false);
        holder.removeChildComponent (&mode);
        ApplicationState::setCurrentMode (ModeType::thumbnail);
    }

    /** Shows the mode; the category document is fetched meanwhile, and waited for here. */
    void show()
    {
        mode.setVisible (true);
        MovieTest::waitFor ([this] { return ! details().isWaitingForCategories(); });
    }
    void hide() { mode.setVisible (false); }

    /** Paints the mode once, as the screen would (pages place their controls while painting). */
    void paint() { mode.createComponentSnapshot (mode.getLocalBounds()); }

    void click (Component& c) { FerrovelTest::clickThroughPeer (c); }

    /** Replaces the field's text by typing into it. The text a page set before arrives at its
        editor through the message queue: it is delivered first, as it would be before a user types. */
    void typeInto (Component& field, const String& text)
    {
        deliverUploadMessages();
        click (field);
        MovieTest::waitFor ([&field] { return field.hasKeyboardFocus (true); });
        // Selects the old text, so the first typed character replaces it. Without this, typing
        // into a preset title would mix the two.
        FerrovelTest::pressKeyThroughPeer (screen.window, KeyPress ('a', ModifierKeys::commandModifier, 0));
        for (auto c : text)
            FerrovelTest::pressKeyThroughPeer (screen.window, KeyPress ((int) c, 0, c));
        deliverUploadMessages();
    }

    YouTubeInputInfo& details() { return mode.getInputInfoPage(); }
    YouTubeLogin& login() { return mode.getLoginPage(); }

    /** From the details page to the login page, with the account typed. */
    void goToLoginAndType (const String& account, const String& password)
    {
        // The login editors can be typed into only after this click has brought up their page. The
        // final wait is needed because Next on the login page becomes enabled through the typing,
        // and a click before that would do nothing.
        click (details().getNextButton());
        typeInto (login().getAccountEditor(), account);
        typeInto (login().getPasswordEditor(), password);
        MovieTest::waitFor ([this] { return login().getNextButton().isEnabled(); });
    }

    // Members are destroyed in reverse order: the window first, then the mode, then the listener
    // it points to, and the holder last. Moving requests below mode would leave the mode with a
    // dangling listener while it is destroyed.
    Component holder;
    UploadRequests requests;
    ModeUpload mode;
    FerrovelTest::TestWindow screen;
};

/** The message boxes shown while it lives, answered at once, and how many came up while a
    progress panel was still showing. */
struct RecordedBoxes
{
    // The responder captures this object, so the destructor has to remove it. Each box is kept as
    // "title: message" in the order shown and answered with 1, so no test stops at a modal box.
    RecordedBoxes()
    {
        setModalDialogResponder ([this] (const String& message, const String& title, ModalDialogType) {
            shown.add (title + ": " + message);
            overAPanel += FerrovelTest::isAProgressPanelShowing() ? 1 : 0;
            return 1;
        });
    }
    ~RecordedBoxes() { setModalDialogResponder (nullptr); }
    StringArray shown;
    int overAPanel = 0;
};
} // namespace

TEST (ModeUpload, TypedDetailsAndAccountAreUploadedAndTheResultPageShows)
{
    UploadService service;
    const auto movie = makeUploadMovie ("beach.mov", 300000);
    UploadOnScreen u (movie);
    u.show();

    ASSERT_EQ (&u.details(), u.mode.getCurrentPage());
    EXPECT_EQ (3, u.details().getCategoryBox().getNumItems());
    EXPECT_EQ (String ("Music"), u.details().getCategoryTerm());

    u.typeInto (u.details().getTitleEditor(), "Sun & <Sea>");
    u.typeInto (u.details().getDescriptionEditor(), "Say \"hi\"");
    u.typeInto (u.details().getTagsEditor(), "sea, o'clock");
    EXPECT_EQ (String ("Sun & <Sea>"), u.details().getTitle());
    // Item ids count from 1, so 2 is the second entry, "Autos", which the upload body is searched
    // for below. It differs from the preselected "Music", so the check cannot pass by default.
    u.details().getCategoryBox().setSelectedId (2);
    u.click (u.details().getPublicToggle());
    EXPECT_FALSE (u.details().isPrivate());
    ASSERT_TRUE (MovieTest::waitFor ([&u] { return u.details().getNextButton().isEnabled(); }));

    u.goToLoginAndType ("me@example.test", "pw");
    ASSERT_EQ (&u.login(), u.mode.getCurrentPage());
    // The editors are children of the mode itself, not of a page component. A page change attaches
    // one set and detaches the other, which leaves the title editor without a parent.
    EXPECT_EQ (&u.mode, u.login().getAccountEditor().getParentComponent());
    EXPECT_EQ (nullptr, u.details().getTitleEditor().getParentComponent());

    bool sawProgress = false;
    // The watcher must be in place before the click: login and upload run to their end inside it,
    // so the progress window has come and gone when click returns.
    FerrovelTest::WhenDialogShows watcher ([&sawProgress] (DialogWindow& window) { sawProgress = window.isShowing(); });
    u.click (u.login().getNextButton());

    EXPECT_TRUE (sawProgress);
    EXPECT_EQ ((int) ModeType::uploadResult, ApplicationState::getCurrentMode());
    EXPECT_EQ (&u.mode.getResultPage(), u.mode.getCurrentPage());
    // Exactly one "on" followed by one "off": the black component is shown for the upload and
    // taken away afterwards.
    EXPECT_EQ (Array<bool> ({ true, false }), u.requests.blackCalls);

    const auto upload = service.findUpload();
    ASSERT_FALSE (upload.body.empty());
    // The angle brackets typed into the title are dropped, while the ampersand, quotes and
    // apostrophe are escaped. So "Sun & <Sea>" arrives as "Sun &amp; Sea", although the field
    // itself keeps the text as typed.
    for (const char* part : { "<media:title type=\"plain\">Sun &amp; Sea</media:title>",
                              "<media:description type=\"plain\">Say &quot;hi&quot;</media:description>",
                              "<media:keywords>sea, o&apos;clock</media:keywords>", ">Autos</media:category>" })
        EXPECT_NE (std::string::npos, upload.body.find (part)) << part;
    EXPECT_EQ (std::string::npos, upload.body.find ("<yt:private/>"));

    MemoryBlock movieBytes;
    movie.loadFileAsData (movieBytes);
    // The string is built with an explicit length because the movie contains zero bytes. Finding
    // it as one run shows that the file is sent unchanged and in one piece, not encoded or split.
    EXPECT_NE (std::string::npos, upload.body.find (std::string (static_cast<const char*> (movieBytes.getData()), movieBytes.getSize())));
    // Request 0 is the category document, which show() waited for, and request 1 is the login. The
    // upload comes after both.
    EXPECT_EQ ("Email=me@example.test&Passwd=pw&service=youtube&source=test", service.server.getRequests()[1].body);
}

TEST (ModeUpload, FailedUploadsKeepTheLoginPageAndShowTheirBox)
{
    struct Case
    {
        const char* name;
        std::string loginAnswer;
        bool hostRefuses;
        bool movieGone;
        String box;  // empty: no box
    };
    // Each case fails at a different step: the login is rejected, the login cannot be reached, the
    // upload connection is refused, or the movie has vanished. The third is the one case that
    // expects no message box.
    const Case cases[] = {
        { "wrong password", "Error=BadAuthentication\n", false, false, "ERROR: " + uploadText ("Area/Work/Upload/Dialog/LoginMiss") },
        { "service unreachable", {}, false, false, "ERROR: " + uploadText ("Other/Dialog/ErrConnectInternet") },
        { "host refuses", "Auth=tok42\nYouTubeUser=camuser\n", true, false, {} },
        { "movie gone", "Auth=tok42\nYouTubeUser=camuser\n", false, true, "ERROR: " + uploadText ("Area/Work/Upload/Dialog/FileNotExist") },
    };
    for (const auto& c : cases)
    {
        UploadService service (c.loginAnswer, c.hostRefuses);
        const auto movie = makeUploadMovie ("clip.mov", 5000);
        UploadOnScreen u (movie);
        u.show();
        // An empty login answer marks the unreachable case. The address is changed after the mode
        // is shown, so it counts only if the mode reads the service settings when the login is
        // made.
        if (c.loginAnswer.empty())
            service.makeLoginUnreachable();
        u.goToLoginAndType ("me@example.test", "pw");
        // Deleted after the details page has accepted the movie, so its absence can come to light
        // only when the upload starts.
        if (c.movieGone)
            movie.deleteFile();

        // Created just before the click, so it records boxes from the upload attempt and none from
        // the set-up.
        RecordedBoxes boxes;
        u.click (u.login().getNextButton());

        EXPECT_EQ (c.box.isEmpty() ? StringArray() : StringArray (c.box), boxes.shown) << c.name;
        // The progress panel must be gone before a box appears. The checks after this one hold for
        // every case: the user stays on the login page with the account still filled in, and the
        // black component is taken away even on failure.
        EXPECT_EQ (0, boxes.overAPanel) << c.name;
        EXPECT_EQ ((int) ModeType::uploadLogin, ApplicationState::getCurrentMode()) << c.name;
        EXPECT_EQ (&u.login(), u.mode.getCurrentPage()) << c.name;
        EXPECT_EQ (String ("me@example.test"), u.login().getAccount()) << c.name;
        EXPECT_EQ (Array<bool> ({ true, false }), u.requests.blackCalls) << c.name;
    }
}

/** A component that counts its paints: it shows whether the window answers repaints. */
struct PaintCounter : public Component
{
    void paint (Graphics&) override { ++paints; }
    int paints = 0;
};

/** The category document from a server that sends its first bytes, then one byte now and then. */
struct TricklingCategories
{
    explicit TricklingCategories (int totalLimitMs)
        : server ([] (const LoopbackHttpServer::Request&) {
              LoopbackHttpServer::Response r;
              // After the given bytes the server keeps sending single ones, and the root element
              // is left open, so the document never becomes complete. What ends the fetch is the
              // total time limit or leaving the page.
              r.action = LoopbackHttpServer::Response::Action::dribble;
              r.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<cats xmlns:yt=\"urn:test\">";
              return r;
          })
    {
        auto service = before;
        service.categoriesUrl = String (server.getBaseUrl()) + "/schemas/2007/categories.cat";
        service.categoriesTotalMs = totalLimitMs;
        YouTubeService::setCurrent (service);
    }

    ~TricklingCategories() { YouTubeService::setCurrent (before); }

    const YouTubeService before = YouTubeService::current();
    LoopbackHttpServer server;
};

TEST (ModeUpload, WhileTheCategoriesTrickleInThePageSaysItWaitsAndTheWindowAnswers)
{
    // Ten minutes, or 600000 ms, is far longer than the test runs, so the limit cannot end the
    // wait that is being checked.
    TricklingCategories categories (10 * 60 * 1000);
    {
        // The inner block makes the mode and its window go while the server is still sending,
        // which is the moment of leaving that this test also covers.
        UploadOnScreen u (makeUploadMovie ("slow.mov", 1000));
        PaintCounter counter;
        u.holder.addAndMakeVisible (counter);
        counter.setBounds (0, 0, 10, 10);
        counter.toFront (false);

        // The mode is made visible directly, because show() would wait for the fetch to end and
        // the waiting state could not be seen.
        u.mode.setVisible (true);
        ASSERT_TRUE (categories.server.waitForAnswersBegun());
        EXPECT_TRUE (u.details().isWaitingForCategories());
        EXPECT_EQ (uploadText ("Area/Work/Upload/YouTubeInputInfo/CategoryWaiting"),
                   u.details().getCategoryBox().getTextWhenNothingSelected());

        // A repaint is carried out by the message loop. If the fetch held up that loop, the count
        // would stay where it is and the wait would run out.
        const int painted = counter.paints;
        counter.repaint();
        EXPECT_TRUE (MovieTest::waitFor ([&] { return counter.paints > painted; })) << "the window did not repaint";
        EXPECT_TRUE (u.details().isWaitingForCategories());
        EXPECT_TRUE (u.details().getTitleEditor().isShowing());
        u.holder.removeChildComponent (&counter);
    }   // leaving while the document trickles ends the fetch (the page goes without waiting for it)
}

TEST (ModeUpload, ACategoryDocumentThatDoesNotComeWithinTheLimitLeavesTheBoxEmptyAndThePageUsable)
{
    // The limit of 300 ms runs out while bytes are still arriving. What has come by then must not
    // be used: the box stays empty, the waiting text goes, and Next works without a category.
    TricklingCategories categories (300);
    UploadOnScreen u (makeUploadMovie ("late.mov", 1000));
    u.show();  // waits until the fetch has given up

    EXPECT_FALSE (u.details().isWaitingForCategories());
    EXPECT_EQ (0, u.details().getCategoryBox().getNumItems());
    EXPECT_TRUE (u.details().getCategoryBox().getTextWhenNothingSelected().isEmpty());
    EXPECT_TRUE (u.details().getNextButton().isEnabled());
}

/** How many pixels inside the editor's frame are drawn in a colour near its text colour. */
int textColouredPixels (TextEditor& editor)
{
    const auto text = editor.findColour (TextEditor::textColourId);
    // Leaves out three pixels on each side, so the frame is not counted as text.
    const auto inside = editor.getLocalBounds().reduced (3);
    const Image shot = editor.createComponentSnapshot (inside);
    int count = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            const auto c = shot.getPixelAt (x, y);
            // Compares brightness alone, not hue. With black text on white, a pixel of brightness
            // 0.2 counts, being 0.2 from the text and 0.8 from the background, while a half-tone
            // edge pixel of 0.5 does not. Text drawn nearly as light as the background gives no
            // count.
            if (std::abs (c.getBrightness() - text.getBrightness()) < 0.25f
                && std::abs (c.getBrightness() - editor.findColour (TextEditor::backgroundColourId).getBrightness()) > 0.4f)
                ++count;
        }
    return count;
}

// The preset title, description and tags and the remembered account are set while the editors are
// outside the window; they are drawn in the colour of the window's look, not of that other look.
TEST (ModeUpload, TextSetBeforeThePageShowsIsDrawnInTheEditorsTextColour)
{
    UploadService service;
    // These settings are static and outlive the test, so they are cleared at its end. The account
    // and password are stored scrambled, as the login page expects to find them.
    AppSetting::memorizeUsernameAndPassword = true;
    AppSetting::systemPrm1 = YouTubeLogin::scramble ("me@example.test");
    AppSetting::systemPrm2 = YouTubeLogin::scramble ("pw");
    // Declared outside the block, so it outlives the components that use it. The holder lets go of
    // it before the block ends, because a look must not be destroyed while a component still
    // refers to it.
    FVLookAndFeel look ("");
    {
        UploadOnScreen u (makeUploadMovie ("colours.mov", 1000));
        u.holder.setLookAndFeel (&look);
        u.show();
        u.paint();

        for (auto* editor : { u.details().getTitleEditor().getEditor(), u.details().getDescriptionEditor().getEditor(),
                              u.details().getTagsEditor().getEditor() })
        {
            ASSERT_NE (nullptr, editor);
            EXPECT_GT (textColouredPixels (*editor), 10) << editor->getName() << ": \"" << editor->getText() << "\"";
        }

        // Nothing is typed on the login page: the text whose colour is measured there is the
        // remembered account.
        u.click (u.details().getNextButton());
        u.paint();
        ASSERT_NE (nullptr, u.login().getAccountEditor().getEditor());
        EXPECT_GT (textColouredPixels (*u.login().getAccountEditor().getEditor()), 10);
        u.holder.setLookAndFeel (nullptr);
    }
    AppSetting::memorizeUsernameAndPassword = false;
    AppSetting::systemPrm1 = AppSetting::systemPrm2 = {};
}

TEST (ModeUpload, ScrollingMovesTheTileThePagesAndTheLink)
{
    UploadService service;
    // Short enough for the page to scroll: 164 of its 300 pixels show below the title strip.
    UploadOnScreen u (makeUploadMovie ("scroll.mov", 1000), 200);
    u.show();
    ASSERT_NE (nullptr, u.mode.getTile());

    u.paint();
    const int titleTop = u.details().getTitleEditor().getY();
    EXPECT_EQ (150, u.mode.getTile()->getY());
    EXPECT_EQ (76, u.mode.getAccountLink().getY());

    // The synchronous notification lets the mode hear of the move before the next line, and the
    // paint then places the controls. Scrolling by 40 takes the tile from 150 to 110 and the link
    // from 76 to 36.
    u.mode.getScrollBar().setCurrentRangeStart (40, sendNotificationSync);
    u.paint();
    EXPECT_EQ (110, u.mode.getTile()->getY());
    EXPECT_EQ (titleTop - 40, u.details().getTitleEditor().getY());
    EXPECT_EQ (76 - 40, u.mode.getAccountLink().getY());
    EXPECT_TRUE (u.mode.getAccountLink().isVisible());

    // With the Japanese messages the link starts at 82 instead of 76, so it stands at 42 after the
    // scroll. The local manager must be exchanged back before it goes out of scope; the check in
    // between is an EXPECT, which carries on after a failure, so the exchange back is reached.
    LocalizeManager japanese (1041, File (getLanguageDataFilePath()));
    auto* previous = LocalizeManager::exchangeInstanceForTesting (&japanese);
    u.paint();
    EXPECT_EQ (82 - 40, u.mode.getAccountLink().getY());
    LocalizeManager::exchangeInstanceForTesting (previous);

    // Goes to the result page without an upload. There the link is hidden, and with the bar at 40
    // the tile stands at 160, not at 110 as on the details page.
    u.requests.requestChangeCurrentMode_fromModeUpload (ModeType::uploadResult);
    EXPECT_FALSE (u.mode.getAccountLink().isVisible());
    u.mode.getScrollBar().setCurrentRangeStart (40, sendNotificationSync);
    EXPECT_EQ (160, u.mode.getTile()->getY());

    // A wheel turn moves the scroll bar by 60 per step.
    MouseWheelDetails wheel {};
    // Half a step is 30, and a positive delta scrolls towards the top, so the bar goes from 40 to
    // 10.
    wheel.deltaY = 0.5f;
    u.mode.mouseWheelMove (MouseEvent (Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, &u.mode,
                                       &u.mode, Time(), {}, Time(), 0, false), wheel);
    EXPECT_EQ (10, (int) u.mode.getScrollBar().getCurrentRangeStart());
}

TEST (ModeUpload, TheSameMovieKeepsTheTypedDetailsAnotherMovieResetsThem)
{
    UploadService service;
    const auto first = makeUploadMovie ("first.mov", 1000);
    const auto second = makeUploadMovie ("second.mov", 1000);
    UploadOnScreen u (first);
    u.show();
    // An untouched title is the movie's file name, which is how the test later recognises a reset.
    EXPECT_EQ (String ("first.mov"), u.details().getTitle());

    u.typeInto (u.details().getTitleEditor(), "My day");
    u.hide();
    u.show();
    EXPECT_EQ (String ("My day"), u.details().getTitle());
    EXPECT_EQ (&u.details(), u.mode.getCurrentPage());

    u.hide();
    // Changed while the mode is hidden, so the difference is noticed at the next show. The typed
    // title then gives way to the new file name.
    ApplicationState::setCurrentFileName (second.getFileName());
    u.show();
    EXPECT_EQ (String ("second.mov"), u.details().getTitle());
    EXPECT_EQ (String ("Music"), u.details().getCategoryTerm());
}

// A field keeps no editor while its page is not shown (every living editor makes the toolkit ask
// for the pointer ten times a second); what was typed stays, and the next editor shows it with the
// field's settings.
TEST (ModeUpload, FieldsKeepWhatWasTypedAcrossLeavingAndReenteringTheirPage)
{
    UploadService service;
    UploadOnScreen u (makeUploadMovie ("fields.mov", 1000));
    u.show();

    struct Field
    {
        const char* name;
        // The field object stays the same while its editor is created and dropped, so a reference
        // to it holds through the whole test. An editor pointer does not, and has to be asked for
        // again after each page change.
        OnScreenTextField& field;
        bool onLoginPage;
        String typed;
        juce_wchar passwordCharacter;
        bool multiLine;
    };
    const Field fields[] = {
        { "title", u.details().getTitleEditor(), false, "Sea at noon", 0, false },
        { "description", u.details().getDescriptionEditor(), false, "Waves and gulls", 0, true },
        { "tags", u.details().getTagsEditor(), false, "sea, sun", 0, false },
        { "account", u.login().getAccountEditor(), true, "me@example.test", 0, false },
        { "password", u.login().getPasswordEditor(), true, "pw9", '*', false },
    };

    // Each field holds its text; an editor lives exactly while its page is the one shown.
    const auto expectFields = [&] (const char* step, std::optional<bool> loginPageShown)
    {
        deliverUploadMessages();
        for (const auto& f : fields)
        {
            SCOPED_TRACE (String (step) + ", " + f.name);
            EXPECT_EQ (f.typed, f.field.getText());
            auto* editor = f.field.getEditor();
            // An empty optional is unequal to both true and false, so with std::nullopt every
            // field takes this branch and must have no editor. With true, the account and password
            // fields go on to the editor checks and the other three stop here.
            if (loginPageShown != f.onLoginPage)
            {
                EXPECT_EQ (nullptr, editor);
                continue;
            }
            ASSERT_NE (nullptr, editor);
            EXPECT_TRUE (editor->isShowing());
            EXPECT_EQ (f.typed, editor->getText());
            // The asterisk affects the display alone: the check above still gets the typed
            // password back from the editor.
            EXPECT_EQ (f.passwordCharacter, editor->getPasswordCharacter());
            EXPECT_EQ (f.multiLine, editor->isMultiLine());
            EXPECT_FLOAT_EQ (12.0f, editor->getFont().getHeight());
        }
    };

    // Typing needs an editor on the screen, so the fields are filled page by page, with the click
    // on Next in between.
    for (const auto& f : fields)
        if (! f.onLoginPage)
            u.typeInto (f.field, f.typed);
    u.click (u.details().getNextButton());
    for (const auto& f : fields)
        if (f.onLoginPage)
            u.typeInto (f.field, f.typed);
    expectFields ("typed", true);

    u.click (u.login().getPrevButton());
    expectFields ("back on the details page", false);

    u.hide();
    expectFields ("mode left", std::nullopt);

    u.show();
    expectFields ("mode shown again", false);
    u.click (u.details().getNextButton());
    expectFields ("on the login page again", true);
    // The login page's editor is made as the page shows, in time to take the focus Next gives it.
    ASSERT_NE (nullptr, u.login().getAccountEditor().getEditor());
    EXPECT_TRUE (u.login().getAccountEditor().getEditor()->hasKeyboardFocus (false));
    // Nothing was typed since the page came back, so Next is enabled by the kept account and
    // password.
    EXPECT_TRUE (u.login().getNextButton().isEnabled());
}

TEST (ModeUpload, ClickingTheTileOpensThePlayerOrTellsTheMovieIsGone)
{
    UploadService service;
    const auto movie = makeUploadMovie ("tile.mov", 1000);
    UploadOnScreen u (movie);
    u.show();
    ASSERT_NE (nullptr, u.mode.getTile());

    RecordedBoxes boxes;
    u.click (*u.mode.getTile());
    EXPECT_EQ (1, u.requests.playerOpenings);
    EXPECT_TRUE (boxes.shown.isEmpty());

    // The tile is still on the screen, so the file is looked for at the click. The player count
    // stays at 1 and the box takes the place of a second opening.
    movie.deleteFile();
    u.click (*u.mode.getTile());
    EXPECT_EQ (1, u.requests.playerOpenings);
    EXPECT_EQ (StringArray ("Ferrovel: " + uploadText ("Other/Dialog/ErrFileDoesNotExist")), boxes.shown);
}

namespace
{
/** The main window with a movie chosen in its folder, driven through its peer as the window system
    drives it: clicks, keys, and the window's reports that it lost or has the keyboard. */
struct MainWindowThroughPeer
{
    MainWindowThroughPeer()
    {
        // The window settings are written before the main component is created, so that it starts
        // with them and not with values left by other tests.
        AppSetting::fullScreenWindow = false;
        AppSetting::windowW = 1000;
        AppSetting::windowH = 600;
        main = new MainComponent();
        // The window owns the main component and deletes it, so the raw pointer must not be
        // deleted here. The second argument makes the window take its size from the component.
        window.setContentOwned (main, true);
        window.setTopLeftPosition (40, 60);
        window.setVisible (true);

        MovieFixtures::Recipe recipe;
        recipe.videoCodec = "mjpeg";
        // The file has to be in the current folder before it is chosen by name on the next line.
        FerrovelTest::movieFixture (ApplicationState::getCurrentFolder(), "trip.mov", recipe);
        main->requestChangeCurrentFile ("trip.mov");
        MovieTest::waitFor ([this] { return window.isShowing(); });
    }

    ~MainWindowThroughPeer() { ApplicationState::setCurrentMode (ModeType::thumbnail); }

    String visibleMode() const
    {
        auto* mode = main->getAreaWork()->getVisibleMode();
        return mode != nullptr ? mode->getName() : String();
    }

    YouTubeInputInfo& details()
    {
        return dynamic_cast<ModeUpload&> (*FerrovelTest::findByName (*main, "ModeUpload")).getInputInfoPage();
    }

    TreeView& tree() { return main->getAreaFolderCtl()->getTreeView(); }

    void type (const String& keys)
    {
        for (auto c : keys)
            FerrovelTest::pressKeyThroughPeer (window, KeyPress ((int) c, 0, c));
    }

    DocumentWindow window { "Main", Colours::lightgrey, DocumentWindow::allButtons };
    MainComponent* main = nullptr;
};
} // namespace

TEST (ModeUpload, TheFirstClickIntoADetailsFieldKeepsTheKeyboardWhenTheWindowSaysLateThatItHasIt)
{
    UploadService service;
    MainWindowThroughPeer screen;
    auto* folder = screen.tree().getSelectedItem (0);
    auto* grid = FerrovelTest::findChild<ThumbnailField> (*screen.main, [] (ThumbnailField&) { return true; });
    ASSERT_NE (nullptr, grid);

    // What had the keyboard in the thumbnail mode when the window lost it: the window's late report
    // puts back the tree, or takes the keyboard itself when the grid has gone from the screen.
    struct Holder
    {
        const char* name;
        Component* component;
    };
    const Holder holders[] = { { "the folder tree", &screen.tree() }, { "the thumbnail grid", grid } };

    using Field = NativeEditor& (YouTubeInputInfo::*)();
    for (const auto& holder : holders)
        for (Field field : { &YouTubeInputInfo::getTitleEditor, &YouTubeInputInfo::getDescriptionEditor, &YouTubeInputInfo::getTagsEditor })
        {
            // The component must really have the keyboard before the window loses it, since the
            // window's later report goes by what had it then. The mode change that follows happens
            // while the window is without the keyboard.
            holder.component->grabKeyboardFocus();
            ASSERT_TRUE (holder.component->hasKeyboardFocus (true)) << holder.name;
            screen.window.getPeer()->handleFocusLoss();

            screen.main->requestChangeCurrentMode_fromAreaFuncButton (ModeType::upload);
            auto& editor = (screen.details().*field)();
            ASSERT_TRUE (MovieTest::waitFor ([&] { return screen.visibleMode() == "ModeUpload" && editor.getEditor() != nullptr; }));
            deliverUploadMessages();

            // The click, then the window's report that it has the keyboard, then typing; End
            // would choose the tree's last folder, and leave the page, if the tree had the keys.
            const auto before = editor.getText();
            FerrovelTest::clickThroughPeer (editor);
            screen.window.getPeer()->handleFocusGain();
            deliverUploadMessages();
            screen.type ("xy");
            FerrovelTest::pressKeyThroughPeer (screen.window, KeyPress (KeyPress::endKey));
            screen.type ("z");
            deliverUploadMessages();

            const auto text = editor.getText();
            // The click may put the caret anywhere, so the test checks for three more characters
            // and an otherwise unchanged text. From "trip.mov", both "trip.movxyz" and
            // "trxyip.movz" pass. The letters are removed from the earlier text as well, because
            // it may hold them from a previous round.
            EXPECT_TRUE (text.length() == before.length() + 3 && text.removeCharacters ("xyz") == before.removeCharacters ("xyz"))
                << holder.name << ", " << editor.getName() << ": " << text;
            EXPECT_EQ (folder, screen.tree().getSelectedItem (0)) << holder.name << ", " << editor.getName();
            EXPECT_EQ (String ("ModeUpload"), screen.visibleMode()) << holder.name << ", " << editor.getName();

            // The next round gives the keyboard to the tree or the grid, which needs the thumbnail
            // mode back on the screen first.
            screen.main->requestChangeCurrentMode_fromAreaFuncButton (ModeType::thumbnail);
            ASSERT_TRUE (MovieTest::waitFor ([&] { return screen.visibleMode() == "ModeThumbnail"; }));
        }
}
