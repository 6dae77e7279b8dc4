#include "x-log-repeat.h"

#include "x-log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr uint64_t kSecond = 1000000000;

uint64_t monotonic_now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * kSecond + uint64_t(now.tv_nsec);
}

// Writes a line with the number of its repeats that were not written, which all came in the second
// after it was written, `since` nanoseconds ago: up to two seconds, told as since the line before,
// or longer, told in seconds.
void write_repeated(const char *line, uint64_t repeats, uint64_t since)
{
    const int length = int(std::strcspn(line, "\n"));
    const char *plural = repeats == 1 ? "" : "s";
    if (since < 2 * kSecond) {
        x_warn("%.*s (repeated %llu time%s since the line before)\n", length, line, (unsigned long long)repeats,
               plural);
        return;
    }
    x_warn("%.*s (repeated %llu time%s in the last %llu seconds)\n", length, line, (unsigned long long)repeats,
           plural, (unsigned long long)((since + kSecond - 1) / kSecond));
}

void warn_repeat(x_log_repeat *repeat, uint64_t now, const char *format, va_list arguments)
{
    char line[X_LOG_REPEAT_LINE];
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    if (length < 0 || size_t(length) >= sizeof line) {
        x_logv(format, again);
        va_end(again);
        return;
    }
    va_end(again);
    // What to write is decided under the lock and written outside it.
    char earlier[X_LOG_REPEAT_LINE];
    uint64_t earlier_repeats, since;
    bool same;
    {
        X::SpinLockGuard guard(&repeat->lock);
        same = repeat->written_at != 0 && std::strcmp(line, repeat->line) == 0;
        since = now - repeat->written_at;
        if (same && since < kSecond) {
            ++repeat->repeats;
            return;
        }
        earlier_repeats = repeat->repeats;
        std::memcpy(earlier, repeat->line, sizeof earlier);
        std::memcpy(repeat->line, line, sizeof line);
        repeat->written_at = now;
        repeat->repeats = 0;
    }
    if (earlier_repeats != 0)
        write_repeated(earlier, earlier_repeats, since);    // the same line: this one, with its count
    if (earlier_repeats == 0 || !same)
        x_warn("%s", line);
}

} // namespace

void x_warn_repeat(x_log_repeat *repeat, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    warn_repeat(repeat, monotonic_now(), format, arguments);
    va_end(arguments);
}

void x_warn_repeat_at(x_log_repeat *repeat, uint64_t now, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    warn_repeat(repeat, now, format, arguments);
    va_end(arguments);
}
