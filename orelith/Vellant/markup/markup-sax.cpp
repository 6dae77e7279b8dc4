#include "markup/markup-sax.h"

#include <libxml/parser.h>
#include <libxml/entities.h>
#include <libxml/xmlerror.h>

#include <cstdarg>
#include <cstring>
#include <mutex>

namespace TNML {

namespace markup_sax {

Context *context_of(void *user_data)
{
    return static_cast<Context *>(user_data);
}

xmlEntityPtr get_entity(void *user_data, const xmlChar *name)
{
    return static_cast<xmlEntityPtr>(context_of(user_data)->entity(reinterpret_cast<const char *>(name)));
}

void entity_declaration(void *user_data, const xmlChar *name, int type, const xmlChar *public_id,
                        const xmlChar *system_id, xmlChar *content)
{
    context_of(user_data)->declare_entity(reinterpret_cast<const char *>(name), type,
                                          reinterpret_cast<const char *>(public_id),
                                          reinterpret_cast<const char *>(system_id),
                                          reinterpret_cast<const char *>(content));
}

void characters(void *user_data, const xmlChar *bytes, int length)
{
    context_of(user_data)->characters(reinterpret_cast<const char *>(bytes), length);
}

void warning(void *user_data, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    context_of(user_data)->report_libxml_message(false, format, arguments);
    va_end(arguments);
}

void error(void *user_data, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    context_of(user_data)->report_libxml_message(true, format, arguments);
    va_end(arguments);
}

void generic_message(void *user_data, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    context_of(user_data)->collect_libxml_generic(format, arguments);
    va_end(arguments);
}

// The domains whose diagnostics, raised with a parser context, libxml2 hands to that parser's
// warning and error handlers when no structured channel is set.
constexpr int kParserDomains[] = {XML_FROM_PARSER, XML_FROM_HTML, XML_FROM_DTD, XML_FROM_NAMESPACE, XML_FROM_IO,
                                  XML_FROM_VALID};

bool reaches_parser_handlers(const xmlError *diagnostic)
{
    if (!diagnostic->ctxt)
        return false;
    for (int domain : kParserDomains)
        if (diagnostic->domain == domain)
            return true;
    return false;
}

// Every diagnostic of libxml2 on the thread while a chunk is read, with its code: from the main
// parser, from a context it makes for an entity's content, or from a tree, dictionary or URI call
// that has no context and would otherwise say it only in text. A lack of memory, or a message
// that could not be formatted for one, is the context's to settle after the chunk; any other
// diagnostic goes where libxml2 sends it without this channel, in the same words.
void structured_error(void *user_data, xmlErrorPtr diagnostic)
{
    if (diagnostic->code == XML_ERR_NO_MEMORY || !diagnostic->message) {
        context_of(user_data)->note_libxml_memory_refused();
    } else if (!reaches_parser_handlers(diagnostic)) {
        generic_message(user_data, "%s", diagnostic->message);
    } else if (diagnostic->level == XML_ERR_WARNING) {
        warning(user_data, "%s", diagnostic->message);
    } else {
        error(user_data, "%s", diagnostic->message);
    }
}

void start_element(void *user_data, const xmlChar *local_name, const xmlChar *, const xmlChar *uri, int,
                   const xmlChar **, int attribute_count, int, const xmlChar **attributes)
{
    context_of(user_data)->start_element(reinterpret_cast<const char *>(local_name),
                                         reinterpret_cast<const char *>(uri), attribute_count,
                                         reinterpret_cast<const char **>(attributes));
}

void end_element(void *user_data, const xmlChar *, const xmlChar *, const xmlChar *)
{
    context_of(user_data)->end_element();
}

xmlSAXHandler handler_table;
std::once_flag handler_table_once;

void build_handler_table()
{
    xmlInitParser();
    memset(&handler_table, 0, sizeof handler_table);
    handler_table.initialized = XML_SAX2_MAGIC;
    handler_table.getEntity = get_entity;
    handler_table.entityDecl = entity_declaration;
    handler_table.characters = characters;
    handler_table.warning = warning;
    handler_table.error = error;
    handler_table.fatalError = error;
    handler_table.startElementNs = start_element;
    handler_table.endElementNs = end_element;
}

} // namespace markup_sax

_xmlParserCtxt *create_push_parser(Context *context)
{
    std::call_once(markup_sax::handler_table_once, [] { markup_sax::build_handler_table(); });
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&markup_sax::handler_table, context, nullptr, 0, nullptr);
    // Entities are expanded by the field alone: the option that would do it also loads external
    // entities. libxml2's loop and amplification checks stay on.
    if (parser)
        parser->replaceEntities = 1;
    return parser;
}

DiagnosticChannelGuard::DiagnosticChannelGuard(Context *context)
    : _previous_generic(xmlGenericError), _previous_generic_context(xmlGenericErrorContext),
      _previous_structured(xmlStructuredError), _previous_structured_context(xmlStructuredErrorContext)
{
    xmlSetGenericErrorFunc(context, markup_sax::generic_message);
    xmlSetStructuredErrorFunc(context, markup_sax::structured_error);
}

DiagnosticChannelGuard::~DiagnosticChannelGuard()
{
    xmlSetGenericErrorFunc(_previous_generic_context, _previous_generic);
    xmlSetStructuredErrorFunc(_previous_structured_context, _previous_structured);
}

} // namespace TNML
