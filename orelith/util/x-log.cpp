#include "x-log.h"

#include <atomic>

namespace {
// Null until the first message, then the standard error stream.
std::atomic<FILE *> log_stream{nullptr};
}

void x_logv(const char *format, va_list arguments)
{
    FILE *stream = log_stream.load(std::memory_order_acquire);
    if (!stream) {
        stream = stderr;
        log_stream.store(stream, std::memory_order_release);
    }
    // There is no separate debugger channel here: the standard error stream is it, so the
    // message is formatted once.
    std::vfprintf(stream, format, arguments);
}

void x_log(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    x_logv(format, arguments);
    va_end(arguments);
}

void x_warn(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    x_logv(format, arguments);
    va_end(arguments);
}

FILE *x_log_set_stream(FILE *stream)
{
    FILE *previous = log_stream.exchange(stream ? stream : stderr, std::memory_order_acq_rel);
    return previous ? previous : stderr;
}
