#ifndef ORELITH_TNXCONVERSION_H
#define ORELITH_TNXCONVERSION_H

/* Conversion of interface values into render objects, as the flush uses it. Each result is a new
   render object holding one reference for the caller (release it with TNRenderRelease), or null.
   Colours are converted in the display RGB colour space. */

#include <Orelith/TNBase.h>
#include <Orelith/TNXObject.h>
#include <Obrion/OBArray.h>

TN_EXTERN_C_BEGIN

/* A render layer holding every property of the layer, sublayers and mask named by their object
   ids (resolved when a render context installs it); null when memory is short. */
TN_EXPORT void *TNXLayerCopyRenderLayer(TNXLayerRef layer);

/* An image as a render image, a colour as 4 premultiplied floats, a number or boolean as one
   float, a vector as its floats, a path as a render path; null for anything else (and for a
   backing store that has no render image), and when memory is short. */
TN_EXPORT void *TNXCopyRenderValue(OBTypeRef value);

/* A render array of the array's count; each slot holds what converter makes of the element, and
   is empty for a null element or one whose type is not typeID (when typeID is not 0). Null when
   memory is short or array is null.

   The converter runs on the calling thread with nothing locked, once per element in order; it
   returns a new render object (its reference goes to the array) or null, and may call the library
   to make it (TNXCopyRenderValue, say), but must not change the array. It must return normally
   (TNBase.h): an exception that leaves it is reported, and that element's slot stays empty. */
typedef void *(*TNXRenderValueConverter)(OBTypeRef value);
TN_EXPORT void *TNXCopyRenderArray(OBArrayRef array, OBTypeID typeID, TNXRenderValueConverter converter);

/* A render vector of one float per element (0 for an element that is not a number); null when
   memory is short or array is null. */
TN_EXPORT void *TNXCopyRenderNumberVector(OBArrayRef array);

TN_EXTERN_C_END

#endif
