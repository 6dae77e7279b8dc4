// Loading a generated 20 MB markup document (layers, colours, transforms, paths, animations)
// through TNXTNMLParserParseBytes and TNXTNMLParserGetResult, against libxml2's SAX push parse
// alone of the same bytes in the same chunks with empty handlers. Prints the throughput ratio
// (target at least 0.5). Releasing the parser and the tree it loaded is timed on its own, and the
// ratio of loading and releasing together is printed beside it.

#include "ratio_reporter.h"

#include <Orelith/TNXTNMLParser.h>

#include "x-log.h"

#include <libxml/parser.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A lower bound, not an exact size: 20u << 20 is 20,971,520 bytes, and generation stops at the
// first layer that reaches it.
constexpr size_t kDocumentBytes = 20u << 20;
// With 65,536 bytes per call, a text slightly over 320 chunks long is fed in 321 calls, the last
// one short.
constexpr size_t kChunk = 64u << 10;

std::string make_document()
{
    std::string text = "<?xml version=\"1.0\"?>\n<tnml xmlns=\"" kTNXTNMLNamespaceURI "\">\n"
                       "<TNLayer bounds=\"0 0 1920 1080\"><sublayers>\n";
    char buffer[2048];
    // The size is tested before each layer is added, so the text overshoots the target by at most
    // one layer plus the closing tags. The text depends on i alone and is therefore the same in
    // each run.
    for (int i = 0; text.size() < kDocumentBytes; ++i) {
        // The remainders keep each number within its range while neighbouring layers differ: i =
        // 95 gives a width of 10 + 95 % 90 = 15 and an opacity of 0.5. The colour product wraps as
        // unsigned arithmetic and is masked to 24 bits to fit six hex digits; i = 1 gives 3779b1.
        snprintf(buffer, sizeof buffer,
                 "<TNLayer name=\"layer %d\" bounds=\"0 0 %d 40\" position=\"%d.5 %d\" opacity=\"0.%d\" "
                 "transform=\"translate(%d, 4) rotate(%ddeg) scale(1.5)\">\n"
                 " <backgroundColor opacity=\"90%%\">0.%d 0.25 0.75</backgroundColor>\n"
                 " <borderColor>#%06x</borderColor>\n"
                 " <contents><DRPath>0 0 m %d 0 l %d 10 l 5 5 10 10 15 0 c h</DRPath></contents>\n"
                 " <animations><move><TNBasicAnimation keyPath=\"position\" duration=\"2s\">"
                 "<fromValue><DRPoint>0 0</DRPoint></fromValue><toValue><DRPoint>%d 10</DRPoint></toValue>"
                 "<timingFunction>easeInEaseOut</timingFunction></TNBasicAnimation></move></animations>\n"
                 "</TNLayer>\n",
                 i, 10 + i % 90, i % 1920, i % 1080, i % 10, i % 50, i % 360, i % 10, (i * 2654435761u) & 0xffffff,
                 i % 100, i % 100, i % 500);
        text += buffer;
    }
    text += "</sublayers></TNLayer>\n</tnml>\n";
    return text;
}

// Built on the first call and kept, so the benchmarks share the same bytes.
const std::string &document()
{
    static const std::string text = make_document();
    return text;
}

// Feeds the whole text and asks for the result, then hands the parser to the caller, who must
// release it.
TNXTNMLParserRef load(const std::string &text)
{
    TNXTNMLParserRef parser = TNXTNMLParserCreate();
    for (size_t at = 0; at < text.size(); at += kChunk)
        TNXTNMLParserParseBytes(parser, text.data() + at, uint32_t(std::min(kChunk, text.size() - at)));
    benchmark::DoNotOptimize(TNXTNMLParserGetResult(parser));
    return parser;
}

void LoadDocument(benchmark::State &state)
{
    const std::string &text = document();
    for (auto _ : state) {
        TNXTNMLParserRef parser = load(text);
        // The release stays outside the measured time but still happens in each iteration, so that
        // loaded trees do not pile up in memory.
        state.PauseTiming();
        OBRelease(parser);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

void ReleaseLoadedDocument(benchmark::State &state)
{
    const std::string &text = document();
    for (auto _ : state) {
        // The reverse of LoadDocument: loading is the untimed preparation, and only the release is
        // measured.
        state.PauseTiming();
        TNXTNMLParserRef parser = load(text);
        state.ResumeTiming();
        OBRelease(parser);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void ignore_start(void *, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int, int,
                  const xmlChar **) {}
void ignore_end(void *, const xmlChar *, const xmlChar *, const xmlChar *) {}
void ignore_characters(void *, const xmlChar *, int) {}

void SaxParseAlone(benchmark::State &state)
{
    const std::string &text = document();
    xmlSAXHandler handler;
    // Callbacks left null are skipped by libxml2, so no tree is built.
    memset(&handler, 0, sizeof handler);
    // Without this mark libxml2 treats the handler as SAX1 and does not call the namespace-aware
    // element callbacks set below.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = ignore_start;
    handler.endElementNs = ignore_end;
    handler.characters = ignore_characters;
    for (auto _ : state) {
        xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
        parser->replaceEntities = 1;
        for (size_t at = 0; at < text.size(); at += kChunk)
            xmlParseChunk(parser, text.data() + at, int(std::min(kChunk, text.size() - at)), 0);
        // The empty chunk with the terminate flag set tells the push parser that the input has
        // ended.
        xmlParseChunk(parser, nullptr, 0, 1);
        xmlFreeParserCtxt(parser);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}

// The minimum time becomes part of the reported name, as "/min_time:2.000". main looks the results
// up by that full name, so both must change together.
BENCHMARK(LoadDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ReleaseLoadedDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SaxParseAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Warnings of the generated document would only measure the terminal.
    if (FILE *sink = fopen("/dev/null", "w"))
        x_log_set_stream(sink);
    // Generates the text before any benchmark starts, which keeps that work out of the first
    // measurement.
    document();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double load = reporter.nanoseconds("LoadDocument/min_time:2.000");
    const double release = reporter.nanoseconds("ReleaseLoadedDocument/min_time:2.000");
    const double sax = reporter.nanoseconds("SaxParseAlone/min_time:2.000");
    // Both cases read the same bytes, so the throughput ratio is the inverse ratio of the times:
    // 100 ms for SAX against 200 ms for loading gives 0.5.
    if (load > 0 && sax > 0)
        std::printf("\nLoading %.1f MB: %.1f ms against %.1f ms for the SAX parse alone; throughput ratio %.3f "
                    "(target at least 0.5)\n",
                    double(document().size()) / (1 << 20), load / 1e6, sax / 1e6, sax / load);
    if (load > 0 && release > 0 && sax > 0)
        std::printf("Releasing the parser and its tree: %.1f ms; loading and releasing together: ratio %.3f\n",
                    release / 1e6, sax / (load + release));
    benchmark::Shutdown();
    return 0;
}
