#ifndef DRAVIA_DRAVIA_H
#define DRAVIA_DRAVIA_H

/* Dravia, the 2-D graphics library: geometry, regions, colour, images, drawing contexts, paths,
 * patterns, fonts, documents and blits. */

#include <Dravia/DRBase.h>
#include <Dravia/DRBlt.h>
#include <Dravia/DRColor.h>
#include <Dravia/DRContext.h>
#include <Dravia/DRFont.h>
#include <Dravia/DRGeometry.h>
#include <Dravia/DRImage.h>
#include <Dravia/DRImageSource.h>
#include <Dravia/DRPDFDocument.h>
#include <Dravia/DRPath.h>
#include <Dravia/DRPattern.h>
#include <Dravia/DRRegion.h>

#endif
