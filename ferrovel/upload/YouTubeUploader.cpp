#include "upload/YouTubeUploader.h"
#include "upload/CategoryDocument.h"
#include "upload/CategoryFetch.h"

#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/ModeBase.h"
#include "shell/settings/ErrorLog.h"
#include "upload/YouTubeService.h"

#include <thread>

namespace
{
constexpr int prefixPieceSize = 1024;
constexpr size_t maxResponseHeaderLogBytes = 1999;   // what a 2,000-byte text buffer holds
constexpr int responseReadSize = 2048;
constexpr int64 maxDrainedBodyBytes = 16 * 1024 * 1024; // an answer that never ends is cut here
constexpr int maxAnswerTextBytes = 1024 * 1024;          // login answers and category documents

std::atomic<YouTubeUploader*> instance { nullptr };

CriticalSection& uploadLock()
{
    static CriticalSection lock;
    return lock;
}

bool hasControlCharacters (const String& text)
{
    for (auto c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

String withoutControlCharacters (const String& text)
{
    String result;
    for (auto c : text)
        if (c >= 0x20 && c != 0x7f)
            result << String::charToString (c);
    return result;
}

/** Whole text of a stream, at most maxBytes of it. */
String readTextCapped (InputStream& stream, int maxBytes)
{
    MemoryOutputStream out;
    char buffer[8192];
    while (! stream.isExhausted() && (int) out.getDataSize() < maxBytes)
    {
        const int read = stream.read (buffer, jmin ((int) sizeof (buffer), maxBytes - (int) out.getDataSize()));
        if (read <= 0)
            break;
        out.write (buffer, (size_t) read);
    }
    return out.toUTF8();
}

URL::InputStreamOptions makeStreamOptions (URL::ParameterHandling handling, const String& extraHeaders)
{
    const auto service = YouTubeService::current();
    return URL::InputStreamOptions (handling)
        .withExtraHeaders (extraHeaders)
        .withConnectionTimeoutMs (service.timeouts.connectMs);
}

/** The header block of an answer as a log entry: CR LF become line feeds, other control bytes go.
    They go byte by byte before the text is decoded, so that a NUL cannot end it early. */
String makeResponseLogText (const MemoryBlock& headers)
{
    MemoryOutputStream kept;
    for (auto byte : headers)
        if (byte == '\n' || ((uint8) byte >= 0x20 && byte != 0x7f))
            kept.writeByte (byte);
    return kept.toUTF8().trimEnd();
}
} // namespace

const char* const YouTubeUploader::developerKey =
    "Kq7Tz2Lm9Vb4Xc8Nd1Fg6Hj3Rp5Ws0Ye2Ua7Oi4Sk9Ml1Zn3Bv8Cx6Qw2Er5Ty0Pu7Ia4Sd9Fg1Hk3Jl6Zx8Cv2Bn5Mq0We_7R";

YouTubeUploader* YouTubeUploader::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    const ScopedLock sl (uploadLock());
    if (instance.load() == nullptr)
        instance = new YouTubeUploader();
    return instance.load();
}

void YouTubeUploader::deleteInstance()
{
    const ScopedLock sl (uploadLock());
    delete instance.exchange (nullptr);
}

YouTubeUploader::YouTubeUploader() : transferBuffer ((size_t) transferBufferSize) {}

YouTubeUploader::~YouTubeUploader()
{
    // Unlike a bare handle, the request closes its connection when it goes.
    closeConnection();
}

bool YouTubeUploader::parseLoginAnswer (const String& answer, String& token, String& userName)
{
    if (answer.length() < 5 || ! answer.startsWith ("Auth="))
        return false;

    const auto text = answer.removeCharacters ("\r\n");
    const int userStart = text.indexOf ("YouTubeUser=");
    if (userStart < 5)
        return false;

    const auto newToken = text.substring (5, userStart);
    const auto newUser = text.substring (userStart + 12);
    if (newToken.isEmpty() || newUser.isEmpty() || hasControlCharacters (newToken) || hasControlCharacters (newUser))
        return false;

    token = newToken;
    userName = newUser;
    return true;
}

bool YouTubeUploader::login()
{
    // Every upload starts here: a cancel that came after the previous upload had ended is not
    // meant for this one.
    cancelRequested = false;

    // The credentials go in as typed: the service reads the form text as it stands.
    const String form = "Email=" + account + "&Passwd=" + password + "&service=youtube&source=test";
    const auto url = URL (YouTubeService::current().loginUrl).withPOSTData (form);

    auto stream = url.createInputStream (makeStreamOptions (URL::ParameterHandling::inPostData, {}));
    loginReachedService = stream != nullptr;
    if (stream == nullptr)
        return false;

    return parseLoginAnswer (readTextCapped (*stream, maxAnswerTextBytes), authToken, account);
}

String YouTubeUploader::encodePathSegment (const String& text)
{
    String result;
    const auto utf8 = text.toUTF8();
    for (auto* p = utf8.getAddress(); *p != 0; ++p)
    {
        const auto byte = (uint8) *p;
        if (CharacterFunctions::isLetterOrDigit ((char) byte) && byte < 0x80)
            result << (char) byte;
        else if (byte == '-' || byte == '_' || byte == '~')
            result << (char) byte;
        else
            result << "%" << String::toHexString ((int) byte).toUpperCase().paddedLeft ('0', 2);
    }
    return result;
}

void YouTubeUploader::makeUploadUrl()
{
    uploadUrl = YouTubeService::current().uploadUrlBase + "/feeds/api/users/" + encodePathSegment (account) + "/uploads";
}

bool YouTubeUploader::openRequest()
{
    auto newRequest = std::make_unique<InternetRequest> (YouTubeService::current().timeouts);
    {
        const std::lock_guard<std::mutex> guard (requestLock);
        request = std::move (newRequest);
        if (cancelRequested)
            request->cancel();
    }
    return request->open (uploadUrl, "POST", "HTTP/1.0");
}

void YouTubeUploader::makeMovieFile()
{
    movieFile = movieFolder.getChildFile (movieFileName);
}

void YouTubeUploader::escapeTexts()
{
    // Characters first, then the entities: a removed character may have split an entity apart.
    auto dropMarkup = [] (const String& s) {
        return s.removeCharacters ("<>").replace ("&lt;", "").replace ("&gt;", "");
    };

    title = dropMarkup (title);
    description = dropMarkup (description);
    keywords = dropMarkup (keywords).removeCharacters ("\"").replace ("&quot;", "");

    auto escapeText = [] (const String& s) {
        return s.replace ("&", "&amp;").replace ("\"", "&quot;").replace ("'", "&apos;");
    };

    title = escapeText (title);
    description = escapeText (description);
    keywords = keywords.replace ("&", "&amp;").replace ("'", "&apos;");
}

String YouTubeUploader::makeEntryText (const String& entryTitle, const String& entryDescription,
                                       const String& entryCategory, const String& entryKeywords, bool entryIsPrivate)
{
    const auto service = YouTubeService::current();
    const auto quoted = [] (const String& s) { return "\"" + s + "\""; };
    // The category term comes from the service's own document; it is escaped so that the entry
    // stays well-formed whatever the term holds.
    const auto categoryText = entryCategory.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;");

    String entry;
    entry << "<?xml version=\"1.0\"?>\r\n"
          << "<entry xmlns=" << quoted (service.atomNamespace) << "\r\n"
          << " xmlns:media=" << quoted (service.mediaNamespace) << "\r\n"
          << " xmlns:yt=" << quoted (service.schemaNamespace) << ">\r\n"
          << " <media:group>\r\n"
          << "  <media:title type=\"plain\">" << entryTitle << "</media:title>\r\n"
          << "  <media:description type=\"plain\">" << entryDescription << "</media:description>\r\n"
          << "  <media:category scheme=" << quoted (service.categoriesUrl) << ">" << categoryText << "</media:category>\r\n"
          << "  <media:keywords>" << entryKeywords << "</media:keywords>\r\n";
    if (entryIsPrivate)
        entry << "  <yt:private/>\r\n";
    entry << " </media:group>\r\n"
          << "</entry>\r\n";
    return entry;
}

bool YouTubeUploader::buildRequestPrefix()
{
    boundary = Time::getCurrentTime().formatted ("%H%M%S");

    String prefix;
    prefix << "--" << boundary << "\r\n"
           << "Content-Type: application/atom+xml; charset=UTF-8\r\n\r\n"
           << makeEntryText (title, description, category, keywords, isPrivate)
           << "--" << boundary << "\r\n"
           << "Content-Type: video/movara\r\n"
           << "Content-Transfer-Encoding: binary\r\n\r\n";

    requestPrefix.append (prefix.toRawUTF8(), prefix.getNumBytesAsUTF8());
    return true;
}

bool YouTubeUploader::buildRequestTrailer()
{
    const String trailer = "\r\n--" + boundary + "--\r\n";
    requestTrailer.append (trailer.toRawUTF8(), trailer.getNumBytesAsUTF8());
    return true;
}

int64 YouTubeUploader::getMovieFileSize() const
{
    return movieFile.getSize();
}

bool YouTubeUploader::addRequestHeaders()
{
    if (request == nullptr)
        return false;

    const auto service = YouTubeService::current();
    contentLength = getMovieFileSize() + (int64) requestTrailer.getSize() + (int64) requestPrefix.getSize();

    // A file name may hold line breaks on this system: they must not start header lines of their own.
    const StringArray lines {
        "Host: " + service.uploadHost + "\r\n",
        "Authorization: GoogleLogin auth=" + authToken + "\r\n",
        "X-GData-Key: key=" + String (developerKey) + "\r\n",
        "Slug:" + withoutControlCharacters (movieFileName) + "\r\n",
        "Content-Type: multipart/related; boundary=\"" + boundary + "\"\r\n",
        "Content-Length: " + String (contentLength) + "\r\n",
        "Connection: close\r\n"
    };

    for (auto& line : lines)
        request->addHeaderLine (line);
    return true;
}

bool YouTubeUploader::sendRequestHeaders()
{
    // The body is announced with the length its header gave, even if the movie changed since: a
    // movie that is no longer that long then fails on the write instead of misleading the peer.
    return request != nullptr && request->sendRequest (contentLength);
}

bool YouTubeUploader::writeInPieces (const MemoryBlock& block, int pieceSize)
{
    if (request == nullptr)
        return false;

    const auto* bytes = static_cast<const char*> (block.getData());
    size_t written = 0;
    while (written < block.getSize())
    {
        const int piece = (int) jmin ((size_t) pieceSize, block.getSize() - written);
        if (request->write (bytes + written, piece) != piece)
            return false;
        written += (size_t) piece;
    }
    return true;
}

bool YouTubeUploader::writeRequestPrefix()
{
    return writeInPieces (requestPrefix, prefixPieceSize);
}

bool YouTubeUploader::failTransfer()
{
    // A failed write or read ends the request: endRequest then reports the upload as failed,
    // rather than sending later bytes at the wrong place.
    if (request != nullptr)
        request->cancel();
    return false;
}

bool YouTubeUploader::writeNextMovieChunk()
{
    if (request == nullptr || movieSent)
        return false;

    if (movieStream == nullptr)
    {
        movieStream = std::make_unique<FileInputStream> (movieFile);
        if (movieStream->failedToOpen())
            return failTransfer();
    }

    const int64 movieSize = getMovieFileSize();
    if (movieSize != contentLength - (int64) requestPrefix.getSize() - (int64) requestTrailer.getSize())
        return failTransfer();  // the movie changed since its length was announced

    const int chunk = (int) jmin (movieSize - bytesSent, (int64) transferBufferSize);
    if (chunk <= 0)
    {
        movieSent = true;
        return true;
    }

    if (movieStream->read (transferBuffer.get(), chunk) != chunk)
        return failTransfer();  // the file shrank or could not be read

    if (request->write (transferBuffer.get(), chunk) != chunk)
        return failTransfer();

    bytesSent += chunk;
    movieSent = bytesSent >= movieSize;
    return true;
}

bool YouTubeUploader::writeRequestTrailer()
{
    return writeInPieces (requestTrailer, transferBufferSize);
}

bool YouTubeUploader::endRequest()
{
    return request != nullptr && request->endRequest();
}

bool YouTubeUploader::readResponse()
{
    if (request == nullptr)
        return true;

    writeErrorLog (makeResponseLogText (request->getRawResponseHeaders (maxResponseHeaderLogBytes)));

    char buffer[responseReadSize];
    for (int64 drained = 0; drained < maxDrainedBodyBytes;)
    {
        std::this_thread::yield();
        const int read = request->read (buffer, responseReadSize);
        if (read <= 0)
            break;
        drained += read;
    }
    return true;
}

bool YouTubeUploader::closeConnection()
{
    const std::lock_guard<std::mutex> guard (requestLock);
    request.reset();
    return true;
}

void YouTubeUploader::cancelTransfer()
{
    const std::lock_guard<std::mutex> guard (requestLock);
    cancelRequested = true;
    if (request != nullptr)
        request->cancel();
}

void YouTubeUploader::reset()
{
    account = password = movieFileName = title = description = keywords = category = {};
    isPrivate = true;
    requestPrefix.reset();
    requestTrailer.reset();
    movieStream.reset();
    boundary = {};
    bytesSent = 0;
    contentLength = -1;
    movieSent = false;
    cancelRequested = false;
}

bool YouTubeUploader::getCategories (String& document, const String& languageId)
{
    return CategoryFetch::fetchNow (document, languageId);
}

namespace
{
/** The service answers when its category document comes whole within the time limit. */
struct CategoryDocumentCheck final : public PendingServiceCheck
{
    explicit CategoryDocumentCheck (std::function<void (bool)> report)
        : fetch (LocalizeManager::getInstance()->getLanguage(),
                 [report = std::move (report)] (bool fetched, const String& document)
                 {
                     // An answer cut at its size limit, or one without a category to offer, is no
                     // answer: the page could only show an empty box. A usable one goes to the page.
                     const bool usable = fetched && CategoryDocument::hasCategories (document);
                     CategoryDocument::keepForPage (usable ? document : String());
                     report (usable);
                 })
    {
    }

    CategoryFetch fetch;
};
} // namespace

void YouTubeUploader::connectToModes()
{
    ModeBase::setVideoServiceCheck ([] (std::function<void (bool)> report) -> std::unique_ptr<PendingServiceCheck> {
        return std::make_unique<CategoryDocumentCheck> (std::move (report));
    });
}
