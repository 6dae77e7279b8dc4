#ifndef ORELITH_X_LOG_H
#define ORELITH_X_LOG_H

#include <cstdarg>
#include <cstdio>

// The library's only diagnostic output: every debug print, statistics line and warning goes
// through these, to the standard error stream. The caller supplies the line break.

void x_logv(const char *format, va_list arguments);
void x_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void x_warn(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Points the log at another stream (tests capture the output this way); null restores the
// standard error stream. Returns the previous stream.
FILE *x_log_set_stream(FILE *stream);

#endif
