// A layer's timing, built from its timing properties, and times carried between layers: up through
// each layer's parent time, down through each layer's local time.

#include "render/model/layer-atoms.h"
#include "objects/layer-conversion.h"
#include "objects/layer-object.h"
#include "render/model/timing.h"

#include <Orelith/TNXLayerFrame.h>
#include <Obrion/OBString.h>

#include <cmath>

using namespace TN;

namespace {

double floating(const void *value, TNAttributeType type)
{
    return type == kTNAttributeDouble ? *static_cast<const double *>(value) : 0.0;
}

// One entry of the attribute list, newest first: an older entry of a competing property
// (repeatCount against repeatDuration) overwrites what a newer one set.
void apply_timing_entry(TNAtom atom, const void *value, TNAttributeType type, void *argument)
{
    auto *timing = static_cast<Render::Timing *>(argument);
    const bool integer = type == kTNAttributeLong || type == kTNAttributeULong;
    switch (atom) {
    case kAtomAutoreverses:
        if (integer && *static_cast<const int32_t *>(value) != 0)
            Render::Object::set_flags(timing, Render::Timing::kTimingAutoreverses);
        break;
    case kAtomBeginTime: timing->set_begin_time(floating(value, type)); break;
    case kAtomTimeOffset: timing->set_time_offset(floating(value, type)); break;
    case kAtomDuration: timing->set_duration(float(floating(value, type))); break;
    case kAtomSpeed: timing->set_speed(float(floating(value, type))); break;
    case kAtomRepeatCount: timing->set_repeat(float(floating(value, type))); break;
    case kAtomRepeatDuration:
        timing->set_repeat(float(floating(value, type)));
        Render::Object::set_flags(timing, Render::Timing::kTimingRepeatDuration);
        break;
    case kAtomFillMode: {
        static const struct {
            OBStringRef name;
            uint16_t flags;
        } kModes[] = {
            {kTNXFillModeForwards, Render::Timing::kTimingFillForwards},
            {kTNXFillModeBackwards, Render::Timing::kTimingFillBackwards},
            {kTNXFillModeBoth, Render::Timing::kTimingFillForwards | Render::Timing::kTimingFillBackwards},
        };
        const auto mode = *static_cast<const OBTypeRef *>(value);
        if (type != kTNAttributeObject && type != kTNAttributeCopiedObject)
            break;
        for (const auto &m : kModes)
            if (mode && OBEqual(mode, m.name))
                Render::Object::set_flags(timing, m.flags);
        break;
    }
    default: break;
    }
}

TNXLayer *common_ancestor(TNXLayer *from, TNXLayer *to)
{
    if (!from || !to)
        return nullptr;
    for (TNXLayer *layer = from; layer; layer = layer->superlayer)
        if (layer_is_self_or_ancestor(to, layer))
            return layer;
    return nullptr;
}

// Calls visit(layer) for the layers below common down to to, top to bottom; stops at false.
template <class Visit>
bool walk_down(TNXLayer *common, TNXLayer *to, Visit visit)
{
    uint32_t depth = 0;
    for (TNXLayer *layer = to; layer && layer != common; layer = layer->superlayer)
        ++depth;
    for (uint32_t level = depth; level > 0; --level) {
        TNXLayer *layer = to;
        for (uint32_t i = 1; i < level; ++i)
            layer = layer->superlayer;
        if (!visit(layer))
            return false;
    }
    return true;
}

} // namespace

namespace TN {

Render::Timing *new_timing_from_attributes(const TNAttributeList *list)
{
    auto *timing = new Render::Timing();
    TNAttributeListApply(list, apply_timing_entry, timing);
    return timing;
}

Render::Timing *layer_timing(TNXLayer *layer)
{
    if (!(layer->flags_b & kLayerHasTiming))
        return nullptr;
    if (!layer->timing) {
        auto *timing = new Render::Timing();
        TNAttributeListApply(layer->attributes, apply_timing_entry, timing);
        layer->timing = timing;
    }
    return static_cast<Render::Timing *>(layer->timing);
}

double layer_time_from_root(TNXLayer *layer, double time)
{
    walk_down(nullptr, layer, [&](TNXLayer *l) {
        if (Render::Timing *timing = layer_timing(l)) {
            // Linear and folded, without the active test: a layer not active now still places
            // the time in its own time line rather than giving no time at all.
            time = timing->time_offset() + timing->speed() * (time - timing->begin_time());
            timing->fold_time(time, nullptr);
        }
        return true;
    });
    return time;
}

} // namespace TN

double TNXLayerConvertTime(TNXLayerRef from, TNXLayerRef to, double time)
{
    if (from == to)
        return time;
    TNXLayer *common = common_ancestor(from, to);
    // Going up, the iteration is the one the time itself falls in as a parent time.
    for (TNXLayer *layer = from; layer && layer != common; layer = layer->superlayer)
        if (Render::Timing *timing = layer_timing(layer))
            timing->parent_time(time, time);
    const bool active = walk_down(common, to, [&](TNXLayer *layer) {
        Render::Timing *timing = layer_timing(layer);
        return !timing || timing->local_time(time, nullptr);
    });
    return active ? time : -1.0;
}
