/*
 * Checks the version logic of the start-up: the runtime check that can make the program quit, the
 * packing of version texts into comparable numbers, the form that published texts must have, and
 * the address they are read from. ScriptedDialogs stands in for the message boxes. The dialog
 * responder, the settings and the environment variable belong to the whole process, so what a test
 * changes is set back at its end.
 */
#include "support/TestEnvironment.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/startup/SelfUpGrade.h"

#include <gtest/gtest.h>

namespace
{
/** The dialogs the checks would show, answered with answer; the start-up's own version checks are
    switched off, so that only the runtime is looked at. */
class ScriptedDialogs
{
public:
    explicit ScriptedDialogs (int answer)
    {
        AppSetting::showSysVerupDialog = AppSetting::showFirmVerupDialog = false;
        setModalDialogResponder ([this, answer] (const String&, const String& title, ModalDialogType type)
        {
            asked.add (title + "|" + String ((int) type));
            return answer;
        });
    }

    ~ScriptedDialogs()
    {
        // The responder holds a pointer to this object and must not outlive it.
        setModalDialogResponder (nullptr);
        AppSetting::showSysVerupDialog = AppSetting::showFirmVerupDialog = true;
    }

    StringArray asked;
};

TEST (SelfUpGradeRuntime, QuitsBelowTheOldestUsableRuntime)
{
    ScriptedDialogs dialogs (0);
    SelfUpGrade checks;
    EXPECT_TRUE (checks.checkMovieRuntimeVersion (0));
    // True means quit. 0x07667FFF is one below the limit, and 0x07668000 is the lowest version let
    // through.
    EXPECT_TRUE (checks.checkMovieRuntimeVersion (0x07667FFF));
    EXPECT_FALSE (checks.checkMovieRuntimeVersion (0x07668000));
    // With the other two checks switched off, this result is the runtime check's alone.
    EXPECT_TRUE (checks.checkForUpdates (0));
    EXPECT_FALSE (checks.checkForUpdates (0x07668000));
}

struct PackCase
{
    const char* text;
    const char* separator;
    // Unsigned, because 0xc8000000 does not fit a signed 32-bit number; the comparison below casts
    // it to the int that the function returns.
    uint32 packed;
};

TEST (SelfUpGradePacking, VersionNumbersPackFourPartsIntoBytes)
{
    const PackCase cases[] {
        { "4, 0, 0, 2", ",", 0x04000002 },      // the file version's form
        { "4.0.0.2", ".", 0x04000002 },
        { "4.0.0.10", ".", 0x0400000a },
        { "4.0.1.0", ".", 0x04000100 },
        { "4", ".", 0x04000000 },
        { "4..1", ".", 0x04000100 },             // empty parts count 0
        { " 7, 1x, a, 3", ",", 0x07010003 },     // blanks skipped, other text 0
        { "4.0.0.2.1", ".", 0x04000002 },        // parts after the fourth ignored
        { "4.0.0.2.1.9.9.9", ".", 0x04000002 },
        { "200.0.0.0", ".", 0xc8000000 },
        { "", ".", 0 },
        { "99999999999.0.0.1", ".", 0xff000001 }, // kept within 32 bits
    };

    for (const auto& c : cases)
        EXPECT_EQ ((int) c.packed, SelfUpGrade::packVersionNumber (c.text, c.separator)) << c.text;

    // Both notations have to compare with each other: 0x04000002 is below 0x0400000a, whereas a
    // comparison of texts would put 10 before 2.
    EXPECT_LT (SelfUpGrade::packVersionNumber ("4, 0, 0, 2", ","), SelfUpGrade::packVersionNumber ("4.0.0.10", "."));
}

TEST (SelfUpGradePacking, FirmwareVersionsAreTwoHexadecimalParts)
{
    // The first part counts 256 times the second: 1.20 is 0x01 * 256 + 0x20. Characters that are
    // no hexadecimal digits are skipped, so 0x1.2g0 reads as 1 and 20. An overlong part is held at
    // 0xffff.
    const std::pair<const char*, int> cases[] {
        { "1.20", 0x0120 }, { "1.10", 0x0110 }, { "1", 0x0100 }, { "A.b", 0x0a0b }, { "ff.ff", 0xffff },
        { "0x1.2g0", 0x0120 }, { "", 0 }, { "1.2.3", 0x0102 }, { "123456789abc.1", 0xffff * 256 + 1 },
    };

    for (const auto& [text, packed] : cases)
        EXPECT_EQ (packed, SelfUpGrade::packFirmwareVersion (text)) << text;
}

TEST (SelfUpGradePacking, PublishedTextsMustHaveTheirForm)
{
    // Packing makes a number of nearly any text, an HTML error page included, so the form has to
    // be checked separately. Accepted are one to four decimal parts up to 255, with at most one
    // line end after them.
    for (const auto* text : { "4", "4.0", "4.0.0.10", "255.255.255.255", "4.0.0.10\n", "4.0.0.10\r\n" })
        EXPECT_TRUE (SelfUpGrade::isApplicationVersionText (text)) << text;

    for (const auto* text : { "", "\n", "4.0.0.10\n\n", "4.0.0.2.1", "4.256", "4..0", ".4", "4.", " 4.0", "4.0 ",
                              "4.0\t", "-4.0", "<html>4.0</html>", "4.0x", "1000" })
        EXPECT_FALSE (SelfUpGrade::isApplicationVersionText (text)) << text;

    // Firmware texts need exactly two parts, although packing would also take a lone "1".
    for (const auto* text : { "1.20", "1.20\n", "ff.FF", "0.0" })
        EXPECT_TRUE (SelfUpGrade::isFirmwareVersionText (text)) << text;

    for (const auto* text : { "", "1", "1.2.3", "1.200", "G.1", "1.20 ", "<p>1.20</p>", ".20" })
        EXPECT_FALSE (SelfUpGrade::isFirmwareVersionText (text)) << text;
}

TEST (SelfUpGradeAddress, TheVersionServerVariableReplacesTheOrigin)
{
    const String shipped ("https://download.ferrovel.example/firmware/R7VX/version.txt");
    const auto* previous = getenv ("FERROVEL_VERSION_SERVER");
    // Copied at once, since the setenv below may invalidate the pointer from getenv.
    const String kept = previous != nullptr ? String (previous) : String();

    setenv ("FERROVEL_VERSION_SERVER", "http://127.0.0.1:9/", 1);
    // Scheme and host are replaced and the path is kept; the slash ending the variable is not
    // doubled.
    EXPECT_EQ (String ("http://127.0.0.1:9/firmware/R7VX/version.txt"), SelfUpGrade::versionTextAddress (shipped));
    EXPECT_EQ (String ("http://127.0.0.1:9/"), SelfUpGrade::versionTextAddress ("http://host.example"));

    unsetenv ("FERROVEL_VERSION_SERVER");
    EXPECT_EQ (shipped, SelfUpGrade::versionTextAddress (shipped));

    if (kept.isNotEmpty())
        setenv ("FERROVEL_VERSION_SERVER", kept.toRawUTF8(), 1);
}

TEST (SelfUpGradeAddress, OnlyWebAddressesAreRead)
{
    const auto secret = FerrovelTest::TestEnvironment::get().makeScratchFolder ("local").getChildFile ("version.txt");
    // The file exists and holds a well-formed version, so the refusal is due to the kind of
    // address, not to a failed read.
    secret.replaceWithText ("9.0.0.0");

    String text;
    EXPECT_FALSE (SelfUpGrade::readTextFromUrl (URL (secret).toString (false), text));
    EXPECT_FALSE (SelfUpGrade::readTextFromUrl ("", text));
    EXPECT_TRUE (text.isEmpty());
}

} // namespace
