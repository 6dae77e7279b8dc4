/*
 * Runs the start-up update checks against loopback servers and looks at what they leave behind:
 * the titles of the dialogs, the error log and the requests received. A replaced message file
 * turns the version addresses to the server, so it has to be in place before the checks run and
 * stay until they end. The application check compares the answer with a fixed own version, the
 * firmware check with a recorder on a fake device tree. Settings, read limits, log and recorder
 * instance are shared by the whole process, so the fixture sets them anew for each test.
 */
#include "support/LoopbackHttpServer.h"
#include "support/ScopedMessageFile.h"
#include "unit/FakeDeviceTree.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/recorder/TargetDriveAcquire.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/startup/SelfUpGrade.h"

#include <gtest/gtest.h>

namespace
{
using FerrovelTest::LoopbackHttpServer;
using Response = LoopbackHttpServer::Response;

File errorLogFile() { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log"); }

/** An answer with a status line and headers but no length: the body is what follows, for as long
    as the server goes on. */
Response unendingAnswer (Response::Action action, const std::string& start)
{
    Response r;
    r.action = action;
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + start;
    return r;
}

/** A read limit that no complete answer from a loopback server comes near, however busy the
    machine: only an answer that never ends waits for it. */
constexpr SelfUpGrade::ReadLimits completeAnswerLimits { 60000, 4096 };

/** A short read limit, so that the answers that never end are given up on quickly. */
constexpr SelfUpGrade::ReadLimits unendingAnswerLimits { 1000, 4096 };

/** The checks against loopback servers: the message file's version addresses point at the server,
    the dialogs are answered by a responder that records their titles. */
class SelfUpGradeServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The checks are to run without this variable. Its value is copied into a String first,
        // because the pointer from getenv need not stay valid after unsetenv.
        const auto* previous = getenv ("FERROVEL_VERSION_SERVER");
        previousOrigin = previous != nullptr ? String (previous) : String();
        unsetenv ("FERROVEL_VERSION_SERVER");

        // Both checks start switched on; a test that wants only one of them, or neither, switches
        // off the other itself.
        AppSetting::showSysVerupDialog = AppSetting::showFirmVerupDialog = true;
        SelfUpGrade::setReadLimits (completeAnswerLimits);
        // errorLogged() searches the whole file, so a line left by an earlier run would count as
        // this one's.
        errorLogFile().deleteFile();
        TargetDriveAcquire::deleteInstance();

        setModalDialogResponder ([this] (const String&, const String& title, ModalDialogType)
        {
            dialogs.add (title);
            return 0;
        });
    }

    void TearDown() override
    {
        // The responder captures this fixture and must not outlive it.
        setModalDialogResponder (nullptr);
        SelfUpGrade::setReadLimits ({});
        TargetDriveAcquire::deleteInstance();
        if (previousOrigin.isNotEmpty())
            setenv ("FERROVEL_VERSION_SERVER", previousOrigin.toRawUTF8(), 1);
    }

    /** The message file with every version address on this server. */
    static std::unique_ptr<FerrovelTest::ScopedMessageFile> messagesFor (const std::string& base)
    {
        auto messages = std::make_unique<FerrovelTest::ScopedMessageFile> (
            "version-addresses", FerrovelTest::ScopedMessageFile::Replacements { { "https://download.ferrovel.example", base } });
        // A replacement that did not find its text would leave the version addresses pointing away
        // from the loopback server.
        EXPECT_TRUE (messages->getMissing().isEmpty());
        return messages;
    }

    /** Runs the start-up checks with the own version "4, 0, 0, 2" and a runtime new enough. */
    void runChecks()
    {
        SelfUpGrade checks ("4, 0, 0, 2");
        // False is expected whether or not a dialog was shown, with the responder answering 0.
        EXPECT_FALSE (checks.checkForUpdates (SelfUpGrade::minimumMovieRuntimeVersion));
    }

    static bool errorLogged() { return errorLogFile().loadFileAsString().contains ("SelfUpGrade::readTextFromUrl() : ERROR"); }

    StringArray dialogs;
    String previousOrigin;
};

// One answer of the server and what it has to lead to. The two flags are separate because a
// readable version that is the same or older neither shows a dialog nor logs an error.
struct ServerCase
{
    const char* name;
    Response response;
    bool dialogShown, logged;
};

/** Only a real, newer version text shows the dialog; everything else shows nothing, logs why and
    lets the start go on. */
TEST_F (SelfUpGradeServer, OnlyANewerVersionTextShowsTheApplicationDialog)
{
    // The length is given because a plain C string would end at the zero byte: four bytes and the
    // seven letters of "garbage" make 11.
    Response garbage = Response::http (200, std::string ("\xff\xfe\0\x01garbage", 11));
    const ServerCase cases[] {
        { "newer", Response::http (200, "4.0.0.10\n"), true, false },
        { "newer CR LF", Response::http (200, "4.0.1.0\r\n"), true, false },
        { "same", Response::http (200, "4.0.0.2"), false, false },
        { "older", Response::http (200, "3.9.9.9"), false, false },
        { "error page", Response::http (404, "<html><body>5.0.0.0 Not Found</body></html>"), false, true },
        { "server error", Response::http (500, "5.0.0.0"), false, true },
        { "portal page", Response::http (200, "<html><body>Sign in 5.0.0.0</body></html>"), false, true },
        { "garbage", garbage, false, true },
        { "five parts", Response::http (200, "4.0.0.10.1"), false, true },
        { "part above 255", Response::http (200, "4.0.0.256"), false, true },
        { "empty", Response::http (200, ""), false, true },
        { "too long", Response::http (200, "4.0.0.10" + std::string (5000, '\n')), false, true },
        { "stalls", unendingAnswer (Response::Action::silent, ""), false, true },
        { "trickles", unendingAnswer (Response::Action::dribble, "4.0.0.10"), false, true },
        { "never ends", unendingAnswer (Response::Action::endless, "4.0.0.10"), false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The limit counts from the request on: a complete answer must not race a short one.
        SelfUpGrade::setReadLimits (c.response.action == Response::Action::answer ? completeAnswerLimits : unendingAnswerLimits);
        LoopbackHttpServer server ([&c] (const LoopbackHttpServer::Request&) { return c.response; });
        const auto messages = messagesFor (server.getBaseUrl());
        dialogs.clear();
        errorLogFile().deleteFile();

        runChecks();

        EXPECT_EQ (c.dialogShown ? StringArray ("Ferrovel update") : StringArray(), dialogs);
        EXPECT_EQ (c.logged, errorLogged());
        // A failed read is not repeated, and the firmware check, though switched on, asks nothing
        // without a recorder. The assertion also keeps front() from being called on an empty list.
        ASSERT_EQ (1u, server.getRequests().size());
        EXPECT_EQ ("GET /ferrovel/version.txt HTTP/1.1", server.getRequests().front().requestLine());
    }
}

TEST_F (SelfUpGradeServer, ARefusedConnectionShowsNothingAndIsLogged)
{
    const auto messages = messagesFor ("http://127.0.0.1:" + std::to_string (LoopbackHttpServer::findClosedPort()));
    runChecks();
    EXPECT_TRUE (dialogs.isEmpty());
    EXPECT_TRUE (errorLogged());
}

TEST_F (SelfUpGradeServer, ErrorStatusesAreLogged)
{
    // The body alone would pass as a newer version, so it is the status that keeps the dialog
    // away.
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { return Response::http (404, "5.0.0.0"); });
    const auto messages = messagesFor (server.getBaseUrl());
    runChecks();
    EXPECT_TRUE (dialogs.isEmpty());
    EXPECT_TRUE (errorLogFile().loadFileAsString().contains ("status 404"));
}

TEST_F (SelfUpGradeServer, ASwitchedOffDialogMakesNoRequest)
{
    // Newer than the own version, so a request made in spite of the switch would show up as a
    // dialog too.
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { return Response::http (200, "9.0.0.0"); });
    const auto messages = messagesFor (server.getBaseUrl());
    AppSetting::showSysVerupDialog = false;

    runChecks();
    EXPECT_TRUE (dialogs.isEmpty());
    EXPECT_TRUE (server.getRequests().empty());
}

/** An R7VX recorder (product id 3155) on a fake device tree, with this firmware (bcdDevice). */
class SelfUpGradeFirmware : public SelfUpGradeServer
{
protected:
    void attachRecorder (const String& bcdDevice)
    {
        const auto usb = FerrovelTest::FakeDeviceTree::usbDevicePath ("2-3");
        // The ids are hexadecimal: 0c53 is 3155.
        tree.addUsbDevice ("2-3", "2e4b", "0c53", bcdDevice);
        // The path under the USB device ties the disk to the recorder, and 8:81 ties it to the
        // mount: the same number stands in the mount line of /media/user/REC below, so the two
        // have to change together.
        tree.addDisk ({ "sdx", usb + "/2-3:1.0/host7/target7:0:0/7:0:0:0", "JEXA    ", "R7VX            ", "0100", "1",
                        "8:81", "15523840" });
        tree.file ("/media/user/REC").createDirectory();
        tree.setMountTable ({ FerrovelTest::FakeDeviceTree::mountLine (22, "0:25", "/", "tmpfs", "tmpfs"),
                              FerrovelTest::FakeDeviceTree::mountLine (95, "8:81", "/media/user/REC", "vfat", "/dev/sdx1") });
        // Comes after the tree is complete, so that the next getInstance() makes a new instance
        // that looks at these devices and not at those of the pass before.
        TargetDriveAcquire::deleteInstance();
        ASSERT_EQ (String ("R7VX"), TargetDriveAcquire::getInstance()->getModelName());
    }

    FerrovelTest::FakeDeviceTree tree { "firmware-devices" };
};

TEST_F (SelfUpGradeFirmware, NewerPublishedFirmwareShowsTheDialogTitledWithTheModel)
{
    struct Case { const char* bcdDevice; const char* published; bool dialogShown; };

    // bcdDevice holds the version as binary-coded decimal: "0110" is 1.10, so 1.20 is newer, while
    // "0120" equals it, with or without the line end, and "0121" is already above it. The last
    // case has a newer number inside a page, which does not count as a version.
    for (const auto& c : { Case { "0110", "1.20", true }, Case { "0120", "1.20", false }, Case { "0120", "1.20\n", false },
                           Case { "0121", "1.20", false }, Case { "0110", "<html>1.20</html>", false } })
    {
        SCOPED_TRACE (String (c.bcdDevice) + " " + c.published);
        attachRecorder (c.bcdDevice);
        const std::string published = c.published;
        LoopbackHttpServer server ([published] (const LoopbackHttpServer::Request& request)
        {
            // Only the address with the model name gets the version; any other gets a 404, so the
            // dialog also shows that the right address was asked for.
            return request.requestLine() == "GET /firmware/R7VX/version.txt HTTP/1.1" ? Response::http (200, published)
                                                                                       : Response::http (404, "");
        });
        const auto messages = messagesFor (server.getBaseUrl());
        // With the application check off, the one request counted below is the firmware check's.
        AppSetting::showSysVerupDialog = false;
        dialogs.clear();

        runChecks();
        EXPECT_EQ (c.dialogShown ? StringArray ("Firmware update for R7VX available") : StringArray(), dialogs);
        EXPECT_EQ (1u, server.getRequests().size());
    }
}

TEST_F (SelfUpGradeFirmware, NoRecorderOrASwitchedOffDialogMakesNoRequest)
{
    // Above the 1.10 of the recorder attached further down, so a firmware check that did ask would
    // also show a dialog.
    LoopbackHttpServer server ([] (const LoopbackHttpServer::Request&) { return Response::http (200, "9.99"); });
    const auto messages = messagesFor (server.getBaseUrl());
    AppSetting::showSysVerupDialog = false;

    runChecks();  // nothing attached
    EXPECT_TRUE (server.getRequests().empty());

    // Now there is a recorder to ask about, so only the switch in the next line can hold the
    // request back.
    attachRecorder ("0110");
    AppSetting::showFirmVerupDialog = false;
    runChecks();
    EXPECT_TRUE (server.getRequests().empty());
    EXPECT_TRUE (dialogs.isEmpty());
}
} // namespace
