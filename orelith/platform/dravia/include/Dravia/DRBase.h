#ifndef DRAVIA_DRBASE_H
#define DRAVIA_DRBASE_H

/* Linkage, export macro and the basic scalar types shared by every Dravia header.
 *
 * Memory that cannot be had (a size no allocator can give included) is a failure like a bad argument: a
 * Create or New function gives null, a call that changes or draws into an object leaves it as it was, and
 * no C++ exception ever reaches the caller. Releases and the notifications they post need no memory. */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define DR_EXTERN_C_BEGIN extern "C" {
#define DR_EXTERN_C_END }
#else
#define DR_EXTERN_C_BEGIN
#define DR_EXTERN_C_END
#endif

#define DR_EXPORT __attribute__((visibility("default")))
#define DR_EXTERN DR_EXPORT extern

/* Coordinates are 32-bit floats throughout. */
typedef float DRFloat;

/* Type identifiers of the object kinds (the base-object library's type ids). */
typedef uint32_t DRTypeID;

#endif
