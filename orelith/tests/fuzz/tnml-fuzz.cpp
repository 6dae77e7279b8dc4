// libFuzzer target of the markup loader. Each input is read twice: in one call, and by a second
// parser in pieces whose lengths the input's own bytes give; then the result, an id lookup and
// the parsers' destruction. Images and PDF documents are refused, so no file is ever opened.

#include <Orelith/TNXTNMLParser.h>

#include "markup/markup-type.h"
#include "x-log.h"

#include <Obrion/OBString.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

void prepare_fuzzing()
{
    TNML::set_resource_loading_allowed(false);
    // Warnings would only slow the run down.
    if (FILE *sink = fopen("/dev/null", "w"))
        x_log_set_stream(sink);
}

void finish(TNXTNMLParserRef parser)
{
    TNXTNMLParserGetResult(parser);
    TNXTNMLParserGetError(parser);
    if (OBStringRef id = OBStringCreateWithCString(nullptr, "a", kOBStringEncodingUTF8)) {
        TNXTNMLParserGetObject(parser, id);
        OBRelease(id);
    }
    OBRelease(parser);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool prepared = (prepare_fuzzing(), true);
    (void)prepared;

    if (TNXTNMLParserRef whole = TNXTNMLParserCreate()) {
        TNXTNMLParserParseBytes(whole, data, uint32_t(size));
        finish(whole);
    }
    if (TNXTNMLParserRef pieces = TNXTNMLParserCreate()) {
        for (size_t at = 0; at < size;) {
            size_t length = 1 + data[at] % 61;
            if (length > size - at)
                length = size - at;
            TNXTNMLParserParseBytes(pieces, data + at, uint32_t(length));
            at += length;
        }
        finish(pieces);
    }
    return 0;
}
