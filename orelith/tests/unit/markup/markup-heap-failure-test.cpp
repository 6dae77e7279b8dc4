// The markup loader with each request to the C heap of a parse refused in turn, alone and with every
// later one, for the whole process (failing-heap.h): libxml2's own requests fail as well, in the
// main parser, in the contexts it makes for entities and in its trees, dictionaries and URIs. A
// parse either gives its whole result without an error, or fails with "Out of memory" and no
// result: never a result beside an error, never libxml2's own text for the lack of memory, never a
// valid document called invalid.
#include "failing-heap.h"
#include "markup-animated-root.h"
#include "markup-result-text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace markup_test;

namespace {

// Every kind of node the loader reads: a DTD with entities (text, nested, markup, in attribute
// values), comments, processing instructions, CDATA, character
// references, layers with attributes and property elements, masks by id, filters, the kinds of
// animation with keyframes, paths, arrays and dictionaries; long enough that libxml2 grows its
// buffers while reading.
std::string document_with_entities()
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- every kind of node -->\n"
        "<!DOCTYPE tnml [\n"
        "  <!ENTITY paint \"blue\">\n"
        "  <!ENTITY who \"child &amp; co\">\n"
        "  <!ENTITY nested \"a &who; inside &#x41;&#66;\">\n"
        "  <!ENTITY box \"<TNLayer name='boxed &who;' bounds='0 0 4 4'><opacity>0.5</opacity></TNLayer>\">\n"
        "  <!ENTITY long \"" + std::string(200, 'e') + "\">\n"
        "  <!-- a comment in the DTD -->\n"
        "]>\n"
        "<tnml xmlns=\"" kTNXTNMLNamespaceURI "\"><?tool keep?><TBArray>\n"
        "<!-- masks by id -->\n"
        "<TNLayer id=\"m\" name=\"mask &who;\" bounds=\"0 0 5 5\" backgroundColor=\"&paint;\"/>\n"
        MARKUP_ANIMATED_ROOT_OPENING
        "&box;"
        "<TNLayer name=\"&nested;\"><opacity>0.25</opacity><bounds><![CDATA[0 0 20 20]]></bounds>"
        "<backgroundColor>0.1 0.2 0.3</backgroundColor></TNLayer>"
        "<TNLayer><name>text &who; and &long; &#x263A;</name></TNLayer>"
        "<o type=\"TNTransformLayer\"><p key=\"name\">c&#233;</p><hidden>true</hidden></o>\n";
    for (int i = 0; i < 40; ++i)
        text += "<TNLayer name=\"sublayer " + std::to_string(i) + " of &who; with a name long enough\" bounds=\"0 0 " +
                std::to_string(i) + " 10\"><!-- sublayer --><opacity>0." + std::to_string(i % 10) +
                "</opacity></TNLayer>\n";
    text += "</sublayers></TNLayer>"
            "<TNKeyframeAnimation keyPath=\"position.x\" calculationMode=\"linear\"><values>";
    for (int i = 0; i < 60; ++i)
        text += "<real>" + std::to_string(i) + "</real>";
    text += "</values><keyTimes>";
    for (int i = 0; i < 60; ++i)
        text += "<real>" + std::to_string(i / 60.0) + "</real>";
    text += "</keyTimes><path>0 0 m 10 0 l 10 10 5 5 0 10 c h 20 20 m 30 20 l 30 30 l h 40 40 5 5 re</path>"
            "</TNKeyframeAnimation>\n"
            "<TNAnimationGroup duration=\"3\"><animations><TNTransition type=\"fade\"/>"
            "<TNBasicAnimation keyPath=\"bounds\"><toValue><DRRect>0 0 10 10</DRRect></toValue></TNBasicAnimation>"
            "</animations></TNAnimationGroup>\n"
            "<TBDictionary><flag><bool>true</bool></flag><count><integer>42</integer></count>"
            "<where><TBURL>http://example.org/a</TBURL></where><nothing><null/></nothing>"
            "<who><string>&who;</string></who><size><DRSize>3 4</DRSize></size></TBDictionary>\n"
            "<string><![CDATA[<not markup> & ]]>&long;</string><string>short &#x3C; &lt;</string>\n"
            "</TBArray><!-- done --></tnml>\n";
    return text;
}

std::string read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Outcome {
    bool fed = false;
    long fed_after = 0;   // requests counted when the feeding call returned
    std::string error;    // message, or ""
    std::string result;   // described, or "null"
    bool refused = false; // a request was refused
};

// One parse of the document in a new parser, in one feeding call and the result, with the heap
// failing as `fail` sets it around those two calls only.
Outcome parse(const std::string &document, void (*fail)(long), long n)
{
    Outcome outcome;
    Parser parser;
    EXPECT_NE(parser.parser, nullptr);
    if (!parser.parser)
        return outcome;
    fail(n);
    outcome.fed = parser.feed(document);
    outcome.fed_after = FailingHeap::counted();
    OBTypeRef result = parser.result();
    outcome.refused = FailingHeap::stop();
    outcome.error = parser.error();
    outcome.result = described(result);
    return outcome;
}

void count_only(long)
{
    FailingHeap::count();
}

struct Refusal {
    const char *name;
    void (*fail)(long);
};

const Refusal kRefusals[] = {
    {"only the n-th", FailingHeap::fail_once},
    {"the n-th and later", FailingHeap::fail_from},
};

constexpr int kCountingParses = 4;

// Every request of a parse of the document refused in turn, each way.
void drive(const char *name, const std::string &document, const std::string &expected_text)
{
    SCOPED_TRACE(name);
    parse(document, count_only, 0);   // what the process makes once, on first use
    const Outcome whole = parse(document, count_only, 0);
    // A parse now and then makes a request more than the others (the library's caches grow in their
    // own time): the fewest of a few parses is what every parse makes.
    long requests = FailingHeap::counted();
    for (int i = 0; i < kCountingParses; ++i) {
        parse(document, count_only, 0);
        requests = std::min(requests, FailingHeap::counted());
    }
    ASSERT_TRUE(whole.fed) << whole.error;
    ASSERT_EQ(whole.error, "");
    ASSERT_NE(whole.result.find(expected_text), std::string::npos) << whole.result;
    ASSERT_GT(requests, 0);

    for (const Refusal &refusal : kRefusals) {
        SCOPED_TRACE(refusal.name);
        int refused = 0;
        int wrong = 0;
        int with_result = 0;   // wrong ones: a result beside an error
        int memory_text = 0;   // libxml2's own words for the lack of memory
        int other_text = 0;    // another error: the valid document called invalid
        for (long n = 1; n <= requests; ++n) {
            const Outcome outcome = parse(document, refusal.fail, n);
            EXPECT_TRUE(outcome.refused) << "request " << n << " was never made";
            const bool is_whole = outcome.fed && outcome.error.empty() && outcome.result == whole.result;
            // The feeding call reports a refusal it met; one met while finishing shows in the
            // error and the missing result.
            const bool is_refused = outcome.error == "Out of memory" && outcome.result == "null" &&
                                    (!outcome.fed || n > outcome.fed_after);
            refused += is_refused;
            if (is_whole || is_refused)
                continue;
            with_result += outcome.result != "null";
            memory_text += outcome.error.find("emory") != std::string::npos && outcome.error != "Out of memory";
            other_text += !outcome.error.empty() && outcome.error.find("emory") == std::string::npos;
            if (++wrong <= 12)
                ADD_FAILURE() << "request " << n << " refused: fed " << outcome.fed << ", error '"
                              << outcome.error << "', result " << outcome.result.substr(0, 200);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(refused, 0);
        std::printf("%s, %s: %ld requests (%ld feeding), %d parses refused, %d wrong (%d with a result, %d with "
                    "libxml2's memory text, %d with another error)\n",
                    name, refusal.name, requests, whole.fed_after, refused, wrong, with_result, memory_text,
                    other_text);
    }
}

#if FAILING_HEAP_AVAILABLE
#define SKIP_WITHOUT_FAILING_HEAP()
#else
#define SKIP_WITHOUT_FAILING_HEAP() \
    GTEST_SKIP() << "the sanitizer's run-time owns malloc: the program cannot make the whole heap fail"
#endif

TEST(MarkupHeapFailure, DocumentWithEntitiesIsWholeOrOutOfMemory)
{
    SKIP_WITHOUT_FAILING_HEAP();
    const std::string document = document_with_entities();
    ASSERT_GT(document.size(), 8000u);
    drive("entities", document, "'text child & co and " + std::string(200, 'e'));
}

TEST(MarkupHeapFailure, ExamplesAreWholeOrOutOfMemory)
{
    SKIP_WITHOUT_FAILING_HEAP();
    for (const char *example : {"layers.tnml", "animated.tnml"}) {
        const std::string document = read_file(std::string(TNML_EXAMPLES "/") + example);
        ASSERT_FALSE(document.empty()) << example;
        drive(example, document, "layer(");
    }
}

} // namespace
