#ifndef ORELITH_TNXFILTER_H
#define ORELITH_TNXFILTER_H

/* Filters, timing functions, value functions and vectors of the object interface: the values that
   layers and animations refer to. Each is converted into its render counterpart when a layer or
   animation that uses it is flushed. */

#include <Orelith/TNBase.h>
#include <Orelith/TNXObject.h>
#include <Dravia/DRGeometry.h>
#include <Obrion/OBString.h>

TN_EXTERN_C_BEGIN

/* A named image filter ("gaussianBlur", "multiplyColor", ...) with parameter values by key; only
   the types the renderer implements have an effect. A new filter is enabled. Changing a filter
   does not mark the layers that use it: the change reaches the screen when one of their filter
   properties is set again. */
TN_EXPORT TNXFilterRef TNXFilterCreate(OBStringRef type);
TN_EXPORT OBStringRef TNXFilterGetType(TNXFilterRef filter);
/* The name is kept as an immutable copy (strings, arrays, dictionaries) or retained. */
TN_EXPORT OBTypeRef TNXFilterGetName(TNXFilterRef filter);
TN_EXPORT void TNXFilterSetName(TNXFilterRef filter, OBTypeRef name);
TN_EXPORT bool TNXFilterIsEnabled(TNXFilterRef filter);
TN_EXPORT void TNXFilterSetEnabled(TNXFilterRef filter, bool enabled);
/* The value stored under the key, not retained; null when absent. A key no one has used before
   creates no atom. (The name lacks its second "F": it is the only getter of filter values.) */
TN_EXPORT OBTypeRef TNXilterGetValue(TNXFilterRef filter, OBStringRef key);
/* Stores the value retained under the key. */
TN_EXPORT void TNXFilterSetValue(TNXFilterRef filter, OBStringRef key, OBTypeRef value);

/* A cubic Bezier timing curve from (0, 0) to (1, 1) with control points (c1x, c1y), (c2x, c2y). */
TN_EXPORT TNXTimingFunctionRef TNXTimingFunctionCreate(float c1x, float c1y, float c2x, float c2y);
/* The shared curve of one of the five names below, not retained (the same object on every call);
   null for any other name. */
TN_EXPORT TNXTimingFunctionRef TNXTimingFunctionGetFunctionWithName(OBStringRef name);
/* c1x, c1y, c2x, c2y for the indexes 0 to 3; 0 for any other index. */
TN_EXPORT float TNXTimingFunctionGetControlPoint(TNXTimingFunctionRef function, uint32_t index);

TN_EXTERN const OBStringRef kTNXTimingFunctionDefault;
TN_EXTERN const OBStringRef kTNXTimingFunctionLinear;
TN_EXTERN const OBStringRef kTNXTimingFunctionEaseIn;
TN_EXTERN const OBStringRef kTNXTimingFunctionEaseOut;
TN_EXTERN const OBStringRef kTNXTimingFunctionEaseInEaseOut;

/* The shared value function of a name below, not retained; null for any other name. */
TN_EXPORT TNXValueFunctionRef TNXValueFunctionGetFunctionWithName(OBStringRef name);
TN_EXPORT OBStringRef TNXValueFunctionGetName(TNXValueFunctionRef function);

TN_EXTERN const OBStringRef kTNXValueFunctionRotateX;
TN_EXTERN const OBStringRef kTNXValueFunctionRotateY;
TN_EXTERN const OBStringRef kTNXValueFunctionRotateZ;
TN_EXTERN const OBStringRef kTNXValueFunctionScale;
TN_EXTERN const OBStringRef kTNXValueFunctionScaleX;
TN_EXTERN const OBStringRef kTNXValueFunctionScaleY;
TN_EXTERN const OBStringRef kTNXValueFunctionScaleZ;
TN_EXTERN const OBStringRef kTNXValueFunctionTranslate;
TN_EXTERN const OBStringRef kTNXValueFunctionTranslateX;
TN_EXTERN const OBStringRef kTNXValueFunctionTranslateY;
TN_EXTERN const OBStringRef kTNXValueFunctionTranslateZ;

/* An immutable vector holding a copy of count floats; null when values is null and count is not 0,
   or the vector cannot be made. */
TN_EXPORT TNXVectorRef TNXVectorCreate(uint32_t count, const float *values);
/* (x, y, x + width, y + height). */
TN_EXPORT TNXVectorRef TNXVectorCreateRect(DRRect rect);
TN_EXPORT uint32_t TNXVectorGetCount(TNXVectorRef vector);
/* 0 for an index not below the count. */
TN_EXPORT float TNXVectorGetValue(TNXVectorRef vector, uint32_t index);
/* Writes min(count, the vector's count) floats and zeros up to count. */
TN_EXPORT void TNXVectorCopyValues(TNXVectorRef vector, uint32_t count, float *values);
/* The first four floats (missing ones 0) as x0, y0, x1, y1: the rectangle (x0, y0, x1 - x0, y1 - y0). */
TN_EXPORT DRRect TNXVectorGetRect(TNXVectorRef vector);

/* The filter as a render filter (release it with TNRenderRelease), kept and shared by later calls
   until the filter changes; null for a filter without type, and when memory is short (a parameter
   would be missing). */
TN_EXPORT void *TNXFilterCopyRenderFilter(TNXFilterRef filter);

TN_EXTERN_C_END

#endif
