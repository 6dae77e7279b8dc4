/* Run once per environment switch (see util.cmake): the flag word read at first use must be
   EXPECTED_DEBUG_FLAGS, and a host's later change must stick. */
#include <Orelith/TNDebug.h>

#include <stdio.h>
#include <stdlib.h>

int main(void)
{
    const char *expected_text = getenv("EXPECTED_DEBUG_FLAGS");
    if (!expected_text) {
        fprintf(stderr, "EXPECTED_DEBUG_FLAGS is not set\n");
        return 2;
    }
    unsigned long expected = strtoul(expected_text, NULL, 0);
    uint32_t flags = TNGetDebugFlags();
    if (flags != expected) {
        fprintf(stderr, "flags 0x%x, expected 0x%lx\n", (unsigned)flags, expected);
        return 1;
    }
    /* The environment is read once: clearing every bit is not undone by a later reader. */
    TNSetDebugFlags(0xffffffffu, 0);
    if (TNGetDebugFlags() != 0 || TNGetDebugFlags() != 0) {
        fprintf(stderr, "the environment was read again\n");
        return 1;
    }
    return 0;
}
