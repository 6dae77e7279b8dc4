#pragma once

// shell/startup: the checks the main window runs while it comes up. Start with SelfUpGrade, which
// decides whether the program may go on; SelfUpGradeDialog shows what it found; the probe of the
// movie runtime's version lives in app/ (MovieRuntimeProbe), since it reads the movie component.

#include <JuceHeader.h>

/** The start-up checks, run once while the main window is built, on the message thread: is a newer
    application published, is newer firmware published for the attached recorder (both only inform,
    through SelfUpGradeDialog), and is the movie runtime new enough (if not, the user may start its
    installer, and the application quits either way).

    The published versions are short texts fetched over HTTP from the addresses the message file
    gives ("Lib/SelfUpGrade/SystemVersion/Win", "Lib/SelfUpGrade/TargetVersion/<product id>"). Only
    an answer with status 200 that has the expected form counts: "a.b.c.d" (one to four decimal parts
    of 0 to 255) for the application, "x.y" (two parts of one or two hexadecimal digits) for firmware,
    a trailing line end allowed. Anything else (no server, an error page, garbage, an empty or long
    answer) shows nothing and leaves an error-log line. Every read is bounded by getReadLimits(), so
    no server can hold the start for long.

    When the environment variable FERROVEL_VERSION_SERVER holds an origin ("http://127.0.0.1:8080"),
    it takes the place of the scheme, host and port of every version-text address (the test suite
    keeps the checks on loopback this way). */
class SelfUpGrade : public Component
{
public:
    /** Checks that compare with the given own version text (the file version, "4, 0, 0, 2") and look
        for the runtime's installer in the given folder (the application folder). */
    explicit SelfUpGrade (const String& ownVersionText = {}, const File& installerFolder = {});
    ~SelfUpGrade() override;

    /** The application check, the firmware check, then the runtime check; true means the
        application must quit. */
    bool checkForUpdates (int movieRuntimeVersion);

    /** Shows the application dialog when a newer version is published and its dialog is not
        switched off (AppSetting::showSysVerupDialog). Always false. */
    bool checkApplicationUpdate();

    /** Checks the attached recorder's model row, if it is one of "R5VX", "R7VX", "R6VX", "R8VX".
        Always false. */
    bool checkFirmwareUpdate();

    /** Shows the firmware dialog for this model when a recorder is attached, the dialog is not
        switched off (AppSetting::showFirmVerupDialog), its firmware can be read and newer firmware is
        published. */
    void checkModelFirmwareUpdate (const String& modelName, int productId);

    /** False when the runtime is at least 0x07668000; otherwise asks whether to start its installer
        and returns true (quit), whatever the answer. A missing runtime reports 0. */
    bool checkMovieRuntimeVersion (int movieRuntimeVersion);

    /** The OK/Cancel question about the runtime; OK starts "MovaraInstaller.exe" from the installer
        folder, detached and without arguments (a missing or failing installer leaves an error-log
        line). Always true. */
    bool askMovieRuntimeUpdate();

    void showApplicationUpdateDialog();

    /** The whole answer of an HTTP GET of url, within the read limits: true when the answer has
        status 200 and is not empty. Failures leave an error-log line. Blocks the calling thread. */
    static bool readTextFromUrl (const String& url, String& text);

    int getOwnVersionNumber() const;

    /** The last fetched application version, packed; 0 when there is none. */
    int getLatestVersionNumber() const;
    const String& getLatestVersionText() const { return latestVersionText; }

    /** Four parts split at separator, each read as a decimal number (leading blanks skipped, other
        text 0) and added shifted left by 24, 16, 8 and 0 bits (modulo 2^32, read as signed). Parts
        after the fourth are ignored. */
    static int packVersionNumber (const String& text, const String& separator);

    /** The first two parts split at ".", read as hexadecimal (other characters skipped): first x
        256 + second; a missing second part counts 0. */
    static int packFirmwareVersion (const String& text);

    /** The published forms (a trailing line end allowed). */
    static bool isApplicationVersionText (const String& text);
    static bool isFirmwareVersionText (const String& text);

    /** The address a version text is read from: the message file's, with FERROVEL_VERSION_SERVER's
        origin in place of its own when that variable is set. */
    static String versionTextAddress (const String& messageFileAddress);

    /** How long a read may take in all (connecting included; the toolkit counts whole seconds for
        the connection) and how many bytes an answer may have. */
    struct ReadLimits
    {
        int timeoutMs = 4000;
        int maximumBytes = 4096;
    };

    static ReadLimits getReadLimits();
    static void setReadLimits (const ReadLimits&);

    /** Oldest movie runtime the application works with. */
    static constexpr int minimumMovieRuntimeVersion = 0x07668000;

private:
    /** The published text at the message file's address, or empty (logged) when there is no text
        of the wanted form. */
    String fetchVersionText (const String& messagePath, bool (*hasForm) (const String&)) const;

    String latestVersionText;
    String ownVersionText;
    File installerFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelfUpGrade)
};
