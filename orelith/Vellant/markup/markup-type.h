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
using TextBuilder = OBTypeRef (*)(Context &context, ElementFrame &frame, char *text, size_t length);

// A type whose value is made from the element's text when it ends.
template <TextBuilder Build, bool Numeric = false>
class TextType : public TNXType {
public:
    using TNXType::TNXType;
    void end_element(Context &context, ElementFrame &frame, char *text, size_t length) override
    {
        OBTypeRef value = Build(context, frame, text, length);
        frame.set_value(value);
        if (value)
            OBRelease(value);
    }
    bool is_numeric() const override { return Numeric; }
};

// Stores a value that carries one reference for the caller into the frame.
inline void set_new_value(ElementFrame &frame, OBTypeRef value)
{
    frame.set_value(value);
    if (value)
        OBRelease(value);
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
