#ifndef ORELITH_X_LOG_REPEAT_H
#define ORELITH_X_LOG_REPEAT_H

#include "x-thread.h"

#include <cstdint>

// A warning that can come thousands of times a second (a frame refused at every frame while two
// threads fight over a device) is written once, and then at most once a second with how often it
// came in between: the same line within a second of the last one written is only counted, and the
// first one after that second is written with " (repeated N times since the line before)" before
// its line break, the line before being up to two seconds back ("in the last S seconds" when it is
// further back than that). A different line is written at once, after the count of the one before
// when that has one to tell. A count that no later line reports is not written: the library has no
// thread of its own to write it.
//
// Each place that warns keeps its own record, all zero bytes at start (a static, or a member of a
// record made zeroed). Lines of 256 bytes or more are written as they come, never counted.
//
// Threads: any; the record's lock orders the warnings made through it.

enum { X_LOG_REPEAT_LINE = 256 };

struct x_log_repeat {
    x_spin_lock_t lock;
    uint64_t written_at;            // clock of the last line written (0: none yet)
    uint64_t repeats;               // the same line since, not written
    char line[X_LOG_REPEAT_LINE];   // the last line written
};

// Formats the line and writes it through x_warn, or counts it.
void x_warn_repeat(x_log_repeat *repeat, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The same at a given time of a monotonic clock in nanoseconds, never 0 (tests).
void x_warn_repeat_at(x_log_repeat *repeat, uint64_t now, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#endif
