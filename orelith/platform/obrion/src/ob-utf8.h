// UTF-8 decoding, encoding and conversion from the supported 8-bit encodings.
#pragma once

#include <Obrion/OBString.h>

#include <string>
#include <string_view>

namespace OB
{

constexpr uint32_t kReplacementCharacter = 0xfffd;

// Decodes the character at index (strictly: no overlong forms, surrogates or values above
// U+10FFFF); advances index. False for an invalid or truncated sequence.
bool utf8_decode(std::string_view text, size_t& index, uint32_t& codePoint);
void utf8_append(std::string& out, uint32_t codePoint);
// Number of characters, or -1 when the text is not valid UTF-8.
OBIndex utf8_count(std::string_view text);
// The text with every invalid sequence replaced by U+FFFD.
std::string utf8_repair(std::string_view text);
// Byte offset of character index (index may equal the length).
size_t utf8_offset(std::string_view text, OBIndex index, bool ascii);

bool is_supported_encoding(OBStringEncoding encoding);
// Converts bytes in encoding to UTF-8; false when they are not valid in it.
bool decode_to_utf8(const uint8_t* bytes, size_t length, OBStringEncoding encoding, bool externalRepresentation, std::string& out);
// Encodes one character; false when the encoding lacks it. Writes at most 4 bytes.
bool encode_character(uint32_t codePoint, OBStringEncoding encoding, uint8_t* out, size_t& length);

} // namespace OB
