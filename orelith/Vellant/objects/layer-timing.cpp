// The timing properties of a layer, all in its attribute list. Each setter marks the timing
// group, notes that the layer has timing and drops the timing object built from the old values.

#include "render/model/layer-atoms.h"
#include "objects/layer-object.h"
#include "objects/property-rules.h"
#include "render/model/object.h"

#include <cmath>

// Keeps the timing properties as separate attribute entries and lets them be combined later:
// layer_timing builds one timing object from the whole list when it is first asked for. Setters
// therefore go through set_timing, which stores the entry and then discards that object. Getters
// read the entries and never the built object, each looking only at its own atom.
const OBStringRef kTNXFillModeForwards = __OBStringMakeConstantString("forwards");
const OBStringRef kTNXFillModeBackwards = __OBStringMakeConstantString("backwards");
const OBStringRef kTNXFillModeBoth = __OBStringMakeConstantString("both");
// Has no row in the table apply_timing_entry matches against, so it sets neither fill flag, the
// same as having no fill mode.
const OBStringRef kTNXFillModeRemoved = __OBStringMakeConstantString("removed");

using namespace TN;

namespace {

void set_timing(TNXLayerRef layer, TNAtom atom, TNAttributeType type, const void *value)
{
    if (!layer)
        return;
    layer_set_attribute(layer, atom, type, value, kLayerChangeTiming, kLayerHasTiming);
    // layer_timing reuses a non-null object without comparing it with the list, so a stale one
    // would hide the new value. The field is cleared before the reference is dropped, so the layer
    // never points at a released object.
    if (Render::Object *timing = layer->timing) {
        layer->timing = nullptr;
        Render::Object::unref(timing);
    }
}

// Turns a null layer into a null list, which spares the getters a check of their own.
const TNAttributeList *attributes(TNXLayerRef layer)
{
    return layer ? layer->attributes : nullptr;
}

} // namespace

double TNXLayerGetBeginTime(TNXLayerRef layer)
{
    return attribute_double(attributes(layer), kAtomBeginTime, 0.0);
}

// layer_time_from_root subtracts this before scaling by speed and adds the time offset afterwards:
// with a begin time of 2, a parent time of 5 enters the scaling as 3.
void TNXLayerSetBeginTime(TNXLayerRef layer, double beginTime)
{
    set_timing(layer, kAtomBeginTime, kTNAttributeDouble, &beginTime);
}

double TNXLayerGetDuration(TNXLayerRef layer)
{
    // An unset duration reads as infinity, not 0.
    return attribute_double(attributes(layer), kAtomDuration, HUGE_VAL);
}

// Stored as a double, but narrowed to float when the timing object is built, so the getter can
// return more precision than the timing uses.
void TNXLayerSetDuration(TNXLayerRef layer, double duration)
{
    set_timing(layer, kAtomDuration, kTNAttributeDouble, &duration);
}

float TNXLayerGetSpeed(TNXLayerRef layer)
{
    return attribute_float(attributes(layer), kAtomSpeed, 1.0f);
}

void TNXLayerSetSpeed(TNXLayerRef layer, float speed)
{
    set_timing(layer, kAtomSpeed, kTNAttributeFloat, &speed);
}

double TNXLayerGetTimeOffset(TNXLayerRef layer)
{
    return attribute_double(attributes(layer), kAtomTimeOffset, 0.0);
}

void TNXLayerSetTimeOffset(TNXLayerRef layer, double timeOffset)
{
    set_timing(layer, kAtomTimeOffset, kTNAttributeDouble, &timeOffset);
}

float TNXLayerGetRepeatCount(TNXLayerRef layer)
{
    return attribute_float(attributes(layer), kAtomRepeatCount, 0.0f);
}

void TNXLayerSetRepeatCount(TNXLayerRef layer, float repeatCount)
{
    set_timing(layer, kAtomRepeatCount, kTNAttributeFloat, &repeatCount);
}

double TNXLayerGetRepeatDuration(TNXLayerRef layer)
{
    return attribute_double(attributes(layer), kAtomRepeatDuration, 0.0);
}

// Competes with the repeat count: both entries feed set_repeat in the timing object, and this one
// also sets kTimingRepeatDuration. Each getter still reports its own entry.
void TNXLayerSetRepeatDuration(TNXLayerRef layer, double repeatDuration)
{
    set_timing(layer, kAtomRepeatDuration, kTNAttributeDouble, &repeatDuration);
}

bool TNXLayerGetAutoreverses(TNXLayerRef layer)
{
    return attribute_bool(attributes(layer), kAtomAutoreverses, false);
}

void TNXLayerSetAutoreverses(TNXLayerRef layer, bool autoreverses)
{
    set_timing(layer, kAtomAutoreverses, kTNAttributeBool, &autoreverses);
}

OBStringRef TNXLayerGetFillMode(TNXLayerRef layer)
{
    return static_cast<OBStringRef>(attribute_object(attributes(layer), kAtomFillMode));
}

void TNXLayerSetFillMode(TNXLayerRef layer, OBStringRef fillMode)
{
    // The entry is read back through a pointer to OBTypeRef, so the address passed is that of a
    // variable of this type.
    OBTypeRef value = fillMode;
    set_timing(layer, kAtomFillMode, kTNAttributeCopiedObject, &value);
}
