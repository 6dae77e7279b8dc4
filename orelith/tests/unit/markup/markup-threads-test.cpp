// Parsers started on several threads at once, before any parser has been made in the process:
// the handler table and the type registry are made once and every document reads the same.

#include <Orelith/TNXTNMLParser.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <Obrion/OBArray.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kDocument[] =
    "<tnml><TNLayer bounds=\"0 0 40 30\" opacity=\"0.5\"><sublayers>"
    "<TNLayer position=\"1 2\"/><TNLayer position=\"3 4\"/></sublayers></TNLayer></tnml>";

bool parse_once()
{
    TNXTNMLParserRef parser = TNXTNMLParserCreate();
    if (!parser)
        return false;
    bool ok = TNXTNMLParserParseBytes(parser, kDocument, sizeof kDocument - 1);
    auto layer = static_cast<TNXLayerRef>(const_cast<void *>(TNXTNMLParserGetResult(parser)));
    ok = ok && layer && TNXLayerGetOpacity(layer) == 0.5f && TNXLayerGetBounds(layer).size.width == 40 &&
         OBArrayGetCount(TNXLayerGetSublayers(layer)) == 2;
    OBRelease(parser);
    return ok;
}

TEST(MarkupThreads, ParsersOnSeveralThreadsAtFirstUse)
{
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int k = 0; k < 20; ++k)
                if (parse_once())
                    good.fetch_add(1);
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(good.load(), kThreads * 20);
}

} // namespace
