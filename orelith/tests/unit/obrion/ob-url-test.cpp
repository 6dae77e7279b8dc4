/*
 * Checks URL and byte-data objects through their public create and read functions. The URL tables
 * build each object with the url helper, hand it to own so that it is released at the end of the
 * iteration, and compare the text or file contents that come back. The file-reading test works on
 * real files in a temporary directory, which a global test environment makes before the first test
 * and deletes after the last. Paths therefore have to be built inside a test body, once the
 * directory name is known.
 */
#include "ob-test-support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ObTest;

namespace
{

OBURLRef url(const char* text, OBURLRef base = nullptr)
{
    return OBURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(text), static_cast<OBIndex>(std::strlen(text)), kOBStringEncodingUTF8, base);
}

std::string url_text_of(OBURLRef u)
{
    const char* bytes = OBStringGetCStringPtr(OBURLGetString(u), kOBStringEncodingUTF8);
    return bytes ? bytes : "<null>";
}

// A private HOME and TMPDIR for the tests that touch files, removed at the end.
class PrivateHome : public ::testing::Environment
{
public:
    static std::string root;
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable array rather than a string literal.
        char pattern[] = "/tmp/ob-url-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        setenv("HOME", root.c_str(), 1);
        setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
};
std::string PrivateHome::root;
// This runs during static initialisation, before the tests start. GoogleTest takes ownership of
// the environment object, so nothing here deletes it.
const auto* const gHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

} // namespace

TEST(ObURL, ResolvesReferencesAgainstABase)
{
    struct Case
    {
        const char* base;
        const char* reference;
        const char* expected;
    };
    // A relative path replaces what follows the base path's last slash, and dot segments are then
    // removed. For "g;x=1/../y" the joined path is /b/c/g;x=1/../y, and ".." takes out the whole
    // segment "g;x=1", which leaves /b/c/y. Steps above the root are dropped, so "../../../g"
    // gives /g.
    const Case cases[] = {
        {"file:///a/b/c.tnml", "img/x.png", "file:///a/b/img/x.png"},
        {"file:///a/b/c.tnml", "../x.png", "file:///a/x.png"},
        {"file:///a/b/c.tnml", "/abs/y.png", "file:///abs/y.png"},
        {"file:///a/b/", "./z.png", "file:///a/b/z.png"},
        {"file:///a/b/c.tnml", "http://h/p", "http://h/p"},
        {"file:///a/b/c.tnml", "sp ace.png", "file:///a/b/sp ace.png"},
        // The normal and abnormal examples of RFC 3986.
        {"http://a/b/c/d;p?q", "g:h", "g:h"},
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
        {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
        {"http://a/b/c/d;p?q", ";x", "http://a/b/c/;x"},
        {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../..", "http://a/"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
        {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
        {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
        {"http://a", "g", "http://a/g"},
    };
    for (const Case& c : cases)
    {
        auto base = own(url(c.base));
        auto resolved = own(url(c.reference, base));
        SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
        EXPECT_EQ(url_text_of(resolved), c.expected);
    }
}

TEST(ObURL, RejectsMalformedText)
{
    // Empty text is refused here, without a base; in the table above it resolves to its base.
    EXPECT_EQ(url(""), nullptr);
    EXPECT_EQ(url("file:///a\nb"), nullptr);
    EXPECT_EQ(url("file:///a\x7f"), nullptr);
    const uint8_t invalid[] = {'f', ':', 0xff};
    EXPECT_EQ(OBURLCreateWithBytes(nullptr, invalid, 3, kOBStringEncodingUTF8, nullptr), nullptr);
    EXPECT_EQ(OBURLCreateWithBytes(nullptr, nullptr, 0, kOBStringEncodingUTF8, nullptr), nullptr);
    // A live object of another class is passed where a base URL belongs, so the call has to look
    // at its runtime type before using it.
    auto notAURL = own(OBStringCreateWithCString(nullptr, "file:///", kOBStringEncodingUTF8));
    EXPECT_EQ(url("x", reinterpret_cast<OBURLRef>(notAURL.get())), nullptr);
}

TEST(ObURL, DeletingTheLastPathComponent)
{
    struct Case
    {
        const char* url;
        const char* expected;
    };
    // A trailing slash counts as part of the last component, so /a/b/ loses b. The root keeps its
    // slash, a query and fragment go with the page they follow, and a relative name with no
    // directory becomes "./".
    const Case cases[] = {
        {"file:///a/b/c.tnml", "file:///a/b/"},
        {"file:///a/b/", "file:///a/"},
        {"file:///a", "file:///"},
        {"file:///", "file:///"},
        {"http://host", "http://host/"},
        {"http://host/dir/page?query#frag", "http://host/dir/"},
        {"relative", "./"},
    };
    for (const Case& c : cases)
    {
        auto source = own(url(c.url));
        auto parent = own(OBURLCreateCopyDeletingLastPathComponent(nullptr, source));
        SCOPED_TRACE(c.url);
        EXPECT_EQ(url_text_of(parent), c.expected);
    }
    EXPECT_EQ(OBURLCreateCopyDeletingLastPathComponent(nullptr, nullptr), nullptr);
}

TEST(ObURL, EqualityFollowsTheText)
{
    auto base = own(url("file:///a/b/c.tnml"));
    auto viaBase = own(url("d.png", base));
    auto direct = own(url("file:///a/b/d.png"));
    EXPECT_TRUE(OBEqual(viaBase, direct));
    EXPECT_EQ(OBHash(viaBase), OBHash(direct));
    EXPECT_EQ(OBGetTypeID(direct), OBURLGetTypeID());

    // A resource cache keyed by URL finds the entry through an equal URL.
    auto cache = own(OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks, &kOBTypeDictionaryValueCallBacks));
    OBDictionarySetValue(cache, viaBase, kOBBooleanTrue);
    EXPECT_EQ(OBDictionaryGetValue(cache, direct), kOBBooleanTrue);
}

TEST(ObURL, ReadsWholeFiles)
{
    std::string path = PrivateHome::root + "/with space%.bin";
    std::string contents;
    // Multiplying by the odd number 7 takes the low byte through all 256 values, zero and newline
    // included, so a read that stops at such a byte or translates it would show.
    for (int i = 0; i < 70000; ++i)
        contents += static_cast<char>(i * 7);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path, std::ios::binary) << contents;
    std::ofstream(PrivateHome::root + "/empty") << "";
    ASSERT_EQ(mkfifo((PrivateHome::root + "/pipe").c_str(), 0600), 0);

    struct Case
    {
        std::string text;
        bool succeeds;
        int32_t error;
        OBIndex length;
    };
    // Percent escapes are decoded: %25 becomes the percent sign in the file name. An escape cut
    // short, as in %2, and an escaped zero byte, which would end a C path early, are improper
    // arguments rather than missing files.
    const Case cases[] = {
        {"file://" + PrivateHome::root + "/with%20space%25.bin", true, 0, 70000},
        {"file://localhost" + PrivateHome::root + "/with space%25.bin", true, 0, 70000},
        {"file://" + PrivateHome::root + "/empty", true, 0, 0},
        {"file://" + PrivateHome::root + "/missing", false, kOBURLResourceNotFoundError, 0},
        {"file://" + PrivateHome::root, false, kOBURLResourceAccessViolationError, 0},
        {"file://" + PrivateHome::root + "/pipe", false, kOBURLResourceAccessViolationError, 0},   // no writer: must not hang
        {"file://elsewhere" + PrivateHome::root + "/empty", false, kOBURLUnknownSchemeError, 0},
        {"http://127.0.0.1/x", false, kOBURLUnknownSchemeError, 0},
        {"file://" + PrivateHome::root + "/bad%2", false, kOBURLImproperArgumentsError, 0},
        {"file://" + PrivateHome::root + "/nul%00", false, kOBURLImproperArgumentsError, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto u = own(url(c.text.c_str()));
        ASSERT_NE(u.get(), nullptr);
        // The outputs start with values that neither success nor failure should leave behind, so
        // the checks below prove that the call writes data, properties and error in both cases.
        OBDataRef data = reinterpret_cast<OBDataRef>(1);
        OBDictionaryRef properties = reinterpret_cast<OBDictionaryRef>(1);
        int32_t error = 99;
        EXPECT_EQ(OBURLCreateDataAndPropertiesFromResource(nullptr, u, &data, &properties, nullptr, &error), c.succeeds);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(properties, nullptr);
        EXPECT_EQ(data != nullptr, c.succeeds);
        EXPECT_EQ(OBDataGetLength(data), c.length);
        if (c.length > 0)
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(OBDataGetBytePtr(data)), static_cast<size_t>(c.length)), contents);
        OBRelease(data);
    }
    EXPECT_FALSE(OBURLCreateDataAndPropertiesFromResource(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(ObData, CopiesTheBytes)
{
    uint8_t bytes[] = {1, 2, 3};
    auto data = own(OBDataCreate(nullptr, bytes, 3));
    // Changing the source after creation shows that the object holds its own copy: byte 0 must
    // still read 1.
    bytes[0] = 9;
    EXPECT_EQ(OBDataGetLength(data), 3);
    EXPECT_EQ(OBDataGetBytePtr(data)[0], 1);
    auto same = own(OBDataCreate(nullptr, OBDataGetBytePtr(data), 3));
    EXPECT_TRUE(OBEqual(data, same));
    EXPECT_EQ(OBHash(data), OBHash(same));
    auto empty = own(OBDataCreate(nullptr, nullptr, 0));
    EXPECT_EQ(OBDataGetLength(empty), 0);
    // A null pointer is accepted only together with length 0.
    EXPECT_EQ(OBDataCreate(nullptr, nullptr, 4), nullptr);
    EXPECT_EQ(OBDataCreate(nullptr, bytes, -1), nullptr);
}
