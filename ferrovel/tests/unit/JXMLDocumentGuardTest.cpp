// The check on the way into the toolkit's XML parser: what the application reads is parsed as the
// toolkit parses it, and what would crash, hang or mislead the parser is refused before parsing.

#include "shell/l10n/JXMLDocument.h"
#include "shell/l10n/XmlInputCheck.h"
#include "support/MalformedXml.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace JXMLDocumentGuardTests
{
const String settingsDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Setting>\r\n"
                                "  <WindowX>10</WindowX>\r\n  <SystemPrm1>a&amp;b</SystemPrm1>\r\n</Setting>\r\n";

File scratchFile (const String& folder, const String& name)
{
    return FerrovelTest::TestEnvironment::get().makeScratchFolder (folder).getChildFile (name);
}

/** What the toolkit's parser itself makes of the text. */
std::unique_ptr<XmlElement> parsedByTheToolkit (const String& text) { return XmlDocument (text).getDocumentElement(); }

TEST (JXMLDocumentGuard, DocumentsTheApplicationWritesOrShipsReadAsTheToolkitReadsThem)
{
    // Every character a text can hold, as the toolkit's writer escapes it, in a value and an attribute.
    String everyKind;
    for (juce_wchar c = 1; c < 0x3000; c += (c < 300 ? 1 : 97))
        everyKind += String::charToString (c);
    everyKind += String (CharPointer_UTF8 ("\xf0\x9f\x98\x80"));
    XmlElement written ("Setting");
    written.createNewChildElement ("Text")->addTextElement (everyKind);
    written.createNewChildElement ("Attribute")->setAttribute ("value", everyKind);

    const String cases[] = {
        settingsDocument,
        written.toString(),
        "<Message><TargetVersion><3137>https://example/3137.txt</3137></TargetVersion></Message>",
        "<!-- before --><?xml-stylesheet href=\"x\"?>\n<R a='>' b=\"&quot;&AMP;&#60;&#x3042;\">t<!--c--><![CDATA[<x>&y;]]><e/></R>trailing <junk",
        MalformedXml::nested ("<a>", "</a>", XmlInputCheck::maxNestingDepth, true),
    };

    for (const auto& text : cases)
    {
        JXMLDocument document (text, JXMLDocument::ownFileLimit);
        auto* root = document.getRootElement();
        ASSERT_NE (nullptr, root) << text.substring (0, 80);
        EXPECT_TRUE (root->isEquivalentTo (parsedByTheToolkit (text).get(), false)) << text.substring (0, 80);
    }

    // A UTF-8 file that starts with a byte order mark.
    const auto marked = scratchFile ("xml-utf8-mark", "document.xml");
    ASSERT_TRUE (MalformedXml::writeFile (marked, MalformedXml::bytesOf (String::fromUTF8 ("\xef\xbb\xbf<R>after the mark</R>"))));
    JXMLDocument markedDocument (marked, JXMLDocument::ownFileLimit);
    ASSERT_NE (nullptr, markedDocument.getRootElement());
    EXPECT_TRUE (markedDocument.getRootElement()->isEquivalentTo (XmlDocument::parse (marked).get(), false));

    // UTF-16 either way round after its byte order mark, a character beyond 16 bits included.
    const String wide = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><R>" + String (CharPointer_UTF8 ("\xe6\x97\xa5 \xf0\x9f\x98\x80")) + "</R>";
    for (bool bigEndian : { false, true })
    {
        MemoryOutputStream utf16;
        bigEndian ? utf16.writeShortBigEndian ((short) 0xFEFF) : utf16.writeShort ((short) 0xFEFF);
        const auto utf16Text = wide.toUTF16();   // U+1F600 as a pair of surrogates
        for (const auto* u = reinterpret_cast<const uint16*> (utf16Text.getAddress()); *u != 0; ++u)
            bigEndian ? utf16.writeShortBigEndian ((short) *u) : utf16.writeShort ((short) *u);

        const auto file = scratchFile ("xml-utf16-" + String ((int) bigEndian), "document.xml");
        ASSERT_TRUE (MalformedXml::writeFile (file, utf16.getMemoryBlock()));
        JXMLDocument document (file, JXMLDocument::ownFileLimit);
        ASSERT_NE (nullptr, document.getRootElement()) << (bigEndian ? "big-endian" : "little-endian");
        EXPECT_EQ (String (CharPointer_UTF8 ("\xe6\x97\xa5 \xf0\x9f\x98\x80")), document.getRootElement()->getAllSubText());
    }
}

TEST (JXMLDocumentGuard, MalformedDocumentsAreRefusedBeforeParsingAndTheFileIsLeftAsItWas)
{
    const auto file = scratchFile ("xml-malformed", "document.xml");

    for (const auto& malformed : MalformedXml::table (settingsDocument, JXMLDocument::ownFileLimit))
    {
        SCOPED_TRACE (malformed.name);
        ASSERT_TRUE (MalformedXml::writeFile (file, malformed.bytes));

        JXMLDocument overFile (file, JXMLDocument::ownFileLimit);
        EXPECT_EQ (nullptr, overFile.getRootElement());
        EXPECT_EQ (nullptr, overFile.getDocumentElement());

        EXPECT_TRUE (MalformedXml::fileHolds (file, malformed.bytes));

        // The same bytes handed over as text, as a document from the network would be.
        JXMLDocument overText (malformed.bytes.toString(), JXMLDocument::ownFileLimit);
        EXPECT_EQ (nullptr, overText.getRootElement());
    }
}

TEST (JXMLDocumentGuard, TheSizeLimitCountsTheDocumentsBytes)
{
    const auto file = scratchFile ("xml-size", "document.xml");
    const String atLimit = "<R>" + String::repeatedString ("x", 1000 - 7) + "</R>";
    ASSERT_EQ (1000, (int) atLimit.getNumBytesAsUTF8());

    ASSERT_TRUE (file.replaceWithText (atLimit));
    EXPECT_NE (nullptr, JXMLDocument (file, 1000).getDocumentElement());
    EXPECT_EQ (nullptr, JXMLDocument (file, 999).getDocumentElement());
    EXPECT_NE (nullptr, JXMLDocument (atLimit, 1000).getDocumentElement());
    EXPECT_EQ (nullptr, JXMLDocument (atLimit, 999).getDocumentElement());
}

TEST (JXMLDocumentGuard, OnlyRegularFilesAreRead)
{
    const auto folder = FerrovelTest::TestEnvironment::get().makeScratchFolder ("xml-special");
    const auto fifo = folder.getChildFile ("pipe.xml");
    ASSERT_EQ (0, mkfifo (fifo.getFullPathName().toRawUTF8(), 0600));

    // A pipe without a writer would keep the reader waiting for ever.
    EXPECT_EQ (nullptr, JXMLDocument (fifo, JXMLDocument::ownFileLimit).getRootElement());
    EXPECT_EQ (nullptr, JXMLDocument (folder, JXMLDocument::ownFileLimit).getRootElement());

    const auto link = folder.getChildFile ("link.xml");
    const auto target = folder.getChildFile ("target.xml");
    ASSERT_TRUE (target.replaceWithText ("<R>linked</R>"));
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    ASSERT_NE (nullptr, JXMLDocument (link, JXMLDocument::ownFileLimit).getRootElement());
}
} // namespace JXMLDocumentGuardTests
