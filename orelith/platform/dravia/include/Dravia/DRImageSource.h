#ifndef DRAVIA_DRIMAGESOURCE_H
#define DRAVIA_DRIMAGESOURCE_H

/* Image sources: PNG and JPEG files read through a URL. Decoded images are 8-bit premultiplied BGRA words
 * (bitmap info 0x2002, or 0x2006 when the picture has no alpha) in the sRGB space. */

#include <Dravia/DRImage.h>
#include <Obrion/OBURL.h>

DR_EXTERN_C_BEGIN

typedef struct DRImageSource *DRImageSourceRef;

typedef enum DRImageSourceStatus {
    kDRImageStatusUnexpectedEOF = -5,  /* the data ends before the picture does */
    kDRImageStatusInvalidData = -4,    /* corrupt data, or a picture too large to decode */
    kDRImageStatusUnknownType = -3,    /* neither PNG nor JPEG */
    kDRImageStatusComplete = 0
} DRImageSourceStatus;

DR_EXPORT DRTypeID DRImageSourceGetTypeID(void);
/* Reads the whole resource; null when it cannot be read (a missing file). `options` is reserved. */
DR_EXPORT DRImageSourceRef DRImageSourceCreateWithURL(OBURLRef url, OBDictionaryRef options);
DR_EXPORT DRImageSourceRef DRImageSourceRetain(DRImageSourceRef source);
DR_EXPORT void DRImageSourceRelease(DRImageSourceRef source);
/* Number of images: 1 for a PNG or JPEG file, 0 otherwise. */
DR_EXPORT size_t DRImageSourceGetCount(DRImageSourceRef source);
/* Decodes image `index` (only 0 exists); null on failure, with the reason in the status and message. */
DR_EXPORT DRImageRef DRImageSourceCreateImageAtIndex(DRImageSourceRef source, size_t index, OBDictionaryRef options);
DR_EXPORT DRImageSourceStatus DRImageSourceGetStatus(DRImageSourceRef source);
/* A sentence saying what went wrong with the last decode, or null when nothing did; valid until the source
 * decodes again or goes. */
DR_EXPORT const char *DRImageSourceGetErrorMessage(DRImageSourceRef source);

DR_EXTERN_C_END

#endif
