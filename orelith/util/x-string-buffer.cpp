/*
 * Builds text piece by piece in a buffer that grows on the heap. The formatter splits its format
 * into literal runs and converted arguments, and passes each one to the raw append, which asks for
 * more room when the space left is not larger than the piece. Appending reports no failure: a
 * piece that finds no memory is skipped, and later pieces are still tried.
 */
#include "x-string-buffer.h"
#include "x-number.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Grows on each call, even if count bytes are already free, by doubling from the current capacity
// or starting at 1024. With 1000 of 1024 bytes used and count 3000, 2048 leaves only 1048, so it
// settles on 4096.
bool x_string_buffer_reserve(x_string_buffer *buffer, size_t count)
{
    const size_t used = static_cast<size_t>(buffer->end - buffer->begin);
    const size_t capacity = static_cast<size_t>(buffer->limit - buffer->begin);
    size_t wanted = capacity ? capacity * 2 : 1024;
    while (wanted - used < count) {
        if (wanted > SIZE_MAX / 2)
            return false;
        wanted *= 2;
    }
    char *bytes = static_cast<char *>(std::realloc(buffer->begin, wanted));
    // A failed realloc leaves the old block and the three pointers as they were, so the text so
    // far survives.
    if (!bytes)
        return false;
    buffer->begin = bytes;
    buffer->end = bytes + used;
    buffer->limit = bytes + wanted;
    return true;
}

// The bytes must not lie inside the buffer itself, since growing may move the block before they
// are copied.
void x_string_buffer_append(x_string_buffer *buffer, const void *bytes, size_t count)
{
    if (count == 0)
        return;
    if (static_cast<size_t>(buffer->limit - buffer->end) <= count && !x_string_buffer_reserve(buffer, count))
        return;
    std::memcpy(buffer->end, bytes, count);
    buffer->end += count;
}

namespace {

void append_text(x_string_buffer *buffer, const char *text)
{
    x_string_buffer_append(buffer, text, std::strlen(text));
}

void append_double(x_string_buffer *buffer, double value, bool finite_only)
{
    if (finite_only && !std::isfinite(value))
        value = 0;
    char text[256];
    if (x_format_double(0, value, 1e-6, text, sizeof text))
        append_text(buffer, text);
}

} // namespace

void x_string_buffer_appendf(x_string_buffer *buffer, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char text[256];
    const char *p = format;
    while (const char *percent = std::strchr(p, '%')) {
        x_string_buffer_append(buffer, p, static_cast<size_t>(percent - p));
        p = percent + 1;
        const char letter = *p;
        // A lone percent sign at the end is dropped; p then stands on the terminator, so the final
        // append adds nothing.
        if (letter == '\0')
            break;
        ++p;
        switch (letter) {
        case '%':
            x_string_buffer_append(buffer, "%", 1);
            break;
        case 'c': {
            const char c = static_cast<char>(va_arg(arguments, int));
            x_string_buffer_append(buffer, &c, 1);
            break;
        }
        case 's':
            // The argument is consumed even when null, which writes nothing and keeps later
            // conversions aligned.
            if (const char *string = va_arg(arguments, const char *))
                append_text(buffer, string);
            break;
        case 'd':
        case 'u':
        case 'x': {
            const char conversion[] = {'%', letter, '\0'};
            std::snprintf(text, sizeof text, conversion, va_arg(arguments, int));
            append_text(buffer, text);
            break;
        }
        case 'l': {
            // A long here is 32 bits wide, as the callers use it; read as int, which also takes
            // the low half of a 64-bit long on this ABI.
            const char second = *p;
            if (second == '\0')
                break;
            ++p;
            if (second == 'd' || second == 'u' || second == 'x') {
                const char conversion[] = {'%', second, '\0'};
                std::snprintf(text, sizeof text, conversion, va_arg(arguments, int));
                append_text(buffer, text);
            }
            break;
        }
        case 'a':
            std::snprintf(text, sizeof text, "%a", va_arg(arguments, double));
            append_text(buffer, text);
            break;
        case 'f':
        case 'g':
            append_double(buffer, va_arg(arguments, double), false);
            break;
        case 'F':
        case 'G':
            append_double(buffer, va_arg(arguments, double), true);
            break;
        // An unknown letter vanishes with its percent sign and consumes no argument.
        default:
            break;
        }
    }
    append_text(buffer, p);
    va_end(arguments);
}
