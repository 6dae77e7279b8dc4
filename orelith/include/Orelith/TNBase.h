#ifndef ORELITH_TNBASE_H
#define ORELITH_TNBASE_H

/* Export and linkage macros shared by every public Orelith header.
 *
 * No C++ exception leaves the library: a call that fails gives what its header says (null, false, 0 or
 * nothing changed), and memory that cannot be had is such a failure. The one exception is the library's
 * own small blocks, of 200 bytes or less, which it takes from per-thread caches of 4096-byte slabs: when
 * no slab can be had, the process ends (one line on the standard error stream, then abort).
 *
 * Callbacks: every function a host hands this library (layout and display callbacks, backing-store
 * drawing callbacks, notification observers, release callbacks, the renderer's create function,
 * converters and map functions) must return normally. Its own header says on which thread it runs,
 * what is held meanwhile and what it may call.
 *   - No longjmp, siglongjmp or switch to another context that never comes back out of it. The
 *     library calls back in the middle of its own work: it may hold locks and marks (a render
 *     context's lock, a store's drawing mark, an observer's use count), stand on one of its own
 *     stack segments, and have a walk half done, with references held on the way. A jump skips
 *     the rest of that work: the locks stay held, the objects on the walk's path are never
 *     released, the tree is left half committed. The stack segment the callback ran on (8 MB of
 *     address space) stays taken until a later call switches stacks from the same place of the
 *     host's stack; it is then reused first. Either way it is unmapped when the thread ends. A
 *     jump that stays inside the callback (setjmp and longjmp both in it, as libpng's error
 *     handling does) is fine. A context switched away from inside a callback (a coroutine
 *     suspended there) must be resumed on the same thread before that thread ends.
 *   - No exception out of it. One that leaves a callback all the same does not reach the host's
 *     catch: the library catches it where it made the call, writes one line "Tarnel: <callback>
 *     threw an exception ("<what>"); <what the library does instead>" to the standard error stream,
 *     and goes on as if the callback had returned (with the result its header names). This costs
 *     nothing while no exception is thrown.
 *   - It must not end its thread (pthread_exit, or a cancellation acted upon inside it).
 * Functions a host gives the base-object and graphics libraries (container callbacks, data-provider
 * release functions) are called by those libraries under their own rules, not through this one:
 * nothing of this library stands between them and the host, so they must not jump or throw out
 * either. */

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
