#include "markup/markup-sax.h"

#include <libxml/parser.h>
#include <libxml/entities.h>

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
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

DiagnosticChannelGuard::~DiagnosticChannelGuard()
{
    xmlSetGenericErrorFunc(_previous_generic_context, _previous_generic);
    xmlSetStructuredErrorFunc(_previous_structured_context, _previous_structured);
}

} // namespace TNML
