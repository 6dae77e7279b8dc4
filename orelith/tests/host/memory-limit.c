/* Requests that cannot be granted, made as a C host makes them: counts and lengths beyond what a
   container can hold, and, with the address space limited, a count of 2^31 elements. Each call gives
   null or leaves its object unchanged, and the host goes on working. */
#include "host-check.h"

#include <Dravia/Dravia.h>
#include <Obrion/Obrion.h>

#include <limits.h>
#include <stdint.h>
#include <sys/resource.h>

/* AddressSanitizer, as gcc and clang each announce it. */
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

static const void *values[1];
static const uint8_t bytes[16];
static const int32_t words[3] = {INT32_MIN, 2, INT32_MAX};

/* Refused before anything is allocated, in every build. */
static void beyond_any_container(void)
{
    CHECK(OBArrayCreate(NULL, values, (OBIndex)1 << 61, NULL) == NULL);
    CHECK(OBStringCreateWithBytes(NULL, bytes, LONG_MAX, kOBStringEncodingISOLatin1, false) == NULL);
    CHECK(DRSNewRegionWithData(words, SIZE_MAX & ~(size_t)3) == NULL);
    OBMutableArrayRef array = OBArrayCreateMutable(NULL, 0, NULL);
    OBArrayReplaceValues(array, OBRangeMake(0, 0), values, (OBIndex)1 << 61);
    CHECK(OBArrayGetCount(array) == 0);
    OBRelease(array);
}

/* Needs 16 GiB and more where 1 GiB is all there is. */
static void beyond_the_limit(void)
{
    const struct rlimit limit = {(rlim_t)1 << 30, (rlim_t)1 << 30};
    CHECK(setrlimit(RLIMIT_AS, &limit) == 0);
    CHECK(OBArrayCreate(NULL, values, (OBIndex)1 << 31, NULL) == NULL);
    CHECK(OBDataCreate(NULL, bytes, (OBIndex)1 << 31) == NULL);
    CHECK(OBStringCreateWithBytes(NULL, bytes, (OBIndex)1 << 31, kOBStringEncodingISOLatin1, false) == NULL);
    CHECK(DRSNewRegionWithData(words, (size_t)1 << 33) == NULL);
    OBMutableArrayRef array = OBArrayCreateMutable(NULL, 0, NULL);
    OBArrayReplaceValues(array, OBRangeMake(0, 0), values, (OBIndex)1 << 31);
    CHECK(OBArrayGetCount(array) == 0);
    OBRelease(array);
    DRColorSpaceRef gray = DRColorSpaceCreateDeviceGray();
    CHECK(DRBitmapContextCreate(NULL, 32767, 32767, 8, 0, gray, kDRImageAlphaNone) == NULL);
    DRColorSpaceRelease(gray);
}

int main(void)
{
    beyond_any_container();
#if !defined(UNDER_ADDRESS_SANITIZER)
    /* AddressSanitizer reserves terabytes of address space for itself, and reports an allocation it
       cannot make instead of failing it: only the plain build runs under a limit. */
    beyond_the_limit();
#endif
    /* The host goes on: ordinary requests are served. */
    OBArrayRef array = OBArrayCreate(NULL, values, 1, NULL);
    CHECK(OBArrayGetCount(array) == 1);
    OBRelease(array);
    const int32_t *data = NULL;
    size_t length = 0;
    DRSRegionRef region = DRSNewRegionWithData(words, sizeof words);
    CHECK(DRSGetRegionData(region, &data, &length) && length == sizeof words);
    DRSReleaseRegion(region);
    return host_check_status();
}
