// The exported markup parser: a base-object instance holding one parse context.

#include <Orelith/TNXTNMLParser.h>

#include "markup/markup-context.h"
#include "x-stack.h"

#include <Obrion/OBString.h>

#include <cstdio>
#include <cstring>
#include <mutex>

struct TNXTNMLParser {
    OBRuntimeBase base;
    TNML::Context *context;
};

namespace TNML {

namespace tnml_parser {

// The size of the stack buffer through which parse_string feeds a string that has no direct UTF-8
// pointer.
constexpr OBIndex kStringPieceBytes = 4096;

void finalize_parser(OBTypeRef object)
{
    auto *parser = static_cast<TNXTNMLParser *>(const_cast<void *>(object));
    // The context may be null here, when creation gave up before it had one; deleting null does
    // nothing.
    delete parser->context;
    parser->context = nullptr;
}

OBStringRef describe_parser(OBTypeRef object)
{
    // Room to spare: 15 characters up to the pointer, at most 18 for a 64-bit address written with
    // 0x, the closing bracket and the NUL make 35.
    char text[64];
    snprintf(text, sizeof text, "<TNXTNMLParser %p>", object);
    return OBStringCreateWithCString(nullptr, text, kOBStringEncodingUTF8);
}

OBStringRef describe_parser_formatted(OBTypeRef object, OBDictionaryRef)
{
    return describe_parser(object);
}

const OBRuntimeClassRecord kParserClass = {
    0, "TNXTNMLParser", nullptr, nullptr, finalize_parser, nullptr, nullptr,
    describe_parser_formatted, describe_parser,
};

OBTypeID parser_type_id = 0;
std::once_flag parser_class_once;

// Lets the exported functions take a null parser: each tests the context returned here and answers
// false or null, or does nothing.
Context *context_of(TNXTNMLParserRef parser)
{
    return parser ? parser->context : nullptr;
}

} // namespace tnml_parser

} // namespace TNML

using namespace TNML::tnml_parser;

OBTypeID TNXTNMLParserGetTypeID(void)
{
    // The class must be registered once only, whichever thread asks first; call_once also makes
    // the stored id visible to the threads that waited.
    std::call_once(parser_class_once, [] { parser_type_id = _OBRuntimeRegisterClass(&kParserClass); });
    return parser_type_id;
}

TNXTNMLParserRef TNXTNMLParserCreate(void)
{
    OBTypeID id = TNXTNMLParserGetTypeID();
    // The size passed is just what the instance needs beyond the runtime's own header, here the
    // context pointer.
    auto *parser = static_cast<TNXTNMLParserRef>(const_cast<void *>(
        _OBRuntimeCreateInstance(nullptr, id, sizeof(TNXTNMLParser) - sizeof(OBRuntimeBase))));
    if (!parser)
        return nullptr;
    parser->context = new TNML::TNXContext;
    TNML::Context *context = parser->context;
    if (!context || !x_stack_enter_with_room([&] { return context->prepare(); })) {
        OBRelease(parser);   // its finalizer deletes the context
        return nullptr;
    }
    return parser;
}

void TNXTNMLParserSetBaseURL(TNXTNMLParserRef parser, OBURLRef url)
{
    if (TNML::Context *context = context_of(parser))
        context->set_base_url(url);
}

OBURLRef TNXTNMLParserGetBaseURL(TNXTNMLParserRef parser)
{
    TNML::Context *context = context_of(parser);
    return context ? context->base_url() : nullptr;
}

bool TNXTNMLParserParseBytes(TNXTNMLParserRef parser, const void *bytes, uint32_t length)
{
    TNML::Context *context = context_of(parser);
    // Null bytes are accepted with length 0, which feeds an empty piece; null with a length is
    // refused before the context sees it.
    if (!context || (!bytes && length))
        return false;
    return x_stack_enter_with_room([&] { return context->feed(static_cast<const char *>(bytes), length); });
}

bool TNXTNMLParserParseData(TNXTNMLParserRef parser, OBDataRef data)
{
    TNML::Context *context = context_of(parser);
    if (!context || !data)
        return false;
    return x_stack_enter_with_room([&] {
        return context->feed(reinterpret_cast<const char *>(OBDataGetBytePtr(data)), size_t(OBDataGetLength(data)));
    });
}

namespace {

bool parse_string(TNML::Context *context, OBStringRef string)
{
    // The quick way: when the string can show its UTF-8 bytes directly, they are fed in one piece
    // without conversion.
    if (const char *direct = OBStringGetCStringPtr(string, kOBStringEncodingUTF8))
        return context->feed(direct, strlen(direct));
    OBIndex length = OBStringGetLength(string);
    uint8_t buffer[kStringPieceBytes];
    for (OBIndex done = 0; done < length;) {
        OBIndex used = 0;
        const TNML::MemoryRefusals refusals;
        // Two different counts come back: `converted` is in the string's own units and moves the
        // position, `used` is in buffer bytes and sizes the piece fed. They differ as soon as a
        // character takes more than one byte. A string of 5000 ASCII characters goes as 4096 and
        // then 904.
        OBIndex converted = OBStringGetBytes(string, OBRangeMake(done, length - done), kOBStringEncodingUTF8, 0,
                                             false, buffer, sizeof buffer, &used);
        // Without progress the loop would never end, so a piece that converts to nothing fails the
        // parse. Pieces fed earlier stay with the context.
        if (converted <= 0) {
            if (refusals.any())   // a piece of the document is lost
                context->memory_refused();
            return false;
        }
        if (!context->feed(reinterpret_cast<const char *>(buffer), size_t(used)))
            return false;
        done += converted;
    }
    return true;
}

} // namespace

bool TNXTNMLParserParseString(TNXTNMLParserRef parser, OBStringRef string)
{
    TNML::Context *context = context_of(parser);
    if (!context || !string)
        return false;
    return x_stack_enter_with_room([&] { return parse_string(context, string); });
}

bool TNXTNMLParserParseContentsOfURL(TNXTNMLParserRef parser, OBURLRef url)
{
    TNML::Context *context = context_of(parser);
    if (!context || !url)
        return false;
    OBDataRef data = nullptr;
    // Created before the load so that a refusal of memory during it can be told from a plain
    // failure to read the resource.
    const TNML::MemoryRefusals refusals;
    if (!OBURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, nullptr) || !data) {
        if (data)
            OBRelease(data);
        if (refusals.any())
            context->memory_refused();
        return false;
    }
    OBURLRef folder = nullptr;
    // A base URL set by the host wins. Otherwise the document's folder stands in for the length of
    // this call, and `folder` stays non-null to say that it has to be undone.
    if (!context->base_url()) {
        folder = OBURLCreateCopyDeletingLastPathComponent(nullptr, url);
        // Without its folder the document's relative URLs would name other files.
        if (!folder && refusals.any()) {
            OBRelease(data);
            context->memory_refused();
            return false;
        }
        context->set_base_url(folder);
    }
    context->set_document_url(url);
    const bool ok = x_stack_enter_with_room([&] {
        return context->feed(reinterpret_cast<const char *>(OBDataGetBytePtr(data)), size_t(OBDataGetLength(data)));
    });
    // The document URL holds for this one feed; later pieces given to the parser do not belong to
    // that document.
    context->set_document_url(nullptr);
    if (folder) {
        // The context lets go of the folder before this function's reference is released, and the
        // parser is again without a base URL, as it was found.
        context->set_base_url(nullptr);
        OBRelease(folder);
    }
    OBRelease(data);
    return ok;
}

OBErrorRef TNXTNMLParserGetError(TNXTNMLParserRef parser)
{
    TNML::Context *context = context_of(parser);
    return context ? context->error() : nullptr;
}

OBTypeRef TNXTNMLParserGetResult(TNXTNMLParserRef parser)
{
    TNML::Context *context = context_of(parser);
    // Finishing runs under x_stack_enter_with_room just as feeding does.
    return context ? x_stack_enter_with_room([&] { return context->finish(); }) : nullptr;
}

OBTypeRef TNXTNMLParserGetObject(TNXTNMLParserRef parser, OBStringRef identifier)
{
    TNML::Context *context = context_of(parser);
    return context ? context->object_for_id(identifier) : nullptr;
}
