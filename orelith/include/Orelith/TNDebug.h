#ifndef ORELITH_TNDEBUG_H
#define ORELITH_TNDEBUG_H

/* Debug flags and process-wide counters. The flag word is read from the environment switches
   (TN_COLOR_COPY, TN_PRINT_PERF, TN_DISABLE_DIRTY_REGIONS ...) on first use; a host may change
   it afterwards. */

#include <Orelith/TNBase.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

/* The flag word, reading the environment first when it has not been read yet. */
TN_EXPORT uint32_t TNGetDebugFlags(void);

/* flags = (value AND mask) OR (flags AND NOT mask); a mask of 0 changes nothing. */
TN_EXPORT void TNSetDebugFlags(uint32_t mask, uint32_t value);

/* Always 0: nothing counts transactions. */
TN_EXPORT int32_t TNGetTransactionCounter(void);

/* Frames drawn by the renderers. */
TN_EXPORT int32_t TNGetFrameCounter(void);

/* Pixel memory held by render images, surfaces and offscreen buffers, and its peak. */
TN_EXPORT uint32_t TNGetCurrentImageBytes(void);
TN_EXPORT uint32_t TNGetMaximumImageBytes(void);

TN_EXTERN_C_END

#endif
