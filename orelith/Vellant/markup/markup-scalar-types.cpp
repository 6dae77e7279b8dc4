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

// Text inside the element has no meaning here and draws a warning. The shared null object is
// retained because a builder returns a reference of its own, as the ones that create objects do.
OBTypeRef build_null(Context &context, char *text, size_t)
{
    trailing_check(context, text);
    return OBRetain(kOBNull);
}

// The readers of the types whose values are plain numbers: each fills a value from the text, with
// the type's warnings; the element's object is made from that value.
void read_bool(Context &, char *text, size_t length, PropertyValue &out)
{
    // Cuts off surrounding white space so that the exact, case-sensitive comparisons below can
    // match.
    text = trim(text, length);
    bool value;
    if (strcmp(text, "true") == 0)
        value = true;
    else if (strcmp(text, "false") == 0)
        value = false;
    else {
        // Any other text is read as a number: "2" is true, "0.0" is false, and text that does not
        // start with a number reads as 0, so it is false too. What follows the number is ignored
        // without a warning.
        const char *end = text;
        value = read_number(text, &end, false) != 0.0;
    }
    out.kind = PropertyValue::kBoolean;
    out.flag = value;
}

void read_integer_value(Context &context, char *text, size_t, PropertyValue &out)
{
    const char *end = text;
    out.kind = PropertyValue::kInteger;
    // Reading stops at the first character that is not a digit: "12.5" stores 12 and the trailing
    // check warns about ".5". Values beyond 32 bits are clamped by read_integer.
    out.integer = read_integer(text, &end);
    trailing_check(context, end);
}

void read_real(Context &context, char *text, size_t, PropertyValue &out)
{
    const char *end = text;
    out.kind = PropertyValue::kReal;
    // Units and clock notation are resolved here, so "50%" stores 0.5 and "1:30" stores 90.
    out.real = read_quantity(skip_space(text), &end);
    trailing_check(context, end);
}

OBTypeRef build_string(Context &context, char *text, size_t length)
{
    return context.string_value(text, length);
}

OBTypeRef build_url(Context &context, char *text, size_t length)
{
    return OBURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>(text), OBIndex(length),
                                kOBStringEncodingUTF8, context.base_url());
}

// count lengths, then the trailing check.
template <uint32_t Count>
void read_lengths(Context &context, const char *text, float *out)
{
    // Only white space separates the lengths. When one is missing, read_length returns 0 and stays
    // where it is, so "1in" read as a pair gives 72, 0, and "10,20" gives 10, 0 with a warning
    // about ",20".
    const char *p = skip_space(text);
    for (uint32_t i = 0; i < Count; ++i)
        out[i] = float(read_length(p, &p));
    trailing_check(context, p);
}

void read_pair(Context &context, char *text, size_t, PropertyValue &out)
{
    read_lengths<2>(context, text, out.floats);
    out.kind = PropertyValue::kVector;
    out.count = 2;
}

// The vector holds the two corners.
void read_rect(Context &context, char *text, size_t, PropertyValue &out)
{
    float *v = out.floats;
    read_lengths<4>(context, text, v);
    // The text gives origin and size, so the size is turned into the opposite corner: "10 20 30
    // 40" becomes 10, 20, 40, 60. Both additions need the origin still in v[0] and v[1].
    v[2] += v[0];
    v[3] += v[1];
    out.kind = PropertyValue::kVector;
    out.count = 4;
}

void read_transform(Context &context, char *text, size_t, PropertyValue &out)
{
    TNTransform3D m = parse_transform_list(context, text);
    // Copies the whole matrix starting at m11, which relies on its sixteen floats lying in one run
    // and on floats having room for them. If the list has a bad function, the matrix holds the
    // functions before it.
    memcpy(out.floats, &m.m11, sizeof m);
    out.kind = PropertyValue::kVector;
    out.count = 16;
}

// Accepts either the name of a function or four numbers, and returns a reference for the caller in
// both cases.
OBTypeRef build_timing_function(Context &context, char *text, size_t length)
{
    text = trim(text, length);
    char first = text[0];
    // The first character decides: a digit, dot or sign means numbers, anything else a name. Empty
    // text takes the number path and yields four zeros. The cast is needed because isdigit is
    // undefined for negative char values, which UTF-8 bytes can be.
    if (first && !isdigit(static_cast<unsigned char>(first)) && first != '.' && first != '-' && first != '+') {
        OBTypeRef function = context.named_timing_function(text);
        if (!function) {
            context.report_error("Unknown timing function: %s", text);
            return nullptr;
        }
        // The context's function is borrowed, so it is retained to match the new object returned
        // at the end.
        return OBRetain(function);
    }
    float points[4];
    const char *p = text;
    // Passing true skips the white space after each number, which puts p at the start of the next
    // one. Missing numbers become 0.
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
        // The array exists before any child element is read, so children can be added as they
        // arrive; the state tells the frame to treat them as array members.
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
        // A key with no string is dropped, as the dictionary is keyed by strings. The cast relies
        // on the object being the mutable dictionary made in begin_element.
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
        // Without a name the element gets no value and no error is reported; an unknown name is
        // reported and sets null.
        if (!name)
            return;
        OBTypeRef function = value_function_named(name);
        if (!function)
            context.report_error("Unknown value function: %s", name);
        // The function is shared and carries no reference for this code, hence set_value and not
        // the set_new_value used for the collections created above.
        frame.set_value(function);
    }
};

using TNXNull = TextType<build_null>;
using TNXBool = NumbersType<read_bool>;
using TNXInteger = NumbersType<read_integer_value, true>;
using TNXReal = NumbersType<read_real, true>;
using TNXString = TextType<build_string>;
using TNXURL = TextType<build_url>;
using TNXPoint = NumbersType<read_pair>;
using TNXSize = NumbersType<read_pair>;
using TNXRect = NumbersType<read_rect>;
using TNXTransform = NumbersType<read_transform>;
using TNXTimingFunction = TextType<build_timing_function>;

} // namespace markup_scalar_types

using namespace markup_scalar_types;

// Makes a new type object on each call, and returns null for an index that is not a scalar type.
// Point, size, rectangle and transform share the vector type ID, and integer and real share the
// number one, so the type ID alone cannot tell these apart.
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
