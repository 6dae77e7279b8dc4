/*
 * Checks strings from creation through reading, searching, formatting and appending. The recurring
 * rule is that lengths, ranges and limits count whole characters, while buffer sizes count bytes,
 * so most inputs mix ASCII with characters of two to four UTF-8 bytes. Bad input is expected to
 * give null, false or an unchanged string. Most results are compared as UTF-8 through one small
 * helper, and references are held by owners or released by the loop that uses them.
 */
#include "ob-test-support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <climits>
#include <cstring>
#include <string>

using namespace ObTest;

namespace
{

// Copies the text, so the result does not depend on the string staying alive. A null pointer
// becomes a visible marker, because building a std::string from null is undefined. A string with
// an embedded NUL also ends up as the marker.
std::string text_of(OBStringRef string)
{
    const char* bytes = OBStringGetCStringPtr(string, kOBStringEncodingUTF8);
    return bytes ? bytes : "<null>";
}

} // namespace

TEST(ObString, CreationFromBytesInEachEncoding)
{
    struct Case
    {
        const char* bytes;
        OBStringEncoding encoding;
        bool valid;
        const char* utf8;
        // Counted in characters, not bytes: "caf\xc3\xa9" has 5 bytes but length 4. The four-byte
        // emoji followed by "!" has length 2, where UTF-16 units would give 3.
        OBIndex length;
    };
    const Case cases[] = {
        {"plain", kOBStringEncodingDefault8Bit, true, "plain", 5},
        {"caf\xc3\xa9", kOBStringEncodingDefault8Bit, true, "caf\xc3\xa9", 4},
        {"caf\xc3\xa9", kOBStringEncodingUTF8, true, "caf\xc3\xa9", 4},
        {"\xf0\x9f\x98\x80!", kOBStringEncodingUTF8, true, "\xf0\x9f\x98\x80!", 2},
        {"caf\xe9", kOBStringEncodingUTF8, false, nullptr, 0},              // Latin-1 byte is not UTF-8
        {"\xc0\xaf", kOBStringEncodingUTF8, false, nullptr, 0},              // overlong
        {"\xed\xa0\x80", kOBStringEncodingUTF8, false, nullptr, 0},          // surrogate
        {"\xe2\x82", kOBStringEncodingUTF8, false, nullptr, 0},              // truncated
        {"caf\xe9", kOBStringEncodingISOLatin1, true, "caf\xc3\xa9", 4},
        {"caf\xe9", kOBStringEncodingASCII, false, nullptr, 0},
        {"ascii", kOBStringEncodingASCII, true, "ascii", 5},
        {"x", 0x1234, false, nullptr, 0},                                    // unknown encoding
        {"", kOBStringEncodingUTF8, true, "", 0},
    };
    for (const Case& c : cases)
    {
        // Both ways of creating a string must agree on validity and content. No row contains a
        // NUL, so strlen gives the full byte count.
        auto string = own(OBStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(c.bytes),
            static_cast<OBIndex>(std::strlen(c.bytes)), c.encoding, false));
        auto fromCString = own(OBStringCreateWithCString(nullptr, c.bytes, c.encoding));
        SCOPED_TRACE(c.bytes);
        // These have to be assertions, since the checks below use the strings.
        ASSERT_EQ(string.get() != nullptr, c.valid);
        ASSERT_EQ(fromCString.get() != nullptr, c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(text_of(string), c.utf8);
        EXPECT_EQ(OBStringGetLength(string), c.length);
        EXPECT_TRUE(OBEqual(string, fromCString));
        EXPECT_EQ(OBGetTypeID(string), OBStringGetTypeID());
    }
    EXPECT_EQ(OBStringCreateWithCString(nullptr, nullptr, kOBStringEncodingUTF8), nullptr);
    // Null bytes with a length of 3 are refused rather than read.
    EXPECT_EQ(OBStringCreateWithBytes(nullptr, nullptr, 3, kOBStringEncodingUTF8, false), nullptr);
}

TEST(ObString, ExternalRepresentationSkipsTheByteOrderMark)
{
    // The first three bytes are the UTF-8 byte order mark. As an external representation it is
    // dropped, leaving "hi"; otherwise it stays as one character, giving length 3.
    const uint8_t bytes[] = {0xef, 0xbb, 0xbf, 'h', 'i'};
    auto external = own(OBStringCreateWithBytes(nullptr, bytes, 5, kOBStringEncodingUTF8, true));
    auto internal = own(OBStringCreateWithBytes(nullptr, bytes, 5, kOBStringEncodingUTF8, false));
    EXPECT_EQ(text_of(external), "hi");
    EXPECT_EQ(OBStringGetLength(internal), 3);
}

TEST(ObString, LengthsAndValidityAtEveryPlaceOfLongAsciiRuns)
{
    // One character or bad byte put at each place of ASCII runs shorter and longer than a word:
    // the count and the check must not depend on where the run's word boundaries fall.
    struct Insert
    {
        const char* bytes;
        OBIndex characters; // -1: not valid UTF-8
    };
    // The valid inserts take two, three and four bytes and count as one character each. The lone
    // \xc3 needs a continuation byte, so it is wrong both before an 'a' and at the very end.
    const Insert inserts[] = {
        {"\xc3\xa9", 1}, {"\xe2\x82\xac", 1}, {"\xf0\x9f\x98\x80", 1}, {"\x80", -1}, {"\xc3", -1}, {"\xff", -1}};
    // Runs of up to 19 cover two 8-byte words and a remainder. The position goes up to and
    // including the run's length, so the insert also lands after the last 'a'.
    for (size_t total = 0; total <= 19; ++total)
        for (size_t at = 0; at <= total; ++at)
            for (const Insert& insert : inserts)
            {
                std::string text(total, 'a');
                text.insert(at, insert.bytes);
                SCOPED_TRACE(testing::Message() << "run " << total << ", at " << at << ", insert " << insert.characters);
                auto string = own(OBStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                                                          OBIndex(text.size()), kOBStringEncodingUTF8, false));
                if (insert.characters < 0)
                {
                    EXPECT_EQ(string.get(), nullptr);
                    continue;
                }
                ASSERT_NE(string.get(), nullptr);
                // For example, 19 letters and a euro sign take 22 bytes but count 20 characters.
                EXPECT_EQ(OBStringGetLength(string.get()), OBIndex(total) + insert.characters);
                EXPECT_EQ(text_of(string.get()), text);
            }
}

TEST(ObString, NoCopyKeepsOrFreesTheCallersBytes)
{
    // With the null allocator the bytes stay the caller's: the string points at them.
    char local[] = "borrowed";
    auto borrowed = own(OBStringCreateWithCStringNoCopy(nullptr, local, kOBStringEncodingUTF8, kOBAllocatorNull));
    EXPECT_EQ(OBStringGetCStringPtr(borrowed, kOBStringEncodingUTF8), local);

    // With the default deallocator the string frees them (the leak checker sees it otherwise).
    char* heap = strdup("handed over");
    OBStringRef owner = OBStringCreateWithCStringNoCopy(nullptr, heap, kOBStringEncodingUTF8, kOBAllocatorDefault);
    // The same pointer proves the buffer was adopted and not copied. After the release below, it
    // must not be used again.
    EXPECT_EQ(OBStringGetCStringPtr(owner, kOBStringEncodingUTF8), heap);
    OBRelease(owner);

    // Bytes that need converting are copied and freed at once.
    char* latin = strdup("caf\xe9");
    auto converted = own(OBStringCreateWithCStringNoCopy(nullptr, latin, kOBStringEncodingISOLatin1, kOBAllocatorMallocZone));
    EXPECT_EQ(text_of(converted), "caf\xc3\xa9");

    // On failure the bytes remain the caller's.
    char bad[] = "caf\xe9";
    EXPECT_EQ(OBStringCreateWithCStringNoCopy(nullptr, bad, kOBStringEncodingUTF8, kOBAllocatorNull), nullptr);
}

TEST(ObString, GetCStringAndPointerPerEncoding)
{
    auto accented = own(str("caf\xc3\xa9"));
    auto ascii = own(str("plain"));
    char buffer[16];

    struct Case
    {
        OBStringRef string;
        OBStringEncoding encoding;
        OBIndex size;
        bool converts;
        const char* bytes;
        // Whether the text can be had without conversion, which depends on the encoding and not on
        // the size in the row.
        bool hasPointer;
    };
    // The accented text takes 5 bytes plus the terminator, so 6 is just enough and 5 fails. In
    // Latin-1 it can be converted into a buffer but has no direct pointer, as the bytes differ.
    // Pure ASCII text has the same bytes in all three encodings, so it has a pointer in each.
    const Case cases[] = {
        {accented, kOBStringEncodingDefault8Bit, 16, true, "caf\xc3\xa9", true},
        {accented, kOBStringEncodingUTF8, 6, true, "caf\xc3\xa9", true},
        {accented, kOBStringEncodingUTF8, 5, false, nullptr, true},          // no room for the NUL
        {accented, kOBStringEncodingISOLatin1, 16, true, "caf\xe9", false},
        {accented, kOBStringEncodingASCII, 16, false, nullptr, false},
        {ascii, kOBStringEncodingASCII, 6, true, "plain", true},
        {ascii, kOBStringEncodingISOLatin1, 6, true, "plain", true},
        {ascii, 0x1234, 16, false, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        // Clears out the previous row's text, which could otherwise make a call that writes
        // nothing look right.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(OBStringGetCString(c.string, buffer, c.size, c.encoding), c.converts);
        if (c.converts)
            EXPECT_STREQ(buffer, c.bytes);
        EXPECT_EQ(OBStringGetCStringPtr(c.string, c.encoding) != nullptr, c.hasPointer);
    }

    // A string with an embedded NUL has no C string form.
    const uint8_t withNul[] = {'a', 0, 'b'};
    auto nul = own(OBStringCreateWithBytes(nullptr, withNul, 3, kOBStringEncodingUTF8, false));
    EXPECT_EQ(OBStringGetLength(nul), 3);
    EXPECT_EQ(OBStringGetCStringPtr(nul, kOBStringEncodingUTF8), nullptr);
    EXPECT_FALSE(OBStringGetCString(nul, buffer, sizeof buffer, kOBStringEncodingUTF8));
}

TEST(ObString, GetBytesConvertsWholeCharacters)
{
    // The literal is split because 'b' is a hex digit and would otherwise be taken into the \xac
    // escape.
    auto string = own(str("a\xc3\xa9\xe2\x82\xac" "b"));   // a é € b
    ASSERT_EQ(OBStringGetLength(string), 4);
    struct Case
    {
        OBRange range;
        OBStringEncoding encoding;
        // Stands in for a character the encoding lacks; with 0 the conversion stops there instead.
        uint8_t lossByte;
        OBIndex maxBufLen;
        OBIndex converted;
        std::string bytes;
    };
    // With room for 4 bytes, 'a' and the accented letter use 3 and the euro sign would need 3
    // more, so 2 characters are converted and no partial one is written. With room for 2, only the
    // 'a' fits. Range {3, 2} ends at 5 in a string of 4, and converts nothing, not even the last
    // character.
    const Case cases[] = {
        {{0, 4}, kOBStringEncodingUTF8, 0, 100, 4, "a\xc3\xa9\xe2\x82\xac" "b"},
        {{0, 4}, kOBStringEncodingUTF8, 0, 4, 2, "a\xc3\xa9"},           // the euro sign does not fit
        {{0, 4}, kOBStringEncodingUTF8, 0, 2, 1, "a"},
        {{1, 2}, kOBStringEncodingUTF8, 0, 100, 2, "\xc3\xa9\xe2\x82\xac"},
        {{0, 4}, kOBStringEncodingISOLatin1, 0, 100, 2, "a\xe9"},       // stops at the euro sign
        {{0, 4}, kOBStringEncodingISOLatin1, '?', 100, 4, "a\xe9?b"},
        {{0, 4}, kOBStringEncodingASCII, '?', 100, 4, "a??b"},
        {{3, 2}, kOBStringEncodingUTF8, 0, 100, 0, ""},                   // outside the string
    };
    for (const Case& c : cases)
    {
        uint8_t buffer[100];
        // Must be overwritten even when nothing is converted, because it sets the length of the
        // text compared below.
        OBIndex used = -1;
        OBIndex converted = OBStringGetBytes(string, c.range, c.encoding, c.lossByte, false, buffer, c.maxBufLen, &used);
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(converted, c.converted);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(used)), c.bytes);
    }
    // With a null buffer the call only measures, and the zero capacity is not a limit: 1 + 2 + 3 +
    // 1 = 7 bytes.
    OBIndex measured = 0;
    EXPECT_EQ(OBStringGetBytes(string, OBRangeMake(0, 4), kOBStringEncodingUTF8, 0, false, nullptr, 0, &measured), 4);
    EXPECT_EQ(measured, 7);
}

TEST(ObString, SubstringsCountCharacters)
{
    auto string = own(str("h\xc3\xa9llo w\xc3\xb6rld"));
    struct Case
    {
        OBRange range;
        const char* expected;   // null: no substring
    };
    // The string has 11 characters, so an empty range at 11 is valid and gives an empty string,
    // while one character from there is not. In the last row, location plus length exceeds the
    // largest long, so a bounds check that simply adds the two would overflow.
    const Case cases[] = {
        {{0, 5}, "h\xc3\xa9llo"},
        {{6, 5}, "w\xc3\xb6rld"},
        {{1, 1}, "\xc3\xa9"},
        {{11, 0}, ""},
        {{11, 1}, nullptr},
        {{-1, 2}, nullptr},
        {{2, -1}, nullptr},
        {{5, LONG_MAX}, nullptr},
    };
    for (const Case& c : cases)
    {
        auto sub = own(OBStringCreateWithSubstring(nullptr, string, c.range));
        SCOPED_TRACE(c.range.location);
        if (!c.expected)
            EXPECT_EQ(sub.get(), nullptr);
        else
            EXPECT_EQ(text_of(sub), c.expected);
    }
}

TEST(ObString, FindWithOptions)
{
    auto string = own(str("abc \xc3\xa9 ABC abc"));
    struct Case
    {
        const char* pattern;
        OBStringCompareFlags options;
        OBRange expected;
    };
    // Positions are in characters: "ABC" is at 6, although the accented letter puts it at byte 7.
    // A backwards search reports the last match, still by its start. Anchored accepts a match only
    // at the beginning, so "bc" at 1 fails; combined with backwards it means the end. An empty
    // pattern is never found.
    const Case cases[] = {
        {"abc", 0, {0, 3}},
        {"abc", kOBCompareBackwards, {10, 3}},
        {"ABC", 0, {6, 3}},
        {"ABC", kOBCompareCaseInsensitive, {0, 3}},
        {"\xc3\xa9 A", 0, {4, 3}},
        {"bc", kOBCompareAnchored, {kOBNotFound, 0}},
        {"abc", kOBCompareAnchored | kOBCompareBackwards, {10, 3}},
        {"xyz", 0, {kOBNotFound, 0}},
        {"", 0, {kOBNotFound, 0}},
        {"abc \xc3\xa9 ABC abc and more", 0, {kOBNotFound, 0}},
    };
    for (const Case& c : cases)
    {
        auto pattern = own(str(c.pattern));
        OBRange found = OBStringFind(string, pattern, c.options);
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(found.location, c.expected.location);
        EXPECT_EQ(found.length, c.expected.length);
    }
}

TEST(ObString, Formats)
{
    const int32_t fortyTwo = 42;
    auto number = own(OBNumberCreate(nullptr, kOBNumberSInt32Type, &fortyTwo));
    auto inner = own(str("inner"));
    struct Case
    {
        OBStringRef made;
        const char* expected;
    };
    // Only printed as an address, never followed.
    const void* pointer = reinterpret_cast<const void*>(0x1234);
    // The strings are made while the table is built, and the loop releases them. 300 printed with
    // %hhd keeps its low byte, 300 - 256 = 44. The unknown %k is copied as it stands and uses up
    // no argument, so %d still receives 5. %n prints nothing and must not store through its
    // argument, which is null here. %@ inserts an object's text and accepts null.
    Case cases[] = {
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("%d|%5d|%-4d|%05d"), -7, 42, 3, 12), "-7|   42|3   |00012"},
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("%u %x %X %o"), 4000000000u, 255u, 255u, 8u), "4000000000 ff FF 10"},
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("%ld %lld %zu %hhd"), -5L, 1LL << 40, size_t{9}, 300), "-5 1099511627776 9 44"},
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("%.2f %g %e"), 3.14159, 0.5, 1500.0), "3.14 0.5 1.500000e+03"},
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("%*d|%.*s|%s"), 4, 7, 2, "abcdef", "caf\xc3\xa9"), "   7|ab|caf\xc3\xa9"},
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("%s %c%%"), static_cast<const char*>(nullptr), 'z'), "(null) z%"},
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("%p"), pointer), "0x1234"},
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("[%@] [%@] [%@]"), inner.get(), number.get(), static_cast<const void*>(nullptr)), "[inner] [42] [(null)]"},
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("%lc"), 0x20ac), "\xe2\x82\xac"},
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("bad %s"), "caf\xe9"), "bad caf\xef\xbf\xbd"},   // repaired to UTF-8
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("end %")), "end %"},
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("%k%d"), 5), "%k5"},
        {OBStringCreateWithFormat(nullptr, nullptr, OBSTR("%%n%n"), static_cast<int*>(nullptr)), "%n"},
    };
    for (Case& c : cases)
    {
        EXPECT_EQ(text_of(c.made), c.expected);
        OBRelease(c.made);
    }
    EXPECT_EQ(OBStringCreateWithFormat(nullptr, nullptr, nullptr), nullptr);
}

TEST(ObString, LongFormatsAreNotCut)
{
    // Far longer than the other results, to catch a fixed-size buffer: 5000 letters and two
    // brackets make 5002.
    std::string longText(5000, 'q');
    auto made = own(OBStringCreateWithFormat(nullptr, nullptr, OBSTR("<%s>"), longText.c_str()));
    EXPECT_EQ(OBStringGetLength(made), 5002);
}

TEST(ObString, MutableAppendAndLimits)
{
    // A limit of 0 means no limit, as the string grows to 12 characters below.
    auto string = own(OBStringCreateMutable(nullptr, 0));
    OBStringAppend(string, OBSTR("n="));
    OBStringAppendFormat(string, nullptr, OBSTR("%d, "), 12);
    // Source and destination are one buffer, which may move as it grows. The 6 characters must be
    // added once, giving 12.
    OBStringAppend(string, string);   // appending to itself
    EXPECT_EQ(text_of(string), "n=12, n=12, ");
    EXPECT_EQ(OBStringGetLength(string), 12);

    auto limited = own(OBStringCreateMutable(nullptr, 3));
    OBStringAppend(limited, OBSTR("ab"));
    OBStringAppend(limited, OBSTR("cd"));   // would exceed the limit: unchanged
    // The limit of 3 counts characters, so this two-byte letter still fits after "ab", making 4
    // bytes. It also shows that "cd" was refused whole: had its 'c' been kept, there would be no
    // room left.
    OBStringAppend(limited, OBSTR("\xc3\xa9"));
    EXPECT_EQ(text_of(limited), "ab\xc3\xa9");

    // Immutable strings do not change.
    auto fixed = own(str("fixed"));
    // The cast gets past the compiler, so the append must find out at run time that the string is
    // immutable.
    OBStringAppend(const_cast<OBMutableStringRef>(fixed.get()), OBSTR("!"));
    EXPECT_EQ(text_of(fixed), "fixed");
}

TEST(ObString, CopiesAndCombinations)
{
    auto mutableString = own(OBStringCreateMutable(nullptr, 0));
    OBStringAppend(mutableString, OBSTR("before"));
    // The copy must not share later changes with its source, and it is immutable although the
    // source is not, as the append to it shows.
    auto copy = own(OBStringCreateCopy(nullptr, mutableString));
    OBStringAppend(mutableString, OBSTR(" after"));
    EXPECT_EQ(text_of(copy), "before");
    OBStringAppend(const_cast<OBMutableStringRef>(copy.get()), OBSTR("!"));
    EXPECT_EQ(text_of(copy), "before");

    const void* parts[] = {OBSTR("a"), OBSTR("b\xc3\xa9"), OBSTR("c")};
    auto array = own(OBArrayCreate(nullptr, parts, 3, &kOBTypeArrayCallBacks));
    // The separator goes only between elements, not before the first or after the last. A null
    // separator joins them directly.
    auto joined = own(OBStringCreateByCombiningStrings(nullptr, array, OBSTR(", ")));
    EXPECT_EQ(text_of(joined), "a, b\xc3\xa9, c");
    auto plain = own(OBStringCreateByCombiningStrings(nullptr, array, nullptr));
    // Split for the same reason as above: 'c' is a hex digit and would extend the \xa9 escape.
    EXPECT_EQ(text_of(plain), "ab\xc3\xa9" "c");

    const void* mixed[] = {OBSTR("a"), kOBNull};
    auto bad = own(OBArrayCreate(nullptr, mixed, 2, &kOBTypeArrayCallBacks));
    // One element that is not a string makes the whole join fail; it is neither skipped nor
    // described.
    EXPECT_EQ(OBStringCreateByCombiningStrings(nullptr, bad, nullptr), nullptr);
}
