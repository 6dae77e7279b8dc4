#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "support/LoopbackHttpServer.h"
#include "support/MovieFixtureFiles.h"
#include "app/AreaWork.h"
#include "app/MainComponent.h"
#include "shell/dialogs/FVProgressWindow.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/settings/ApplicationState.h"
#include "upload/YouTubeService.h"

#include <gtest/gtest.h>

using FerrovelTest::LoopbackHttpServer;

namespace
{
const std::string entryCategoryDocument =
    "<cats xmlns:yt=\"urn:test\"><c term=\"Film\" label=\"Film and Animation\"><yt:assignable/></c></cats>";

/** Holds the service's answers back until the test lets them go (or the gate goes). */
class AnswerGate
{
public:
    ~AnswerGate() { open(); }

    void open()
    {
        const std::lock_guard<std::mutex> guard (lock);
        opened = true;
        changed.notify_all();
    }

    void waitUntilOpen()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return opened; });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool opened = false;
};

/** How the service meets the check: answers once let go, or keeps the connection without a word. */
enum class ServiceBehaviour
{
    answersWhenLetGo,
    neverAnswers
};

/** The category document on loopback, behaving as asked; the video service points at it. */
struct EntryService
{
    explicit EntryService (ServiceBehaviour behaviour)
        : server ([this, behaviour] (const LoopbackHttpServer::Request&) {
              if (behaviour == ServiceBehaviour::neverAnswers)
              {
                  LoopbackHttpServer::Response silent;
                  silent.action = LoopbackHttpServer::Response::Action::silent;
                  return silent;
              }
              gate.waitUntilOpen();
              return LoopbackHttpServer::Response::http (200, entryCategoryDocument);
          })
    {
        auto service = before;
        service.categoriesUrl = String (server.getBaseUrl()) + "/schemas/2007/categories.cat";
        YouTubeService::setCurrent (service);
    }

    ~EntryService()
    {
        gate.open();
        YouTubeService::setCurrent (before);
    }

    const YouTubeService before = YouTubeService::current();
    AnswerGate gate;  // before the server: its thread may wait on the gate until the server goes
    LoopbackHttpServer server;
};

/** A component that counts its paints: it shows whether the window answers repaints. */
struct EntryPaintCounter : public Component
{
    void paint (Graphics&) override { ++paints; }
    int paints = 0;
};

/** The waiting panel of the check, when comp is the dialog that holds it. */
FVProgressWindow* findWaitingPanel (Component& comp)
{
    return FerrovelTest::findChild<FVProgressWindow> (comp, [] (FVProgressWindow&) { return true; });
}

/** The main window with a movie on the enlarged view, the page from which the function bar's
    upload button asks the service first. */
class UploadEntryCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        File (getUserDataFolderPath()).deleteRecursively();
        AppSetting::fullScreenWindow = false;
        AppSetting::windowW = 1000;
        AppSetting::windowH = 600;

        main = new MainComponent();
        window = std::make_unique<DocumentWindow> ("Main", Colours::lightgrey, DocumentWindow::allButtons);
        window->setContentOwned (main, true);
        window->setTopLeftPosition (40, 60);
        window->setVisible (true);

        MovieFixtures::Recipe recipe;
        recipe.videoCodec = "mjpeg";
        FerrovelTest::movieFixture (ApplicationState::getCurrentFolder(), "trip.mov", recipe);
        main->requestChangeCurrentFile ("trip.mov");
        main->requestChangeCurrentMode_fromModeThumbnail (ModeType::enlargeView);

        main->addAndMakeVisible (counter);
        counter.setBounds (0, 0, 10, 10);
        counter.toFront (false);

        setModalDialogResponder ([this] (const String& message, const String& title, ModalDialogType) {
            boxes.add (title + ": " + message);
            return 1;
        });
    }

    void TearDown() override
    {
        setModalDialogResponder (nullptr);
        main->removeChildComponent (&counter);
        window.reset();
        ApplicationState::setCurrentMode (ModeType::thumbnail);
    }

    String visibleMode() const
    {
        auto* mode = main->getAreaWork()->getVisibleMode();
        return mode != nullptr ? mode->getName() : String();
    }

    MainComponent* main = nullptr;
    std::unique_ptr<DocumentWindow> window;
    EntryPaintCounter counter;
    StringArray boxes;
};

TEST_F (UploadEntryCheck, WhileTheServiceIsAskedAPanelWaitsTheWindowPaintsAndCancelOrTheAnswerEndsIt)
{
    struct Case
    {
        const char* name;
        ServiceBehaviour service;
        bool userCancels;
        const char* modeAfter;
    };
    const Case cases[] = {
        { "the service answers: the upload page shows", ServiceBehaviour::answersWhenLetGo, false, "ModeUpload" },
        { "cancelled: the page stays, no box", ServiceBehaviour::neverAnswers, true, "ModeEnlargeView" },
    };

    for (const auto& c : cases)
    {
        ASSERT_EQ (String ("ModeEnlargeView"), visibleMode()) << c.name;
        EntryService service (c.service);
        boxes.clear();
        String panelText;
        int paintsBefore = 0;

        FerrovelTest::ModalScript script ({
            [&] (Component& modal) {
                auto* panel = findWaitingPanel (modal);
                if (panel == nullptr)
                    return false;
                panelText = panel->getLine1();
                paintsBefore = counter.paints;
                counter.repaint();
                return true;
            },
            [&] (Component& modal) {
                // The main window paints while the panel waits for the service; then the user
                // cancels, or the service answers.
                auto* panel = findWaitingPanel (modal);
                if (panel == nullptr || counter.paints <= paintsBefore)
                    return false;
                if (c.userCancels)
                    FerrovelTest::clickThroughPeer (*panel->getCancelButton());
                else
                    service.gate.open();
                return true;
            },
        });

        main->requestChangeCurrentMode_fromAreaFuncButton (ModeType::upload);

        EXPECT_TRUE (script.isDone()) << c.name;
        EXPECT_EQ (LocalizeManager::getInstance()->getMessage ("Other/Dialog/CheckingInternet"), panelText) << c.name;
        EXPECT_EQ (String (c.modeAfter), visibleMode()) << c.name;
        EXPECT_EQ (StringArray(), boxes) << c.name;
        EXPECT_EQ (nullptr, Component::getCurrentlyModalComponent()) << c.name;

        // Back to where the next case starts.
        if (visibleMode() != "ModeEnlargeView")
            main->requestChangeCurrentMode_fromAreaFuncButton (ModeType::enlargeView);
    }
}
} // namespace
