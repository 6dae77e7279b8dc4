/*
 * Turns markup fed in pieces into an object, driving a libxml2 push parser whose events work on a
 * stack of element frames. The first feed() makes the parser and the document frame. A start tag
 * pushes a frame, text collects in it, and the end tag pops it, lets its type finish the value and
 * hands that to the parent as the end action says. finish() ends the parse, unwinds what is still
 * open and returns the result. The first error is kept until the next feed(), but a lack of memory
 * replaces it, stops the parser and costs the document its result.
 */
#include "markup/markup-context.h"

#include "markup/markup-objects.h"
#include "markup/markup-sax.h"
#include "markup/markup-type.h"

#include "x-log.h"

#include <Obrion/OBArray.h>
#include <Obrion/OBString.h>

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <utility>
#include <climits>
#include <initializer_list>
#include <new>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TNML {

namespace markup_context {

// Owned by the context: _ids is made without value callbacks, so a record has to be freed through
// release_id_record and not by the dictionary.
struct IdRecord {
    Type *type;
    OBTypeRef object;   // retained
};

constexpr size_t kMessageBuffer = 1024;
constexpr size_t kTextStackBuffer = 4096;
constexpr size_t kAttributeStackBuffer = 4096;

// Formats a message into buffer, or into a heap block when it does not fit there (the caller frees
// a result that is not buffer). Null when the text cannot be formatted.
char *format_message(char (&buffer)[kMessageBuffer], const char *format, va_list arguments)
{
    // The first vsnprintf uses up the argument list, and a long message needs a second pass over
    // it.
    va_list again;
    va_copy(again, arguments);
    const int length = vsnprintf(buffer, sizeof buffer, format, arguments);
    char *message = length < 0 ? nullptr : buffer;
    if (message && size_t(length) >= sizeof buffer) {
        message = static_cast<char *>(malloc(size_t(length) + 1));
        if (message)
            vsnprintf(message, size_t(length) + 1, format, again);
    }
    va_end(again);
    return message;
}

// The record and its texts come from calloc and strdup in declare_entity, hence free() and not
// libxml2's own function.
void free_entity(void *item)
{
    auto *entity = static_cast<xmlEntity *>(item);
    free(const_cast<xmlChar *>(entity->name));
    free(entity->content);
    free(const_cast<xmlChar *>(entity->ExternalID));
    free(const_cast<xmlChar *>(entity->SystemID));
    free(entity->orig);   // the raw value libxml2 hands to the record it finds after a declaration
    free(entity);
}

xmlChar *copy_string(const xmlChar *text)
{
    return text ? reinterpret_cast<xmlChar *>(strdup(reinterpret_cast<const char *>(text))) : nullptr;
}

void release_id_record(const void *, const void *value, void *)
{
    auto *record = static_cast<IdRecord *>(const_cast<void *>(value));
    OBRelease(record->object);
    delete record;
}

OBStringRef make_string(const char *text)
{
    return OBStringCreateWithCString(nullptr, text, kOBStringEncodingUTF8);
}

// An error of the markup's domain with that message (one reference); null when memory ran out.
OBErrorRef make_error(OBStringRef text)
{
    OBStringRef key = make_string("message");
    OBStringRef domain = make_string("TNML");
    OBMutableDictionaryRef info = OBDictionaryCreateMutable(nullptr, 1, &kOBTypeDictionaryKeyCallBacks,
                                                            &kOBTypeDictionaryValueCallBacks);
    if (info && key && text)
        OBDictionarySetValue(info, key, text);
    // An error can come out without its text when the dictionary failed; prepare() and
    // report_error() notice that by watching for refused memory.
    OBErrorRef error = domain ? OBErrorCreate(nullptr, domain, 1, info) : nullptr;
    for (OBTypeRef object : {static_cast<OBTypeRef>(key), static_cast<OBTypeRef>(domain),
                             static_cast<OBTypeRef>(info)})
        if (object)
            OBRelease(object);
    return error;
}

void free_entity_entry(void *, void *value, void *)
{
    free_entity(value);
}

// Makes field hold object: a reference is added to object and field's old one dropped (either may
// be null; the same object keeps its count).
template <class T>
void retain_assign(T &field, T object)
{
    // Retained before the old one is released: when both are the same object its count must not
    // reach 0 in between.
    if (object)
        OBRetain(object);
    if (field)
        OBRelease(field);
    field = object;
}

} // namespace markup_context

using namespace markup_context;

// A found attribute is marked as used by blanking its name, so that set_property_attributes later
// skips it. The list ends at a null name; the returned text belongs to the list.
const char *find_listed_attribute(Attribute *attributes, const char *name)
{
    for (Attribute *a = attributes; a->name; ++a)
        if (same_name(a->name, name)) {
            a->name = "";
            return a->value;
        }
    return nullptr;
}

// --- frames ----------------------------------------------------------------------------------

void ElementFrame::set_value(OBTypeRef object)
{
    retain_assign(value, object);
}

// Takes over the caller's reference, where set_value adds one of its own. take_value is the other
// half: it moves the reference out, and the frame's destructor then has nothing to release.
void ElementFrame::adopt_value(OBTypeRef object)
{
    if (value)
        OBRelease(value);
    value = object;
}

OBTypeRef ElementFrame::take_value()
{
    OBTypeRef taken = value;
    value = nullptr;
    return taken;
}

// Fills the buffer inside the frame first and puts the rest in a heap chunk: with room for 10
// bytes, 25 arriving bytes are split into 10 and 15. The buffer is full before the first chunk
// exists, so the buffer followed by the chunks in list order gives back the text.
void ElementFrame::append_text(const char *bytes, size_t length)
{
    if (text_length < kInlineTextCapacity) {
        size_t n = std::min<size_t>(length, kInlineTextCapacity - text_length);
        memcpy(text + text_length, bytes, n);
        text_length += uint32_t(n);
        text[text_length] = '\0';
        bytes += n;
        length -= n;
    }
    if (length == 0)
        return;
    auto *chunk = static_cast<TextChunk *>(x_alloc_counted(malloc(offsetof(TextChunk, bytes) + length)));
    if (!chunk)
        return;
    chunk->next = nullptr;
    chunk->length = uint32_t(length);
    memcpy(chunk->bytes, bytes, length);
    if (overflow_tail)
        overflow_tail->next = chunk;
    else
        overflow = chunk;
    overflow_tail = chunk;
}

// Takes over the reference to item, also when there is no room for it. The capacity goes 16, 32,
// 64 and so on.
void ElementFrame::append_pending(OBTypeRef item)
{
    if (pending_count == pending_capacity) {
        uint32_t capacity = pending_capacity ? pending_capacity * 2 : 16;
        auto *grown = static_cast<const void **>(x_alloc_counted(realloc(pending, sizeof(void *) * capacity)));
        if (!grown) {
            OBRelease(item);
            return;
        }
        pending = grown;
        pending_capacity = capacity;
    }
    pending[pending_count++] = item;
}

void ElementFrame::flush_pending()
{
    if (pending_count && value) {
        auto array = static_cast<OBMutableArrayRef>(const_cast<void *>(value));
        const OBIndex count = OBArrayGetCount(array);
        // An empty range at the end makes the replacement an append in one call: 3 values and 2
        // pending ones use the range (3, 0) and must give a count of 5.
        OBArrayReplaceValues(array, OBRangeMake(count, 0), pending, OBIndex(pending_count));
        // The base-object library leaves an array it cannot grow as it was.
        if (OBArrayGetCount(array) != count + OBIndex(pending_count))
            context->memory_refused();
    }
    for (uint32_t i = 0; i < pending_count; ++i)
        OBRelease(pending[i]);
    pending_count = 0;
}

// An array left open by a document cut short gets none of its pending values.
ElementFrame::~ElementFrame()
{
    if (pending) {   // only array bodies have one
        for (uint32_t i = 0; i < pending_count; ++i)
            OBRelease(pending[i]);
        free(pending);
    }
    for (TextChunk *chunk = overflow; chunk;) {
        TextChunk *next = chunk->next;
        free(chunk);
        chunk = next;
    }
    if (id)
        OBRelease(id);
    if (value)
        OBRelease(value);
    if (deferred_value)
        OBRelease(deferred_value);
}

// --- context ---------------------------------------------------------------------------------

struct Context::RetiredEntity {
    RetiredEntity *next;
    void *record;
};

Context::Context() = default;

// Makes the out-of-memory error while there is still memory for it. It has to succeed before
// feeding starts: memory_refused() can only hand out this object, and a null one would look like
// no error.
bool Context::prepare()
{
    const MemoryRefusals refusals;
    OBStringRef text = make_string("Out of memory");
    _out_of_memory = text ? make_error(text) : nullptr;
    if (text)
        OBRelease(text);
    if (_out_of_memory && refusals.any()) {   // made without some part
        OBRelease(_out_of_memory);
        _out_of_memory = nullptr;
    }
    return _out_of_memory != nullptr;
}

Context::~Context()
{
    // Goes first: it frees the parser, which can still refer to the entity records, and may yet
    // set the result and the error released below.
    finish();
    if (_base_url)
        OBRelease(_base_url);
    if (_document_url)
        OBRelease(_document_url);
    release_error();
    if (_out_of_memory)
        OBRelease(_out_of_memory);
    if (_result)
        OBRelease(_result);
    free_entities();
    if (_ids) {
        OBDictionaryApplyFunction(_ids, release_id_record, nullptr);
        OBRelease(_ids);
    }
    if (_resources)
        OBRelease(_resources);
    // These frames were already destroyed by release_frame, so just their memory is given back;
    // parent serves as the link of the free list.
    while (ElementFrame *frame = _free_frames) {
        _free_frames = frame->parent;
        ElementFrame::operator delete(frame, sizeof(ElementFrame));
    }
}

void Context::free_entities()
{
    if (_entities) {
        x_hash_table_foreach(_entities, free_entity_entry, nullptr);
        x_hash_table_free(_entities);
        _entities = nullptr;
    }
    while (RetiredEntity *retired = _retired_entities) {
        _retired_entities = retired->next;
        free_entity(retired->record);
        free(retired);
    }
}

// Keeps names already found in a small ring, where a new entry overwrites the oldest. No reference
// is added, so the functions have to outlive the context. A name too long for an entry is looked
// up anew at each call.
OBTypeRef Context::named_timing_function(const char *name)
{
    for (const NamedFunction &entry : _named_functions)
        if (entry.function && strcmp(entry.name, name) == 0)
            return entry.function;
    OBTypeRef function = timing_function_named(name);
    if (function && strlen(name) < sizeof _named_functions[0].name) {
        NamedFunction &entry = _named_functions[_next_named_function++ % kNamedFunctionCacheSize];
        strcpy(entry.name, name);
        entry.function = function;
    }
    return function;
}

Type *Context::type_for_name(const char *name)
{
    Type *type = type_named(name);
    if (!type)
        report_error("No such class `%s'", name);
    return type;
}

// A found type with a value type id of 0 is accepted anywhere; otherwise the ids must agree or
// both types be numeric, so one kind of number can stand in for another.
bool Context::is_compatible(Type *needed, Type *found)
{
    if (needed == found || found->value_type_id() == 0)
        return true;
    if (needed->value_type_id() == found->value_type_id())
        return true;
    return needed->is_numeric() && found->is_numeric();
}

void Context::begin_script(Attribute *)
{
    report_error("<script> element not supported");
}

void Context::end_script(const char *, size_t) {}

void Context::end_document() {}

OBTypeRef Context::cached_object(OBURLRef url)
{
    return _resources ? static_cast<OBTypeRef>(OBDictionaryGetValue(_resources, url)) : nullptr;
}

void Context::set_cached_object(OBURLRef url, OBTypeRef object)
{
    if (!_resources)
        _resources = OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks,
                                               &kOBTypeDictionaryValueCallBacks);
    if (_resources && url && object)
        OBDictionarySetValue(_resources, url, object);
}

void Context::set_base_url(OBURLRef url)
{
    retain_assign(_base_url, url);
}

void Context::set_document_url(OBURLRef url)
{
    retain_assign(_document_url, url);
}

void Context::release_error()
{
    if (_error)
        OBRelease(_error);
    _error = nullptr;
}

int Context::current_line() const
{
    return _parser && _parser->input ? _parser->input->line : 0;
}

// Records the first error; further ones are ignored until feed() clears it. The message is
// formatted, copied into a string and wrapped in an error, and a refusal of memory on the way
// turns it into the out-of-memory error.
void Context::report_error(const char *format, ...)
{
    if (_error)
        return;
    const MemoryRefusals refusals;
    char buffer[kMessageBuffer];
    va_list arguments;
    va_start(arguments, format);
    char *message = format_message(buffer, format, arguments);
    va_end(arguments);
    OBStringRef text = message ? make_string(message) : nullptr;
    if (message && message != buffer)
        free(message);
    if (!text && !refusals.any())   // never leave an error unrecorded for want of valid UTF-8
        text = make_string("Invalid markup");
    _error = text ? make_error(text) : nullptr;
    if (text)
        OBRelease(text);
    // An error made without some part, or not made, is the lack of memory's.
    if (!_error || refusals.any())
        memory_refused();
}

void Context::report_warning(const char *format, ...)
{
    char buffer[kMessageBuffer];
    va_list arguments;
    va_start(arguments, format);
    char *message = format_message(buffer, format, arguments);
    va_end(arguments);
    if (!message)
        return;
    // One call, so that warnings of parsers on other threads do not interleave.
    x_log("TNML warning:%d: %s\n", current_line(), message);
    if (message != buffer)
        free(message);
}

void Context::report_libxml_message(bool is_error, const char *format, va_list arguments)
{
    char buffer[kMessageBuffer];
    int length = vsnprintf(buffer, sizeof buffer, format, arguments);
    if (length < 0)
        return;
    // Trailing newlines go, since the warning log adds its own. The text is then passed on as an
    // argument of "%s", so a percent sign in it is not read as a format.
    size_t end = strlen(buffer);
    while (end > 0 && buffer[end - 1] == '\n')
        buffer[--end] = '\0';
    if (is_error)
        report_error("%s", buffer);
    else
        report_warning("%s", buffer);
}

// --- feeding ---------------------------------------------------------------------------------

bool Context::feed(const char *bytes, size_t length)
{
    // Each piece starts without an error, so the return value speaks for this piece, except after
    // a memory stop.
    release_error();
    if (!_parser) {
        _parser = create_push_parser(this);
        if (!_parser) {   // libxml2 makes one unless memory runs out
            retain_assign(_error, _out_of_memory);
            return false;
        }
        // Cleared before the push, which can set it again. The document frame lies at the bottom
        // of the stack and has no end action, and start_element expects the root element right
        // above it.
        _memory_refused = false;
        push(kElementDocument, 0, nullptr, EndAction::None);
    }
    while (!_memory_refused) {
        // xmlParseChunk takes an int. 3 GiB go in four pieces: three of 1073741823 bytes and one
        // of 3.
        int piece = int(std::min<size_t>(length, INT_MAX / 2));
        parse_chunk(bytes, piece, false);
        bytes += piece;
        length -= size_t(piece);
        if (length == 0)
            break;
    }
    // A document stopped earlier stays stopped: each later feeding call says why.
    if (_memory_refused)
        retain_assign(_error, _out_of_memory);
    return _error == nullptr;
}

// Called when a piece of the document is lost for want of memory. It stops the parser once,
// replaces an earlier error, and sets the flag by which finish() throws the result away.
void Context::memory_refused()
{
    if (!_memory_refused && _parser)
        xmlStopParser(_parser);
    // Before a document begins, the lost piece was its first: the last one's result goes too.
    if (!_parser && _result) {
        OBRelease(_result);
        _result = nullptr;
    }
    _memory_refused = true;
    retain_assign(_error, _out_of_memory);
}

void Context::parse_chunk(const char *bytes, int length, bool terminate)
{
    const MemoryRefusals refusals;
    _libxml_memory_refused = false;
    {
        DiagnosticChannelGuard channels(this);
        xmlParseChunk(_parser, bytes, length, terminate);
    }
    if (refusals.any() || _libxml_memory_refused || _parser->errNo == XML_ERR_NO_MEMORY)
        memory_refused();
    // Memory is settled first: report_error() then ignores whatever libxml2 printed about it, as
    // an error is already set.
    if (_generic_length)
        settle_libxml_generic();
}

void Context::collect_libxml_generic(const char *format, va_list arguments)
{
    const uint32_t room = kGenericTextCapacity - _generic_length;
    if (room <= 1)
        return;
    const int written = vsnprintf(_generic_text + _generic_length, room, format, arguments);
    // vsnprintf returns the full length, not what it stored: with 10 bytes of room a fragment of
    // 25 adds 9. One byte is then left for the terminator, and later fragments are dropped.
    if (written > 0)
        _generic_length += std::min<uint32_t>(uint32_t(written), room - 1);
}

void Context::settle_libxml_generic()
{
    _generic_text[_generic_length] = '\0';
    _generic_length = 0;
    const char *line = _generic_text + strspn(_generic_text, "\n");
    if (*line)
        report_error("%.*s", int(strcspn(line, "\n")), line);
}

OBTypeRef Context::finish()
{
    // Without a parser the document is already finished or none was begun: the last result comes
    // back, still owned by the context.
    if (!_parser)
        return _result;
    const MemoryRefusals refusals;
    // The terminating call can still raise events, so it comes before anything those use is
    // cleared.
    parse_chunk(nullptr, 0, true);
    // An entity declaration makes libxml2 keep a document of its own for the declarations, which
    // the parser context does not free.
    if (_parser->myDoc) {
        xmlFreeDoc(_parser->myDoc);
        _parser->myDoc = nullptr;
    }
    xmlFreeParserCtxt(_parser);
    _parser = nullptr;
    // Both caches and _namespace_uri compare addresses of libxml2's interned names. Those die with
    // the parser, and a later one could place other names at the same addresses.
    memset(_atom_cache, 0, sizeof _atom_cache);
    memset(_type_cache, 0, sizeof _type_cache);
    _namespace_uri = nullptr;
    if (_resources) {
        OBRelease(_resources);
        _resources = nullptr;
    }
    _strings.clear();
    // A document cut short leaves open elements: they are dropped unfinished, so that nothing half
    // built is stored. The document frame ends last.
    while (_top) {
        ElementFrame *frame = pop();
        if (!_top)
            end_frame(frame);
        release_frame(frame);
    }
    end_document();
    // Some part of the document is missing: it gives no result.
    if (_memory_refused || refusals.any()) {
        if (_result)
            OBRelease(_result);
        _result = nullptr;
        retain_assign(_error, _out_of_memory);
        _memory_refused = false;
    }
    return _result;
}

OBTypeRef Context::object_for_id(OBStringRef id) const
{
    if (!_ids || !id)
        return nullptr;
    auto *record = static_cast<const IdRecord *>(OBDictionaryGetValue(_ids, id));
    return record ? record->object : nullptr;
}

void Context::register_id(OBStringRef id, Type *type, OBTypeRef object)
{
    if (!_ids)
        _ids = OBDictionaryCreateMutable(nullptr, 0, &kOBTypeDictionaryKeyCallBacks, nullptr);
    if (!_ids) {
        memory_refused();
        return;
    }
    // An id seen before gets the new object. This also happens for a single element, which can be
    // registered when it opens and again when it ends; of two elements with the same id the later
    // registration wins.
    auto *record = static_cast<IdRecord *>(const_cast<void *>(OBDictionaryGetValue(_ids, id)));
    if (record) {
        retain_assign(record->object, object);
        record->type = type;
        return;
    }
    record = new (std::nothrow) IdRecord{type, OBRetain(object)};
    if (record)
        OBDictionarySetValue(_ids, id, record);
    // A dictionary that cannot grow stays as it was: the record is not in it.
    if (!record || OBDictionaryGetValue(_ids, id) != record) {
        if (record)
            release_id_record(nullptr, record, nullptr);
        memory_refused();
    }
}

// --- element stack ---------------------------------------------------------------------------

// Frames are recycled: a document opens and closes one per element.
ElementFrame *Context::push(uint32_t state, TNAtom key, Type *type, EndAction action)
{
    // A recycled frame was destroyed by release_frame and is constructed anew in the same memory,
    // so nothing of the former element remains.
    ElementFrame *frame = _free_frames;
    if (frame) {
        _free_frames = frame->parent;
        frame = ::new (frame) ElementFrame();
    } else {
        frame = new ElementFrame();
        if (!frame) {
            memory_refused();
            return nullptr;
        }
    }
    frame->context = this;
    frame->state = state;
    frame->parent = _top;
    frame->key = key;
    frame->type = type;
    frame->action = action;
    frame->opacity = 1.0f;
    _top = frame;
    return frame;
}

void Context::release_frame(ElementFrame *frame)
{
    // The link is written after the destructor, since a value stored in the frame before it need
    // not survive.
    frame->~ElementFrame();
    frame->parent = _free_frames;
    _free_frames = frame;
}

namespace markup_context {

// The first of the two entries an address may occupy in a cache of that many entries: libxml2
// packs its names closely, so the address is mixed, and two names that meet in one pair of entries
// both stay (the last one found comes first).
template <uint32_t Entries>
uint32_t name_cache_pair(const char *name)
{
    static_assert(Entries >= 2 && (Entries & (Entries - 1)) == 0, "a power of two");
    const uint64_t mixed = uint64_t(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15ull;
    // The mask clears the lowest bit, which makes the index even: in a cache of 64 entries a mixed
    // value whose low six bits are 45 gives 44, and the name may sit in 44 or 45.
    return uint32_t(mixed >> 32) & (Entries - 2);
}

template <class Entry>
Entry *find_in_pair(Entry *pair, const char *name)
{
    // Addresses are compared, not characters. A hit in second place is moved to the front, so a
    // later miss pushes out the less recently used of the two.
    if (pair[0].name == name)
        return &pair[0];
    if (pair[1].name == name) {
        std::swap(pair[0], pair[1]);
        return &pair[0];
    }
    return nullptr;
}

} // namespace markup_context

// name must be one that libxml2 has interned for this parser: the cache keeps its address until
// finish(). A text copied for one element would leave an entry that later matches another name at
// the same place.
TNAtom Context::atom_for_parser_name(const char *name)
{
    CachedAtom *pair = &_atom_cache[name_cache_pair<kAtomCacheSize>(name)];
    if (CachedAtom *entry = find_in_pair(pair, name))
        return entry->atom;
    TNAtom atom = TNInternAtomWithCString(name);
    if (atom) {
        pair[1] = pair[0];
        pair[0] = {name, atom};
    }
    return atom;
}

Type *Context::type_for_parser_name(const char *name)
{
    CachedType *pair = &_type_cache[name_cache_pair<kTypeCacheSize>(name)];
    if (CachedType *entry = find_in_pair(pair, name))
        return entry->type;
    Type *type = type_for_name(name);
    if (type) {
        pair[1] = pair[0];
        pair[0] = {name, type};
    }
    return type;
}

ElementFrame *Context::pop()
{
    // The frame is not destroyed: the caller ends it with its parent already on top, as
    // run_end_action() needs, and then releases it.
    ElementFrame *frame = _top;
    if (frame)
        _top = frame->parent;
    return frame;
}

void Context::end_frame(ElementFrame *frame)
{
    char buffer[kTextStackBuffer + 1];
    char *text = frame->text;
    size_t length = frame->text_length;
    // The type is given one terminated text, so buffer and chunks are joined: on the stack up to
    // 4096 bytes, else on the heap. When no heap block can be had, the type gets the part held in
    // the frame.
    if (frame->overflow) {
        for (TextChunk *chunk = frame->overflow; chunk; chunk = chunk->next)
            length += chunk->length;
        text = length <= kTextStackBuffer ? buffer : static_cast<char *>(x_alloc_counted(malloc(length + 1)));
        if (!text) {
            text = frame->text;
            length = frame->text_length;
        } else {
            char *out = text;
            memcpy(out, frame->text, frame->text_length);
            out += frame->text_length;
            for (TextChunk *chunk = frame->overflow; chunk; chunk = chunk->next) {
                memcpy(out, chunk->bytes, chunk->length);
                out += chunk->length;
            }
            *out = '\0';
        }
    }
    // References are pushed as kElementIgnored and so skip the type's end, as do ignored elements,
    // the document and the wrappers of state kElementValue.
    switch (frame->state) {
    case kElementProperties:
    case kElementArray:
    case kElementText:
        if (frame->type)
            frame->type->end_element(*this, *frame, text, length);
        break;
    case kElementScript:
        end_script(text, length);
        break;
    default:
        break;
    }
    if (text != buffer && text != frame->text)
        free(text);
    // Registered again, since the type may have made or replaced the value at the end. It has to
    // come before the end action, which can move the value out of the frame.
    if (frame->id && frame->value)
        register_id(frame->id, frame->type, frame->value);
    run_end_action(frame);
}

// Sets the key of the object frame's value; a null value is warned about instead.
void Context::set_property_value(ElementFrame *object, TNAtom key, OBTypeRef value)
{
    if (!value) {
        OBStringRef name = TNAtomGetString(key);
        const char *text = name ? OBStringGetCStringPtr(name, kOBStringEncodingUTF8) : nullptr;
        report_warning("Undefined property value for key `%s'", text ? text : "");
    } else if (object && object->type) {
        object->type->set_frame_property(*this, *object, key, value);
    }
}

void Context::run_end_action(ElementFrame *frame)
{
    ElementFrame *parent = _top;
    OBTypeRef value = frame->value;
    switch (frame->action) {
    case EndAction::StoreResult:
        if (value)
            OBRetain(value);
        if (_result)
            OBRelease(_result);
        _result = value;
        break;
    case EndAction::SetProperty:
        set_property_value(parent, frame->key, value);
        break;
    // The frame ends here: its reference moves to the parent.
    case EndAction::SetValue:
        if (parent)
            parent->adopt_value(frame->take_value());
        break;
    case EndAction::Append:
        // A parent without an array, or an element without a value, leaves the reference with the
        // frame, which drops it on release.
        if (value && parent && parent->value)
            parent->append_pending(frame->take_value());
        break;
    case EndAction::None:
        break;
    }
}

// --- SAX events ------------------------------------------------------------------------------

void Context::start_element(const char *name, const char *uri, int attribute_count, const char **attributes)
{
    // libxml2 interns the URI: after one full comparison the address identifies it.
    if (uri && uri != _namespace_uri && strcmp(uri, kMarkupNamespace) == 0)
        _namespace_uri = uri;
    // A rejected element still gets a frame, because end_element() pops one for each end tag. An
    // element without a namespace is accepted.
    if (uri && uri != _namespace_uri) {
        report_error("Unknown namespace URI: %s", uri);
        push(kElementIgnored, 0, nullptr, EndAction::None);
        return;
    }
    // Attribute values arrive unterminated: copy them with the list, on the stack when they fit.
    size_t count = attribute_count > 0 ? size_t(attribute_count) : 0;
    // One block holds the list, its null entry and then the terminated values. Two attributes with
    // the values red and 10 need three entries plus 4 + 3 bytes.
    size_t bytes = (count + 1) * sizeof(Attribute);
    for (size_t i = 0; i < count; ++i)
        bytes += size_t(attributes[5 * i + 4] - attributes[5 * i + 3]) + 1;
    alignas(Attribute) char stack_block[kAttributeStackBuffer];
    char *block = bytes <= sizeof stack_block ? stack_block : static_cast<char *>(malloc(bytes));
    if (!block) {
        memory_refused();
        return;
    }
    auto *list = reinterpret_cast<Attribute *>(block);
    char *values = block + (count + 1) * sizeof(Attribute);
    for (size_t i = 0; i < count; ++i) {
        // Five pointers per attribute, as libxml2 passes them: name, prefix, namespace, start and
        // end of the value. The name is not copied, so its address stays fit for the atom cache.
        const char *const *a = attributes + 5 * i;
        size_t length = size_t(a[4] - a[3]);
        memcpy(values, a[3], length);
        values[length] = '\0';
        list[i] = {a[0], values};
        values += length + 1;
    }
    list[count] = {nullptr, nullptr};

    ElementFrame *parent = _top;
    uint32_t state = parent ? parent->state : kElementIgnored;
    if (same_name(name, "script")) {
        begin_script(list);
        push(kElementScript, 0, nullptr, EndAction::None);
    } else if (state == kElementIgnored || state == kElementScript) {
        report_error("Ignoring element `%s'", name);
        push(kElementIgnored, 0, nullptr, EndAction::None);
    } else if (state == kElementDocument) {
        if (same_name(name, "tnml")) {
            push(kElementValue, 0, nullptr, EndAction::StoreResult);
        } else {
            push(kElementIgnored, 0, nullptr, EndAction::None);
            report_error("Root element must be `tnml'");
        }
    } else if (state == kElementProperties) {
        start_property_element(name, list);
    } else if (state == kElementArray || state == kElementValue) {
        start_value_element(name, list);
    } else {
        push(kElementIgnored, 0, nullptr, EndAction::None);
    }
    // A type can turn its new frame into a kElementProperties one when the value begins;
    // attributes not used up by then are properties of the object. This runs before the block with
    // their texts is freed.
    if (_top != parent && _top->state == kElementProperties)
        set_property_attributes(_top, list);
    if (block != stack_block)
        free(block);
}

void Context::start_property_element(const char *name, Attribute *attributes)
{
    const char *key_name = name;
    // A p element names its property in the key attribute, any other element by its own name: p
    // with the key width means the same as an element width.
    if (same_name(name, "p")) {
        key_name = find_attribute(attributes, "key");
        if (!key_name) {
            report_error("`p' element must have `key' attribute");
            push(kElementIgnored, 0, nullptr, EndAction::None);
            return;
        }
    }
    // The key attribute's text is a copy; element names are libxml2's own.
    TNAtom key = key_name == name ? atom_for_parser_name(name) : TNInternAtomWithCString(key_name);
    ElementFrame *parent = _top;
    Type *type = parent->type && parent->value ? parent->type->property_type(*this, parent->value, key) : nullptr;
    // A given type can replace the property's own if the two are compatible. Otherwise the
    // property's type stays in force, and the error is recorded.
    if (const char *type_name = find_attribute(attributes, "type")) {
        Type *given = type_for_name(type_name);
        if (!given)
            report_error("Unknown type `%s'", type_name);
        else if (type && !is_compatible(type, given))
            report_error("Invalid type `%s' (need `%s')", type_name, type->name());
        else
            type = given;
    }
    // Three ways to the value: an id names an object registered earlier, a known type reads it
    // from this element, and without a type the frame waits for a nested value element, which
    // passes its value up through SetValue before this frame sets the property.
    if (const char *id = find_attribute(attributes, "object")) {
        push_reference(id, type, key, EndAction::SetProperty);
    } else if (type) {
        begin_value(push(kElementText, key, type, EndAction::SetProperty), attributes);
    } else {
        push(kElementValue, key, nullptr, EndAction::SetProperty);
    }
}

void Context::start_value_element(const char *name, Attribute *attributes)
{
    Type *type = nullptr;
    if (same_name(name, "o")) {
        if (const char *type_name = find_attribute(attributes, "type"))
            type = type_for_name(type_name);
    } else {
        // The element name is interned and may go through the address cache; the text of a type
        // attribute is a copy and may not.
        type = type_for_parser_name(name);
        if (!type)
            report_error("Unknown value element `%s'", name);
    }
    EndAction action = _top->state == kElementArray ? EndAction::Append : EndAction::SetValue;
    if (const char *id = find_attribute(attributes, "object")) {
        push_reference(id, type, 0, action);
    } else if (type) {
        begin_value(push(kElementText, 0, type, action), attributes);
    } else {
        report_error("`o' element must have `type' attribute");
        push(kElementIgnored, 0, nullptr, EndAction::None);
    }
}

void Context::push_reference(const char *id, Type *needed, TNAtom key, EndAction action)
{
    OBStringRef name = make_string(id);
    // The id has to be registered by now: a reference to an element further on in the document is
    // not resolved.
    auto *record = name && _ids ? static_cast<const IdRecord *>(OBDictionaryGetValue(_ids, name)) : nullptr;
    if (name)
        OBRelease(name);
    if (!record) {
        report_error("Unknown object id: `%s'", id);
        push(kElementIgnored, 0, nullptr, EndAction::None);
        return;
    }
    if (needed && record->type && !is_compatible(needed, record->type)) {
        report_error("Invalid type `%s' (need `%s')", record->type->name(), needed->name());
        push(kElementIgnored, 0, nullptr, EndAction::None);
        return;
    }
    // An element still open would come to contain itself.
    for (ElementFrame *open = _top; open; open = open->parent)
        if (open->value == record->object) {
            report_error("Object id `%s' names an element that is still open", id);
            push(kElementIgnored, 0, nullptr, EndAction::None);
            return;
        }
    // State kElementIgnored keeps the reference from having content, while the end action still
    // hands its object on. set_value adds a reference because the record keeps its own.
    if (ElementFrame *frame = push(kElementIgnored, key, needed, action))
        frame->set_value(record->object);
}

void Context::begin_value(ElementFrame *frame, Attribute *attributes)
{
    if (!frame)
        return;
    // Valid during begin_element alone: the list belongs to the caller and goes away with it, so
    // the frame must not keep it.
    frame->attributes = attributes;
    frame->type->begin_element(*this, *frame);
    frame->attributes = nullptr;
    // The attribute counts as the element's whole text: the flag makes characters() skip what
    // stands between the tags.
    if (const char *value = find_attribute(attributes, "value")) {
        frame->append_text(value, strlen(value));
        frame->flags |= kFrameTextFromValueAttribute;
    }
    if (const char *id = find_attribute(attributes, "id"))
        frame->id = make_string(id);
    // Registered already now if the type has its value, so that a reference from inside the
    // element is reported as one to an open element and not as an unknown id.
    if (frame->id && frame->value)
        register_id(frame->id, frame->type, frame->value);
}

void Context::set_property_attributes(ElementFrame *object, Attribute *attributes)
{
    for (Attribute *a = attributes; a->name; ++a) {
        if (!*a->name)
            continue;
        TNAtom key = atom_for_parser_name(a->name);
        Type *type = object->type && object->value ? object->type->property_type(*this, object->value, key) : nullptr;
        char *text = const_cast<char *>(a->value);   // our copy: types may trim it in place
        // A type that does not read plain numbers leaves the text as it is.
        const size_t length = strlen(text);
        // The routes go from cheap to costly: a plain number without an object, a value made from
        // the text, and at last a whole frame.
        PropertyValue value;
        bool made = false;
        if (!type) {
            report_warning("Ignoring untyped attribute `%s'", a->name);
        } else if (type->read_text_value(*this, text, length, value)) {
            // Plain numbers go to the setter as they are, without an object or a frame.
            object->type->set_property_value(*this, object->value, key, value);
        } else if (OBTypeRef made_value = type->make_from_text(*this, text, length, made); made) {
            // A value made from the text alone needs no frame either.
            set_property_value(object, key, made_value);
            if (made_value)
                OBRelease(made_value);
        } else {
            Attribute value_attribute[2] = {{"value", a->value}, {nullptr, nullptr}};
            // The attribute is treated as a child element with a value attribute. object must be
            // the top of the stack here, because the end action sets the property on the frame
            // below the one popped.
            ElementFrame *frame = push(kElementText, key, type, EndAction::SetProperty);
            if (!frame)
                break;
            begin_value(frame, value_attribute);
            // The type may have pushed nothing else: the frame is the top again.
            pop();
            end_frame(frame);
            release_frame(frame);
        }
        a->name = "";
    }
}

void Context::end_element()
{
    ElementFrame *frame = pop();
    if (!frame)
        return;
    end_frame(frame);
    release_frame(frame);
}

void Context::characters(const char *bytes, int length)
{
    // Text counts in text and script frames; elsewhere, as with white space between properties or
    // array members, it is dropped.
    ElementFrame *frame = _top;
    if (frame && length > 0 && (frame->state == kElementText || frame->state == kElementScript) &&
        !(frame->flags & kFrameTextFromValueAttribute))
        frame->append_text(bytes, size_t(length));
}

// Makes a record in the layout libxml2 expects, which entity() later returns for that name. The
// context owns the record until free_entities().
void Context::declare_entity(const char *name, int type, const char *public_id, const char *system_id,
                             const char *content)
{
    if (!name)
        return;
    if (!_entities) {
        _entities = x_hash_table_create(x_string_hash, x_string_compare, nullptr);
        if (!_entities) {
            memory_refused();
            return;
        }
    }
    // Zeroed, so that free_entity() can take it apart however far it was filled.
    auto *entity = static_cast<xmlEntity *>(calloc(1, sizeof(xmlEntity)));
    if (!entity) {
        memory_refused();
        return;
    }
    entity->type = XML_ENTITY_DECL;
    entity->name = copy_string(reinterpret_cast<const xmlChar *>(name));
    entity->etype = xmlEntityType(type);
    entity->content = copy_string(reinterpret_cast<const xmlChar *>(content));
    entity->length = content ? int(strlen(content)) : 0;
    entity->ExternalID = copy_string(reinterpret_cast<const xmlChar *>(public_id));
    entity->SystemID = copy_string(reinterpret_cast<const xmlChar *>(system_id));
    // A declaration without one of its texts would change what the document means.
    if (!entity->name || (content && !entity->content) || (public_id && !entity->ExternalID) ||
        (system_id && !entity->SystemID)) {
        free_entity(entity);
        memory_refused();
        return;
    }
    // A replaced record stays alive with the context: libxml2 may still hold it.
    if (void *old = x_hash_table_lookup(_entities, entity->name)) {
        // Prepared before the table changes: if the node cannot be had, the old record is still in
        // place.
        auto *retired = static_cast<RetiredEntity *>(malloc(sizeof(RetiredEntity)));
        if (!retired) {   // keep the first declaration rather than lose track of it
            free_entity(entity);
            memory_refused();
            return;
        }
        *retired = {_retired_entities, old};
        _retired_entities = retired;
    }
    x_hash_table_set(_entities, const_cast<xmlChar *>(entity->name), entity, true);
}

void *Context::entity(const char *name)
{
    // Declared entities come before the five predefined ones (lt, gt, amp, quot, apos). A name
    // found in neither gives null.
    if (_entities)
        if (void *entity = x_hash_table_lookup(_entities, name))
            return entity;
    return xmlGetPredefinedEntity(reinterpret_cast<const xmlChar *>(name));
}

} // namespace TNML
