#ifndef DRAVIA_DRFONT_H
#define DRAVIA_DRFONT_H

/* Fonts found by name among the installed fonts. */

#include <Dravia/DRBase.h>

DR_EXTERN_C_BEGIN

typedef struct DRFont *DRFontRef;

DR_EXPORT DRTypeID DRFontGetTypeID(void);
/* A family name ("Liberation Sans"), a full name or a PostScript name, or a family that the font
 * configuration names as a metric-compatible replacement ("Arial"). Null when no installed font answers to
 * the name or its file cannot be loaded. */
DR_EXPORT DRFontRef DRFontCreateWithName(const char *name);
DR_EXPORT DRFontRef DRFontRetain(DRFontRef font);
DR_EXPORT void DRFontRelease(DRFontRef font);
DR_EXPORT const char *DRFontGetFamilyName(DRFontRef font);
DR_EXPORT const char *DRFontGetPostScriptName(DRFontRef font);
DR_EXPORT const char *DRFontGetFilePath(DRFontRef font);
DR_EXPORT int32_t DRFontGetUnitsPerEm(DRFontRef font);
DR_EXPORT size_t DRFontGetNumberOfGlyphs(DRFontRef font);

DR_EXTERN_C_END

#endif
