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

// While alive, libxml2's diagnostics on the calling thread reach the context alone: its structured
// channel on the thread takes the place of one the host gave it, so that each diagnostic arrives
// with its code whichever of libxml2's contexts raised it (a lack of memory is told by the code,
// not the text), and is then passed on as libxml2 would without that channel: to the parser's
// handlers, or to the generic channel, which writes into the context
// (Context::collect_libxml_generic) instead of the standard error stream. The thread's channels
// come back at its end.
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
