#ifndef ORELITH_X_ASSERT_H
#define ORELITH_X_ASSERT_H

// Broken invariants stop the process with a line naming the source unit and line, so that a
// report from the field points at the check that failed.

[[noreturn]] void x_assert_failed(const char *expression, const char *unit, int line);

#define X_ASSERT(expression, unit, line) \
    ((expression) ? (void)0 : x_assert_failed(#expression, unit, line))

#endif
