/* The standard error stream of a host program, caught in memory between capture_begin and
   capture_end, so that a check can read the library's diagnostic lines. Plain C. */
#pragma once

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

static int saved_stderr = -1, capture_file = -1;
static char captured[4096];

static void capture_begin(void)
{
    fflush(stderr);
    saved_stderr = dup(STDERR_FILENO);
    capture_file = memfd_create("stderr", 0);
    dup2(capture_file, STDERR_FILENO);
}

/* What was written since capture_begin (at most the last byte short of 4 KiB), NUL-ended. */
static const char *capture_end(void)
{
    fflush(stderr);
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
    lseek(capture_file, 0, SEEK_SET);
    ssize_t n = read(capture_file, captured, sizeof captured - 1);
    captured[n > 0 ? n : 0] = '\0';
    close(capture_file);
    return captured;
}
