#ifndef ORELITH_MARKUP_MARKUP_SAX_H
#define ORELITH_MARKUP_MARKUP_SAX_H

// The bridge from libxml2's SAX2 push parser to the parse context: one process-wide handler
// table, made once (with libxml2's own set-up) by whichever thread asks first.

#include "markup/markup-context.h"

#include <Orelith/TNXTNMLParser.h>

struct _xmlError;

namespace TNML {

constexpr const char *kMarkupNamespace = kTNXTNMLNamespaceURI;

// A push parser whose events go to the context, entities replaced in text and attribute values
// without ever loading an external one; null when libxml2 cannot make one.
_xmlParserCtxt *create_push_parser(Context *context);

// While alive, libxml2's diagnostics on the calling thread reach the context alone: the generic
// channel writes into it (Context::collect_libxml_generic) instead of the standard error stream, and
// a structured channel that the host gave the thread, which libxml2 would prefer to the parser's
// handlers, is set aside. The thread's channels come back at its end.
class DiagnosticChannelGuard : X::Uncopyable {
public:
    explicit DiagnosticChannelGuard(Context *context);
    ~DiagnosticChannelGuard();

private:
    void (*_previous_generic)(void *, const char *, ...);
    void *_previous_generic_context;
    void (*_previous_structured)(void *, _xmlError *);
    void *_previous_structured_context;
};

} // namespace TNML

#endif
