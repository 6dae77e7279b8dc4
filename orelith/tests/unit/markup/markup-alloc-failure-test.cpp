// The markup loader with each allocation of a parse refused in turn, alone and with every later one
// (operator new, and the C heap and base-object instances as the library's own code asks for them:
// failing-malloc.cpp): a parse either gives its whole result without an error, or fails with
// "Out of memory" and no result; once the parser is released nothing it made remains.
#include "failing-new.h"
#include "markup-animated-root.h"
#include "markup-result-text.h"
#include "render/model/object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MARKUP_TEST_HEAP_BYTES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARKUP_TEST_HEAP_BYTES 1
#endif
#endif

#ifdef MARKUP_TEST_HEAP_BYTES
#include <sanitizer/allocator_interface.h>
#endif

using namespace markup_test;

namespace {

// A document of the main element kinds: layers with attributes and property elements, sublayers,
// a mask by reference, filters, animations of each kind under a layer, keyframe values, colours,
// points, rectangles, transforms, paths, timing functions, strings, numbers, booleans, arrays,
// dictionaries, `o' and `p' elements, an entity, and text long enough to leave a frame's own bytes.
std::string markup_document()
{
    std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE tnml [<!ENTITY who \"child &amp; co\">]>\n"
        "<tnml xmlns=\"" kTNXTNMLNamespaceURI "\"><TBArray>"
        "<TNLayer id=\"m\" name=\"mask\" bounds=\"0 0 5 5\"/>"
        MARKUP_ANIMATED_ROOT_OPENING
        "<TNLayer name=\"&who;\"><opacity>0.25</opacity><bounds><![CDATA[0 0 20 20]]></bounds>"
        "<backgroundColor>0.1 0.2 0.3</backgroundColor></TNLayer>"
        "<o type=\"TNTransformLayer\"><p key=\"name\">c</p><hidden>true</hidden></o>";
    for (int i = 0; i < 12; ++i)
        text += "<TNLayer name=\"sublayer " + std::to_string(i) + " with a name long enough for the heap\" bounds=\"0 0 " +
                std::to_string(i) + " 10\"/>";
    text += "</sublayers></TNLayer>"
            "<TNKeyframeAnimation keyPath=\"position.x\" calculationMode=\"linear\"><values>";
    for (int i = 0; i < 20; ++i)
        text += "<real>" + std::to_string(i) + "</real>";
    text += "</values><path>0 0 m 10 0 l 10 10 5 5 0 10 c h 20 20 m 30 20 l 30 30 l h 40 40 5 5 re 1 2 m 3 4 l 5 6 l 7 8 l 9 9 l 1 1 l 2 2 l h</path></TNKeyframeAnimation>"
            "<TNAnimationGroup duration=\"3\"><animations><TNTransition type=\"fade\"/>"
            "<TNBasicAnimation keyPath=\"bounds\"><toValue><DRRect>0 0 10 10</DRRect></toValue></TNBasicAnimation>"
            "</animations></TNAnimationGroup>"
            "<TBDictionary><flag><bool>true</bool></flag><count><integer>42</integer></count>"
            "<where><TBURL>http://example.org/a</TBURL></where><nothing><null/></nothing>"
            "<size><DRSize>3 4</DRSize></size></TBDictionary>"
            "<string>";
    text += std::string(300, 'x');
    text += "</string><string>short</string></TBArray></tnml>\n";
    return text;
}

// What the parser leaves once released: the C heap's bytes in use where the sanitizer counts them,
// and the live render objects in every build.
struct Remains {
    size_t heap_bytes = 0;
    std::array<int32_t, TN::Render::kObjectTypeCount> render_objects{};

    static Remains now()
    {
        Remains remains;
#ifdef MARKUP_TEST_HEAP_BYTES
        remains.heap_bytes = __sanitizer_get_current_allocated_bytes();
#endif
        for (size_t type = 0; type < remains.render_objects.size(); ++type)
            remains.render_objects[type] = TN::Render::live_object_counts[type].load();
        return remains;
    }
    bool operator==(const Remains &other) const
    {
        return heap_bytes == other.heap_bytes && render_objects == other.render_objects;
    }
};

struct Outcome {
    bool fed = false;
    std::string result;   // described, or "null"
    std::string error;    // message, or ""
    bool failed = false;  // an allocation was refused
    bool left_nothing = false;   // nothing the parser made outlived it
};

// Allocations counted in one parse made with memory to spare.
struct Counts {
    long feeding = 0;
    long whole = 0;   // the feeding and the finishing
};

// One parse of the document in a new parser, the feeding and then the result, with allocations
// refused as `refuse` sets them from the feeding on (none for n 0).
// A feeding call given the whole document.
using Feed = std::function<bool(TNXTNMLParserRef)>;

Outcome parse(const Feed &feed, void (*refuse)(long), long n, Counts *counts = nullptr)
{
    // The texts are given their room first, so that the heap holds the same blocks of the test's
    // own before the parser is made and after it is released.
    constexpr size_t kTextRoom = size_t(1) << 16;
    Outcome outcome;
    outcome.result.reserve(kTextRoom);
    outcome.error.reserve(kTextRoom);
    const Remains before = Remains::now();
    {
        Parser parser;
        OBTypeRef result = nullptr;
        refuse(n > 0 ? n : LONG_MAX);
        try {
            outcome.fed = feed(parser.parser);
            if (counts)
                counts->feeding = FailingNew::counted();
            result = parser.result();
            if (counts)
                counts->whole = FailingNew::counted();
        } catch (...) {
            ADD_FAILURE() << "an exception left the parser with allocation " << n << " refused";
        }
        outcome.failed = FailingNew::stop();
        const std::string result_text = described(result);
        const std::string error_text = parser.error();
        outcome.result.assign(result_text, 0, std::min(result_text.size(), kTextRoom - 1));
        outcome.error.assign(error_text, 0, std::min(error_text.size(), kTextRoom - 1));
    }
    outcome.left_nothing = Remains::now() == before;
    return outcome;
}

struct Refusal {
    const char *name;
    void (*refuse)(long);
};

// The document through one feeding call, with each allocation of the parse refused in turn.
void drive(const char *name, const Feed &feed)
{
    SCOPED_TRACE(name);
    // With memory to spare: the first parse makes what the process keeps from first use, the
    // second counts a parse's allocations.
    Counts counts;
    parse(feed, FailingNew::fail_from, 0);
    const Outcome whole = parse(feed, FailingNew::fail_from, 0, &counts);
    ASSERT_TRUE(whole.fed) << whole.error;
    ASSERT_EQ(whole.error, "");
    ASSERT_FALSE(whole.failed);
    ASSERT_TRUE(whole.left_nothing);
    ASSERT_NE(whole.result.find("sublayer 11"), std::string::npos) << whole.result;
    ASSERT_NE(whole.result.find("'child & co'"), std::string::npos) << whole.result;
    ASSERT_GT(counts.feeding, 0);

    const Refusal refusals[] = {{"only the n-th", FailingNew::fail_once}, {"the n-th and later", FailingNew::fail_from}};
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        int refused_parses = 0;
        for (long n = 1; n <= counts.whole && !::testing::Test::HasFatalFailure(); ++n) {
            Outcome outcome = parse(feed, refusal.refuse, n);
            // A path taken for the first time may make what the process keeps from first use (the
            // name string of an atom that a warning names for the first time): what the parser
            // leaves is left again.
            if (!outcome.left_nothing)
                outcome = parse(feed, refusal.refuse, n);
            EXPECT_TRUE(outcome.failed) << "allocation " << n << " was never asked for";
            EXPECT_TRUE(outcome.left_nothing) << "the parser left something behind with allocation " << n << " refused";
            const bool is_whole = outcome.fed && outcome.error.empty() && outcome.result == whole.result;
            // The feeding call reports a refusal it met; one met while finishing shows in the
            // error and the missing result.
            const bool is_refused = outcome.error == "Out of memory" && outcome.result == "null" &&
                                    (!outcome.fed || n > counts.feeding);
            EXPECT_TRUE(is_whole || is_refused)
                << "allocation " << n << " refused: fed " << outcome.fed << ", error '" << outcome.error
                << "', result " << outcome.result.substr(0, 300);
            refused_parses += is_refused;
        }
        EXPECT_GT(refused_parses, 0);
        std::printf("%s, %s: %ld allocations (%ld feeding), %d parses refused\n", name, refusal.name,
                    counts.whole, counts.feeding, refused_parses);
    }
}

TEST(MarkupAllocFailure, ParsesAreWholeOrFailWithOutOfMemory)
{
    const std::string document = markup_document();
    OBStringRef string = cf(document.c_str());
    const std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/markup-alloc-failure.tnml";
    {
        std::ofstream file(path, std::ios::binary);
        file << document;
    }
    const std::string address = "file://" + path;
    OBURLRef url = OBURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(address.data()),
                                        OBIndex(address.size()), kOBStringEncodingUTF8, nullptr);
    ASSERT_NE(string, nullptr);
    ASSERT_NE(url, nullptr);
    drive("bytes", [&](TNXTNMLParserRef parser) {
        return TNXTNMLParserParseBytes(parser, document.data(), uint32_t(document.size()));
    });
    drive("string", [&](TNXTNMLParserRef parser) { return TNXTNMLParserParseString(parser, string); });
    drive("file", [&](TNXTNMLParserRef parser) { return TNXTNMLParserParseContentsOfURL(parser, url); });
    OBRelease(url);
    OBRelease(string);
    std::remove(path.c_str());
}

} // namespace
