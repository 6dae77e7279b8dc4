#ifndef ORELITH_MARKUP_MARKUP_SAX_H
#define ORELITH_MARKUP_MARKUP_SAX_H

// The bridge from libxml2's SAX2 push parser to the parse context: one process-wide handler
// table, made once (with libxml2's own set-up) by whichever thread asks first.

#include "markup/markup-context.h"

#include <Orelith/TNXTNMLParser.h>

namespace TNML {

constexpr const char *kMarkupNamespace = kTNXTNMLNamespaceURI;

// A push parser whose events go to the context, entities replaced in text and attribute values
// without ever loading an external one; null when libxml2 cannot make one.
_xmlParserCtxt *create_push_parser(Context *context);

// While alive, libxml2's generic diagnostics channel of the calling thread writes into the context
// (Context::collect_libxml_generic) instead of the standard error stream; the channel the thread had
// before comes back at its end.
class GenericChannelCapture : X::Uncopyable {
public:
    explicit GenericChannelCapture(Context *context);
    ~GenericChannelCapture();

private:
    void (*_previous)(void *, const char *, ...);
    void *_previous_context;
};

} // namespace TNML

#endif
