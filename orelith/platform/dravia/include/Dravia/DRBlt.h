#ifndef DRAVIA_DRBLT_H
#define DRAVIA_DRBLT_H

/* Byte blits over rows. Row bytes may be negative (walking upwards). */

#include <Dravia/DRBase.h>

DR_EXTERN_C_BEGIN

enum { kDRBltSwap16 = 16, kDRBltSwap32 = 32 };

/* Copies rows of `width` bytes. */
DR_EXPORT void DRBlt_copyBytes(size_t width, size_t height, const void *src, void *dst,
                               ptrdiff_t src_rowbytes, ptrdiff_t dst_rowbytes);
/* Fills rows of `width` bytes with the 32-bit value repeated (its bytes in memory order). */
DR_EXPORT void DRBlt_fillBytes(size_t width, size_t height, uint32_t value, void *dst, ptrdiff_t dst_rowbytes);
/* Copies rows of `width` pixels, reversing the bytes of every 16-bit or 32-bit pixel (kDRBltSwap16/32). */
DR_EXPORT void DRBlt_swapBytes(size_t width, size_t height, const void *src, void *dst,
                               ptrdiff_t src_rowbytes, ptrdiff_t dst_rowbytes, int swap);

DR_EXTERN_C_END

#endif
