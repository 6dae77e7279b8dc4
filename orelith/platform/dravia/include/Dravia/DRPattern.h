#ifndef DRAVIA_DRPATTERN_H
#define DRAVIA_DRPATTERN_H

/* Patterns: a cell repeated over the plane. Patterns made from an image are coloured tiling patterns
 * (type 0) whose cell is the whole image at bounds (0, 0, width, height), stepped by its size. */

#include <Dravia/DRImage.h>

DR_EXTERN_C_BEGIN

enum { kDRPatternTypeTiling = 0 };
enum { kDRPatternTilingNoDistortion = 0, kDRPatternTilingConstantSpacingMinimalDistortion = 1,
       kDRPatternTilingConstantSpacing = 2 };

DR_EXPORT DRTypeID DRPatternGetTypeID(void);
/* Null for a null image or a mask. */
DR_EXPORT DRPatternRef DRPatternCreateWithImage(DRImageRef image);
DR_EXPORT DRPatternRef DRPatternRetain(DRPatternRef pattern);
DR_EXPORT void DRPatternRelease(DRPatternRef pattern);
DR_EXPORT int32_t DRPatternGetType(DRPatternRef pattern);
DR_EXPORT int32_t DRPatternGetTiling(DRPatternRef pattern);
DR_EXPORT DRSize DRPatternGetStep(DRPatternRef pattern);
/* Maps pattern space into the user space of the context that fills with the pattern. */
DR_EXPORT DRAffineTransform DRPatternGetMatrix(DRPatternRef pattern);
DR_EXPORT DRRect DRPatternGetBounds(DRPatternRef pattern);
DR_EXPORT DRImageRef DRPatternGetImage(DRPatternRef pattern);
DR_EXPORT bool DRPatternIsOpaque(DRPatternRef pattern);
DR_EXPORT bool DRPatternIsColored(DRPatternRef pattern);

DR_EXTERN_C_END

#endif
