#include "shell/l10n/XmlInputCheck.h"

#include <cstring>
#include <limits>

namespace
{
using Cursor = String::CharPointerType;

//==============================================================================
// Decoding

/** Length of the UTF-8 sequence at data (at most left bytes), 0 when it is not a well-formed
    sequence of a character other than NUL. */
size_t utf8SequenceLength (const uint8* data, size_t left)
{
    const uint8 lead = data[0];

    if (lead >= 0x01 && lead <= 0x7F)
        return 1;

    // The second byte's range excludes overlong forms, surrogates and values beyond U+10FFFF.
    struct Form { uint8 leadFrom, leadTo, secondFrom, secondTo; size_t length; };
    static constexpr Form forms[] = {
        { 0xC2, 0xDF, 0x80, 0xBF, 2 }, { 0xE0, 0xE0, 0xA0, 0xBF, 3 }, { 0xE1, 0xEC, 0x80, 0xBF, 3 },
        { 0xED, 0xED, 0x80, 0x9F, 3 }, { 0xEE, 0xEF, 0x80, 0xBF, 3 }, { 0xF0, 0xF0, 0x90, 0xBF, 4 },
        { 0xF1, 0xF3, 0x80, 0xBF, 4 }, { 0xF4, 0xF4, 0x80, 0x8F, 4 },
    };

    for (const auto& form : forms)
    {
        if (lead < form.leadFrom || lead > form.leadTo)
            continue;

        if (left < form.length || data[1] < form.secondFrom || data[1] > form.secondTo)
            return 0;

        for (size_t i = 2; i < form.length; ++i)
            if ((data[i] & 0xC0) != 0x80)
                return 0;

        return form.length;
    }

    return 0;
}

bool decodeUtf8 (const uint8* data, size_t size, String& text)
{
    for (size_t at = 0; at < size;)
    {
        const auto length = utf8SequenceLength (data + at, size - at);

        if (length == 0)
            return false;

        at += length;
    }

    text = String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    return true;
}

bool decodeUtf16 (const uint8* data, size_t size, bool bigEndian, String& text)
{
    if (size % 2 != 0)
        return false;

    const auto unitAt = [&] (size_t i)
    {
        return bigEndian ? (juce_wchar) ((data[i] << 8) | data[i + 1]) : (juce_wchar) ((data[i + 1] << 8) | data[i]);
    };

    MemoryOutputStream utf8;

    for (size_t at = 0; at < size; at += 2)
    {
        juce_wchar c = unitAt (at);

        if (c == 0 || (c >= 0xDC00 && c <= 0xDFFF))
            return false;

        if (c >= 0xD800 && c <= 0xDBFF)
        {
            at += 2;
            const juce_wchar low = at < size ? unitAt (at) : 0;

            if (low < 0xDC00 || low > 0xDFFF)
                return false;

            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }

        utf8.appendUTF8Char (c);
    }

    text = utf8.toUTF8();
    return true;
}

//==============================================================================
// Markup

/** The toolkit's characters of element and attribute names. */
bool isNameChar (juce_wchar c)
{
    if (c < 160)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';

    return CharacterFunctions::isLetterOrDigit (c);
}

bool startsWith (Cursor p, const char* prefix)
{
    return CharacterFunctions::compareUpTo (p, CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}

/** Moves p past the terminator; false when the text has none. */
bool skipPast (Cursor& p, const char* terminator)
{
    const int at = p.indexOf (CharPointer_ASCII (terminator));

    if (at < 0)
        return false;

    p += at + (int) std::strlen (terminator);
    return true;
}

void skipName (Cursor& p)
{
    while (isNameChar (*p))
        ++p;
}

/** A character reference names a character that text may hold. */
bool isCharacter (int64 code)
{
    return code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

/** Moves p past the reference at p ('&'): one of the five predefined entities (the toolkit
    ignores their case) or a character reference of at most 12 decimal or 8 hexadecimal digits. */
bool skipReference (Cursor& p)
{
    ++p;

    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        const int length = (int) std::strlen (name);

        if (p.compareIgnoreCaseUpTo (CharPointer_ASCII (name), length) == 0)
        {
            p += length;
            return true;
        }
    }

    if (*p != '#')
        return false;

    ++p;
    const bool hex = *p == 'x' || *p == 'X';
    const int base = hex ? 16 : 10, maxDigits = hex ? 8 : 12;
    p += hex ? 1 : 0;
    int64 code = 0;
    int digits = 0;

    for (; *p != ';'; ++p, ++digits)
    {
        const int value = hex ? CharacterFunctions::getHexDigitValue (*p) : (*p >= '0' && *p <= '9' ? (int) (*p - '0') : -1);

        if (value < 0 || digits == maxDigits)
            return false;

        code = code * base + value;
    }

    ++p;
    return digits > 0 && isCharacter (code);
}

/** An encoding declaration, when there is one, names UTF-8 or UTF-16: the text was decoded as one
    of them, and a document written in another encoding would be read wrongly. */
bool declaresUnicode (Cursor declaration)
{
    const int end = declaration.indexOf (CharPointer_ASCII ("?>"));

    if (end < 0)
        return false;

    const String text (declaration, (size_t) end);
    const auto encoding = text.fromFirstOccurrenceOf ("encoding", false, false).trimStart();

    if (encoding.isEmpty())
        return true;

    if (! encoding.startsWithChar ('='))
        return false;

    const auto value = encoding.substring (1).trimStart();
    const auto quote = value[0];

    if (quote != '"' && quote != '\'')
        return false;

    const auto name = value.substring (1).upToFirstOccurrenceOf (String::charToString (quote), false, false);
    return name.equalsIgnoreCase ("UTF-8") || name.equalsIgnoreCase ("UTF-16")
           || name.equalsIgnoreCase ("UTF-16LE") || name.equalsIgnoreCase ("UTF-16BE");
}

/** Moves p over white space, comments and processing instructions before the document element. */
bool skipProlog (Cursor& p)
{
    for (;;)
    {
        p.incrementToEndOfWhitespace();

        if (startsWith (p, "<!--"))
        {
            p += 4;

            if (! skipPast (p, "-->"))
                return false;
        }
        else if (startsWith (p, "<?"))
        {
            if (startsWith (p, "<?xml") && CharacterFunctions::isWhitespace (p[5]) && ! declaresUnicode (p))
                return false;

            p += 2;

            if (! skipPast (p, "?>"))
                return false;
        }
        else
        {
            return true;
        }
    }
}

/** Moves p past the start tag at p ('<' and a name character); empty is set for "<name/>". */
bool skipStartTag (Cursor& p, bool& empty)
{
    ++p;
    skipName (p);

    for (;;)
    {
        p.incrementToEndOfWhitespace();

        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            empty = true;
            return true;
        }

        if (*p == '>')
        {
            ++p;
            empty = false;
            return true;
        }

        if (! isNameChar (*p))
            return false;

        skipName (p);
        p.incrementToEndOfWhitespace();

        if (*p != '=')
            return false;

        ++p;
        p.incrementToEndOfWhitespace();
        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        for (++p; *p != quote;)
        {
            if (*p == 0 || *p == '<')
                return false;

            if (*p == '&')
            {
                if (! skipReference (p))
                    return false;
            }
            else
            {
                ++p;
            }
        }

        ++p;
    }
}

/** Moves p past the end tag at p ("</"). */
bool skipEndTag (Cursor& p)
{
    p += 2;
    skipName (p);
    p.incrementToEndOfWhitespace();

    if (*p != '>')
        return false;

    ++p;
    return true;
}

/** What comes next inside an element. */
enum class Content { startTag, endTag, broken };

/** Moves p over text, references, comments and CDATA sections up to the next start or end tag. */
Content skipContent (Cursor& p)
{
    for (;;)
    {
        const auto c = *p;

        if (c == 0)
            return Content::broken; // elements left open

        if (c == '&')
        {
            if (! skipReference (p))
                return Content::broken;

            continue;
        }

        if (c != '<')
        {
            ++p;
            continue;
        }

        if (p[1] == '/')
            return Content::endTag;

        if (isNameChar (p[1]))
            return Content::startTag;

        // Comments and CDATA sections. A processing instruction inside an element is refused: the
        // parser steps back over one followed by text, again and again, and never returns.
        struct Skipped { const char* opening; const char* closing; };
        static constexpr Skipped skippable[] = { { "<!--", "-->" }, { "<![CDATA[", "]]>" } };
        bool skipped = false;

        for (const auto& s : skippable)
        {
            if (startsWith (p, s.opening))
            {
                p += (int) std::strlen (s.opening);
                skipped = skipPast (p, s.closing);
                break;
            }
        }

        if (! skipped)
            return Content::broken;
    }
}
} // namespace

namespace XmlInputCheck
{
bool decode (const void* data, size_t numBytes, String& text)
{
    text = {};
    const auto* bytes = static_cast<const uint8*> (data);

    if (numBytes > (size_t) std::numeric_limits<int>::max())
        return false;

    if (numBytes >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return decodeUtf16 (bytes + 2, numBytes - 2, true, text);

    if (numBytes >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return decodeUtf16 (bytes + 2, numBytes - 2, false, text);

    if (numBytes >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return decodeUtf8 (bytes + 3, numBytes - 3, text);

    return decodeUtf8 (bytes, numBytes, text);
}

bool isReadable (const String& text)
{
    auto p = text.getCharPointer();

    // No document type: its entities are what the parser would expand without limit.
    if (! skipProlog (p) || *p != '<' || ! isNameChar (p[1]))
        return false;

    for (int depth = 0;;)
    {
        bool empty = false;

        if (! skipStartTag (p, empty))
            return false;

        if (! empty && ++depth > maxNestingDepth)
            return false;

        if (depth == 0)
            return true; // an empty document element; what follows it is not read

        for (;;)
        {
            const auto next = skipContent (p);

            if (next == Content::startTag)
                break;

            if (next != Content::endTag || ! skipEndTag (p))
                return false;

            if (--depth == 0)
                return true;
        }
    }
}
} // namespace XmlInputCheck
