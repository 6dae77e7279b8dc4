/*
 * Turns UTF-16 or UTF-8 input into heap-allocated UTF-8 records that the caller hands back to
 * releaseString.
 */
#include "platform/movie/RuntimeString.h"

namespace Movara
{
namespace
{
void appendUtf8 (std::string& out, char32_t c)
{
    if (c < 0x80)
        out += char (c);
    else if (c < 0x800)
    {
        // U+00E9 becomes C3 A9: its top bits (3) go into the lead byte, its low six bits (0x29)
        // into the continuation byte.
        out += char (0xC0 | (c >> 6));
        out += char (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += char (0xE0 | (c >> 12));
        out += char (0x80 | ((c >> 6) & 0x3F));
        out += char (0x80 | (c & 0x3F));
    }
    else
    {
        out += char (0xF0 | (c >> 18));
        out += char (0x80 | ((c >> 12) & 0x3F));
        out += char (0x80 | ((c >> 6) & 0x3F));
        out += char (0x80 | (c & 0x3F));
    }
}
} // namespace

RuntimeString newStringFromUtf16 (const char16_t* text, size_t length)
{
    if (text == nullptr)
        return nullptr;

    auto* s = new RuntimeStringRecord();
    for (size_t i = 0; i < length; ++i)
    {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            // The length is tested first, so a high surrogate at the end of the text causes no
            // read past it.
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
            {
                delete s;
                return nullptr;
            }
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; ++i also consumes the
            // low half, which the loop would otherwise reject as lone.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t (text[++i]) - 0xDC00);
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
        {
            delete s;
            return nullptr;
        }
        appendUtf8 (s->utf8, c);
    }
    return s;
}

RuntimeString newStringFromUtf8 (const char* text)
{
    if (text == nullptr)
        return nullptr;
    auto* s = new RuntimeStringRecord();
    s->utf8 = text;
    return s;
}

void releaseString (RuntimeString s)
{
    delete s;
}
} // namespace Movara
