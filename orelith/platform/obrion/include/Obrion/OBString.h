#ifndef OBRION_OBSTRING_H
#define OBRION_OBSTRING_H

/* Immutable and mutable strings of Unicode characters, held as UTF-8. Lengths, ranges and
 * indices count characters (code points). */

#include <Obrion/OBBase.h>

OB_EXTERN_C_BEGIN

typedef uint32_t OBStringEncoding;
enum
{
    kOBStringEncodingDefault8Bit = 0,          /* the default 8-bit encoding: UTF-8 */
    kOBStringEncodingISOLatin1 = 0x0201,
    kOBStringEncodingASCII = 0x0600,
    kOBStringEncodingUTF8 = 0x08000100
};

typedef OBOptionFlags OBStringCompareFlags;
enum
{
    kOBCompareCaseInsensitive = 1,   /* ASCII letters only */
    kOBCompareBackwards = 4,
    kOBCompareAnchored = 8
};

OB_EXPORT OBTypeID OBStringGetTypeID(void);

/* A string that is never released, one per distinct text. */
OB_EXPORT OBStringRef __OBStringMakeConstantString(const char* cString);
#define OBSTR(cString) __OBStringMakeConstantString("" cString "")

/* Creation; null when the bytes are not valid in the encoding or an argument is missing. */
OB_EXPORT OBStringRef OBStringCreateWithCString(OBAllocatorRef allocator, const char* cString, OBStringEncoding encoding);
/* Keeps the caller's bytes when they can be used as they are (UTF-8, or ASCII text), and frees
 * them with contentsDeallocator at the end (kOBAllocatorNull: never). Bytes that need converting
 * are copied and freed at once. On failure the bytes stay the caller's. */
OB_EXPORT OBStringRef OBStringCreateWithCStringNoCopy(OBAllocatorRef allocator, const char* cString, OBStringEncoding encoding, OBAllocatorRef contentsDeallocator);
OB_EXPORT OBStringRef OBStringCreateWithBytes(OBAllocatorRef allocator, const uint8_t* bytes, OBIndex numBytes, OBStringEncoding encoding, bool isExternalRepresentation);
OB_EXPORT OBStringRef OBStringCreateWithSubstring(OBAllocatorRef allocator, OBStringRef string, OBRange range);
OB_EXPORT OBStringRef OBStringCreateCopy(OBAllocatorRef allocator, OBStringRef string);
OB_EXPORT OBStringRef OBStringCreateByCombiningStrings(OBAllocatorRef allocator, OBArrayRef strings, OBStringRef separator);
/* printf-style formats with the C conversions and %@ for any object's description; %n is refused. */
OB_EXPORT OBStringRef OBStringCreateWithFormat(OBAllocatorRef allocator, OBDictionaryRef formatOptions, OBStringRef format, ...);

/* Mutable strings (maxLength 0: no limit; a longer result, like a shortage of memory, leaves the
 * string unchanged). */
OB_EXPORT OBMutableStringRef OBStringCreateMutable(OBAllocatorRef allocator, OBIndex maxLength);
OB_EXPORT void OBStringAppend(OBMutableStringRef string, OBStringRef appended);
OB_EXPORT void OBStringAppendFormat(OBMutableStringRef string, OBDictionaryRef formatOptions, OBStringRef format, ...);

/* Queries. */
OB_EXPORT OBIndex OBStringGetLength(OBStringRef string);
/* The first (or with kOBCompareBackwards the last) occurrence; {kOBNotFound, 0} when absent. */
OB_EXPORT OBRange OBStringFind(OBStringRef string, OBStringRef stringToFind, OBStringCompareFlags compareOptions);
/* Converts whole characters of range into buffer (null buffer: only measures) up to maxBufLen
 * bytes; a character the encoding lacks becomes lossByte, or ends the conversion when lossByte is
 * 0. Gives the number of characters converted and their byte count in usedBufLen. */
OB_EXPORT OBIndex OBStringGetBytes(OBStringRef string, OBRange range, OBStringEncoding encoding, uint8_t lossByte, bool isExternalRepresentation, uint8_t* buffer, OBIndex maxBufLen, OBIndex* usedBufLen);
/* The whole string, NUL-terminated; false when it does not fit or does not convert. */
OB_EXPORT bool OBStringGetCString(OBStringRef string, char* buffer, OBIndex bufferSize, OBStringEncoding encoding);
/* The string's own NUL-terminated bytes in the encoding when it holds them, else null. */
OB_EXPORT const char* OBStringGetCStringPtr(OBStringRef string, OBStringEncoding encoding);

OB_EXTERN_C_END

#endif
