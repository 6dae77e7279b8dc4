#pragma once

#include <cstddef>
#include <string>

namespace Movara
{
/** The runtime's immutable text, made from UTF-16 or UTF-8 and released by its maker. */
struct RuntimeStringRecord
{
    std::string utf8;
};
using RuntimeString = const RuntimeStringRecord*;

/** Null when the text is not valid (a lone surrogate, or no text at all). */
RuntimeString newStringFromUtf16 (const char16_t* text, size_t length);
RuntimeString newStringFromUtf8 (const char* text);
void releaseString (RuntimeString s);
} // namespace Movara
