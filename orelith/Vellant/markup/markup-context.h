#ifndef ORELITH_MARKUP_MARKUP_CONTEXT_H
#define ORELITH_MARKUP_MARKUP_CONTEXT_H

// The parse context of the markup loader: the libxml2 push parser, the element stack, the id,
// entity and resource tables, and the error of the current feeding call.
//
// One context belongs to one parser and is used by one thread at a time. Objects it holds (result,
// ids, cache, error) are retained by it and released by its destructor. The libxml2 handler table
// and the type registry are process-wide and made once, whichever thread comes first.

#include <Orelith/TNAtom.h>
#include <Obrion/OBBase.h>
#include <Obrion/OBDictionary.h>
#include <Obrion/OBError.h>
#include <Obrion/OBURL.h>

#include "markup/markup-string-cache.h"

#include "x-alloc.h"
#include "x-hash.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct _xmlParserCtxt;

namespace TNML {

class Type;
class Context;

enum ElementState : uint32_t {
    kElementIgnored = 0,     // ignored element or a reference to an id
    kElementDocument = 1,    // around the root element
    kElementProperties = 2,  // object or dictionary body: children are property elements
    kElementArray = 3,       // array body: children are value elements appended to it
    kElementValue = 4,       // holds one value: the root, or a property element without a type
    kElementText = 5,        // typed value element whose content is text
    kElementScript = 6,      // script element
};

// What an ended element does with its value, once popped (the context's top is the parent).
enum class EndAction : uint8_t { None, StoreResult, SetProperty, SetValue, Append };

enum : uint8_t {
    kFrameTextFromValueAttribute = 0x1,
    // A properties body that has no value object yet: its type keeps the first property set in the
    // frame (deferred_key, deferred_value) and makes the object only when it needs one.
    kFramePropertiesDeferred = 0x2,
};

// One attribute of an element; a list ends with a null name. A consumed attribute has the empty
// name.
struct Attribute {
    const char *name;
    const char *value;
};

// Names of elements, attributes and functions rarely share their first byte with the few the loader
// looks for, so that byte settles nearly every comparison without a call.
inline bool same_name(const char *name, const char *wanted)
{
    return name[0] == wanted[0] && strcmp(name, wanted) == 0;
}

// The value C string of the attribute of exactly that name, or null; the attribute is consumed
// (its name becomes "") so that it is neither found again nor taken as a property.
const char *find_listed_attribute(Attribute *attributes, const char *name);
// The same; most elements have no attributes at all, which is settled here without a call.
inline const char *find_attribute(Attribute *attributes, const char *name)
{
    return attributes && attributes->name ? find_listed_attribute(attributes, name) : nullptr;
}

struct TextChunk {
    TextChunk *next;
    uint32_t length;
    char bytes[1];   // length bytes
};

enum : uint32_t { kInlineTextCapacity = 127 };

// One open element. The value and id are retained. Every field starts empty except the inline
// text bytes past its terminating NUL, which are never read (a frame is made per element).
struct ElementFrame : X::Allocator, X::Uncopyable {
    ElementFrame() { text[0] = '\0'; }

    Context *context = nullptr;
    uint32_t state = 0;
    ElementFrame *parent = nullptr;
    OBStringRef id = nullptr;
    TNAtom key = 0;
    Type *type = nullptr;
    EndAction action = EndAction::None;
    OBTypeRef value = nullptr;
    float opacity = 0;
    char text[kInlineTextCapacity + 1];
    uint32_t text_length = 0;
    TextChunk *overflow = nullptr;
    TextChunk *overflow_tail = nullptr;
    Attribute *attributes = nullptr;   // only while the type's begin_element runs
    uint8_t flags = 0;
    // Values appended to an array body, retained, moved into the array in one step when it ends
    // (appending one by one would copy the array each time).
    const void **pending = nullptr;
    uint32_t pending_count = 0;
    uint32_t pending_capacity = 0;
    TNAtom deferred_key = 0;
    OBTypeRef deferred_value = nullptr;   // retained

    // Retains value and releases the previous one.
    void set_value(OBTypeRef value);
    // Takes over the caller's reference to value (may be null) and releases the previous one.
    void adopt_value(OBTypeRef value);
    // The value with its reference, leaving the frame without one.
    OBTypeRef take_value();
    void append_text(const char *bytes, size_t length);
    // Takes over the caller's reference.
    void append_pending(OBTypeRef value);
    // Appends the pending values to the frame's value, a mutable array.
    void flush_pending();
    ~ElementFrame();
};

// Tells whether a request for memory of the calling thread was refused since it was made: one the
// library's own allocations counted (X::Refusals), or one the base-object library could not
// satisfy, which its calls answer with null or an unchanged object, as they may for other reasons.
class MemoryRefusals {
public:
    bool any() const { return _library.any() || _OBRuntimeGetRefusals() != _objects; }

private:
    X::Refusals _library;
    uint32_t _objects = _OBRuntimeGetRefusals();
};

class Context : public X::Allocator0, X::Uncopyable {
public:
    Context();
    // Makes what the context needs before any document: false when memory ran out (the context
    // is then only to be destroyed).
    bool prepare();
    // Finishes an unfinished document, then releases everything the context holds.
    virtual ~Context();
    // The registered type of that name, or null after recording "No such class `%s'".
    virtual Type *type_for_name(const char *name);
    virtual bool is_compatible(Type *needed, Type *found);
    virtual void begin_script(Attribute *attributes);
    virtual void end_script(const char *text, size_t length);
    virtual void end_document();
    // The resource cache: images and PDF documents by URL, kept while one document is read.
    virtual OBTypeRef cached_object(OBURLRef url);
    virtual void set_cached_object(OBURLRef url, OBTypeRef object);

    // Records the first error of a feeding call (domain "TNML", code 1, {"message": text}).
    void report_error(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // "TNML warning:<line>: <text>\n" on the standard error stream.
    void report_warning(const char *format, ...) __attribute__((format(printf, 2, 3)));

    // One feeding call: false when the push parser cannot be made, when this call recorded an
    // error, or when memory ran out while the document was read.
    bool feed(const char *bytes, size_t length);
    // Finishes the document being read (if any) and returns the result, not retained: null when
    // memory ran out while it was read (some part would be missing).
    OBTypeRef finish();
    // Memory ran out: the document stops here (or, before one begins, its first piece is lost) and
    // will give no result. Its error is "Out of memory", made with the context; it takes the place
    // of an error recorded before, which the lack of memory may have caused.
    void memory_refused();
    OBTypeRef object_for_id(OBStringRef id) const;

    // The shared timing function of that name (no reference), or null. Documents name the same few
    // again and again, so the last ones found are remembered (shared functions live as long as the
    // process).
    OBTypeRef named_timing_function(const char *name);

    // A string value of the document (one reference, null for bytes that are not UTF-8); short
    // texts the document repeats share one string.
    OBStringRef string_value(const char *bytes, size_t length) { return _strings.string(bytes, length); }

    OBURLRef base_url() const { return _base_url; }
    void set_base_url(OBURLRef url);
    void set_document_url(OBURLRef url);
    OBErrorRef error() const { return _error; }
    OBTypeRef result() const { return _result; }
    int current_line() const;

    // SAX events (called by the handler table).
    void start_element(const char *name, const char *uri, int attribute_count, const char **attributes);
    void end_element();
    void characters(const char *bytes, int length);
    void declare_entity(const char *name, int type, const char *public_id, const char *system_id,
                        const char *content);
    void *entity(const char *name);
    void report_libxml_message(bool is_error, const char *format, va_list arguments);
    // A piece of text libxml2 wrote to its per-thread generic channel during the current chunk
    // (see parse_chunk); kept until the chunk is settled.
    void collect_libxml_generic(const char *format, va_list arguments);
    // libxml2 lacked memory during the current chunk, in any of its contexts: the document ends
    // once the chunk returns (stopping the parser inside libxml2's own error path would free
    // input it still reads).
    void note_libxml_memory_refused() { _libxml_memory_refused = true; }

    // Element stack. Push gives null when memory ran out (memory_refused).
    ElementFrame *top() const { return _top; }
    ElementFrame *push(uint32_t state, TNAtom key, Type *type, EndAction action);
    ElementFrame *pop();
    // Ends the frame's life and keeps its memory for the next push.
    void release_frame(ElementFrame *frame);
    // The end processing of a popped frame: type or script call, id registration, end action.
    void end_frame(ElementFrame *frame);
    void register_id(OBStringRef id, Type *type, OBTypeRef object);

private:
    void release_error();
    void begin_value(ElementFrame *frame, Attribute *attributes);
    void start_property_element(const char *name, Attribute *attributes);
    void start_value_element(const char *name, Attribute *attributes);
    void push_reference(const char *id, Type *needed, TNAtom key, EndAction action);
    void set_property_attributes(ElementFrame *frame, Attribute *attributes);
    void set_property_value(ElementFrame *object, TNAtom key, OBTypeRef value);
    void run_end_action(ElementFrame *frame);
    void free_entities();
    // One xmlParseChunk call, its diagnostics kept to the context (DiagnosticChannelGuard). Some
    // failures libxml2 reports only on its generic channel, never through the handlers: a byte
    // sequence the declared encoding cannot convert ends the document there. That channel is
    // collected while the call runs and its first line recorded as an error of the call; nothing
    // goes to the standard error stream in libxml2's own form.
    void parse_chunk(const char *bytes, int length, bool terminate);
    void settle_libxml_generic();
    // The atom of a name that libxml2 interned in its dictionary: names recur, and while the push
    // parser lives the same text has the same address. Cleared when the parser goes.
    TNAtom atom_for_parser_name(const char *name);
    // The type of an element name that libxml2 interned, remembered by address likewise; unknown
    // names are looked up (and reported) each time.
    Type *type_for_parser_name(const char *name);

    _xmlParserCtxt *_parser = nullptr;   // first field: the warning line comes from it
    OBURLRef _base_url = nullptr;
    OBURLRef _document_url = nullptr;
    OBErrorRef _error = nullptr;
    OBErrorRef _out_of_memory = nullptr;   // made ahead, as making it needs memory
    OBTypeRef _result = nullptr;
    bool _memory_refused = false;   // in the document being read
    bool _libxml_memory_refused = false;   // in the current chunk (note_libxml_memory_refused)
    ElementFrame *_top = nullptr;
    ElementFrame *_free_frames = nullptr;   // linked through parent
    struct CachedAtom {
        const char *name;
        TNAtom atom;
    };
    static constexpr uint32_t kAtomCacheSize = 256;
    CachedAtom _atom_cache[kAtomCacheSize] = {};
    struct CachedType {
        const char *name;
        Type *type;
    };
    static constexpr uint32_t kTypeCacheSize = 64;
    CachedType _type_cache[kTypeCacheSize] = {};
    const char *_namespace_uri = nullptr;   // libxml2's copy of the markup URI while the parser lives
    struct NamedFunction {
        char name[24];
        OBTypeRef function;
    };
    static constexpr uint32_t kNamedFunctionCacheSize = 4;
    NamedFunction _named_functions[kNamedFunctionCacheSize] = {};
    uint32_t _next_named_function = 0;
    StringCache _strings;
    static constexpr uint32_t kGenericTextCapacity = 1024;
    char _generic_text[kGenericTextCapacity] = {};   // collected generic-channel text, cut at capacity
    uint32_t _generic_length = 0;
    x_hash_table *_entities = nullptr;
    OBMutableDictionaryRef _ids = nullptr;
    OBMutableDictionaryRef _resources = nullptr;
    struct RetiredEntity;
    RetiredEntity *_retired_entities = nullptr;   // replaced entity records, freed with the context
};

// The only concrete context.
class TNXContext final : public Context {};

} // namespace TNML

#endif
