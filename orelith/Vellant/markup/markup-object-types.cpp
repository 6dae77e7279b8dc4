// The object types of the markup: layers, animations and filters, with their property tables.
// Each table gives, per key, the declared type of the property and how its value is set.

#include "markup/markup-objects.h"
#include "markup/markup-type.h"

#include <Obrion/OBArray.h>
#include <Obrion/OBDictionary.h>
#include <Obrion/OBNumber.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <unordered_map>

namespace TNML {

namespace markup_object_types {

// --- conversions of property values ----------------------------------------------------------

template <class T, OBNumberType NumberType>
T number_value(OBTypeRef value)
{
    if (!value)
        return T(0);
    OBTypeID id = OBGetTypeID(value);
    if (id == OBBooleanGetTypeID())
        return OBBooleanGetValue(static_cast<OBBooleanRef>(value)) ? T(1) : T(0);
    T out = T(0);
    if (id == OBNumberGetTypeID())
        OBNumberGetValue(static_cast<OBNumberRef>(value), NumberType, &out);
    return out;
}

int32_t to_int(OBTypeRef v) { return number_value<int32_t, kOBNumberSInt32Type>(v); }
bool to_flag(OBTypeRef v) { return to_int(v) != 0; }
float to_float(OBTypeRef v) { return number_value<float, kOBNumberFloat32Type>(v); }
double to_double(OBTypeRef v) { return number_value<double, kOBNumberFloat64Type>(v); }

DRPoint to_point(OBTypeRef v)
{
    float p[2];
    vector_copy_values(v, 2, p);
    return DRPoint{p[0], p[1]};
}

DRSize to_size(OBTypeRef v)
{
    float p[2];
    vector_copy_values(v, 2, p);
    return DRSize{p[0], p[1]};
}

TNTransform3D to_transform(OBTypeRef v)
{
    TNTransform3D m;
    vector_copy_values(v, 16, &m.m11);
    return m;
}

// The affine part of a 3-D transform is m11, m12, m21, m22, m41, m42; a shorter vector gives
// a, b, c, d, tx, ty in order.
DRAffineTransform to_affine(OBTypeRef v)
{
    float m[16];
    vector_copy_values(v, 16, m);
    if (vector_count(v) >= 16)
        return DRAffineTransform{m[0], m[1], m[4], m[5], m[12], m[13]};
    return DRAffineTransform{m[0], m[1], m[2], m[3], m[4], m[5]};
}

template <class T>
T as(OBTypeRef v)
{
    return static_cast<T>(const_cast<void *>(v));
}

// --- tables ----------------------------------------------------------------------------------

constexpr int kUntyped = -1;

struct LayerProperty {
    const char *key;
    int type;   // registry index of the declared type, or kUntyped
    void (*set)(TNXLayerRef layer, OBTypeRef value);
};

void add_animations(TNXLayerRef layer, OBTypeRef value)
{
    if (OBGetTypeID(value) != OBDictionaryGetTypeID())
        return;
    auto dictionary = static_cast<OBDictionaryRef>(value);
    OBDictionaryApplyFunction(dictionary, [](const void *key, const void *animation, void *context) {
        if (animation && OBGetTypeID(animation) == animation_type_id() && key &&
            OBGetTypeID(key) == OBStringGetTypeID())
            TNXLayerAddAnimation(static_cast<TNXLayerRef>(context), static_cast<OBStringRef>(key),
                                 as<TNXAnimationRef>(animation));
    }, layer);
}

#define LAYER_SET(Call) [](TNXLayerRef l, OBTypeRef v) { Call; }

const LayerProperty kLayerProperties[] = {
    {"anchorPoint", kTypePoint, LAYER_SET(TNXLayerSetAnchorPoint(l, to_point(v)))},
    {"anchorPointZ", kTypeReal, nullptr},
    {"animations", kTypeDictionary, add_animations},
    {"autoreverses", kTypeBool, LAYER_SET(TNXLayerSetAutoreverses(l, to_flag(v)))},
    {"backgroundColor", kTypeColor, LAYER_SET(TNXLayerSetBackgroundColor(l, as<DRColorRef>(v)))},
    {"backgroundFilters", kTypeArray, LAYER_SET(TNXLayerSetBackgroundFilters(l, as<OBArrayRef>(v)))},
    {"beginTime", kTypeReal, LAYER_SET(TNXLayerSetBeginTime(l, to_double(v)))},
    {"borderColor", kTypeColor, LAYER_SET(TNXLayerSetBorderColor(l, as<DRColorRef>(v)))},
    {"borderWidth", kTypeReal, LAYER_SET(TNXLayerSetBorderWidth(l, to_float(v)))},
    {"bounds", kTypeRect, LAYER_SET(TNXLayerSetBounds(l, vector_rect(v)))},
    {"compositingFilter", kTypeFilter, LAYER_SET(TNXLayerSetCompositingFilter(l, v))},
    {"contents", kUntyped, LAYER_SET(TNXLayerSetContents(l, v))},
    {"contentsCenter", kTypeRect, LAYER_SET(TNXLayerSetContentsCenter(l, vector_rect(v)))},
    {"contentsGravity", kTypeString, LAYER_SET(TNXLayerSetContentsGravity(l, as<OBStringRef>(v)))},
    {"contentsRect", kTypeRect, LAYER_SET(TNXLayerSetContentsRect(l, vector_rect(v)))},
    {"contentsTransform", kUntyped, LAYER_SET(TNXLayerSetContentsTransform(l, to_affine(v)))},
    {"cornerRadius", kTypeReal, LAYER_SET(TNXLayerSetCornerRadius(l, to_float(v)))},
    {"doubleSided", kTypeBool, LAYER_SET(TNXLayerSetDoubleSided(l, to_flag(v)))},
    {"duration", kTypeReal, LAYER_SET(TNXLayerSetDuration(l, to_double(v)))},
    {"edgeAntialiasingMask", kTypeInteger, LAYER_SET(TNXLayerSetEdgeAntialiasingMask(l, uint32_t(to_int(v))))},
    {"fillMode", kTypeString, LAYER_SET(TNXLayerSetFillMode(l, as<OBStringRef>(v)))},
    {"filters", kTypeArray, LAYER_SET(TNXLayerSetFilters(l, as<OBArrayRef>(v)))},
    {"hidden", kTypeBool, LAYER_SET(TNXLayerSetHidden(l, to_flag(v)))},
    {"magnificationFilter", kTypeString, LAYER_SET(TNXLayerSetMagnificationFilter(l, as<OBStringRef>(v)))},
    {"mask", kTypeLayer, LAYER_SET(TNXLayerSetMask(l, as<TNXLayerRef>(v)))},
    {"masksToBounds", kTypeBool, LAYER_SET(TNXLayerSetMasksToBounds(l, to_flag(v)))},
    {"minificationFilter", kTypeString, LAYER_SET(TNXLayerSetMinificationFilter(l, as<OBStringRef>(v)))},
    {"minificationFilterBias", kTypeReal, LAYER_SET(TNXLayerSetMinificationFilterBias(l, to_float(v)))},
    {"name", kTypeString, LAYER_SET(TNXLayerSetName(l, as<OBStringRef>(v)))},
    {"opacity", kTypeReal, LAYER_SET(TNXLayerSetOpacity(l, to_float(v)))},
    {"position", kTypePoint, LAYER_SET(TNXLayerSetPosition(l, to_point(v)))},
    {"repeatCount", kTypeReal, LAYER_SET(TNXLayerSetRepeatCount(l, to_float(v)))},
    {"repeatDuration", kTypeReal, LAYER_SET(TNXLayerSetRepeatDuration(l, to_double(v)))},
    {"shadowColor", kTypeColor, LAYER_SET(TNXLayerSetShadowColor(l, as<DRColorRef>(v)))},
    {"shadowOffset", kTypeSize, LAYER_SET(TNXLayerSetShadowOffset(l, to_size(v)))},
    {"shadowOpacity", kTypeReal, LAYER_SET(TNXLayerSetShadowOpacity(l, to_float(v)))},
    {"shadowRadius", kTypeReal, LAYER_SET(TNXLayerSetShadowRadius(l, to_float(v)))},
    {"sortsSublayers", kTypeBool, LAYER_SET(TNXLayerSetSortsSublayers(l, to_flag(v)))},
    {"speed", kTypeReal, LAYER_SET(TNXLayerSetSpeed(l, to_float(v)))},
    {"sublayerTransform", kTypeTransform, LAYER_SET(TNXLayerSetSublayerTransform(l, to_transform(v)))},
    {"sublayers", kTypeArray, LAYER_SET(TNXLayerSetSublayers(l, as<OBArrayRef>(v)))},
    {"timeOffset", kTypeReal, LAYER_SET(TNXLayerSetTimeOffset(l, to_double(v)))},
    {"transform", kTypeTransform, LAYER_SET(TNXLayerSetTransform(l, to_transform(v)))},
    {"zPosition", kTypeReal, LAYER_SET(TNXLayerSetZPosition(l, to_float(v)))},
};

#undef LAYER_SET

struct AnimationProperty {
    const char *key;
    int type;
    void (*set)(OBTypeRef animation, OBTypeRef value);
};

#define ANIMATION_SET(Call) [](OBTypeRef object, OBTypeRef v) { TNXAnimationRef a = as<TNXAnimationRef>(object); Call; }

const AnimationProperty kAnimationProperties[] = {
    {"additive", kTypeBool, ANIMATION_SET(TNXAnimationSetAdditive(a, to_flag(v)))},
    {"animations", kTypeArray, ANIMATION_SET(TNXAnimationSetAnimations(a, as<OBArrayRef>(v)))},
    {"autoreverses", kTypeBool, ANIMATION_SET(TNXAnimationSetAutoreverses(a, to_flag(v)))},
    {"beginTime", kTypeReal, ANIMATION_SET(TNXAnimationSetBeginTime(a, to_double(v)))},
    {"byValue", kUntyped, ANIMATION_SET(TNXAnimationSetByValue(a, v))},
    {"calculationMode", kTypeString, ANIMATION_SET(TNXAnimationSetCalculationMode(a, as<OBStringRef>(v)))},
    {"cumulative", kTypeBool, ANIMATION_SET(TNXAnimationSetCumulative(a, to_flag(v)))},
    {"duration", kTypeReal, ANIMATION_SET(TNXAnimationSetDuration(a, to_double(v)))},
    {"endAngle", kTypeReal, ANIMATION_SET(TNXAnimationSetEndAngle(a, to_float(v)))},
    {"endProgress", kTypeReal, ANIMATION_SET(TNXAnimationSetEndProgress(a, to_float(v)))},
    {"fillMode", kTypeString, ANIMATION_SET(TNXAnimationSetFillMode(a, as<OBStringRef>(v)))},
    {"filter", kTypeFilter, ANIMATION_SET(TNXAnimationSetFilter(a, v))},
    {"frameInterval", kTypeReal, ANIMATION_SET(TNXAnimationSetFrameInterval(a, to_float(v)))},
    {"fromValue", kUntyped, ANIMATION_SET(TNXAnimationSetFromValue(a, v))},
    {"keyPath", kTypeString, ANIMATION_SET(TNXAnimationSetKeyPath(a, as<OBStringRef>(v)))},
    {"keyTimes", kTypeArray, ANIMATION_SET(TNXAnimationSetKeyTimes(a, as<OBArrayRef>(v)))},
    {"path", kTypePath, ANIMATION_SET(TNXAnimationSetPath(a, as<DRPathRef>(v)))},
    {"removedOnCompletion", kTypeBool, ANIMATION_SET(TNXAnimationSetRemovedOnCompletion(a, to_flag(v)))},
    {"repeatCount", kTypeReal, ANIMATION_SET(TNXAnimationSetRepeatCount(a, to_float(v)))},
    {"repeatDuration", kTypeReal, ANIMATION_SET(TNXAnimationSetRepeatDuration(a, to_double(v)))},
    {"rotationMode", kTypeString, ANIMATION_SET(TNXAnimationSetRotationMode(a, as<OBStringRef>(v)))},
    {"roundsToInteger", kTypeBool, ANIMATION_SET(TNXAnimationSetRoundsToInteger(a, to_flag(v)))},
    {"speed", kTypeReal, ANIMATION_SET(TNXAnimationSetSpeed(a, to_float(v)))},
    {"startAngle", kTypeReal, ANIMATION_SET(TNXAnimationSetStartAngle(a, to_float(v)))},
    {"startProgress", kTypeReal, ANIMATION_SET(TNXAnimationSetStartProgress(a, to_float(v)))},
    {"subtype", kTypeString, ANIMATION_SET(TNXAnimationSetSubtype(a, as<OBStringRef>(v)))},
    {"timeOffset", kTypeReal, ANIMATION_SET(TNXAnimationSetTimeOffset(a, to_double(v)))},
    {"timingFunction", kTypeTimingFunction,
     ANIMATION_SET(TNXAnimationSetTimingFunction(a, as<TNXTimingFunctionRef>(v)))},
    {"timingFunctions", kTypeArray, ANIMATION_SET(TNXAnimationSetTimingFunctions(a, as<OBArrayRef>(v)))},
    {"toValue", kUntyped, ANIMATION_SET(TNXAnimationSetToValue(a, v))},
    {"type", kTypeString, ANIMATION_SET(TNXAnimationSetType(a, as<OBStringRef>(v)))},
    {"valueFunction", kTypeValueFunction,
     ANIMATION_SET(TNXAnimationSetValueFunction(a, as<TNXValueFunctionRef>(v)))},
    {"values", kTypeArray, ANIMATION_SET(TNXAnimationSetValues(a, as<OBArrayRef>(v)))},
};

#undef ANIMATION_SET

struct FilterProperty {
    const char *key;
    int type;
};

const FilterProperty kFilterProperties[] = {
    {"inputBias", kTypeReal}, {"inputDensity", kTypeReal}, {"inputPosition", kTypeReal},
    {"inputRadius", kTypeReal}, {"inputScale", kTypeReal}, {"inputClip", kTypeBool},
    {"inputColor", kTypeColor}, {"inputColor0", kTypeColor}, {"inputColor1", kTypeColor},
    {"inputPoint0", kTypePoint}, {"inputPoint1", kTypePoint},
};

// A table's rows by key atom; made with the type, read-only afterwards.
template <class Row>
class PropertyTable {
public:
    template <size_t N>
    explicit PropertyTable(const Row (&rows)[N])
    {
        for (const Row &row : rows)
            _rows.emplace(TNInternAtomWithCString(row.key), &row);
    }
    const Row *find(TNAtom key) const
    {
        auto it = _rows.find(key);
        return it == _rows.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<TNAtom, const Row *> _rows;
};

// The declared type of a row, or null.
template <class Row>
Type *declared_type(const Row *row)
{
    return row && row->type != kUntyped ? type_at_index(uint32_t(row->type)) : nullptr;
}

// True when the value may be handed to the setter of a property of that declared type.
template <class Row>
bool value_fits(const Row *row, OBTypeRef value)
{
    Type *type = declared_type(row);
    return !type || OBGetTypeID(value) == type->value_type_id();
}

class TNXLayer final : public TNXType {
public:
    TNXLayer(const char *name, OBStringRef layer_class)
        : TNXType(name, TNXLayerGetTypeID()), _class(layer_class), _table(kLayerProperties) {}
    void begin_element(Context &, ElementFrame &frame) override
    {
        set_new_value(frame, TNXLayerCreate(_class));
        frame.state = kElementProperties;
    }
    Type *property_type(Context &, OBTypeRef, TNAtom key) override { return declared_type(_table.find(key)); }
    void set_property(Context &context, OBTypeRef object, TNAtom key, OBTypeRef value) override
    {
        const LayerProperty *row = _table.find(key);
        if (!row || !row->set) {
            context.report_warning("Unknown layer property: %d", int(key));
            return;
        }
        if (value_fits(row, value))
            row->set(as<TNXLayerRef>(object), value);
    }

private:
    OBStringRef _class;
    PropertyTable<LayerProperty> _table;
};

class TNXAnimation final : public TNXType {
public:
    TNXAnimation(const char *name, uint32_t index)
        : TNXType(name, animation_type_id()), _index(index), _table(kAnimationProperties) {}
    void begin_element(Context &, ElementFrame &frame) override
    {
        set_new_value(frame, make_animation(_index));
        frame.state = kElementProperties;
    }
    Type *property_type(Context &, OBTypeRef, TNAtom key) override { return declared_type(_table.find(key)); }
    void set_property(Context &context, OBTypeRef object, TNAtom key, OBTypeRef value) override
    {
        const AnimationProperty *row = _table.find(key);
        if (!row || !row->set) {
            context.report_warning("Unknown animation property: %d", int(key));
            return;
        }
        if (value_fits(row, value))
            row->set(object, value);
    }

private:
    uint32_t _index;   // registry index: which animation class
    PropertyTable<AnimationProperty> _table;
};

class TNXFilter final : public TNXType {
public:
    TNXFilter(const char *name) : TNXType(name, filter_type_id()), _table(kFilterProperties) {}
    void begin_element(Context &context, ElementFrame &frame) override
    {
        frame.state = kElementProperties;
        const char *filter_name = find_attribute(frame.attributes, "filter");
        if (!filter_name) {
            context.report_error("Filter name not specified");
            return;
        }
        OBTypeRef filter = make_filter(filter_name);
        if (!filter)
            context.report_error("Unable to create filter: %s", filter_name);
        set_new_value(frame, filter);
    }
    Type *property_type(Context &, OBTypeRef, TNAtom key) override { return declared_type(_table.find(key)); }
    void set_property(Context &, OBTypeRef object, TNAtom key, OBTypeRef value) override
    {
        filter_set_value(object, key, value);
    }

private:
    PropertyTable<FilterProperty> _table;
};

} // namespace markup_object_types

using namespace markup_object_types;

Type *make_object_type(uint32_t index)
{
    switch (index) {
    case kTypeLayer: return new TNXLayer("TNLayer", kTNXLayer);
    case kTypeTransformLayer: return new TNXLayer("TNTransformLayer", kTNXTransformLayer);
    case kTypeBasicAnimation: return new TNXAnimation("TNBasicAnimation", index);
    case kTypeKeyframeAnimation: return new TNXAnimation("TNKeyframeAnimation", index);
    case kTypeTransition: return new TNXAnimation("TNTransition", index);
    case kTypeAnimationGroup: return new TNXAnimation("TNAnimationGroup", index);
    case kTypeFilter: return new TNXFilter("TNFilter");
    default: return nullptr;
    }
}

} // namespace TNML
