// The plain value types of the markup: null, booleans, numbers, strings, URLs, arrays,
// dictionaries, points, sizes, rectangles, transforms, timing and value functions.

#include "markup/markup-objects.h"
#include "markup/markup-syntax.h"
#include "markup/markup-type.h"

#include <Obrion/OBArray.h>
#include <Obrion/OBDictionary.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>
#include <Obrion/OBURL.h>

#include <cctype>
#include <cstring>

namespace TNML {

namespace markup_scalar_types {

OBTypeRef build_null(Context &context, ElementFrame &, char *text, size_t)
{
    trailing_check(context, text);
    return OBRetain(kOBNull);
}

OBTypeRef build_bool(Context &, ElementFrame &, char *text, size_t length)
{
    text = trim(text, length);
    bool value;
    if (strcmp(text, "true") == 0)
        value = true;
    else if (strcmp(text, "false") == 0)
        value = false;
    else {
        const char *end = text;
        value = read_number(text, &end, false) != 0.0;
    }
    return OBRetain(value ? kOBBooleanTrue : kOBBooleanFalse);
}

OBTypeRef build_integer(Context &context, ElementFrame &, char *text, size_t)
{
    const char *end = text;
    int32_t value = read_integer(text, &end);
    trailing_check(context, end);
    return OBNumberCreate(nullptr, kOBNumberSInt32Type, &value);
}

OBTypeRef build_real(Context &context, ElementFrame &, char *text, size_t)
{
    const char *end = text;
    double value = read_quantity(skip_space(text), &end);
    trailing_check(context, end);
    return OBNumberCreate(nullptr, kOBNumberFloat64Type, &value);
}

OBTypeRef build_string(Context &, ElementFrame &, char *text, size_t length)
{
    return OBStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(text), OBIndex(length),
                                   kOBStringEncodingUTF8, false);
}

OBTypeRef build_url(Context &context, ElementFrame &, char *text, size_t length)
{
    return OBURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(text), OBIndex(length),
                                kOBStringEncodingUTF8, context.base_url());
}

// count lengths, then the trailing check.
template <uint32_t Count>
void read_lengths(Context &context, const char *text, float (&out)[Count])
{
    const char *p = skip_space(text);
    for (float &value : out)
        value = float(read_length(p, &p));
    trailing_check(context, p);
}

OBTypeRef build_pair(Context &context, ElementFrame &, char *text, size_t)
{
    float values[2];
    read_lengths(context, text, values);
    return make_vector(values, 2);
}

// The vector holds the two corners.
OBTypeRef build_rect(Context &context, ElementFrame &, char *text, size_t)
{
    float v[4];
    read_lengths(context, text, v);
    const float corners[4] = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
    return make_vector(corners, 4);
}

OBTypeRef build_transform(Context &context, ElementFrame &, char *text, size_t)
{
    TNTransform3D m = parse_transform_list(context, text);
    return make_vector(&m.m11, 16);
}

OBTypeRef build_timing_function(Context &context, ElementFrame &, char *text, size_t length)
{
    text = trim(text, length);
    char first = text[0];
    if (first && !isdigit(static_cast<unsigned char>(first)) && first != '.' && first != '-' && first != '+') {
        OBTypeRef function = timing_function_named(text);
        if (!function) {
            context.report_error("Unknown timing function: %s", text);
            return nullptr;
        }
        return OBRetain(function);
    }
    float points[4];
    const char *p = text;
    for (float &point : points)
        point = float(read_number(p, &p, true));
    trailing_check(context, p);
    return make_timing_function(points);
}

class TNXArray final : public TNXType {
public:
    using TNXType::TNXType;
    void begin_element(Context &, ElementFrame &frame) override
    {
        set_new_value(frame, OBArrayCreateMutable(nullptr, 0, &kOBTypeArrayCallBacks));
        frame.state = kElementArray;
    }
    void end_element(Context &, ElementFrame &frame, char *, size_t) override { frame.flush_pending(); }
};

class TNXDictionary final : public TNXType {
public:
    using TNXType::TNXType;
    void begin_element(Context &, ElementFrame &frame) override
    {
        set_new_value(frame, OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks,
                                                       &kOBTypeDictionaryValueCallBacks));
        frame.state = kElementProperties;
    }
    void set_property(Context &, OBTypeRef object, TNAtom key, OBTypeRef value) override
    {
        if (OBStringRef name = TNAtomGetString(key))
            OBDictionarySetValue(static_cast<OBMutableDictionaryRef>(const_cast<void *>(object)), name, value);
    }
};

class TNXValueFunction final : public TNXType {
public:
    using TNXType::TNXType;
    void begin_element(Context &context, ElementFrame &frame) override
    {
        const char *name = find_attribute(frame.attributes, "name");
        if (!name)
            return;
        OBTypeRef function = value_function_named(name);
        if (!function)
            context.report_error("Unknown value function: %s", name);
        frame.set_value(function);
    }
};

using TNXNull = TextType<build_null>;
using TNXBool = TextType<build_bool>;
using TNXInteger = TextType<build_integer, true>;
using TNXReal = TextType<build_real, true>;
using TNXString = TextType<build_string>;
using TNXURL = TextType<build_url>;
using TNXPoint = TextType<build_pair>;
using TNXSize = TextType<build_pair>;
using TNXRect = TextType<build_rect>;
using TNXTransform = TextType<build_transform>;
using TNXTimingFunction = TextType<build_timing_function>;

} // namespace markup_scalar_types

using namespace markup_scalar_types;

Type *make_scalar_type(uint32_t index)
{
    switch (index) {
    case kTypeNull: return new TNXNull("null", OBNullGetTypeID());
    case kTypeBool: return new TNXBool("bool", OBBooleanGetTypeID());
    case kTypeInteger: return new TNXInteger("integer", OBNumberGetTypeID());
    case kTypeReal: return new TNXReal("real", OBNumberGetTypeID());
    case kTypeString: return new TNXString("string", OBStringGetTypeID());
    case kTypeArray: return new TNXArray("TBArray", OBArrayGetTypeID());
    case kTypeDictionary: return new TNXDictionary("TBDictionary", OBDictionaryGetTypeID());
    case kTypeURL: return new TNXURL("TBURL", OBURLGetTypeID());
    case kTypePoint: return new TNXPoint("DRPoint", vector_type_id());
    case kTypeSize: return new TNXSize("DRSize", vector_type_id());
    case kTypeRect: return new TNXRect("DRRect", vector_type_id());
    case kTypeTimingFunction: return new TNXTimingFunction("TNMediaTimingFunction", timing_function_type_id());
    case kTypeTransform: return new TNXTransform("TNTransform3D", vector_type_id());
    case kTypeValueFunction: return new TNXValueFunction("TNValueFunction", value_function_type_id());
    default: return nullptr;
    }
}

} // namespace TNML
