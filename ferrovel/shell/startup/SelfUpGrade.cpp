/*
 * Compares version numbers at start-up and shows a dialog or asks a question when something is out
 * of date. A published version goes from its message-file address through versionTextAddress,
 * readTextFromUrl and a form test, and only then is it packed into an int that can be compared
 * with <. The application and firmware checks treat a failed fetch as nothing newer, so the
 * runtime check alone decides what checkForUpdates returns. The read limits are shared by all
 * instances, while the last fetched application text belongs to the object and stays empty until
 * checkApplicationUpdate fetches one.
 */
#include "shell/startup/SelfUpGrade.h"

#include "shell/startup/MovieRuntimeInstaller.h"
#include "shell/startup/SelfUpGradeDialog.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/recorder/RecorderFirmwareVersion.h"
#include "shell/recorder/RecorderModelTable.h"
#include "shell/recorder/TargetDriveAcquire.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/AppSetting.h"
#include "shell/settings/ErrorLog.h"
#include "shell/settings/FileVersion.h"

#include <atomic>

namespace SelfUpGradeParts
{
// Each limit is atomic on its own, not the pair: a read during setReadLimits can see one new and
// one old value. The defaults come from ReadLimits, so they are written down in one place.
std::atomic<int> readTimeoutMs { SelfUpGrade::ReadLimits().timeoutMs };
std::atomic<int> readMaximumBytes { SelfUpGrade::ReadLimits().maximumBytes };

void logError (const String& operation, const String& what)
{
    writeErrorLog ("SelfUpGrade::" + operation + "() : ERROR " + what);
}

/** The text without one trailing line end ("\n" or "\r\n"). */
String withoutLineEnd (const String& text)
{
    // The longer ending is tested first, since "1.2\r\n" also ends with "\n" and would otherwise
    // keep its "\r".
    if (text.endsWith ("\r\n"))
        return text.dropLastCharacters (2);

    return text.endsWithChar ('\n') ? text.dropLastCharacters (1) : text;
}

/** True when every part is 1 to maxDigits characters of the given kind, and there are minParts to
    maxParts parts separated by ".". */
bool hasDottedForm (const String& text, int minParts, int maxParts, int maxDigits, bool hexadecimal)
{
    // Empty tokens are kept, so "1..2" gives three parts and fails on the empty one; an empty text
    // gives no parts and fails the minimum.
    const auto parts = StringArray::fromTokens (withoutLineEnd (text), ".", {});

    if (parts.size() < minParts || parts.size() > maxParts)
        return false;

    for (const auto& part : parts)
    {
        const auto digits = hexadecimal ? "0123456789abcdefABCDEF" : "0123456789";

        if (part.isEmpty() || part.length() > maxDigits || ! part.containsOnly (digits))
            return false;

        // Three digits allow up to 999, but a part above 255 would carry into the next higher byte
        // when packed: "1.256" would equal "2.0". Two hexadecimal digits cannot exceed 255, so
        // they need no such test.
        if (! hexadecimal && part.getIntValue() > 255)
            return false;
    }

    return true;
}

/** A decimal number at the start of text after blanks, with its sign, kept within 32 bits;
    text that is not a number reads 0. */
uint32 readDecimalPart (const String& text)
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t')
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    uint64 value = 0;
    // Limiting at every digit keeps the 64-bit product from overflowing however long the text is;
    // "99999999999" reads 0xffffffff.
    for (; CharacterFunctions::isDigit (*p); ++p)
        value = jmin ((uint64) 0xffffffff, value * 10 + (uint64) (*p - '0'));

    // The negation is unsigned and so well defined: "-1" becomes 0xffffffff.
    return negative ? (uint32) (0 - (uint32) value) : (uint32) value;
}

/** The hexadecimal digits of text read as one number (other characters skipped), at most 0xffff. */
int readHexadecimalPart (const String& text)
{
    int value = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const int digit = CharacterFunctions::getHexDigitValue (*p);

        // Non-digits give a negative value and are passed over; "1A" reads 1 * 16 + 10 = 26.
        if (digit >= 0)
            value = jmin (0xffff, value * 16 + digit);
    }

    return value;
}

/** The answer's bytes as text: printable ASCII, tabs and line ends kept, every other byte (a version
    text has none) shown as "?", so that no answer can make an invalid or cut-short string. */
String asPlainText (const MemoryOutputStream& answer)
{
    const auto* bytes = static_cast<const uint8*> (answer.getData());
    String text;
    text.preallocateBytes (answer.getDataSize() + 1);

    for (size_t i = 0; i < answer.getDataSize(); ++i)
    {
        const auto b = bytes[i];
        const bool kept = (b >= 0x20 && b < 0x7f) || b == '\t' || b == '\r' || b == '\n';
        text += (juce_wchar) (kept ? b : '?');
    }

    return text;
}

bool isWebAddress (const String& url)
{
    return url.startsWithIgnoreCase ("http://") || url.startsWithIgnoreCase ("https://");
}
} // namespace SelfUpGradeParts

// An empty version text stands for the program's own file version, and a default File for the
// application folder.
SelfUpGrade::SelfUpGrade (const String& ownVersion, const File& folder)
    : ownVersionText (ownVersion.isNotEmpty() ? ownVersion : getFileVersionText()),
      installerFolder (folder != File() ? folder : File (getApplicationFolderPath()))
{
}

SelfUpGrade::~SelfUpGrade() = default;

SelfUpGrade::ReadLimits SelfUpGrade::getReadLimits()
{
    return { SelfUpGradeParts::readTimeoutMs.load(), SelfUpGradeParts::readMaximumBytes.load() };
}

void SelfUpGrade::setReadLimits (const ReadLimits& limits)
{
    // The floor of 1 keeps reads bounded: JUCE takes a connection time-out of 0 as the system's
    // default and a negative one as endless.
    SelfUpGradeParts::readTimeoutMs = jmax (1, limits.timeoutMs);
    SelfUpGradeParts::readMaximumBytes = jmax (1, limits.maximumBytes);
}

bool SelfUpGrade::checkForUpdates (int movieRuntimeVersion)
{
    // Both informing checks return false in every case, so their results are dropped. Each may
    // block on a fetch and on a modal dialog before the runtime question appears.
    checkApplicationUpdate();
    checkFirmwareUpdate();
    return checkMovieRuntimeVersion (movieRuntimeVersion);
}

//==============================================================================
bool SelfUpGrade::checkApplicationUpdate()
{
    // With the dialog switched off nothing is fetched, and latestVersionText keeps its earlier
    // value.
    if (! AppSetting::showSysVerupDialog)
        return false;

    latestVersionText = fetchVersionText ("Lib/SelfUpGrade/SystemVersion/Win", isApplicationVersionText);

    // Compared signed, as the numbers are stored.
    if (latestVersionText.isNotEmpty() && getOwnVersionNumber() < getLatestVersionNumber())
        showApplicationUpdateDialog();

    return false;
}

void SelfUpGrade::showApplicationUpdateDialog()
{
    SelfUpGradeDialog dialog;
    dialog.showApplicationUpdate();
}

int SelfUpGrade::getOwnVersionNumber() const
{
    return packVersionNumber (ownVersionText, ",");
}

int SelfUpGrade::getLatestVersionNumber() const
{
    return latestVersionText.isEmpty() ? 0 : packVersionNumber (latestVersionText, ".");
}

//==============================================================================
bool SelfUpGrade::checkFirmwareUpdate()
{
    const auto modelName = TargetDriveAcquire::getInstance()->getModelName();

    for (const auto& model : recorderModels)
        if (modelName == model.modelName)
            checkModelFirmwareUpdate (model.modelName, model.usbProductId);

    return false;
}

void SelfUpGrade::checkModelFirmwareUpdate (const String& modelName, int productId)
{
    if (! TargetDriveAcquire::getInstance()->isConnected() || ! AppSetting::showFirmVerupDialog)
        return;

    int recorderVersion = 0;
    // Going on with the initial 0 would make nearly any published firmware look newer.
    if (! readRecorderFirmwareVersion (productId, recorderVersion))
        return;

    const auto published = fetchVersionText ("Lib/SelfUpGrade/TargetVersion/" + String (productId), isFirmwareVersionText);

    // Both sides must be packed as first part x 256 + second. The parts are hexadecimal, so "1.10"
    // is 256 + 16 = 272 and newer than "1.9", which is 265.
    if (published.isNotEmpty() && recorderVersion < packFirmwareVersion (published))
    {
        SelfUpGradeDialog dialog;
        dialog.showFirmwareUpdate (modelName, productId);
    }
}

//==============================================================================
bool SelfUpGrade::checkMovieRuntimeVersion (int movieRuntimeVersion)
{
    if (movieRuntimeVersion >= minimumMovieRuntimeVersion)
        return false;

    return askMovieRuntimeUpdate();
}

bool SelfUpGrade::askMovieRuntimeUpdate()
{
    auto* messages = LocalizeManager::getInstance();
    const int answer = runModalDialog (messages->getMessage ("Lib/SelfUpGrade/MovaraUpGradeMessage"), "",
                                       messages->getMessage ("Lib/SelfUpGrade/MovaraUpGradeTitle"), okCancelBox,
                                       nullptr, true);

    // The result of the start is ignored on purpose of the contract: the caller is told to quit
    // even when the installer was refused or failed to start.
    if (answer == 1)
        startMovieRuntimeInstaller (installerFolder.getChildFile ("MovaraInstaller.exe"));

    return true;
}

//==============================================================================
String SelfUpGrade::fetchVersionText (const String& messagePath, bool (*hasForm) (const String&)) const
{
    // Blanks around the address must go, because the web-address test looks at its very first
    // characters.
    const auto address = versionTextAddress (LocalizeManager::getInstance()->getMessage (messagePath).trim());

    String text;
    if (! readTextFromUrl (address, text))
        return {};

    // A web page delivered with status 200 passes the read and is stopped here, before it could be
    // packed into a meaningless number.
    if (! hasForm (text))
    {
        // The quoted answer is cut to 64 characters and its line ends become blanks, one for one,
        // which keeps the log entry short and on one line.
        SelfUpGradeParts::logError ("readTextFromUrl", "not a version text from " + address + ": \""
                                                           + text.substring (0, 64).replaceCharacters ("\r\n", "  ") + "\"");
        return {};
    }

    return SelfUpGradeParts::withoutLineEnd (text);
}

String SelfUpGrade::versionTextAddress (const String& messageFileAddress)
{
    const auto origin = SystemStats::getEnvironmentVariable ("FERROVEL_VERSION_SERVER", {}).trim();

    // A text without "://" is returned unchanged, so that readTextFromUrl rejects and logs it
    // instead of asking the replacement server for it.
    if (origin.isEmpty() || ! messageFileAddress.contains ("://"))
        return messageFileAddress;

    const auto afterScheme = messageFileAddress.fromFirstOccurrenceOf ("://", false, false);
    // The path keeps its leading slash and the origin loses its trailing ones, so exactly one
    // joins them: host/a/b.txt gives /a/b.txt, and a bare host gives "/".
    const auto path = afterScheme.containsChar ('/') ? afterScheme.fromFirstOccurrenceOf ("/", true, false) : String ("/");
    return origin.trimCharactersAtEnd ("/") + path;
}

bool SelfUpGrade::readTextFromUrl (const String& url, String& text)
{
    using namespace SelfUpGradeParts;
    const auto limits = getReadLimits();

    // JUCE URLs can open local files too, so any other scheme has to stop here.
    if (! isWebAddress (url))
    {
        logError ("readTextFromUrl", "not a web address: \"" + url + "\"");
        return false;
    }

    // The toolkit bounds the connection and any stall (no bytes for the time-out); the deadline
    // bounds the whole answer, which is read a byte at a time so that it is looked at often.
    const auto deadline = Time::getMillisecondCounter() + (uint32) limits.timeoutMs;
    int status = 0;
    auto stream = URL (url).createInputStream (URL::InputStreamOptions (URL::ParameterHandling::inAddress)
                                                   .withConnectionTimeoutMs (limits.timeoutMs)
                                                   .withStatusCode (&status)
                                                   .withNumRedirectsToFollow (5));

    // A status still at its initial 0 means no HTTP response came, even if a stream object exists.
    if (stream == nullptr || status == 0)
    {
        logError ("readTextFromUrl", "no answer from " + url);
        return false;
    }

    if (status != 200)
    {
        logError ("readTextFromUrl", "status " + String (status) + " from " + url);
        return false;
    }

    MemoryOutputStream answer;
    char byte = 0;

    while (stream->read (&byte, 1) == 1)
    {
        answer.writeByte (byte);

        // Tested after the byte is stored, so an answer of exactly maximumBytes passes; with 4096
        // the read fails at byte 4097.
        if ((int) answer.getDataSize() > limits.maximumBytes)
        {
            logError ("readTextFromUrl", "answer longer than " + String (limits.maximumBytes) + " bytes from " + url);
            return false;
        }

        if (Time::getMillisecondCounter() > deadline)
        {
            logError ("readTextFromUrl", "answer not complete within " + String (limits.timeoutMs) + " ms from " + url);
            return false;
        }
    }

    // The caller's text is first written here, so each failure above leaves it untouched.
    text = SelfUpGradeParts::asPlainText (answer);

    if (text.isEmpty())
        logError ("readTextFromUrl", "empty answer from " + url);

    return text.isNotEmpty();
}

//==============================================================================
int SelfUpGrade::packVersionNumber (const String& text, const String& separator)
{
    StringArray parts;
    parts.addTokens (text, separator, {});

    uint32 packed = 0;
    for (int i = 0; i < jmin (4, parts.size()); ++i)
        packed += SelfUpGradeParts::readDecimalPart (parts[i]) << (24 - 8 * i);

    return (int) packed;
}

int SelfUpGrade::packFirmwareVersion (const String& text)
{
    StringArray parts;
    parts.addTokens (text, ".", {});

    // Indexing a StringArray past its end gives an empty string, which reads 0, so short texts
    // need no test. "2.1F" gives 2 * 256 + 31 = 543.
    return SelfUpGradeParts::readHexadecimalPart (parts[0]) * 256 + SelfUpGradeParts::readHexadecimalPart (parts[1]);
}

bool SelfUpGrade::isApplicationVersionText (const String& text)
{
    return SelfUpGradeParts::hasDottedForm (text, 1, 4, 3, false);
}

bool SelfUpGrade::isFirmwareVersionText (const String& text)
{
    return SelfUpGradeParts::hasDottedForm (text, 2, 2, 2, true);
}
