#ifndef DRAVIA_DRCOLOR_H
#define DRAVIA_DRCOLOR_H

/* Colour spaces, colours and colour transforms.
 *
 * Spaces and their type numbers (DRColorSpaceGetType):
 *   0 device gray, 1 device RGB, 6 named space (generic gray, generic RGB, sRGB, display RGB),
 *   7 pattern space.
 * A named space's descriptor starts with a 32-bit word naming it: 1 generic gray, 2 generic RGB,
 * 3 sRGB, 4 display RGB. Device RGB, display RGB and sRGB are the same space (sRGB) and compare equal;
 * device gray has the sRGB tone curve; generic gray and generic RGB have the pure gamma curves 2.2 and 1.8
 * with the sRGB primaries.
 * Colour components are given without premultiplication, alpha last.
 * Every object kind here and in the other Dravia headers is a base-object class: OBRetain, OBRelease,
 * OBEqual, OBHash and OBGetTypeID work on them, and DR...GetTypeID tells the kinds apart. */

#include <Dravia/DRBase.h>
#include <Obrion/OBDictionary.h>
#include <Obrion/OBString.h>

DR_EXTERN_C_BEGIN

typedef struct DRColorSpace *DRColorSpaceRef;
typedef struct DRColor *DRColorRef;
typedef struct DRColorTransform *DRColorTransformRef;
typedef struct DRPattern *DRPatternRef;

typedef enum DRColorSpaceModel {
    kDRColorSpaceModelUnknown = -1,
    kDRColorSpaceModelMonochrome = 0,
    kDRColorSpaceModelRGB = 1,
    kDRColorSpaceModelPattern = 6
} DRColorSpaceModel;

enum {
    kDRColorSpaceTypeDeviceGray = 0,
    kDRColorSpaceTypeDeviceRGB = 1,
    kDRColorSpaceTypeNamed = 6,
    kDRColorSpaceTypePattern = 7
};

enum {
    kDRColorSpaceIDGenericGray = 1,
    kDRColorSpaceIDGenericRGB = 2,
    kDRColorSpaceIDSRGB = 3,
    kDRColorSpaceIDDisplayRGB = 4
};

/* Names for DRColorSpaceCreateWithName; each string's text is its own identifier ("kDRColorSpaceSRGB"). */
DR_EXTERN const OBStringRef kDRColorSpaceSRGB;
DR_EXTERN const OBStringRef kDRColorSpaceGenericRGB;
DR_EXTERN const OBStringRef kDRColorSpaceGenericGray;

DR_EXPORT DRTypeID DRColorSpaceGetTypeID(void);
/* One shared object, handed out with a reference each time. */
DR_EXPORT DRColorSpaceRef DRColorSpaceCreateDisplayRGB(void);
DR_EXPORT DRColorSpaceRef DRColorSpaceCreateDeviceRGB(void);
DR_EXPORT DRColorSpaceRef DRColorSpaceCreateDeviceGray(void);
/* A space by one of the names above (compared as text); null for any other name. */
DR_EXPORT DRColorSpaceRef DRColorSpaceCreateWithName(OBStringRef name);
/* A pattern space; `base` (may be null) is the space of the colour of an uncoloured pattern. */
DR_EXPORT DRColorSpaceRef DRColorSpaceCreatePattern(DRColorSpaceRef base);
DR_EXPORT DRColorSpaceRef DRColorSpaceRetain(DRColorSpaceRef space);
DR_EXPORT void DRColorSpaceRelease(DRColorSpaceRef space);
DR_EXPORT bool DRColorSpaceEqualToColorSpace(DRColorSpaceRef s1, DRColorSpaceRef s2);
DR_EXPORT DRColorSpaceModel DRColorSpaceGetModel(DRColorSpaceRef space);
DR_EXPORT int32_t DRColorSpaceGetType(DRColorSpaceRef space);
/* The descriptor words of a named space (null for the others). */
DR_EXPORT const void *DRColorSpaceGetDescriptor(DRColorSpaceRef space);
/* Colour components without alpha: 1 gray, 3 RGB, 0 pattern. */
DR_EXPORT size_t DRColorSpaceGetNumberOfComponents(DRColorSpaceRef space);
DR_EXPORT DRColorSpaceRef DRColorSpaceGetBaseColorSpace(DRColorSpaceRef space);

DR_EXPORT DRTypeID DRColorGetTypeID(void);
/* Components: the space's components then alpha. Null for a null or pattern space. */
DR_EXPORT DRColorRef DRColorCreate(DRColorSpaceRef space, const DRFloat *components);
/* `space` is a pattern space; components are those of its base space then alpha (just alpha without one). */
DR_EXPORT DRColorRef DRColorCreateWithPattern(DRColorSpaceRef space, DRPatternRef pattern, const DRFloat *components);
/* A colour in generic RGB (gamma 1.8), not sRGB: drawn as a layer colour it is matched into display RGB,
 * so 0.5 gives byte 146 (0 and 1 stay 0 and 255). A colour of DRColorCreate in device RGB or sRGB keeps
 * its bytes: 0.5 gives 128. */
DR_EXPORT DRColorRef DRColorCreateGenericRGB(DRFloat red, DRFloat green, DRFloat blue, DRFloat alpha);
DR_EXPORT DRColorRef DRColorRetain(DRColorRef color);
DR_EXPORT void DRColorRelease(DRColorRef color);
DR_EXPORT bool DRColorEqualToColor(DRColorRef c1, DRColorRef c2);
DR_EXPORT size_t DRColorGetNumberOfComponents(DRColorRef color);
DR_EXPORT const DRFloat *DRColorGetComponents(DRColorRef color);
DR_EXPORT DRFloat DRColorGetAlpha(DRColorRef color);
DR_EXPORT DRColorSpaceRef DRColorGetColorSpace(DRColorRef color);
DR_EXPORT DRPatternRef DRColorGetPattern(DRColorRef color);

/* A transform converts colours of any source space into its destination space. */
DR_EXPORT DRTypeID DRColorTransformGetTypeID(void);
/* `options` is reserved (null). Null for a null, pattern or unknown destination. */
DR_EXPORT DRColorTransformRef DRColorTransformCreate(DRColorSpaceRef destination, OBDictionaryRef options);
DR_EXPORT DRColorTransformRef DRColorTransformRetain(DRColorTransformRef transform);
DR_EXPORT void DRColorTransformRelease(DRColorTransformRef transform);
DR_EXPORT DRColorSpaceRef DRColorTransformGetColorSpace(DRColorTransformRef transform);
/* Converts the colour components (without alpha) of `source` into the destination's; `intent` is reserved
 * (0). False (and `out` untouched) when either space cannot be converted. */
DR_EXPORT bool DRColorTransformConvertColorComponents(DRColorTransformRef transform, DRColorSpaceRef source,
                                                      int32_t intent, const DRFloat *in, DRFloat *out);
/* False when colours of `source` need no conversion to reach the destination. */
DR_EXPORT bool DRColorTransformConvertNeedsCMS(DRColorTransformRef transform, DRColorSpaceRef source, int32_t intent);

/* A code fragment describes a conversion: either a list of steps (tone curves and 3 x 4 matrices, applied
 * in order to linear channel values) or a lookup image of converted colours. */
enum { kDRColorCodeStepMatrix = 0x6d747278 /* 'mtrx' */ };

/* One step: 13 32-bit words. A curve step (kind 0-4) has its channel (0 red, 1 green, 2 blue) and then the
 * parameters g, a, b, c, d, e, f, as many as the kind has (1, 3, 4, 5, 7). The curve maps x >= 0 to
 * (a x + b)^g + e when x >= d and to c x + f below d (kinds with fewer parameters: a = 1, b = c = d = e = f
 * = 0, kinds 1 and 2 with d = -b / a). A matrix step has rows r of four floats m[r][0..2] and offset m[r][3]. */
typedef struct DRColorCodeStep {
    int32_t kind;
    union {
        struct { int32_t channel; float params[11]; } curve;
        float matrix[3][4];
    } u;
} DRColorCodeStep;

/* The lookup pixels are `lookup_size` rows of `lookup_size` 32-bit pixels (blue, green, red, alpha in memory,
 * alpha 255). Pixel i (counted row by row) holds the conversion of the colour of index i in a cube of
 * side s = the largest whole number with s * s * s <= lookup_size * lookup_size: red = (i % s) / (s - 1),
 * green = (i / s % s) / (s - 1), blue = (i / s / s) / (s - 1); pixels past the cube are zero. */
typedef struct DRColorCodeFragment {
    uint32_t magic;          /* 'frag' */
    uint32_t kind;           /* 0 steps, 1 lookup image */
    uint32_t source_type;
    uint32_t destination_type;
    uint32_t reserved;
    uint32_t step_count;
    const DRColorCodeStep *steps;
    uint32_t lookup_size;
    const uint32_t *lookup_pixels;
} DRColorCodeFragment;

/* `parametric` true asks for steps (`lookup_size` ignored), false for a lookup image of `lookup_size`
 * (at least 2). `intent` and `flags` are reserved (0). Null when no conversion is needed or on failure. */
DR_EXPORT DRColorCodeFragment *DRColorTransformCreateCodeFragment(DRColorTransformRef transform, DRColorSpaceRef source,
                                                                 int32_t intent, bool parametric, uint32_t flags,
                                                                 uint32_t lookup_size);
DR_EXPORT void DRColorCodeFragmentRelease(DRColorCodeFragment *fragment);

DR_EXTERN_C_END

#endif
