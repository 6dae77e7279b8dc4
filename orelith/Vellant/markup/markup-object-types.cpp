// The object types of the markup: layers, animations and filters, with their property tables.
// Each table gives, per key, the declared type of the property and how its value is set.

#include "markup/markup-objects.h"
#include "markup/markup-type.h"

#include <Obrion/OBArray.h>
#include <Obrion/OBDictionary.h>
#include <Obrion/OBNumber.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace TNML {

namespace markup_object_types {

// --- conversions of property values ----------------------------------------------------------
// An object converts as the base-object number and vector interfaces read it; plain numbers
// convert the same way, so a value read from an attribute sets what its element would.

template <class T, OBNumberType NumberType>
T number_value(OBTypeRef value)
{
    // Null gives 0, a boolean 0 or 1, and an object that is neither boolean nor number, such as a
    // string, gives 0. T and NumberType must describe the same representation, because
    // OBNumberGetValue writes straight into out.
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

// A real as a 32-bit integer: toward zero, saturated, 0 for NaN.
int32_t saturated_int(double d)
{
    // NaN fails both comparisons below and would reach the cast, whose result is undefined for it,
    // so it is caught first.
    if (std::isnan(d))
        return 0;
    // The limits are tested before the cast because converting a real outside the integer's range
    // is undefined. So 2.9 gives 2, -2.9 gives -2 and 1e10 gives 2147483647.
    if (d <= double(INT32_MIN))
        return INT32_MIN;
    if (d >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(d);
}

// The same conversion for a value that may not be an object: booleans, integers and reals convert
// directly, and a vector counts as 0. The integer version sends reals through saturated_int; the
// floating versions just change precision.
template <class T, OBNumberType NumberType>
T number_value(const PropertyValue &v)
{
    switch (v.kind) {
    case PropertyValue::kObject: return number_value<T, NumberType>(v.object);
    case PropertyValue::kBoolean: return v.flag ? T(1) : T(0);
    case PropertyValue::kInteger: return T(v.integer);
    case PropertyValue::kReal:
        if constexpr (NumberType == kOBNumberSInt32Type)
            return saturated_int(v.real);
        else
            return T(v.real);
    case PropertyValue::kVector: break;
    }
    return T(0);
}

int32_t to_int(const PropertyValue &v) { return number_value<int32_t, kOBNumberSInt32Type>(v); }
// Goes through the integer, so a plain real is cut toward zero before the test: 0.5 is false and
// 1.5 is true.
bool to_flag(const PropertyValue &v) { return to_int(v) != 0; }
float to_float(const PropertyValue &v) { return number_value<float, kOBNumberFloat32Type>(v); }
double to_double(const PropertyValue &v) { return number_value<double, kOBNumberFloat64Type>(v); }

// count floats, zeros past the vector's end; zeros for anything but a vector.
void copy_floats(const PropertyValue &v, uint32_t count, float *out)
{
    if (v.kind == PropertyValue::kObject) {
        // The converters below pass uninitialised arrays, so this call has to fill all count
        // floats, including those past the end of a short vector.
        vector_copy_values(v.object, count, out);
        return;
    }
    // Cleared first for the same reason. Two floats read with a count of 4 give those two and then
    // two zeros, and a plain number gives zeros only.
    memset(out, 0, sizeof(float) * count);
    // The smaller count bounds the copy on both sides: it neither reads past the vector nor writes
    // past out.
    if (v.kind == PropertyValue::kVector)
        memcpy(out, v.floats, sizeof(float) * std::min(v.count, count));
}

// The number of floats the value really has, which copy_floats hides by padding with zeros.
// to_affine needs it to tell the two layouts apart.
uint32_t float_count(const PropertyValue &v)
{
    if (v.kind == PropertyValue::kObject)
        return vector_count(v.object);
    return v.kind == PropertyValue::kVector ? v.count : 0;
}

DRPoint to_point(const PropertyValue &v)
{
    float p[2];
    copy_floats(v, 2, p);
    return DRPoint{p[0], p[1]};
}

DRSize to_size(const PropertyValue &v)
{
    float p[2];
    copy_floats(v, 2, p);
    return DRSize{p[0], p[1]};
}

// The first four floats as two corners.
DRRect to_rect(const PropertyValue &v)
{
    float c[4];
    copy_floats(v, 4, c);
    // Corners become origin and size: 10 20 110 70 gives origin (10, 20) and size 100 by 50. If
    // the second corner lies before the first, the size is negative; it is not reordered here.
    return DRRect{{c[0], c[1]}, {c[2] - c[0], c[3] - c[1]}};
}

TNTransform3D to_transform(const PropertyValue &v)
{
    TNTransform3D m;
    // Writes 16 floats starting at m11, so it relies on the struct being sixteen consecutive
    // floats in that order. Missing entries become 0, not those of the identity matrix.
    copy_floats(v, 16, &m.m11);
    return m;
}

// The affine part of a 3-D transform is m11, m12, m21, m22, m41, m42; a shorter vector gives
// a, b, c, d, tx, ty in order.
DRAffineTransform to_affine(const PropertyValue &v)
{
    float m[16];
    copy_floats(v, 16, m);
    // The count has to be asked for separately, as m is filled to 16 either way. A move by (30,
    // 40) stands at indexes 12 and 13 of a full matrix, but at 4 and 5 of the short form 1 0 0 1
    // 30 40.
    if (float_count(v) >= 16)
        return DRAffineTransform{m[0], m[1], m[4], m[5], m[12], m[13]};
    return DRAffineTransform{m[0], m[1], m[2], m[3], m[4], m[5]};
}

// A bare cast that drops const. It checks no type and takes no reference, so the type must be
// known beforehand, normally through value_fits.
template <class T>
T as(OBTypeRef v)
{
    return static_cast<T>(const_cast<void *>(v));
}

// Has a meaning for object values alone. value_fits lets plain numbers through unchecked, so a row
// using this cast must have a declared type that does not produce them, or be untyped.
template <class T>
T as(const PropertyValue &v)
{
    return as<T>(v.object);
}

// --- tables ----------------------------------------------------------------------------------

constexpr int kUntyped = -1;

// One row of the layer table. Rows are pointed to by PropertyTable and must outlive it.
struct LayerProperty {
    const char *key;
    int type;   // registry index of the declared type, or kUntyped
    // Called after value_fits has accepted the value. Null means the key is known and has a type
    // but cannot be set, which ends in the unknown-property warning.
    void (*set)(TNXLayerRef layer, const PropertyValue &value);
};

// One entry of a layer's "animations" dictionary: animations under string keys are added.
void add_animation_entry(TNXLayerRef layer, const void *key, const void *animation)
{
    // The tests run left to right so that no type ID is asked of a null pointer. An entry that
    // fails one is skipped without a message. Both routes into a layer, by dictionary and by
    // single entry, pass through this check.
    if (animation && OBGetTypeID(animation) == animation_type_id() && key && OBGetTypeID(key) == OBStringGetTypeID())
        TNXLayerAddAnimation(layer, static_cast<OBStringRef>(key), as<TNXAnimationRef>(animation));
}

// Setter of the "animations" row, used when the value arrives as a dictionary. It adds each entry
// to the layer and removes nothing the layer already has.
void add_animations(TNXLayerRef layer, const PropertyValue &property)
{
    OBTypeRef value = property.object;
    if (!value || OBGetTypeID(value) != OBDictionaryGetTypeID())
        return;
    auto dictionary = static_cast<OBDictionaryRef>(value);
    // The callback is a plain function pointer, so the lambda cannot capture the layer; it travels
    // as the context argument instead.
    OBDictionaryApplyFunction(dictionary, [](const void *key, const void *animation, void *context) {
        add_animation_entry(static_cast<TNXLayerRef>(context), key, animation);
    }, layer);
}

// Wraps one call in a lambda without captures, which converts to the function pointer in the row.
// Call sees the layer as l and the value as v. Its commas must stay inside parentheses, or the
// preprocessor takes them for further macro arguments.
#define LAYER_SET(Call) [](TNXLayerRef l, const PropertyValue &v) { Call; }

// Lookup goes through atoms, so the alphabetical order merely helps the reader; if a key stood
// here twice, the later row would win. The declared type must suit the conversion in the setter.
// Times are set as doubles and the other reals as floats. "contents" and "contentsTransform" are
// untyped and take objects of different types. "anchorPointZ" has a type, so its value can be
// read, but no setter, so it is warned about.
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
    {"bounds", kTypeRect, LAYER_SET(TNXLayerSetBounds(l, to_rect(v)))},
    {"compositingFilter", kTypeFilter, LAYER_SET(TNXLayerSetCompositingFilter(l, v.object))},
    {"contents", kUntyped, LAYER_SET(TNXLayerSetContents(l, v.object))},
    {"contentsCenter", kTypeRect, LAYER_SET(TNXLayerSetContentsCenter(l, to_rect(v)))},
    {"contentsGravity", kTypeString, LAYER_SET(TNXLayerSetContentsGravity(l, as<OBStringRef>(v)))},
    {"contentsRect", kTypeRect, LAYER_SET(TNXLayerSetContentsRect(l, to_rect(v)))},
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

// Like LayerProperty, but the setter takes a general object reference and casts it itself, which
// lets TNXAnimation pass on the object it was given.
struct AnimationProperty {
    const char *key;
    int type;
    void (*set)(OBTypeRef animation, const PropertyValue &value);
};

// Adds the cast to the animation type in front of the call, which sees the animation as a and the
// value as v.
#define ANIMATION_SET(Call) [](OBTypeRef object, const PropertyValue &v) { TNXAnimationRef a = as<TNXAnimationRef>(object); Call; }

// A single table serves the four animation elements, so a key meant for one class, such as
// "values" or "subtype", is passed to the setter for the others too. "byValue", "fromValue" and
// "toValue" are untyped because their type depends on the property being animated.
const AnimationProperty kAnimationProperties[] = {
    {"additive", kTypeBool, ANIMATION_SET(TNXAnimationSetAdditive(a, to_flag(v)))},
    {"animations", kTypeArray, ANIMATION_SET(TNXAnimationSetAnimations(a, as<OBArrayRef>(v)))},
    {"autoreverses", kTypeBool, ANIMATION_SET(TNXAnimationSetAutoreverses(a, to_flag(v)))},
    {"beginTime", kTypeReal, ANIMATION_SET(TNXAnimationSetBeginTime(a, to_double(v)))},
    {"byValue", kUntyped, ANIMATION_SET(TNXAnimationSetByValue(a, v.object))},
    {"calculationMode", kTypeString, ANIMATION_SET(TNXAnimationSetCalculationMode(a, as<OBStringRef>(v)))},
    {"cumulative", kTypeBool, ANIMATION_SET(TNXAnimationSetCumulative(a, to_flag(v)))},
    {"duration", kTypeReal, ANIMATION_SET(TNXAnimationSetDuration(a, to_double(v)))},
    {"endAngle", kTypeReal, ANIMATION_SET(TNXAnimationSetEndAngle(a, to_float(v)))},
    {"endProgress", kTypeReal, ANIMATION_SET(TNXAnimationSetEndProgress(a, to_float(v)))},
    {"fillMode", kTypeString, ANIMATION_SET(TNXAnimationSetFillMode(a, as<OBStringRef>(v)))},
    {"filter", kTypeFilter, ANIMATION_SET(TNXAnimationSetFilter(a, v.object))},
    {"frameInterval", kTypeReal, ANIMATION_SET(TNXAnimationSetFrameInterval(a, to_float(v)))},
    {"fromValue", kUntyped, ANIMATION_SET(TNXAnimationSetFromValue(a, v.object))},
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
    {"toValue", kUntyped, ANIMATION_SET(TNXAnimationSetToValue(a, v.object))},
    {"type", kTypeString, ANIMATION_SET(TNXAnimationSetType(a, as<OBStringRef>(v)))},
    {"valueFunction", kTypeValueFunction,
     ANIMATION_SET(TNXAnimationSetValueFunction(a, as<TNXValueFunctionRef>(v)))},
    {"values", kTypeArray, ANIMATION_SET(TNXAnimationSetValues(a, as<OBArrayRef>(v)))},
};

#undef ANIMATION_SET

// Has no setter: TNXFilter passes values on by key, and the table tells just how to read them.
struct FilterProperty {
    const char *key;
    int type;
};

// Not a list of the permitted keys. A key missing here has no declared type but is still handed to
// the filter.
const FilterProperty kFilterProperties[] = {
    {"inputBias", kTypeReal}, {"inputDensity", kTypeReal}, {"inputPosition", kTypeReal},
    {"inputRadius", kTypeReal}, {"inputScale", kTypeReal}, {"inputClip", kTypeBool},
    {"inputColor", kTypeColor}, {"inputColor0", kTypeColor}, {"inputColor1", kTypeColor},
    {"inputPoint0", kTypePoint}, {"inputPoint1", kTypePoint},
};

// A table's rows by key atom: atoms are small numbers, so the table is an array indexed by them.
// Made with the type, read-only afterwards.
template <class Row>
class PropertyTable {
public:
    // Taking the array by reference lets N be deduced. The table keeps pointers into it, so the
    // rows need static lifetime, as the constant arrays above have.
    template <size_t N>
    explicit PropertyTable(const Row (&rows)[N])
    {
        TNAtom atoms[N];
        TNAtom last = 0;
        for (size_t i = 0; i < N; ++i) {
            // Two passes are needed, since the largest atom has to be known before the array can
            // be sized. Atoms 3, 9 and 5 give ten slots, of which seven stay null.
            atoms[i] = TNInternAtomWithCString(rows[i].key);
            last = std::max(last, atoms[i]);
        }
        _rows.assign(size_t(last) + 1, nullptr);
        // Atom 0 is treated as no atom: its row is left out, so slot 0 stays null and looking up
        // key 0 finds nothing.
        for (size_t i = 0; i < N; ++i)
            if (atoms[i])
                _rows[atoms[i]] = &rows[i];
    }
    // Keys interned later can be larger than the last slot, so the bound is checked before
    // indexing. Both a key beyond the end and a gap give null.
    const Row *find(TNAtom key) const { return key < _rows.size() ? _rows[key] : nullptr; }

private:
    std::vector<const Row *> _rows;
};

// The declared type of a row, or null.
template <class Row>
Type *declared_type(const Row *row)
{
    // Null covers two cases, an unknown key and an untyped row. Callers that must tell them apart
    // look at the row itself, as set_from_table does.
    return row && row->type != kUntyped ? type_at_index(uint32_t(row->type)) : nullptr;
}

// True when the value may be handed to the setter of a property of that declared type. Plain
// numbers were read by the declared type itself.
template <class Row>
bool value_fits(const Row *row, const PropertyValue &value)
{
    if (value.kind != PropertyValue::kObject)
        return true;
    Type *type = declared_type(row);
    // An untyped property takes whatever object comes, null included, so its setter must cope with
    // that. A typed one needs a non-null object whose type ID is exactly the declared one.
    return !type || (value.object && OBGetTypeID(value.object) == type->value_type_id());
}

// Sets a property of an object type from its table: unknown keys and keys without a setter are
// warned about, naming what the object is ("layer", "animation").
template <class Row, class Object>
void set_from_table(Context &context, const PropertyTable<Row> &table, const char *what, Object object,
                    TNAtom key, const PropertyValue &value)
{
    const Row *row = table.find(key);
    // The row is tested first, so value_fits is not reached with a null row here. The key is
    // printed as its atom number, not as text.
    if (!row || !row->set) {
        context.report_warning("Unknown %s property: %d", what, int(key));
        return;
    }
    // A value of the wrong type is dropped without a message and the property keeps what it had.
    if (value_fits(row, value))
        row->set(object, value);
}

// True when the list has an attribute of that name; nothing is consumed.
bool has_attribute(const Attribute *attributes, const char *name)
{
    // The list ends at an entry without a name. The test of the pointer covers an element with no
    // list at all.
    for (const Attribute *a = attributes; a && a->name; ++a)
        if (same_name(a->name, name))
            return true;
    return false;
}

// The dictionary of a layer's "animations" property, which only carries its animations to the
// layer. Most layers have one: that one is added to the layer directly, without the dictionary.
// With several entries the dictionary is made with the same insertions in the same order, so the
// layer receives them in its iteration order as before; with an id the dictionary is made at once,
// as other elements may refer to it.
class TNXLayerAnimations final : public TNXType {
public:
    // Takes the dictionary's type ID, the same as the "animations" row declares, so a dictionary
    // made here passes value_fits when it is set on the layer.
    TNXLayerAnimations() : TNXType("TBDictionary", OBDictionaryGetTypeID()) {}
    void begin_element(Context &, ElementFrame &frame) override
    {
        frame.state = kElementProperties;
        // Without an id the frame gets no value yet, just the deferred flag. From then on the flag
        // means that no dictionary exists and at most one entry is waiting in the frame.
        if (has_attribute(frame.attributes, "id"))
            set_new_value(frame, make_dictionary());
        else
            frame.flags |= kFramePropertiesDeferred;
    }
    void set_frame_property(Context &context, ElementFrame &frame, TNAtom key, OBTypeRef value) override
    {
        // The first entry is kept in the frame with a reference of its own. With entries a, b and
        // c, a is kept, b causes the dictionary to be made with a already in it, and c is added
        // directly because the flag is gone by then.
        if ((frame.flags & kFramePropertiesDeferred) && !frame.deferred_value) {
            frame.deferred_key = key;
            frame.deferred_value = OBRetain(value);
            return;
        }
        // Must come before the new entry is set, so that the kept one goes in first and the
        // insertion order matches the markup. It does nothing if the dictionary already exists.
        make_value(frame);
        Type::set_frame_property(context, frame, key, value);
    }
    void set_property(Context &, OBTypeRef object, TNAtom key, OBTypeRef value) override
    {
        set_entry(object, key, value);
    }
    // The frame is popped: its parent holds the layer.
    void end_element(Context &, ElementFrame &frame, char *, size_t) override
    {
        // A clear flag means the dictionary is already the frame's value, and the usual handling
        // of the frame carries it to the layer.
        if (!(frame.flags & kFramePropertiesDeferred))
            return;
        ElementFrame *layer = frame.parent;
        // The shortcut holds only if the frame's result was going to be set as a property and the
        // parent really has a layer to take it. In other cases a dictionary is still needed.
        if (frame.deferred_value && frame.action == EndAction::SetProperty && layer && layer->value) {
            add_animation_entry(as<TNXLayerRef>(layer->value), TNAtomGetString(frame.deferred_key),
                                frame.deferred_value);
            // The layer has its animation now, so the pending property set is cancelled; the frame
            // has no dictionary to give.
            frame.action = EndAction::None;
            return;
        }
        // Reached with no entry, which gives an empty dictionary, or with one entry whose result
        // goes elsewhere, which gives a dictionary holding it.
        make_value(frame);
    }

private:
    static void set_entry(OBTypeRef dictionary, TNAtom key, OBTypeRef value)
    {
        // An atom without a string cannot serve as a key, so its entry is skipped.
        if (OBStringRef name = TNAtomGetString(key))
            OBDictionarySetValue(static_cast<OBMutableDictionaryRef>(const_cast<void *>(dictionary)), name, value);
    }
    static OBTypeRef make_dictionary()
    {
        return OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks,
                                         &kOBTypeDictionaryValueCallBacks);
    }
    // Gives a deferred frame its dictionary, holding the entry kept so far.
    void make_value(ElementFrame &frame)
    {
        // Lets callers ask for the dictionary without checking first. Running the rest twice would
        // replace a dictionary that already has entries.
        if (!(frame.flags & kFramePropertiesDeferred))
            return;
        // The complement is computed as an int, hence the cast back to the width of the flags.
        frame.flags &= uint8_t(~kFramePropertiesDeferred);
        set_new_value(frame, make_dictionary());
        if (OBTypeRef kept = frame.deferred_value) {
            // The frame's pointer is cleared before the reference is given up below, so it does
            // not keep pointing at an object it no longer holds.
            frame.deferred_value = nullptr;
            // Creating the dictionary can fail. The kept entry is then lost, but its reference is
            // still released.
            if (frame.value)
                set_entry(frame.value, frame.deferred_key, kept);
            OBRelease(kept);
        }
    }
};

// Serves both the plain and the transform layer, which differ in the class given to
// TNXLayerCreate. They share one type ID, so either fits where a layer is declared, for example as
// "mask".
class TNXLayer final : public TNXType {
public:
    TNXLayer(const char *name, OBStringRef layer_class)
        : TNXType(name, TNXLayerGetTypeID()), _class(layer_class), _table(kLayerProperties),
          _animations_key(TNInternAtomWithCString("animations")) {}
    void begin_element(Context &, ElementFrame &frame) override
    {
        // The layer exists before its properties are read, so each can be set on it directly as it
        // arrives. TNXLayerAnimations depends on this when it looks for the parent's value.
        set_new_value(frame, TNXLayerCreate(_class));
        frame.state = kElementProperties;
    }
    Type *property_type(Context &, OBTypeRef, TNAtom key) override
    {
        // Answered ahead of the table, whose row names the ordinary dictionary type and would
        // bypass the single-entry shortcut. The test of key keeps atom 0 from matching if the name
        // could not be interned. The returned type is a member of this object and must not be
        // deleted by the caller.
        if (key == _animations_key && key)
            return &_animations;
        return declared_type(_table.find(key));
    }
    void set_property(Context &context, OBTypeRef object, TNAtom key, OBTypeRef value) override
    {
        // Wraps the object so that values from elements and from attributes pass through the same
        // lookup, type check and setter.
        set_property_value(context, object, key, PropertyValue::of_object(value));
    }
    void set_property_value(Context &context, OBTypeRef object, TNAtom key, const PropertyValue &value) override
    {
        set_from_table(context, _table, "layer", as<TNXLayerRef>(object), key, value);
    }

private:
    // Held as a bare pointer with no reference taken, so it must outlive the type;
    // make_object_type passes library constants.
    OBStringRef _class;
    PropertyTable<LayerProperty> _table;
    TNAtom _animations_key;
    TNXLayerAnimations _animations;
};

// One class for the four animation elements. They share the type ID and the property table, and
// just the index given to make_animation separates them.
class TNXAnimation final : public TNXType {
public:
    TNXAnimation(const char *name, uint32_t index)
        : TNXType(name, animation_type_id()), _index(index), _table(kAnimationProperties) {}
    void begin_element(Context &, ElementFrame &frame) override
    {
        // As with layers, the animation is made at once and then filled in property by property.
        set_new_value(frame, make_animation(_index));
        frame.state = kElementProperties;
    }
    Type *property_type(Context &, OBTypeRef, TNAtom key) override { return declared_type(_table.find(key)); }
    void set_property(Context &context, OBTypeRef object, TNAtom key, OBTypeRef value) override
    {
        set_property_value(context, object, key, PropertyValue::of_object(value));
    }
    void set_property_value(Context &context, OBTypeRef object, TNAtom key, const PropertyValue &value) override
    {
        set_from_table(context, _table, "animation", object, key, value);
    }

private:
    uint32_t _index;   // registry index: which animation class
    PropertyTable<AnimationProperty> _table;
};

// Differs from layers and animations in that the object is made from a required "filter" attribute
// and its values are set by key, without setters from a table.
class TNXFilter final : public TNXType {
public:
    TNXFilter(const char *name) : TNXType(name, filter_type_id()), _table(kFilterProperties) {}
    void begin_element(Context &context, ElementFrame &frame) override
    {
        // Set before the name is checked, so the children of a filter that could not be made are
        // still read as properties.
        frame.state = kElementProperties;
        const char *filter_name = find_attribute(frame.attributes, "filter");
        if (!filter_name) {
            context.report_error("Filter name not specified");
            return;
        }
        OBTypeRef filter = make_filter(filter_name);
        if (!filter)
            context.report_error("Unable to create filter: %s", filter_name);
        // After a failed creation this passes null, so the element ends up without a filter and
        // the error above is the sole sign of it.
        set_new_value(frame, filter);
    }
    Type *property_type(Context &, OBTypeRef, TNAtom key) override { return declared_type(_table.find(key)); }
    void set_property(Context &, OBTypeRef object, TNAtom key, OBTypeRef value) override
    {
        // The table is not consulted, so there is neither a type check nor a warning for an
        // unknown key; the value goes to the filter as it came.
        filter_set_value(object, key, value);
    }

private:
    PropertyTable<FilterProperty> _table;
};

} // namespace markup_object_types

using namespace markup_object_types;

// Returns a newly allocated type, or null for an index outside this group. The element name passed
// here is what the markup type is called, while the index picks the class of an animation.
Type *make_object_type(uint32_t index)
{
    switch (index) {
    case kTypeLayer: return new TNXLayer("TNLayer", kTNXLayer);
    case kTypeTransformLayer: return new TNXLayer("TNTransformLayer", kTNXTransformLayer);
    // The registry index is handed on because the animation elements share a class; make_animation
    // later receives it to choose what to create.
    case kTypeBasicAnimation: return new TNXAnimation("TNBasicAnimation", index);
    case kTypeKeyframeAnimation: return new TNXAnimation("TNKeyframeAnimation", index);
    case kTypeTransition: return new TNXAnimation("TNTransition", index);
    case kTypeAnimationGroup: return new TNXAnimation("TNAnimationGroup", index);
    case kTypeFilter: return new TNXFilter("TNFilter");
    default: return nullptr;
    }
}

} // namespace TNML
