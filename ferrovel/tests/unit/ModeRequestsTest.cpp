/*
 * Drives ModeRequests with requests to change the mode, folder or file, and checks whether the
 * visible mode is asked, who is told, and what ApplicationState holds afterwards. The three
 * recording areas and the permission callback write to one journal, so a single list comparison
 * proves both the set of calls and their order across objects. ApplicationState and the error log
 * outlive a test, which is why the fixture resets both first. The parameterized suite reuses the
 * fixture for mode numbers that a source does not accept.
 */
#include "support/TestEnvironment.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/modes/ModeRequests.h"
#include "shell/modes/ModeType.h"

#include <gtest/gtest.h>

namespace
{
using Calls = std::vector<std::string>;

/** An area that records what it is told, in one journal shared by the three areas. */
struct RecordingArea : public AreaBase
{
    RecordingArea (std::string areaName, Calls& journal) : name (std::move (areaName)), calls (journal) {}

    void currentFolderChanged() override { calls.push_back (name + ".folder"); }
    void currentFileChanged() override { calls.push_back (name + ".file"); }
    void currentModeChanged() override { calls.push_back (name + ".mode"); }

    std::string name;
    // A reference, not a copy: the entries of all three areas must land interleaved in one list,
    // and that list must outlive the area.
    Calls& calls;
};

/** The journal entry of the visible mode being asked whether it may be left for mode. */
std::string ask (int mode) { return "ask " + std::to_string (mode); }

class ModeRequestsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A log left by an earlier test would break the check that a refusal logs nothing, and
        // could let the out-of-range tests pass on old text.
        errorLog().deleteFile();
        ApplicationState::setCurrentMode (ModeType::thumbnail);
        ApplicationState::setCurrentFolder (File ("/start"));
        ApplicationState::setCurrentFileName ("clip.mov");
    }

    static File errorLog() { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log"); }

    /** The visible mode answers with allow and is recorded when asked. */
    ModeRequests makeRequests()
    {
        // The areas go in as tree, work, bar, the order in which the tests expect announcements.
        // The callback captures this, so it reads allow when asked, not when built, and the result
        // must not outlive the fixture.
        return ModeRequests ({ &folderCtl, &work, &funcButton, [this] (int newMode)
        {
            calls.push_back (ask (newMode));
            return allow;
        } });
    }

    // Declared before the areas because members are built in declaration order and each area binds
    // a reference to it.
    Calls calls;
    RecordingArea folderCtl { "tree", calls }, work { "work", calls }, funcButton { "bar", calls };
    bool allow = true;
};

const Calls announced { "tree.mode", "work.mode", "bar.mode" };

TEST_F (ModeRequestsTest, ThumbnailAsksThenAnnouncesInOrder)
{
    makeRequests().fromModeThumbnail (ModeType::enlargeView);
    EXPECT_EQ ((Calls { ask (ModeType::enlargeView), "tree.mode", "work.mode", "bar.mode" }), calls);
    EXPECT_EQ (ModeType::enlargeView, ApplicationState::getCurrentMode());
}

TEST_F (ModeRequestsTest, RefusalChangesNothing)
{
    allow = false;
    auto requests = makeRequests();
    requests.fromModeThumbnail (ModeType::edit);
    requests.fromAreaFuncButton (ModeType::effect);

    // Both requests got as far as the question, so two entries appear, and neither is followed by
    // an announcement.
    EXPECT_EQ ((Calls { ask (ModeType::edit), ask (ModeType::effect) }), calls);
    EXPECT_EQ (ModeType::thumbnail, ApplicationState::getCurrentMode());
    // A refusal is a normal outcome, not an error, so no log file may appear.
    EXPECT_FALSE (errorLog().exists());
}

TEST_F (ModeRequestsTest, EnlargeViewAndUploadDoNotAsk)
{
    // With the callback set to refuse, a request that did ask would show up twice over: as an ask
    // entry and as a mode change that did not happen.
    allow = false;
    auto requests = makeRequests();
    requests.fromModeEnlargeView (ModeType::edit);
    EXPECT_EQ (announced, calls);

    calls.clear();
    requests.fromModeUpload (ModeType::uploadLogin);
    EXPECT_EQ (announced, calls);
    EXPECT_EQ (ModeType::uploadLogin, ApplicationState::getCurrentMode());
}

// The tree receives its folder call directly after its mode call, before the work area and the bar
// hear of the new mode.
TEST_F (ModeRequestsTest, FunctionBarAddsAFolderChangeForUploadEffectAndEdit)
{
    auto requests = makeRequests();

    for (int mode : { ModeType::upload, ModeType::effect, ModeType::edit })
    {
        // Every round starts from thumbnail, so the extra folder call can only depend on the
        // target mode.
        ApplicationState::setCurrentMode (ModeType::thumbnail);
        calls.clear();
        requests.fromAreaFuncButton (mode);
        EXPECT_EQ ((Calls { ask (mode), "tree.mode", "tree.folder", "work.mode", "bar.mode" }), calls)
            << "mode " << mode;
    }

    // Counterpart to the loop: leaving edit for enlargeView brings no folder call.
    ApplicationState::setCurrentMode (ModeType::edit);
    calls.clear();
    requests.fromAreaFuncButton (ModeType::enlargeView);
    EXPECT_EQ ((Calls { ask (ModeType::enlargeView), "tree.mode", "work.mode", "bar.mode" }), calls);
}

// Requesting the mode already shown ends before the question, so even the ask entry is missing.
TEST_F (ModeRequestsTest, FunctionBarIgnoresTheCurrentMode)
{
    ApplicationState::setCurrentMode (ModeType::effect);
    makeRequests().fromAreaFuncButton (ModeType::effect);
    EXPECT_TRUE (calls.empty());
}

struct OutOfRangeCase
{
    // Becomes the suffix of the generated test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // Wraps the source's member function, so that one test body can serve all four sources.
    std::function<void (ModeRequests&, int)> request;
    int mode;
    const char* logText;
};

class ModeRequestsOutOfRange : public ModeRequestsTest,
                               public ::testing::WithParamInterface<OutOfRangeCase> {};

TEST_P (ModeRequestsOutOfRange, StoredLoggedAndNotAnnounced)
{
    auto requests = makeRequests();
    GetParam().request (requests, GetParam().mode);

    // The number is stored although nobody is told of it.
    EXPECT_EQ (GetParam().mode, ApplicationState::getCurrentMode());
    // rfind with position 0 matches only at the start of the text. Ask entries are allowed because
    // the thumbnail and function bar sources ask first while the other two do not; anything else
    // would be an announcement.
    for (auto& call : calls)
        EXPECT_EQ (0u, call.rfind ("ask", 0)) << "announced: " << call;

    EXPECT_TRUE (errorLog().loadFileAsString().contains (GetParam().logText));
}

// The accepted range depends on the source: uploadInputInfo is out of range for three of them,
// while the upload source is tried with none and 9 instead.
INSTANTIATE_TEST_SUITE_P (Sources, ModeRequestsOutOfRange, ::testing::Values (
    OutOfRangeCase { "Thumbnail0", [] (ModeRequests& r, int m) { r.fromModeThumbnail (m); }, ModeType::none,
                     "MainComponent::requestChangeCurrentMode_fromModeThumbnail() : ERROR ModeType" },
    OutOfRangeCase { "Thumbnail6", [] (ModeRequests& r, int m) { r.fromModeThumbnail (m); }, ModeType::uploadInputInfo,
                     "MainComponent::requestChangeCurrentMode_fromModeThumbnail() : ERROR ModeType" },
    OutOfRangeCase { "EnlargeView6", [] (ModeRequests& r, int m) { r.fromModeEnlargeView (m); }, ModeType::uploadInputInfo,
                     "MainComponent::requestChangeCurrentMode_fromModeEnlargeView() : ERROR ModeType" },
    OutOfRangeCase { "Upload9", [] (ModeRequests& r, int m) { r.fromModeUpload (m); }, 9,
                     "MainComponent::requestChangeCurrentMode_fromModeUpload() : ERROR ModeType" },
    OutOfRangeCase { "Upload0", [] (ModeRequests& r, int m) { r.fromModeUpload (m); }, ModeType::none,
                     "MainComponent::requestChangeCurrentMode_fromModeUpload() : ERROR ModeType" },
    OutOfRangeCase { "FuncButton6", [] (ModeRequests& r, int m) { r.fromAreaFuncButton (m); }, ModeType::uploadInputInfo,
                     "MainComponent::requestChangeCurrentMode_fromAreaFuncButton() : ERROR ModeType" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ModeRequestsTest, FolderChangeAsksOnlyInEffectAndEditModes)
{
    auto requests = makeRequests();

    for (int mode : { ModeType::thumbnail, ModeType::enlargeView, ModeType::upload })
    {
        ApplicationState::setCurrentMode (mode);
        calls.clear();
        EXPECT_TRUE (requests.changeCurrentFolder (File ("/next")));
        // The tree is not told, and the bar gets a file call because the folder change also clears
        // the current file name.
        EXPECT_EQ ((Calls { "work.folder", "bar.file" }), calls) << "mode " << mode;
    }

    EXPECT_EQ (File ("/next"), ApplicationState::getCurrentFolder());
    EXPECT_EQ (String(), ApplicationState::getCurrentFileName());
    // The last round began in upload, so the folder change itself has switched to thumbnail,
    // without any mode announcement in the journal.
    EXPECT_EQ (ModeType::thumbnail, ApplicationState::getCurrentMode());

    for (int mode : { ModeType::effect, ModeType::edit })
    {
        ApplicationState::setCurrentMode (mode);
        calls.clear();
        EXPECT_TRUE (requests.changeCurrentFolder (File ("/other")));
        // The question names thumbnail because that is the mode a folder change leads to.
        EXPECT_EQ ((Calls { ask (ModeType::thumbnail), "work.folder", "bar.file" }), calls) << "mode " << mode;
    }
}

TEST_F (ModeRequestsTest, RefusedFolderChangeKeepsEverything)
{
    allow = false;
    ApplicationState::setCurrentMode (ModeType::edit);

    EXPECT_FALSE (makeRequests().changeCurrentFolder (File ("/next")));
    // The question comes before any change of state, so a refusal leaves folder, file name and
    // mode as they were.
    EXPECT_EQ ((Calls { ask (ModeType::thumbnail) }), calls);
    EXPECT_EQ (File ("/start"), ApplicationState::getCurrentFolder());
    EXPECT_EQ (String ("clip.mov"), ApplicationState::getCurrentFileName());
    EXPECT_EQ (ModeType::edit, ApplicationState::getCurrentMode());
}
} // namespace

namespace
{
TEST_F (ModeRequestsTest, FileChangeTellsTheFunctionBarOnly)
{
    ApplicationState::setCurrentMode (ModeType::enlargeView);
    makeRequests().changeCurrentFile ("next.mov");

    EXPECT_EQ ((Calls { "bar.file" }), calls);
    EXPECT_EQ (String ("next.mov"), ApplicationState::getCurrentFileName());
    EXPECT_EQ (File ("/start"), ApplicationState::getCurrentFolder());
    EXPECT_EQ (ModeType::enlargeView, ApplicationState::getCurrentMode());
}
} // namespace
