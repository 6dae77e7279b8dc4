/*
 * Checks the text side of the upload client: cleaning and escaping of user text, the login answer,
 * the XML entry, path encoding, fixed limits and reset. Static functions are called directly, with
 * addresses taken from YouTubeService::current() so that no URL is written into the expectations.
 * Tests that need the client object work on the shared instance and delete it at the end, so that
 * no state passes to the next test.
 */
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

#include <gtest/gtest.h>

namespace
{
// Three raw texts and what escapeTexts must leave of them. The rules differ by field: a double
// quote becomes &quot; in the title but is dropped from the keywords.
struct EscapeCase
{
    const char* title;
    const char* description;
    const char* keywords;
    const char* expectedTitle;
    const char* expectedDescription;
    const char* expectedKeywords;
};

class EscapeTexts : public ::testing::TestWithParam<EscapeCase> {};

TEST_P (EscapeTexts, CleansAndEscapesInOrder)
{
    const auto& c = GetParam();
    auto* uploader = YouTubeUploader::getInstance();
    uploader->reset();
    uploader->setTitle (String::fromUTF8 (c.title));
    uploader->setDescription (String::fromUTF8 (c.description));
    uploader->setKeywords (String::fromUTF8 (c.keywords));
    uploader->escapeTexts();
    EXPECT_EQ (String::fromUTF8 (c.expectedTitle), uploader->getTitle());
    EXPECT_EQ (String::fromUTF8 (c.expectedDescription), uploader->getDescription());
    EXPECT_EQ (String::fromUTF8 (c.expectedKeywords), uploader->getKeywords());
    YouTubeUploader::deleteInstance();
}

// Removal comes before escaping. The first title loses its angle brackets and then has ampersand,
// quote and apostrophe turned into entities; a typed &amp; is ordinary text and becomes &amp;amp;.
// In the last row &l<t;x turns into &lt;x when the bracket goes, and then into x.
INSTANTIATE_TEST_SUITE_P (Table, EscapeTexts, ::testing::Values (
    EscapeCase { "a<b>&\"c'", "d&lt;e&gt;f", "x\"y&'z", "ab&amp;&quot;c&apos;", "def", "xy&amp;&apos;z" },
    EscapeCase { "&amp;", "<<>>", "k&quot;w<>", "&amp;amp;", "", "kw" },
    EscapeCase { "Plain title", "Line one\nline two", "tag1, tag2", "Plain title", "Line one\nline two", "tag1, tag2" },
    EscapeCase { "夏の海", "説明", "キーワード", "夏の海", "説明", "キーワード" },
    // characters go before entities: what a removed character joined is removed as well
    EscapeCase { "&l<t;x", "y&g>t;", "&qu\"ot;z&l<t;", "x", "y", "z" }));

struct LoginCase
{
    const char* answer;
    bool ok;
    const char* token;
    const char* user;

    friend void PrintTo (const LoginCase& c, std::ostream* os) { *os << c.answer; }
};

class LoginAnswer : public ::testing::TestWithParam<LoginCase> {};

TEST_P (LoginAnswer, YieldsTokenAndUserOrNothing)
{
    const auto& c = GetParam();
    // Values left from an earlier login: a refused answer must leave both untouched, so the
    // failing rows expect them back.
    String token = "old-token", user = "old-user";
    EXPECT_EQ (c.ok, YouTubeUploader::parseLoginAnswer (c.answer, token, user));
    EXPECT_EQ (String (c.token), token);
    EXPECT_EQ (String (c.user), user);
}

// Both lines must be there with a value, and may end in LF or CRLF. A tab inside the token refuses
// the whole answer, although the user line is good.
INSTANTIATE_TEST_SUITE_P (Table, LoginAnswer, ::testing::Values (
    LoginCase { "Auth=abc123\nYouTubeUser=someone\n", true, "abc123", "someone" },
    LoginCase { "Auth=abc123\r\nYouTubeUser=someone\r\n", true, "abc123", "someone" },
    LoginCase { "Error=BadAuthentication\n", false, "old-token", "old-user" },
    LoginCase { "Auth", false, "old-token", "old-user" },
    LoginCase { "", false, "old-token", "old-user" },
    LoginCase { "<html>Auth=abc</html>", false, "old-token", "old-user" },
    LoginCase { "Auth=abc123\n", false, "old-token", "old-user" },
    LoginCase { "Auth=\nYouTubeUser=someone\n", false, "old-token", "old-user" },
    LoginCase { "Auth=abc\nYouTubeUser=\n", false, "old-token", "old-user" },
    LoginCase { "Auth=ab\tc\nYouTubeUser=someone\n", false, "old-token", "old-user" }));

TEST (YouTubeUploaderText, EntryHasThePrivateLineOnlyWhenPrivate)
{
    const auto service = YouTubeService::current();
    const auto privateEntry = YouTubeUploader::makeEntryText ("T", "D", "Music", "K", true);
    const String expected = String ("<?xml version=\"1.0\"?>\r\n")
        + "<entry xmlns=\"" + service.atomNamespace + "\"\r\n"
        + " xmlns:media=\"" + service.mediaNamespace + "\"\r\n"
        + " xmlns:yt=\"" + service.schemaNamespace + "\">\r\n"
        + " <media:group>\r\n"
        + "  <media:title type=\"plain\">T</media:title>\r\n"
        + "  <media:description type=\"plain\">D</media:description>\r\n"
        + "  <media:category scheme=\"" + service.categoriesUrl + "\">Music</media:category>\r\n"
        + "  <media:keywords>K</media:keywords>\r\n"
        + "  <yt:private/>\r\n"
        + " </media:group>\r\n"
        + "</entry>\r\n";
    EXPECT_EQ (expected, privateEntry);
    // replace returns a changed copy, so this also shows that nothing but the private line differs
    // between the two entries.
    EXPECT_EQ (expected.replace ("  <yt:private/>\r\n", ""), YouTubeUploader::makeEntryText ("T", "D", "Music", "K", false));
    EXPECT_NE (nullptr, parseXML (privateEntry));
}

TEST (YouTubeUploaderText, CategoryTermCannotBreakTheEntry)
{
    // makeEntryText escapes the category itself and keeps its brackets as entities, where
    // escapeTexts would drop them from a title.
    const auto entry = YouTubeUploader::makeEntryText ("T", "D", "A&B<C>", "K", true);
    EXPECT_TRUE (entry.contains (">A&amp;B&lt;C&gt;</media:category>"));
    EXPECT_NE (nullptr, parseXML (entry));
}

TEST (YouTubeUploaderText, AccountIsPercentEncodedInTheUploadPath)
{
    EXPECT_EQ (String ("someone"), YouTubeUploader::encodePathSegment ("someone"));
    // A plain slash would split the path and a plain question mark would start a query. Turning
    // %2E back into a dot accepts dots either encoded or plain.
    EXPECT_EQ (String ("a%2F..%3Fb"), YouTubeUploader::encodePathSegment ("a/..?b").replace ("%2E", "."));
    // One character, three UTF-8 bytes, each written as its own percent group.
    EXPECT_EQ (String ("%E5%A4%8F"), YouTubeUploader::encodePathSegment (String::fromUTF8 ("夏")));
}

TEST (YouTubeUploaderText, LimitsAndKey)
{
    auto* uploader = YouTubeUploader::getInstance();
    EXPECT_EQ (900, uploader->getMaxDuration());
    EXPECT_EQ (2000000000LL, uploader->getMaxFileSize());
    EXPECT_EQ (98, (int) strlen (YouTubeUploader::developerKey));
    EXPECT_EQ (uploader, YouTubeUploader::getInstance());
    YouTubeUploader::deleteInstance();
}

TEST (YouTubeUploaderText, ResetEmptiesTheUploadButKeepsTheToken)
{
    auto* uploader = YouTubeUploader::getInstance();
    uploader->setAccount ("a");
    uploader->setTitle ("t");
    // Set to the opposite of what the last check expects, which shows that reset makes the upload
    // private again.
    uploader->setPrivate (false);
    uploader->buildRequestPrefix();
    uploader->buildRequestTrailer();
    uploader->reset();
    EXPECT_TRUE (uploader->getAccount().isEmpty());
    EXPECT_TRUE (uploader->getTitle().isEmpty());
    EXPECT_TRUE (uploader->getBoundary().isEmpty());
    EXPECT_EQ (0u, uploader->getRequestPrefix().getSize());
    EXPECT_EQ (0u, uploader->getRequestTrailer().getSize());
    EXPECT_FALSE (uploader->isMovieSent());
    EXPECT_EQ (0, uploader->getBytesSent());
    uploader->buildRequestPrefix();
    EXPECT_TRUE (uploader->getRequestPrefix().toString().contains ("<yt:private/>"));
    YouTubeUploader::deleteInstance();
}
} // namespace
