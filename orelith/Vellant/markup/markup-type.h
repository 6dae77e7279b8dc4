#ifndef ORELITH_MARKUP_MARKUP_TYPE_H
#define ORELITH_MARKUP_MARKUP_TYPE_H

// The value types of the markup: each turns a value element into a value when the element begins
// or ends, tells which type each property of its objects expects, and sets those properties.
//
// Types live in one process-wide registry of 26, made once on the first request from any thread
// and read-only afterwards.

#include "markup/markup-context.h"

#include <Obrion/OBString.h>

namespace TNML {

// A property value on its way to a setter: an object, or the value a boolean, integer, real or
// vector type (point, size, rectangle, transform) read from an attribute's text, which needs no
// object when the setter takes plain numbers. Holds no reference.
struct PropertyValue {
    enum Kind : uint8_t { kObject, kBoolean, kInteger, kReal, kVector };

    static PropertyValue of_object(OBTypeRef object)
    {
        PropertyValue value;
        value.object = object;
        return value;
    }

    // The object this value stands for: the held one retained, or a new one made from the numbers
    // exactly as the type's element would make it. One reference for the caller; null for a null
    // object.
    OBTypeRef make_object() const;

    Kind kind = kObject;
    OBTypeRef object = nullptr;   // kObject
    bool flag = false;            // kBoolean
    int32_t integer = 0;          // kInteger
    double real = 0;              // kReal
    uint32_t count = 0;           // kVector: floats held
    float floats[16];
};

class Type : public X::Allocator, X::Uncopyable {
public:
    Type(const char *name, OBTypeID value_type_id) : _name(name), _value_type_id(value_type_id) {}
    virtual ~Type();
    // Runs when the element begins; frame.attributes is its attribute list.
    virtual void begin_element(Context &context, ElementFrame &frame);
    // Runs when the element ends with its assembled, NUL-terminated text.
    virtual void end_element(Context &context, ElementFrame &frame, char *text, size_t length);
    virtual bool is_numeric() const { return false; }
    // The declared type of the object's property, or null.
    virtual Type *property_type(Context &context, OBTypeRef object, TNAtom key);
    virtual void set_property(Context &context, OBTypeRef object, TNAtom key, OBTypeRef value);
    // Sets a property element's ended value (not null) on the properties frame that holds the
    // object: by default set_property on the frame's value, nothing when it has none.
    virtual void set_frame_property(Context &context, ElementFrame &object, TNAtom key, OBTypeRef value);
    // The same for a value that may be plain numbers; by default the object is made and set.
    virtual void set_property_value(Context &context, OBTypeRef object, TNAtom key, const PropertyValue &value);
    // Reads an attribute's NUL-terminated text (which may be changed in place) into a value without
    // making an object, with the errors and warnings the element would give; false, with nothing
    // read or reported, for a type whose values are always objects.
    virtual bool read_text_value(Context &context, char *text, size_t length, PropertyValue &value);
    // For a type whose value comes from its text alone (no attributes, no children): the value of
    // an attribute's text, as the element would make it (one reference, or null after the type's
    // message), with made set; made false, nothing done, for other types.
    virtual OBTypeRef make_from_text(Context &context, char *text, size_t length, bool &made);

    const char *name() const { return _name; }
    OBTypeID value_type_id() const { return _value_type_id; }

private:
    const char *_name;
    OBTypeID _value_type_id;
};

// Every concrete type derives from this.
class TNXType : public Type {
public:
    using Type::Type;
};

// Makes the value of a text element from its NUL-terminated text (one reference, or null).
using TextBuilder = OBTypeRef (*)(Context &context, char *text, size_t length);

// A type whose value is made from the element's text when it ends.
template <TextBuilder Build, bool Numeric = false>
class TextType : public TNXType {
public:
    using TNXType::TNXType;
    void end_element(Context &context, ElementFrame &frame, char *text, size_t length) override
    {
        frame.adopt_value(Build(context, text, length));
    }
    OBTypeRef make_from_text(Context &context, char *text, size_t length, bool &made) override
    {
        made = true;
        return Build(context, text, length);
    }
    bool is_numeric() const override { return Numeric; }
};

// Reads an element's or attribute's NUL-terminated text into a value of plain numbers.
using NumbersReader = void (*)(Context &context, char *text, size_t length, PropertyValue &value);

// A type whose values are plain numbers: an element's value is the object made from them, while
// an attribute's numbers can go to a setter without one.
template <NumbersReader Read, bool Numeric = false>
class NumbersType : public TNXType {
public:
    using TNXType::TNXType;
    void end_element(Context &context, ElementFrame &frame, char *text, size_t length) override
    {
        PropertyValue value;
        Read(context, text, length, value);
        frame.adopt_value(value.make_object());
    }
    bool read_text_value(Context &context, char *text, size_t length, PropertyValue &value) override
    {
        Read(context, text, length, value);
        return true;
    }
    bool is_numeric() const override { return Numeric; }
};

// Stores a value that carries one reference for the caller into the frame.
inline void set_new_value(ElementFrame &frame, OBTypeRef value)
{
    frame.adopt_value(value);
}

enum TypeIndex : uint32_t {
    kTypeNull, kTypeBool, kTypeInteger, kTypeReal, kTypeString, kTypeArray, kTypeDictionary, kTypeURL,
    kTypePoint, kTypeSize, kTypeRect, kTypeColor, kTypeFont, kTypeImage, kTypePath, kTypePDFDocument,
    kTypeLayer, kTypeTransformLayer, kTypeBasicAnimation, kTypeKeyframeAnimation, kTypeTransition,
    kTypeAnimationGroup, kTypeFilter, kTypeTimingFunction, kTypeTransform, kTypeValueFunction,
    kTypeCount,
};

// The registered type, or null (index above 25, unknown name).
Type *type_at_index(uint32_t index);
Type *type_named(const char *name);

// Images and PDF documents named by markup are read only while this is on (the default); off, every
// such load fails as an unreadable file would, and no file is opened. Process-wide.
void set_resource_loading_allowed(bool allowed);
bool resource_loading_allowed();

// Type makers of the registry (one file each group).
Type *make_scalar_type(uint32_t index);
Type *make_graphics_type(uint32_t index);
Type *make_object_type(uint32_t index);

} // namespace TNML

#endif
