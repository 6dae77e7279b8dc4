// The markup parser: document structure, feeding in pieces, ids and references, text and
// attributes, entities, and every error and warning of the document grammar.

#include "markup-test-support.h"

#include <Obrion/OBArray.h>
#include <Obrion/OBNumber.h>
#include <Orelith/TNAtom.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <gtest/gtest.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace markup_test;

namespace {

// Checked downcast: null and objects of another type both give nullptr, so a test can use the
// result as a type check. The const_cast is there because the object reference is a pointer to
// const and static_cast alone can't drop that.
TNXLayerRef layer(OBTypeRef object)
{
    return object && OBGetTypeID(object) == TNXLayerGetTypeID() ? static_cast<TNXLayerRef>(const_cast<void *>(object))
                                                                : nullptr;
}

double number(OBTypeRef object)
{
    // This value comes back for null or for an object that isn't a number, so a wrong result fails
    // the comparison with the expected number instead of passing as zero.
    double value = -12345;
    if (object && OBGetTypeID(object) == OBNumberGetTypeID())
        OBNumberGetValue(static_cast<OBNumberRef>(object), kOBNumberFloat64Type, &value);
    return value;
}

// A readable summary of a result, for comparing documents read in different ways.
std::string summary(OBTypeRef object)
{
    if (!object)
        return "null";
    if (TNXLayerRef l = layer(object)) {
        // Only the width of the bounds enters the text, so layers that differ just in origin or
        // height have equal summaries.
        DRRect b = TNXLayerGetBounds(l);
        std::string s = "layer(" + to_std(TNXLayerGetName(l)) + " " + std::to_string(b.size.width) + " " +
                        std::to_string(TNXLayerGetOpacity(l));
        // Sublayers are appended in order through recursion, so nesting and sibling order both
        // count in a comparison.
        OBArrayRef subs = TNXLayerGetSublayers(l);
        for (OBIndex i = 0; i < OBArrayGetCount(subs); ++i)
            s += " " + summary(OBArrayGetValueAtIndex(subs, i));
        return s + ")";
    }
    if (OBGetTypeID(object) == OBStringGetTypeID())
        return "string(" + to_std(static_cast<OBStringRef>(object)) + ")";
    if (OBGetTypeID(object) == OBNumberGetTypeID())
        return "number(" + std::to_string(number(object)) + ")";
    // Arrays end up here too: their elements aren't listed, so a summary of "object" shows that a
    // value exists but not what it holds.
    return "object";
}

// Mixes the ways to write a layer: attributes, child elements, CDATA text, an internal entity that
// itself contains `&amp;`, and the generic `o` and `p` elements. The name `&who;` must therefore
// come out as "child & co".
const char kTreeDocument[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE tnml [<!ENTITY who \"child &amp; co\">]>\n"
    "<tnml xmlns=\"" kTNXTNMLNamespaceURI "\">\n"
    "  <TNLayer name=\"root\" bounds=\"0 0 100 50\" opacity=\"0.5\">\n"
    "    <sublayers>\n"
    "      <TNLayer name=\"a\" bounds=\"0 0 10 10\"/>\n"
    "      <TNLayer name=\"&who;\"><opacity>0.25</opacity><bounds><![CDATA[0 0 20 20]]></bounds></TNLayer>\n"
    "      <o type=\"TNLayer\"><p key=\"name\">c</p></o>\n"
    "    </sublayers>\n"
    "  </TNLayer>\n"
    "</tnml>\n";

} // namespace

TEST(TNMLParser, RootHoldsTheLastValueAndAnEmptyRootGivesNull)
{
    Parser one;
    one.feed(doc("<TNLayer/>"));
    EXPECT_NE(layer(one.result()), nullptr);

    Parser two;
    // Two values in one root: the real replaces the string, so the result is 2 and "first" is
    // dropped.
    two.feed(doc("<string>first</string><real>2</real>"));
    EXPECT_EQ(summary(two.result()), "number(2.000000)");

    Parser empty;
    // A root without content is a success, not an error: the call returns true, the result is null
    // and the error text is empty.
    EXPECT_TRUE(empty.feed(doc("")));
    EXPECT_EQ(empty.result(), nullptr);
    EXPECT_EQ(empty.error(), "");
}

TEST(TNMLParser, WrongRootIsAnErrorOfTheMarkupDomain)
{
    Parser p;
    EXPECT_FALSE(p.feed("<x><TNLayer/></x>"));
    OBErrorRef error = TNXTNMLParserGetError(p.parser);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(to_std(OBErrorGetDomain(error)), "TNML");
    EXPECT_EQ(OBErrorGetCode(error), 1);
    EXPECT_EQ(p.error(), "Root element must be `tnml'");
    EXPECT_EQ(p.result(), nullptr);
}

TEST(TNMLParser, OneCallBytewiseAndEverySplitGiveTheSameResult)
{
    Parser whole;
    ASSERT_TRUE(whole.feed(kTreeDocument));
    const std::string expected = summary(whole.result());
    // std::to_string prints six decimals, so width 100 reads 100.000000. Layer `a` sets no opacity
    // and shows the default 1; layer `c` sets no bounds and shows width 0.
    EXPECT_EQ(expected, "layer(root 100.000000 0.500000 layer(a 10.000000 1.000000) "
                        "layer(child & co 20.000000 0.250000) layer(c 0.000000 1.000000))");

    Parser bytes;
    // Each call must succeed although the document is still incomplete, so running out of input in
    // the middle of a tag, entity or CDATA section can't count as an error.
    for (const char *c = kTreeDocument; *c; ++c)
        ASSERT_TRUE(TNXTNMLParserParseBytes(bytes.parser, c, 1));
    EXPECT_EQ(summary(bytes.result()), expected);

    const std::string text = kTreeDocument;
    // Runs from 1 to size - 1 so that neither piece is empty. A fresh parser per split keeps one
    // position from affecting the next.
    for (size_t split = 1; split < text.size(); ++split) {
        Parser p;
        p.feed(text.substr(0, split));
        p.feed(text.substr(split));
        ASSERT_EQ(summary(p.result()), expected) << "split at " << split;
    }
}

TEST(TNMLParser, ParseStringAndParseDataReadTheSameDocument)
{
    Parser s;
    OBStringRef string = cf(kTreeDocument);
    EXPECT_TRUE(TNXTNMLParserParseString(s.parser, string));
    // Released before the result is read, so the parsed objects can't depend on the caller still
    // holding the string.
    OBRelease(string);
    Parser whole;
    whole.feed(kTreeDocument);
    EXPECT_EQ(summary(s.result()), summary(whole.result()));
}

TEST(TNMLParser, AnEarlierErrorIsNotReturnedAgain)
{
    Parser p;
    // The error is raised while TNLayer is still open, and the document is deliberately left
    // unfinished so that the second call can continue it.
    EXPECT_FALSE(p.feed("<tnml><TNLayer><p/>"));
    EXPECT_EQ(p.error(), "`p' element must have `key' attribute");
    EXPECT_TRUE(p.feed("</TNLayer></tnml>"));
    // The error belongs to the call that met it: the second call succeeds and clears it, and the
    // layer begun in the first call is still delivered.
    EXPECT_EQ(TNXTNMLParserGetError(p.parser), nullptr);
    EXPECT_NE(layer(p.result()), nullptr);
}

TEST(TNMLParser, IdsSurviveTheResultAndReferencesGiveTheSameObject)
{
    Parser p;
    ASSERT_TRUE(p.feed(doc("<TBArray><TNLayer id=\"m\" name=\"mask\"/>"
                           "<TNLayer><mask object=\"m\"/></TNLayer></TBArray>")));
    OBTypeRef array = p.result();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(OBArrayGetCount(static_cast<OBArrayRef>(array)), 2);
    OBTypeRef mask = p.object("m");
    ASSERT_NE(layer(mask), nullptr);
    // Compares pointers, not contents: the array element, the object found by id and the mask
    // below must be one and the same object, not equal copies.
    EXPECT_EQ(OBArrayGetValueAtIndex(static_cast<OBArrayRef>(array), 0), mask);
    EXPECT_EQ(TNXLayerGetMask(layer(OBArrayGetValueAtIndex(static_cast<OBArrayRef>(array), 1))), mask);

    // A later document sees the id, and a later element with the same id replaces it.
    ASSERT_TRUE(p.feed(doc("<TBArray><o object=\"m\"/></TBArray>")));
    EXPECT_EQ(OBArrayGetValueAtIndex(static_cast<OBArrayRef>(p.result()), 0), mask);
    ASSERT_TRUE(p.feed(doc("<TNLayer id=\"m\" name=\"new\"/>")));
    // The result is fetched before the lookup, so the id must still be known once the document's
    // value has been handed out.
    p.result();
    EXPECT_EQ(to_std(TNXLayerGetName(layer(p.object("m")))), "new");
}

TEST(TNMLParser, ValueAttributeBeatsText)
{
    Parser p;
    p.feed(doc("<real value=\"2\">5</real>"));
    EXPECT_EQ(number(p.result()), 2);
}

TEST(TNMLParser, LongTextsAndAttributesArriveWhole)
{
    std::string text(10000, 'x');
    // Every seventh character varies, so text that is lost, repeated or reordered between pieces
    // shows up. For example, index 7 becomes 'h', 14 'o', 21 'v' and 28 'c'.
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = char('a' + i % 26);
    Parser p;
    const std::string document = doc("<string>" + text + "</string>");
    for (char c : document)
        p.feed(std::string(1, c));
    // EXPECT_TRUE on a plain comparison keeps a failure from printing both 10,000-character
    // strings.
    EXPECT_TRUE(summary(p.result()) == "string(" + text + ")");

    const std::string name(5000, 'n');
    Parser a;
    a.feed(doc("<TNLayer name=\"" + name + "\"/>"));
    EXPECT_TRUE(to_std(TNXLayerGetName(layer(a.result()))) == name);
}

TEST(TNMLParser, EntitiesExpandInTextAndAttributes)
{
    Parser p;
    p.feed("<!DOCTYPE tnml [<!ENTITY n \"fourty-two\"><!ENTITY v \"0.5\">]>"
           "<tnml><TBArray><string>&lt;&n;&gt;</string><TNLayer opacity=\"&v;\" name=\"&n;&amp;\"/></TBArray></tnml>");
    EXPECT_EQ(p.error(), "");
    auto array = static_cast<OBArrayRef>(p.result());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(summary(OBArrayGetValueAtIndex(array, 0)), "string(<fourty-two>)");
    TNXLayerRef l = layer(OBArrayGetValueAtIndex(array, 1));
    // 0.5 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(TNXLayerGetOpacity(l), 0.5f);
    EXPECT_EQ(to_std(TNXLayerGetName(l)), "fourty-two&");
}

TEST(TNMLParser, ExternalEntitiesAreNeverRead)
{
    const char *tmp = getenv("TMPDIR");
    std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/tnml-external-XXXXXX";
    // mkstemp replaces the XXXXXX in place, so it needs the string's writable buffer, and
    // afterwards `file` holds the real path.
    int fd = mkstemp(file.data());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "SECRET", 6), 6);
    close(fd);
    Parser p;
    p.feed("<!DOCTYPE tnml [<!ENTITY x SYSTEM \"file://" + file + "\">]>"
           "<tnml><string>a&x;b</string></tnml>");
    OBTypeRef result = p.result();
    // Substituting the entity would give "aSECRETb". Only the absence of the file's content is
    // checked, not what the reference turns into.
    EXPECT_EQ(summary(result).find("SECRET"), std::string::npos);
    unlink(file.c_str());
}

// Hosts that read XML themselves may change libxml2's per-thread defaults for new parsers (an XSLT
// processor asks for external DTDs, entity substitution and validation): the loader still reads no
// file a document names.
TEST(TNMLParser, ExternalSubsetsAreNeverReadWhateverTheThreadsXmlDefaults)
{
    const char *tmp = getenv("TMPDIR");
    std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/tnml-subset-XXXXXX";
    int fd = mkstemp(file.data());
    ASSERT_GE(fd, 0);
    const std::string subset = "<!ENTITY x \"SECRET\">";
    ASSERT_EQ(write(fd, subset.data(), subset.size()), ssize_t(subset.size()));
    close(fd);
    // Saved after the last ASSERT of this test, so no early return can leave the thread with
    // changed defaults for later tests.
    const int load = xmlLoadExtDtdDefaultValue, substitute = xmlSubstituteEntitiesDefaultValue;
    const int validate = xmlDoValidityCheckingDefaultValue;
    xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;
    xmlSubstituteEntitiesDefaultValue = 1;
    xmlDoValidityCheckingDefaultValue = 1;
    // Must be created after the defaults are changed, because libxml2 copies them into a parser
    // context when that context is made.
    Parser p;
    p.feed("<!DOCTYPE tnml SYSTEM \"file://" + file + "\"><tnml><string>a&x;b</string></tnml>");
    OBTypeRef result = p.result();
    xmlLoadExtDtdDefaultValue = load;
    xmlSubstituteEntitiesDefaultValue = substitute;
    xmlDoValidityCheckingDefaultValue = validate;
    EXPECT_EQ(summary(result).find("SECRET"), std::string::npos) << summary(result);
    unlink(file.c_str());
}

TEST(TNMLParser, BillionLaughsEndsInTheXmlLibrarysError)
{
    std::string dtd = "<!DOCTYPE tnml [<!ENTITY a0 \"ha\">";
    // Each entity holds ten references to the one before, so a11 stands for 10^11 copies of "ha",
    // about 200 billion bytes from a very short document.
    for (int i = 1; i < 12; ++i) {
        std::string e = "&a" + std::to_string(i - 1) + ";";
        std::string content;
        for (int k = 0; k < 10; ++k)
            content += e;
        dtd += "<!ENTITY a" + std::to_string(i) + " \"" + content + "\">";
    }
    dtd += "]>";
    Parser p;
    EXPECT_FALSE(p.feed(dtd + "<tnml><string>&a11;</string></tnml>"));
    EXPECT_NE(p.error(), "");
    OBTypeRef result = p.result();
    // Whatever was built before the error must stay below 2^24 characters (16 MiB), so the
    // expansion was really cut off and not just reported afterwards.
    EXPECT_LT(summary(result).size(), size_t(1) << 24);
}

// One faulty document body, which the test wraps with doc(), together with the exact error text
// and the summary expected afterwards.
struct ErrorRow {
    const char *body;
    const char *message;
    const char *built;   // summary of the result: what is still built
};

class TNMLParserErrors : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(TNMLParserErrors, RecordsTheMessageAndBuildsTheRest)
{
    const ErrorRow &row = GetParam();
    Parser p;
    EXPECT_FALSE(p.feed(doc(row.body)));
    EXPECT_EQ(p.error(), row.message);
    EXPECT_EQ(summary(p.result()), row.built);
}

// Rows with a trailing "kept" string show that parsing goes on after the faulty element. The two
// opacity rows with a bad `type` still get 0.5, so the text is read as the property's own type. In
// the last row the self-reference is dropped, leaving a layer without sublayers. Rows built on
// TBArray summarise as "object", so they confirm the message and that a value exists, not the
// array's elements.
INSTANTIATE_TEST_SUITE_P(
    Grammar, TNMLParserErrors,
    ::testing::Values(
        ErrorRow{"<x:TNLayer xmlns:x=\"urn:other\"><name>x</name></x:TNLayer><string>kept</string>",
                 "Unknown namespace URI: urn:other", "string(kept)"},
        ErrorRow{"<TBArray><TNLayer id=\"a\" name=\"a\"/><o object=\"a\"><y/></o></TBArray>", "Ignoring element `y'",
                 "object"},
        ErrorRow{"<TNLayer name=\"n\"><p>1</p></TNLayer>", "`p' element must have `key' attribute",
                 "layer(n 0.000000 1.000000)"},
        ErrorRow{"<TNLayer name=\"n\"><opacity type=\"Foo\">0.5</opacity></TNLayer>", "No such class `Foo'",
                 "layer(n 0.000000 0.500000)"},
        ErrorRow{"<TNLayer name=\"n\"><opacity type=\"string\">0.5</opacity></TNLayer>",
                 "Invalid type `string' (need `real')", "layer(n 0.000000 0.500000)"},
        ErrorRow{"<TBArray><TNLayer id=\"l\"/><TNLayer name=\"n\"><opacity object=\"l\"/></TNLayer></TBArray>",
                 "Invalid type `TNLayer' (need `real')", "object"},
        ErrorRow{"<TNLayer name=\"n\"><mask object=\"nope\"/></TNLayer>", "Unknown object id: `nope'",
                 "layer(n 0.000000 1.000000)"},
        ErrorRow{"<Foo/><string>kept</string>", "No such class `Foo'", "string(kept)"},
        ErrorRow{"<o>1</o><string>kept</string>", "`o' element must have `type' attribute", "string(kept)"},
        ErrorRow{"<o type=\"Foo\">1</o>", "No such class `Foo'", "null"},
        ErrorRow{"<TNLayer name=\"n\"><script>run()</script><opacity>0.5</opacity></TNLayer>",
                 "<script> element not supported", "layer(n 0.000000 0.500000)"},
        ErrorRow{"<TNLayer id=\"self\" name=\"n\"><sublayers><o object=\"self\"/></sublayers></TNLayer>",
                 "Object id `self' names an element that is still open", "layer(n 0.000000 1.000000)"}));

TEST(TNMLParser, XmlLibraryErrorsAreRecorded)
{
    Parser p;
    EXPECT_FALSE(p.feed("<tnml><TNLayer></tnml>"));
    // Only one word is matched because the wording comes from libxml2, not from the loader.
    EXPECT_NE(p.error().find("mismatch"), std::string::npos) << p.error();
    p.result();
}

namespace {

// What the process writes to its standard error descriptor while alive, stdio or not.
class StderrCapture {
public:
    StderrCapture() : _file(std::tmpfile()), _saved(dup(2))
    {
        // Flushed before the switch, so text already buffered goes to the real standard error and
        // not into the capture.
        fflush(stderr);
        // Redirecting the descriptor instead of the stdio stream also catches code that writes
        // directly to descriptor 2.
        dup2(fileno(_file), 2);
    }
    ~StderrCapture()
    {
        // Descriptor 2 has to be put back before the file is closed; if text() has already done
        // so, this call does nothing.
        restore();
        fclose(_file);
    }
    std::string text()
    {
        // Reading ends the capture: anything written to standard error afterwards goes to the
        // original destination.
        restore();
        return read_whole(_file);
    }

private:
    void restore()
    {
        // -1 marks the descriptor as already restored, which lets both text() and the destructor
        // call this.
        if (_saved < 0)
            return;
        // Flushed while descriptor 2 still points at the file, so buffered output lands in the
        // capture and doesn't leak out after the switch.
        fflush(stderr);
        dup2(_saved, 2);
        close(_saved);
        _saved = -1;
    }
    FILE *_file;
    int _saved;
};

// Stands in for a host's generic libxml2 handler. It only counts calls, in the int that the
// context points to.
void host_channel(void *context, const char *, ...)
{
    ++*static_cast<int *>(context);
}

} // namespace

// libxml2 reports a byte sequence that the declared encoding cannot convert only on its generic
// channel, and the document ends there: the call fails with that message, and nothing is written
// to the standard error stream in libxml2's form.
TEST(TNMLParser, BytesTheDeclaredEncodingCannotConvertFailTheCallWithTheXmlLibrarysMessage)
{
    const std::string euc_jp = "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n";
    {
        // Control case: the bytes A4 A2 are a valid EUC-JP character, U+3042, which is E3 81 82 in
        // UTF-8. It shows that the encoding is supported, so the failure below comes from the
        // bytes themselves.
        Parser good;
        EXPECT_TRUE(good.feed(euc_jp + doc("<string>\xa4\xa2</string>")));
        EXPECT_EQ(summary(good.result()), "string(\xe3\x81\x82)");
    }
    StderrCapture err;
    Parser p;
    // A4 opens a two-byte EUC-JP character whose second byte must be at least A1, so 94 can't
    // follow it. The expected message lists four bytes starting at that point.
    EXPECT_FALSE(p.feed(euc_jp + doc("<string>\xa4\x94\x67\x72\xff\xff</string>")));
    EXPECT_EQ(p.error(), "input conversion failed due to input error, bytes 0xA4 0x94 0x67 0x72");
    EXPECT_EQ(p.result(), nullptr);
    EXPECT_EQ(err.text(), "");
}

TEST(TNMLParser, TheThreadsOwnXmlDiagnosticsChannelIsLeftAsItWas)
{
    int calls = 0;
    xmlSetGenericErrorFunc(&calls, host_channel);
    Parser p;
    EXPECT_FALSE(p.feed("<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n" + doc("<string>\xa4\x94\xff\xff</string>")));
    p.result();
    // Handler and context are both compared, since a loader that swaps the channel during a parse
    // has to put back the pair. The zero count shows that the host's handler wasn't called
    // meanwhile.
    EXPECT_EQ(xmlGenericError, host_channel);
    EXPECT_EQ(xmlGenericErrorContext, &calls);
    EXPECT_EQ(calls, 0);
    // The context points at a local variable, so the channel must be reset before the test
    // returns; a null function brings back libxml2's default. The checks above are EXPECT, not
    // ASSERT, so this line is always reached.
    xmlSetGenericErrorFunc(nullptr, nullptr);
}

void host_structured_channel(void *context, xmlErrorPtr)
{
    ++*static_cast<int *>(context);
}

// A host that reads XML itself may have given the thread a structured error channel, which libxml2
// prefers to the parser's handlers: the loader's errors and warnings must still be its own.
TEST(TNMLParser, AHostsStructuredXmlErrorChannelNeitherTakesTheErrorsNorIsChanged)
{
    int calls = 0;
    xmlSetStructuredErrorFunc(&calls, host_structured_channel);
    Parser p;
    EXPECT_FALSE(p.feed("<tnml><TNLayer></tnml>"));
    EXPECT_NE(p.error().find("mismatch"), std::string::npos) << p.error();
    p.result();
    EXPECT_EQ(xmlStructuredError, host_structured_channel);
    EXPECT_EQ(xmlStructuredErrorContext, &calls);
    EXPECT_EQ(calls, 0);
    // Clears the handler before `calls` goes out of scope; otherwise a later libxml2 error on this
    // thread would write through a dangling pointer.
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

TEST(TNMLParser, WarningsCarryTheLineAndTheObjectIsStillBuilt)
{
    LogCapture log;
    Parser p;
    EXPECT_TRUE(p.feed("<tnml>\n<TNLayer\n color=\"red\" name=\"n\"><contents/></TNLayer></tnml>"));
    EXPECT_EQ(summary(p.result()), "layer(n 0.000000 1.000000)");
    const std::string text = log.text();
    EXPECT_NE(text.find("TNML warning:3: Ignoring untyped attribute `color'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TNML warning:3: Undefined property value for key `contents'\n"), std::string::npos) << text;
}

TEST(TNMLParser, UnknownLayerPropertyNamesTheAtom)
{
    LogCapture log;
    Parser p;
    // One unknown key comes as an attribute and the other as a child element, so both routes to a
    // layer property are covered.
    p.feed(doc("<TNLayer anchorPointZ=\"4\"><zzUnknownKey><real>1</real></zzUnknownKey></TNLayer>"));
    p.result();
    const std::string text = log.text();
    for (const char *key : {"anchorPointZ", "zzUnknownKey"}) {
        // The log gives the atom's number, not its name. Interning the same string again yields
        // the same atom, so the expected number can be computed here.
        std::string expected = "Unknown layer property: " + std::to_string(TNInternAtomWithCString(key)) + "\n";
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

TEST(TNMLParser, ParseContentsOfUrlResolvesAgainstTheDocumentsFolder)
{
    const char *tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/tnml-url-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string file = folder + "/doc.tnml";
    std::ofstream(file) << doc("<TBURL>other.png</TBURL>");
    OBURLRef url = OBURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(("file://" + file).c_str()),
                                        OBIndex(file.size() + 7), kOBStringEncodingUTF8, nullptr);
    Parser p;
    EXPECT_TRUE(TNXTNMLParserParseContentsOfURL(p.parser, url));
    // The document's URL serves as base only during the call; afterwards the parser has no base
    // URL, as before.
    EXPECT_EQ(TNXTNMLParserGetBaseURL(p.parser), nullptr);
    OBTypeRef result = p.result();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(to_std(OBURLGetString(static_cast<OBURLRef>(result))).rfind("/other.png"),
              to_std(OBURLGetString(static_cast<OBURLRef>(result))).size() - 10);
    OBURLRef missing = OBURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>("file:///nonexistent/x.tnml"),
                                            26, kOBStringEncodingUTF8, nullptr);
    // The same parser has just succeeded, so this also shows that a file that can't be read fails
    // its own call regardless of the earlier success.
    EXPECT_FALSE(TNXTNMLParserParseContentsOfURL(p.parser, missing));
    OBRelease(missing);
    OBRelease(url);
    // The file goes first, because rmdir removes only empty folders.
    unlink(file.c_str());
    rmdir(folder.c_str());
}
