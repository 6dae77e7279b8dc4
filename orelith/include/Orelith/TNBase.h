#ifndef ORELITH_TNBASE_H
#define ORELITH_TNBASE_H

/* Export and linkage macros shared by every public Orelith header.
 *
 * No C++ exception leaves the library: a call that fails gives what its header says (null, false, 0 or
 * nothing changed), and memory that cannot be had is such a failure, except for the small blocks of the
 * library's own allocator, whose lack ends the process (abort). */

#ifdef __cplusplus
#define TN_EXTERN_C_BEGIN extern "C" {
#define TN_EXTERN_C_END }
#else
#define TN_EXTERN_C_BEGIN
#define TN_EXTERN_C_END
#endif

#define TN_EXPORT __attribute__((visibility("default")))
#define TN_EXTERN TN_EXPORT extern

/* Pointer arguments (numbered from 1) that must not be null: compilers warn about a null written there,
 * and the undefined-behaviour sanitizer stops at one passed at run time. */
#define TN_NONNULL(...) __attribute__((nonnull(__VA_ARGS__)))

#endif
