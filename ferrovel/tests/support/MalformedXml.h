#pragma once

#include <JuceHeader.h>

#include <random>
#include <vector>

// Documents that no XML reader of the application may take, built around a well-formed document
// of the reader's own kind so that only the fault differs: deep nesting, a document past the
// reader's size limit, truncation, wrong encodings and entities. The truncation points and the
// shapes of the deep nesting come from a seed: the table is the same on every run.
namespace MalformedXml
{
struct Document
{
    String name;
    MemoryBlock bytes;
};

inline MemoryBlock bytesOf (const String& text) { return MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

/** Writes exactly these bytes into the file; an empty block gives an empty file. */
inline bool writeFile (const File& file, const MemoryBlock& bytes)
{
    file.deleteFile();
    FileOutputStream out (file);
    return out.openedOk() && (bytes.isEmpty() || out.write (bytes.getData(), bytes.getSize()));
}

/** True when the file holds exactly these bytes. */
inline bool fileHolds (const File& file, const MemoryBlock& bytes)
{
    MemoryBlock held;
    file.loadFileAsData (held);
    return held.getSize() == bytes.getSize() && (bytes.isEmpty() || held == bytes);
}

/** Where the start tag of the document element begins: the first '<' that starts a name. */
inline int rootStart (const String& document)
{
    for (int i = document.indexOfChar ('<'); i >= 0; i = document.indexOfChar (i + 1, '<'))
        if (CharacterFunctions::isLetterOrDigit (document[i + 1]))
            return i;
    return 0;
}

/** The document with extra put just after the start tag of its document element. */
inline String insideRoot (const String& document, const String& extra)
{
    const int afterTag = document.indexOfChar (rootStart (document), '>') + 1;
    return document.substring (0, afterTag) + extra + document.substring (afterTag);
}

/** The document with its XML declaration naming the encoding (a declaration is added when it has none). */
inline String declaringEncoding (const String& document, const String& encoding)
{
    const String attribute = "encoding=\"" + encoding + "\"";
    if (document.contains ("encoding=\"UTF-8\""))
        return document.replaceFirstOccurrenceOf ("encoding=\"UTF-8\"", attribute);
    if (document.startsWith ("<?xml"))
        return document.replaceFirstOccurrenceOf ("?>", " " + attribute + "?>");
    return "<?xml version=\"1.0\" " + attribute + "?>" + document;
}

inline String nested (const String& open, const String& close, int levels, bool closed)
{
    return String::repeatedString (open, levels) + (closed ? String::repeatedString (close, levels) : String());
}

inline MemoryBlock utf16 (const String& text, bool withMark, bool bigEndian)
{
    MemoryOutputStream out;
    if (withMark)
        bigEndian ? out.writeShortBigEndian ((short) 0xFEFF) : out.writeShort ((short) 0xFEFF);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (uint16) p.getAndAdvance();
        bigEndian ? out.writeShortBigEndian ((short) c) : out.writeShort ((short) c);
    }
    return out.getMemoryBlock();
}

/** The table for a reader whose well-formed document is base (ASCII text: a document element with
    children, after an XML declaration or none) and whose size limit is sizeLimit bytes. */
inline std::vector<Document> table (const String& base, int64 sizeLimit, uint32_t seed = 17)
{
    std::mt19937 random (seed);
    std::vector<Document> documents;
    const auto add = [&] (const String& name, MemoryBlock bytes) { documents.push_back ({ name, std::move (bytes) }); };
    const auto addText = [&] (const String& name, const String& text) { add (name, bytesOf (text)); };

    // Nesting: the 40,000 levels that overflowed the parser's stack, just past the limit, unclosed,
    // and tags the way a writer might space and attribute them.
    addText ("40,000 nested elements", insideRoot (base, nested ("<a>", "</a>", 40000, true)));
    addText ("257 nested elements", insideRoot (base, nested ("<a>", "</a>", 257, true)));
    addText ("40,000 unclosed elements", insideRoot (base, nested ("<a>", "", 40000, false)));
    for (int i = 0; i < 3; ++i)
    {
        const int levels = 300 + (int) (random() % 100000);
        addText ("nesting with attributes, " + String (levels),
                 insideRoot (base, nested ("<n k=\"v\" >\n", "</n >", levels, (random() & 1) != 0)));
    }
    addText ("nesting behind an empty element", insideRoot (base, "<e/>" + nested ("<a>", "</a>", 1000, true)));
    addText ("nesting behind a comment and CDATA",
             insideRoot (base, "<!-- <x> --><![CDATA[<y>]]>" + nested ("<a>", "</a>", 1000, true)));

    // A processing instruction followed by text inside an element: the parser would go round for ever.
    addText ("a processing instruction inside an element", insideRoot (base, "<?pi x?>text"));

    // Size: a value, and a document of comments, just past the limit.
    addText ("a value past the size limit",
             insideRoot (base, "<Huge>" + String::repeatedString ("x", (int) sizeLimit) + "</Huge>"));
    addText ("comments past the size limit",
             insideRoot (base, String::repeatedString ("<!-- padding -->", (int) (sizeLimit / 16) + 1)));

    // Truncation: cut anywhere before the end of the document element.
    const int end = base.lastIndexOf (">");
    for (int i = 0; i < 6; ++i)
    {
        const int cut = (int) (random() % (uint32_t) end);
        addText ("cut at " + String (cut), base.substring (0, cut));
    }
    addText ("empty", {});

    // Encodings.
    const auto declared = [&] (const String& encoding) { return declaringEncoding (base, encoding); };
    addText ("declared Shift_JIS", declared ("Shift_JIS"));
    {
        auto latin1 = declared ("ISO-8859-1");
        auto bytes = bytesOf (insideRoot (latin1, "<Name>Caf</Name>"));
        const char e = (char) 0xE9;
        const int at = (int) bytes.toString().indexOf ("Caf") + 3;
        bytes.insert (&e, 1, (size_t) at);
        add ("ISO-8859-1 text", bytes);
    }
    {
        auto bytes = bytesOf (base);
        const char invalid[] = { (char) 0xFF, (char) 0xC0, (char) 0xBC };    // no byte of UTF-8; an overlong '<'
        const int at = base.lastIndexOf ("<");
        bytes.insert (invalid, 1, (size_t) at);
        add ("a byte that is no UTF-8", bytes);
        auto overlong = bytesOf (base);
        overlong.insert (invalid + 1, 2, (size_t) at);
        add ("an overlong UTF-8 sequence", overlong);
        auto withNul = bytesOf (base);
        const char nul = 0;
        withNul.insert (&nul, 1, (size_t) at);
        add ("a NUL byte", withNul);
    }
    add ("UTF-16 without its byte order mark", utf16 (base, false, false));
    {
        auto lone = utf16 (insideRoot (declared ("UTF-16"), "<S>s</S>"), true, true);
        auto* data = static_cast<uint8*> (lone.getData());
        for (size_t i = 2; i + 1 < lone.getSize(); i += 2)
            if (data[i] == 0 && data[i + 1] == 's')
            {
                data[i] = 0xD8;   // a high surrogate with no low one after it
                break;
            }
        add ("UTF-16 with a lone surrogate", lone);
    }
    {
        MemoryOutputStream utf32;
        utf32.writeInt (0x0000FEFF);
        for (auto p = base.getCharPointer(); ! p.isEmpty();)
            utf32.writeInt ((int) p.getAndAdvance());
        add ("UTF-32", utf32.getMemoryBlock());
    }

    // Entities.
    const auto withDoctype = [&] (const String& doctype, const String& content)
    {
        const int root = rootStart (base);
        return insideRoot (base.substring (0, root) + doctype + "\n" + base.substring (root), content);
    };
    String laughs = "<!DOCTYPE d [\n<!ENTITY l0 \"ha\">\n";
    for (int i = 1; i <= 10; ++i)
        laughs << "<!ENTITY l" << i << " \"" << String::repeatedString ("&l" + String (i - 1) + ";", 10) << "\">\n";
    laughs << "]>";
    addText ("entity expansion", withDoctype (laughs, "<L>&l10;</L>"));
    addText ("a recursive entity", withDoctype ("<!DOCTYPE d [<!ENTITY r \"<x>&r;</x>\">]>", "<R>&r;</R>"));
    addText ("an external entity", withDoctype ("<!DOCTYPE d [<!ENTITY e SYSTEM \"/etc/passwd\">]>", "<E>&e;</E>"));
    addText ("an external document type", withDoctype ("<!DOCTYPE d SYSTEM \"/etc/passwd\">", "<E>&e;</E>"));
    addText ("an undeclared entity", insideRoot (base, "<U>&undeclared;</U>"));
    addText ("elements in an entity name", insideRoot (base, "<U>&" + nested ("<a>", "", 40000, false) + ";</U>"));
    addText ("a reference to NUL", insideRoot (base, "<C>&#0;</C>"));
    addText ("a reference beyond Unicode", insideRoot (base, "<C>&#x110000;</C>"));
    addText ("a reference to a surrogate", insideRoot (base, "<C>&#xD800;</C>"));
    return documents;
}
} // namespace MalformedXml
