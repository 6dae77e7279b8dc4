/*
 * Checks how settings and language files are looked up by path. Text is parsed into a
 * JXMLDocument, and the path functions walk down from its root element, taking the first child
 * that matches each step. Paths start below the root, so its own tag is not part of them. The rest
 * covers the conversion of text to numbers, the adding of text elements, and what a document
 * returns when it cannot be parsed.
 */
#include "shell/l10n/JXMLDocument.h"
#include "shell/l10n/XmlPath.h"

#include <gtest/gtest.h>

namespace
{
// The variations serve the tests: the third language element differs in the case of its tag and
// attribute, A holds B, b and B to show which match wins, and Empty separates an element without
// text from a missing one.
const char* const sample = R"(<Root>
  <Language type="English" kind="a"><MessageFile>en.xml</MessageFile></Language>
  <Language type="Japanese"><MessageFile>jp.xml</MessageFile></Language>
  <language TYPE="Other"><MessageFile>other.xml</MessageFile></language>
  <Number>42</Number><Point>0.5</Point><Comma>0,75</Comma><Empty/>
  <A><B>first</B><b>second</b><B>third</B></A>
</Root>)";

class XmlPathTest : public ::testing::Test
{
protected:
    XmlPathTest() : document (String (sample), JXMLDocument::ownFileLimit) {}

    // Calls return the same element while the document lives, so tests can compare pointers.
    XmlElement* root() { return document.getRootElement(); }

    JXMLDocument document;
};
} // namespace

TEST_F (XmlPathTest, PathStepsMatchTagsIgnoringCaseAndEmptyStepsNothing)
{
    struct Case { const char* path; const char* text; bool found; };
    // For "a/b" the answer is "first", although the second child is spelt exactly b: document
    // order decides, not the closer spelling. An empty step at the start, middle or end makes the
    // whole path fail.
    const Case cases[] = {
        { "A/B",          "first",  true },
        { "a/b",          "first",  true },
        { "NUMBER",       "42",     true },
        { "A/C",          "",       false },
        { "",             "",       false },
        { "A//B",         "",       false },
        { "A/",           "",       false },
        { "/A",           "",       false },
        { "Empty",        "",       true },
    };

    for (const auto& c : cases)
    {
        // The pointer check is needed because the text is "" both for Empty, which exists, and for
        // a path that leads nowhere.
        EXPECT_EQ (c.found, findElementByPath (root(), c.path) != nullptr) << c.path;
        EXPECT_EQ (String (c.text), getTextByPath (c.path, root())) << c.path;
    }

    EXPECT_EQ (nullptr, findElementByPath (nullptr, "A"));
    EXPECT_EQ (document.getElementByPath ("A/B"), findElementByPath (root(), "A/B"));
}

TEST_F (XmlPathTest, AttributeConditionsCompareNamesIgnoringCaseAndValuesExactly)
{
    struct Case { const char* path; const char* text; };
    // A condition rules an element out when the attribute is present with another value. So kind=b
    // rejects the English element, while kind=a lets the Japanese one through because it has no
    // kind. The first element left in document order wins.
    const Case cases[] = {
        { "Language,type=English/MessageFile",          "en.xml" },
        { "Language,type=Japanese/MessageFile",         "jp.xml" },
        { "LANGUAGE,TYPE=Japanese/MessageFile",         "jp.xml" },
        { "Language,type=japanese/MessageFile",         "" },        // values are case-sensitive
        { "Language,type=Other/MessageFile",            "other.xml" },
        { "Language,type=English,kind=a/MessageFile",   "en.xml" },
        { "Language,type=English,kind=b/MessageFile",   "" },
        { "Language,type/MessageFile",                  "en.xml" },  // no "=": ignored
        { "Language,a=b=c/MessageFile",                 "en.xml" },  // two "=": ignored
        { "Language,missing=x/MessageFile",             "en.xml" },  // absent attribute: ignored
        { "Language,type=Japanese,kind=a/MessageFile",  "jp.xml" },  // kind absent on that element
        { ",type=English/MessageFile",                  "" },
        { "Language,type=English/",                     "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (String (c.text), getTextByAttributePath (c.path, root())) << c.path;
}

TEST_F (XmlPathTest, NumbersTakeTheirDefaultOnlyWhenTheElementIsMissing)
{
    EXPECT_EQ (42, getIntByPath ("Number", root(), 7));
    EXPECT_EQ (7, getIntByPath ("Nothing", root(), 7));
    // The element exists but has no text, so the result is 0 and not the default 7.
    EXPECT_EQ (0, getIntByPath ("Empty", root(), 7));
    EXPECT_FLOAT_EQ (0.5f, getFloatByPath ("Point", root(), 2.0f));
    EXPECT_FLOAT_EQ (0.75f, getFloatByPath ("Comma", root(), 2.0f));
    EXPECT_FLOAT_EQ (2.0f, getFloatByPath ("Nothing", root(), 2.0f));
}

TEST (ParseLocaleFloat, ReadsEitherDecimalSeparator)
{
    struct Case { const char* text; float value; };
    // Reading stops at the first character that does not belong to the number, so "7.5dB" gives
    // 7.5. Text without a number gives 0, as do "inf", "nan" and "1e60", which is beyond the float
    // range of about 3.4e38.
    const Case cases[] = {
        { "0.5", 0.5f }, { "0,5", 0.5f }, { "0,75", 0.75f }, { "1,5", 1.5f }, { "-2.25", -2.25f },
        { "+3", 3.0f }, { "  4.5 ", 4.5f }, { "1e2", 100.0f }, { "7.5dB", 7.5f }, { "", 0.0f },
        { "loud", 0.0f }, { "inf", 0.0f }, { "nan", 0.0f }, { "1e60", 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.value, parseLocaleFloat (c.text)) << c.text;
}

TEST (AddTextElement, AppendsAChildHoldingTheText)
{
    XmlElement parent ("Setting");
    addTextElement (&parent, "WindowX", "12");
    addTextElement (&parent, "Name", "a < b");
    // A null parent is accepted and nothing is added, which the count of two below confirms.
    addTextElement (nullptr, "Ignored", "x");

    ASSERT_EQ (2, parent.getNumChildElements());
    EXPECT_EQ (String ("12"), getTextByPath ("WindowX", &parent));
    EXPECT_EQ (String ("a < b"), getTextByPath ("Name", &parent));
    // Escaping happens when the tree is turned into text; the stored value keeps the plain "<".
    EXPECT_TRUE (parent.toString().contains ("<Name>a &lt; b</Name>"));
}

TEST (JXMLDocument, ParsesOnFirstUseAndKeepsTheRoot)
{
    JXMLDocument good (String ("<R><X>1</X></R>"), JXMLDocument::ownFileLimit);
    auto* root = good.getRootElement();
    ASSERT_NE (nullptr, root);
    // The same pointer shows that the text is not parsed again, so elements obtained earlier stay
    // valid.
    EXPECT_EQ (root, good.getRootElement());
    EXPECT_EQ (String ("1"), good.getElementByPath ("X")->getAllSubText());
    EXPECT_EQ (nullptr, good.getElementByPath (""));

    // X is never closed. The document then has no root at all, not a partial tree, and lookups
    // return null instead of failing.
    JXMLDocument broken (String ("<R><X>1</R>"), JXMLDocument::ownFileLimit);
    EXPECT_EQ (nullptr, broken.getRootElement());
    EXPECT_EQ (nullptr, broken.getElementByPath ("X"));
    EXPECT_EQ (nullptr, broken.getDocumentElement());

    // A file that does not exist behaves like broken text: the constructor succeeds and the root
    // is null.
    JXMLDocument missing (File ("/nonexistent/ferrovel.xml"), JXMLDocument::ownFileLimit);
    EXPECT_EQ (nullptr, missing.getRootElement());
}
