/* Checks for the host programs: a failed check is reported with its place and counted, and the
   program's exit status says whether any failed. Plain C, as a host would write it. */
#pragma once

#include <stdio.h>

static int failures;

#define CHECK(condition)                                                                    \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                                     \
        }                                                                                   \
    } while (0)

/* The exit status: 0 when every check held. */
static inline int host_check_status(void)
{
    if (failures)
        fprintf(stderr, "%d checks failed\n", failures);
    return failures ? 1 : 0;
}
