/*
 * Converts between code points, UTF-8 and the other supported encodings. utf8_decode is the strict
 * core: counting, repair and offset lookup step through text with it, and decode_to_utf8 uses the
 * count as its validity test. utf8_append is the reverse step, shared by repair, Latin-1 decoding
 * and character encoding. The caller holds the byte index, and a failed decode leaves it unmoved,
 * so a loop must deal with failure itself or it will not advance.
 */
#include "ob-utf8.h"

#include <cstdint>
#include <cstring>

namespace OB
{

bool utf8_decode(std::string_view text, size_t& index, uint32_t& codePoint)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t n = text.size();
    // Read without a bounds check: index must be less than the size of the text.
    uint8_t lead = p[index];
    if (lead < 0x80)
    {
        codePoint = lead;
        ++index;
        return true;
    }
    size_t extra;
    uint32_t value, minimum;
    // The lead byte sets the length and the first bits. For E2 82 AC, value starts at 2, becomes
    // 0x82, then 0x20AC, with two continuation bytes and a minimum of 0x800.
    if ((lead & 0xe0) == 0xc0)
        extra = 1, value = lead & 0x1f, minimum = 0x80;
    else if ((lead & 0xf0) == 0xe0)
        extra = 2, value = lead & 0x0f, minimum = 0x800;
    else if ((lead & 0xf8) == 0xf0)
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    else
        return false;
    if (n - index <= extra)
        return false;
    for (size_t k = 1; k <= extra; ++k)
    {
        uint8_t c = p[index + k];
        if ((c & 0xc0) != 0x80)
            return false;
        value = (value << 6) | (c & 0x3f);
    }
    // The minimum catches overlong forms: C0 AF decodes to 0x2F, below 0x80. Four bytes can hold
    // up to 0x1FFFFF, hence the upper limit.
    if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return false;
    codePoint = value;
    index += extra + 1;
    return true;
}

// Does not check cp: a surrogate would be written as bytes that utf8_decode refuses. For example,
// 0xE9 becomes C3 A9.
void utf8_append(std::string& out, uint32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
    else
    {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

OBIndex utf8_count(std::string_view text)
{
    OBIndex count = 0;
    size_t i = 0;
    uint32_t cp;
    while (i < text.size())
    {
        // Most text is ASCII: eight bytes without a high bit are eight characters.
        uint64_t word;
        if (text.size() - i >= sizeof word)
        {
            // Copied because the position may not be aligned for a 64-bit read. Byte order does
            // not matter, as the mask is the same in each byte.
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0)
            {
                i += sizeof word;
                count += sizeof word;
                continue;
            }
        }
        // A byte below 0x80 is one character and needs no decoding.
        if (static_cast<unsigned char>(text[i]) < 0x80)
        {
            ++i;
            ++count;
            continue;
        }
        if (!utf8_decode(text, i, cp))
            return -1;
        ++count;
    }
    return count;
}

std::string utf8_repair(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    uint32_t cp;
    while (i < text.size())
    {
        size_t start = i;
        if (utf8_decode(text, i, cp))
            out.append(text.data() + start, i - start);
        else
        {
            utf8_append(out, kReplacementCharacter);
            // Advances by one byte only, so a valid character right after a broken sequence
            // survives: E2 82 41 gives two replacement characters and "A".
            i = start + 1;
        }
    }
    return out;
}

size_t utf8_offset(std::string_view text, OBIndex index, bool ascii)
{
    if (ascii)
        return static_cast<size_t>(index);
    size_t i = 0;
    uint32_t cp;
    // Expects valid UTF-8, since a failed decode would leave i in place. An index past the end
    // stops at the text's size; the ASCII shortcut above does not clamp.
    for (OBIndex k = 0; k < index && i < text.size(); ++k)
        utf8_decode(text, i, cp);
    return i;
}

bool is_supported_encoding(OBStringEncoding encoding)
{
    // decode_to_utf8 and encode_character switch over these same encodings, so a new one needs a
    // case in both.
    return encoding == kOBStringEncodingDefault8Bit || encoding == kOBStringEncodingUTF8 ||
           encoding == kOBStringEncodingASCII || encoding == kOBStringEncodingISOLatin1;
}

bool decode_to_utf8(const uint8_t* bytes, size_t length, OBStringEncoding encoding, bool externalRepresentation, std::string& out)
{
    switch (encoding)
    {
    case kOBStringEncodingDefault8Bit:
    case kOBStringEncodingUTF8:
    {
        std::string_view text(reinterpret_cast<const char*>(bytes), length);
        // A byte order mark is dropped only for an external representation; otherwise it stays as
        // a character.
        if (externalRepresentation && text.substr(0, 3) == "\xef\xbb\xbf")
            text.remove_prefix(3);
        if (utf8_count(text) < 0)
            return false;
        out.assign(text);
        return true;
    }
    case kOBStringEncodingASCII:
        for (size_t i = 0; i < length; ++i)
            if (bytes[i] >= 0x80)
                return false;
        out.assign(reinterpret_cast<const char*>(bytes), length);
        return true;
    case kOBStringEncodingISOLatin1:
        out.clear();
        out.reserve(length);
        // A Latin-1 byte equals its code point, so this cannot fail; bytes from 0x80 up take two
        // bytes in the output.
        for (size_t i = 0; i < length; ++i)
            utf8_append(out, bytes[i]);
        return true;
    default:
        return false;
    }
}

// On failure neither out nor length is written.
bool encode_character(uint32_t cp, OBStringEncoding encoding, uint8_t* out, size_t& length)
{
    switch (encoding)
    {
    case kOBStringEncodingDefault8Bit:
    case kOBStringEncodingUTF8:
    {
        std::string bytes;
        utf8_append(bytes, cp);
        for (size_t i = 0; i < bytes.size(); ++i)
            out[i] = static_cast<uint8_t>(bytes[i]);
        length = bytes.size();
        return true;
    }
    case kOBStringEncodingASCII:
        if (cp >= 0x80)
            return false;
        out[0] = static_cast<uint8_t>(cp);
        length = 1;
        return true;
    case kOBStringEncodingISOLatin1:
        if (cp >= 0x100)
            return false;
        out[0] = static_cast<uint8_t>(cp);
        length = 1;
        return true;
    default:
        return false;
    }
}

} // namespace OB
