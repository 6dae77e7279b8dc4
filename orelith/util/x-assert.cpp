/*
 * Logs the failed check through x_warn, then aborts the process.
 */
#include "x-assert.h"
#include "x-log.h"

#include <cstdlib>

void x_assert_failed(const char *expression, const char *unit, int line)
{
    x_warn("Assertion failed: %s, file %s, line %d\n", expression, unit, line);
    std::abort();
}
