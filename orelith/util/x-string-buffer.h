#ifndef ORELITH_X_STRING_BUFFER_H
#define ORELITH_X_STRING_BUFFER_H

#include <cstddef>
#include <cstdlib>

// A growable byte buffer that generated source text is written into. All three pointers are
// null while it is empty; the text is not NUL-terminated until it is finished. It never fails
// loudly: a piece that cannot be made room for is left out.

struct x_string_buffer {
    char *begin;
    char *end;
    char *limit;
};

// True when at least count bytes can now be appended.
bool x_string_buffer_reserve(x_string_buffer *buffer, size_t count);
void x_string_buffer_append(x_string_buffer *buffer, const void *bytes, size_t count);
// Knows %% %c %s %d %u %x %ld %lu %lx %a %f %g %F %G, without widths or flags. %f and %g write
// the shortest digits within 1e-6 without the locale; %F and %G write NaN and infinities as 0.
void x_string_buffer_appendf(x_string_buffer *buffer, const char *format, ...);

// Hands the NUL-terminated text to the caller, who frees it with free(); null when empty memory
// could not be had. The buffer is empty afterwards.
inline char *x_string_buffer_finish(x_string_buffer *buffer)
{
    const size_t length = static_cast<size_t>(buffer->end - buffer->begin);
    char *text = static_cast<char *>(std::realloc(buffer->begin, length + 1));
    if (text)
        text[length] = '\0';
    else
        std::free(buffer->begin);
    buffer->begin = buffer->end = buffer->limit = nullptr;
    return text;
}

inline void x_string_buffer_discard(x_string_buffer *buffer)
{
    std::free(buffer->begin);
    buffer->begin = buffer->end = buffer->limit = nullptr;
}

#endif
