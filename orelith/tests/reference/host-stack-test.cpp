// The library on a host's small or borrowed stacks, through the public interface as a host calls
// it: a fiber of 16 KB (its guard page included) draws a deep tree with both back ends; a fiber
// whose stack is an array in the thread's own frame, as small coroutine libraries make, draws a far
// deeper one without writing outside its block; and each entry point uses only a few kilobytes of
// the caller's stack, whatever the tree's depth.

#include <Dravia/DRContext.h>
#include <Dravia/DRImage.h>
#include <Dravia/DRPath.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBBase.h>
#include <Obrion/OBNumber.h>
#include <Orelith/TNBackingStore.h>
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXConversion.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Orelith/TNXTNMLParser.h>

#include <d3d9/gl-device-c.h>

#include "../support/deep-tree.h"
#include "../support/host-fiber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define HOST_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOST_STACK_ASAN 1
#endif
#endif

namespace {

using DeepTree::kSide;
using FiberRunner = std::function<void(const std::function<void()> &)>;

#ifdef HOST_STACK_ASAN
// Unoptimised frames with the sanitizer's red zones around every local, and its interceptors' own
// frames (a layer inserted takes 13 KB there, 0.5 KB optimised): stacks and bounds grow as much.
constexpr size_t kFrameScale = 8;
#else
constexpr size_t kFrameScale = 1;
#endif

// What an entry point may use of its caller's stack (the README's host section says it).
constexpr size_t kCallerStackBound = 2048 * kFrameScale;

// Frames of both back ends, rows top-down; d3d9 is empty when no OpenGL device can be had.
struct Frames {
    std::vector<uint32_t> software, d3d9;
};

// The whole life of a tree of `depth` levels inside the fiber that in_fiber runs: built, committed,
// updated, drawn by both back ends and released. The Direct3D 9 device is made and read back on
// the thread: its own C calls run the OpenGL driver on the caller's stack.
Frames draw_in_fiber(int depth, const FiberRunner &in_fiber)
{
    Frames out;
    out.software.assign(kSide * kSide, 0);
    IDirect3DDevice9 *device = x_d3d9_gl_device_new(kSide, kSide);
    if (device)
        x_d3d9_gl_device_set_pixel_projection(device, kSide, kSide, true);
    uint32_t *pixels = out.software.data();
    in_fiber([depth, device, pixels] {
        TNXLayerRef root = DeepTree::chain(depth);
        TNXContextRef context = TNXContextCreate(nullptr);
        TNXContextSetLayer(context, root);
        TNXContextFlush(context);
        if (TNRenderOGLRef sw = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, kTNRenderFeatureTopDown)) {
            if (TNRenderSoftwareSetDestination(sw, pixels, kSide * 4, 32, nullptr, 0, 0, 0, kSide, kSide))
                DeepTree::render_frame(sw, context);
            TNRenderOGLDestroy(sw);
        }
        if (device) {
            if (TNRenderOGLRef dx = TNRenderOGLNew(&kTNRenderDX9Callbacks, device, kTNRenderFeatureTopDown)) {
                DeepTree::render_frame(dx, context);
                TNRenderOGLDestroy(dx);
            }
        }
        OBRelease(context);
        OBRelease(root);
    });
    if (device) {
        out.d3d9.assign(kSide * kSide, 0);
        x_d3d9_gl_device_read_pixels(device, out.d3d9.data(), kSide * 4);
        x_d3d9_gl_device_release(device);
    }
    return out;
}

void expect_chain(const Frames &frames)
{
    EXPECT_TRUE(DeepTree::shows_chain(frames.software.data())) << "software";
    ASSERT_FALSE(frames.d3d9.empty()) << "no OpenGL 3.3 device through EGL (packages libegl-mesa0 and libgl1-mesa-dri)";
    EXPECT_TRUE(DeepTree::shows_chain(frames.d3d9.data())) << "d3d9";
}

TEST(HostStack, ASixteenKilobyteFiberDrawsAThousandLevelsWithBothBackEnds)
{
    HostFiber::GuardedBlock block(16 * 1024 * kFrameScale);
    ASSERT_TRUE(block.made());
    Frames frames;
    ASSERT_TRUE(DeepTree::run_on_thread(1024 * 1024, [&] {
        frames = draw_in_fiber(1000, [&](const std::function<void()> &body) { block.run_in_fiber(body); });
    }));
    expect_chain(frames);
}

constexpr size_t kCarvedFiberBytes = 128 * 1024;
constexpr size_t kCanaryBytes = 64 * 1024;
constexpr unsigned char kCanary = 0xa5;

// Runs body on a fiber whose stack is the upper part of an array in this frame; the part below it,
// where a stack running over its end writes first, holds a pattern. True when the pattern is whole
// afterwards.
__attribute__((noinline)) bool run_in_carved_fiber(const std::function<void()> &body)
{
    alignas(64) unsigned char area[kCanaryBytes + kCarvedFiberBytes];
    std::memset(area, kCanary, kCanaryBytes);
    HostFiber::run_in_fiber(reinterpret_cast<char *>(area) + kCanaryBytes, kCarvedFiberBytes, body);
    const volatile unsigned char *canary = area;
    for (size_t i = 0; i < kCanaryBytes; ++i)
        if (canary[i] != kCanary)
            return false;
    return true;
}

TEST(HostStack, AFiberCarvedFromTheThreadsFrameDrawsTwentyThousandLevelsWithinItsBlock)
{
    Frames frames;
    bool canary_whole = false;
    // A thread stack of far more than the walk takes on a stack the library judges by the thread's:
    // running over the fiber's block then writes over the pattern rather than faulting.
    ASSERT_TRUE(DeepTree::run_on_thread(size_t(256) << 20, [&] {
        frames = draw_in_fiber(20000, [&](const std::function<void()> &body) {
            canary_whole = run_in_carved_fiber(body);
        });
    }));
    EXPECT_TRUE(canary_whole) << "the walk wrote below the fiber's block";
    expect_chain(frames);
}

// A fiber stack filled with a pattern before each run: the lowest byte changed tells how much of
// it the run used.
class PaintedFiber {
public:
    static constexpr size_t kBytes = 512 * 1024;
    static constexpr unsigned char kPaint = 0xcd;

    bool made() const { return _block.made(); }

    // Bytes of the fiber's stack that body used.
    size_t use(const std::function<void()> &body)
    {
        std::memset(_block.low(), kPaint, _block.bytes());
        _block.run_in_fiber(body);
        size_t untouched = 0;
        while (untouched < _block.bytes() && static_cast<unsigned char>(_block.low()[untouched]) == kPaint)
            ++untouched;
        return _block.bytes() - untouched;
    }

private:
    HostFiber::GuardedBlock _block{kBytes + 4096};
};

// One nested layer per level, in markup.
std::string nested_document(int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<TNLayer bounds=\"0 0 48 48\"><sublayers>";
        close += "</sublayers></TNLayer>";
    }
    return "<?xml version=\"1.0\"?><tnml xmlns=\"http://orelith.org/ns/tnml/1\">"
           "<TNLayer bounds=\"0 0 48 48\" backgroundColor=\"white\"><sublayers>" +
           open + "<TNLayer bounds=\"0 0 16 16\" backgroundColor=\"red\"/>" + close + "</sublayers></TNLayer></tnml>";
}

// Each call a host makes in a frame's life, in order, on a tree of 5,000 levels: what it uses of
// the caller's stack beyond what a call of nothing uses.
TEST(HostStack, EachEntryPointUsesAFewKilobytesOfTheCallersStack)
{
    constexpr int kDepth = 5000;
    PaintedFiber fiber;
    ASSERT_TRUE(fiber.made());
    std::vector<uint32_t> pixels(kSide * kSide, 0), d3d9_pixels(kSide * kSide, 0);
    IDirect3DDevice9 *device = x_d3d9_gl_device_new(kSide, kSide);
    ASSERT_NE(device, nullptr) << "no OpenGL 3.3 device through EGL";
    x_d3d9_gl_device_set_pixel_projection(device, kSide, kSide, true);
    const std::string document = nested_document(kDepth);
    // Values a host converts, made beforehand: making them is the 2-D and base-object libraries'.
    const float half = 0.5f;
    OBNumberRef number = OBNumberCreate(nullptr, kOBNumberFloatType, &half);
    DRColorRef color = DRColorCreateGenericRGB(0.25f, 0.5f, 0.75f, 1);
    DRMutablePathRef path = DRPathCreateMutable();
    DRPathAddRect(path, nullptr, DRRectMake(1, 2, 3, 4));
    static uint32_t image_pixels[16 * 16];
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, image_pixels, sizeof image_pixels, nullptr);
    DRImageRef image = DRImageCreate(16, 16, 8, 32, 64, rgb, kDRImageAlphaPremultipliedFirst, provider, nullptr,
                                     false, 0);
    DRDataProviderRelease(provider);
    DRColorSpaceRelease(rgb);
    ASSERT_NE(image, nullptr);
    const OBTypeRef values[] = {number, color, path, image};

    TNXLayerRef root = nullptr, leaf = nullptr, deepest = nullptr, below = DeepTree::chain(kDepth);
    TNXContextRef context = nullptr;
    TNRenderOGLRef sw = nullptr, dx = nullptr;
    TNRenderUpdateRef update = nullptr;
    TNXTNMLParserRef parser = nullptr;
    OBTypeRef loaded = nullptr;
    void *hit = nullptr;
    const DRRect view = {{0, 0}, {kSide, kSide}};
    auto render_update = [&](TNRenderOGLRef renderer) {
        update = TNRenderUpdateBegin(nullptr, 0, TNXContextGetLastCommitTime(context), nullptr, 0, &view);
        TNRenderContextRef rc = TNXContextGetRenderContext(context);
        TNRenderContextLock(rc);
        TNRenderUpdateAddContext(update, rc);
        TNRenderContextUnlock(rc);
        TNRenderUpdateSetRect(update, &view);
        TNRenderOGLPrepareUpdateShape(renderer, update);
        TNRenderOGLRender(renderer, update);
        TNRenderUpdateFinish(update);
    };

    struct Call {
        const char *name;
        std::function<void()> run;
    };
    const Call calls[] = {
        {"TNXLayerCreate and setters",
         [&] {
             root = DeepTree::square(kSide, DRColorCreateGenericRGB(1, 1, 1, 1));
             TNXLayerSetOpacity(root, 1);
         }},
        {"TNXContextCreate, TNXContextSetLayer", [&] {
             context = TNXContextCreate(nullptr);
             TNXContextSetLayer(context, root);
         }},
        {"TNXLayerInsertSublayer of a deep tree into a context's tree", [&] { TNXLayerInsertSublayer(root, below, 0); }},
        {"TNXContextFlush", [&] { TNXContextFlush(context); }},
        {"TNRenderOGLNew, TNRenderSoftwareSetDestination", [&] {
             sw = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, kTNRenderFeatureTopDown);
             TNRenderSoftwareSetDestination(sw, pixels.data(), kSide * 4, 32, nullptr, 0, 0, 0, kSide, kSide);
         }},
        {"a software frame: TNRenderUpdateBegin ... TNRenderUpdateFinish", [&] { render_update(sw); }},
        {"TNRenderOGLNew (Direct3D 9)", [&] { dx = TNRenderOGLNew(&kTNRenderDX9Callbacks, device, kTNRenderFeatureTopDown); }},
        {"a Direct3D 9 frame", [&] { render_update(dx); }},
        {"TNRenderContextHitTest", [&] { hit = TNRenderContextHitTest(TNXContextGetRenderContext(context), 24, 24, 0); }},
        {"TNXContextFlush with nothing changed", [&] { TNXContextFlush(context); }},
        {"TNXCopyRenderValue, TNRenderRelease: number, colour, path, image", [&] {
             for (OBTypeRef value : values)
                 TNRenderRelease(TNXCopyRenderValue(value));
         }},
        {"a new leaf under the deepest layer, committed", [&] {
             deepest = root;
             for (OBArrayRef s; (s = TNXLayerGetSublayers(deepest)) && OBArrayGetCount(s) > 0;)
                 deepest = TNXLayerRef(OBArrayGetValueAtIndex(s, 0));
             leaf = DeepTree::square(4, DRColorCreateGenericRGB(0, 0, 1, 1));
             TNXLayerInsertSublayer(deepest, leaf, 0);
             TNXLayerSetPosition(leaf, DRPointMake(2, 2));
             TNXContextFlush(context);
         }},
        {"TNXContextFlush with layout and display at the deepest layer", [&] {
             TNXLayerSetLayoutCallback(deepest, [](TNXLayerRef) { return int32_t(0); });
             TNXLayerSetDisplayCallback(deepest, [](TNXLayerRef, DRContextRef) {});
             TNXLayerSetNeedsLayout(deepest);
             TNXLayerSetNeedsDisplay(deepest, nullptr);
             TNXContextFlush(context);
         }},
        {"TNXContextSetColorSpace", [&] {
             DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
             TNXContextSetColorSpace(context, space);
             DRColorSpaceRelease(space);
         }},
        {"TNXLayerRemoveFromSuperlayer of a deep tree", [&] {
             TNXLayerRemoveFromSuperlayer(below);
             TNXContextFlush(context);
         }},
        {"TNXLayerSetSublayers with a deep tree, TNXLayerSetMask", [&] {
             const void *values[] = {below};
             OBArrayRef list = OBArrayCreate(nullptr, values, 1, &kOBTypeArrayCallBacks);
             TNXLayerSetSublayers(root, list);
             OBRelease(list);
             TNXLayerRef mask = DeepTree::square(kSide, DRColorCreateGenericRGB(0, 0, 0, 1));
             TNXLayerSetMask(root, mask);
             OBRelease(mask);
             TNXContextFlush(context);
         }},
        {"TNXLayerDisplay, TNBackingStoreUpdate, TNXLayerCopyRenderLayer", [&] {
             TNXLayerRef drawn = DeepTree::square(32, nullptr);
             TNXLayerSetDisplayCallback(drawn, [](TNXLayerRef, DRContextRef c) {
                 DRContextFillRect(c, DRRectMake(0, 0, 32, 32));
             });
             TNXLayerDisplay(drawn);
             TNBackingStoreRef store = TNBackingStoreCreate();
             TNBackingStoreUpdate(store, 64, 64, 0, [](DRContextRef c, void *) {
                 DRContextFillRect(c, DRRectMake(4, 4, 40, 40));
             }, nullptr);
             OBRelease(store);
             TNRenderRelease(TNXLayerCopyRenderLayer(drawn));
             OBRelease(drawn);
         }},
        {"TNRenderOGLDestroy", [&] {
             TNRenderOGLDestroy(sw);
             TNRenderOGLDestroy(dx);
         }},
        {"OBRelease of a context", [&] { OBRelease(context); }},
        {"OBRelease of deep trees", [&] {
             OBRelease(leaf);
             OBRelease(below);
             OBRelease(root);
         }},
        {"TNXTNMLParserParseBytes of a deep document", [&] {
             parser = TNXTNMLParserCreate();
             TNXTNMLParserParseBytes(parser, document.data(), uint32_t(document.size()));
             loaded = TNXTNMLParserGetResult(parser);
         }},
        {"OBRelease of a parser and its document", [&] { OBRelease(parser); }},
    };

    const size_t nothing = fiber.use([] {});
    for (const Call &call : calls) {
        const size_t used = fiber.use(call.run);
        const size_t beyond = used > nothing ? used - nothing : 0;
        std::printf("%-66s %6zu bytes\n", call.name, beyond);
        EXPECT_LE(beyond, kCallerStackBound) << call.name;
    }
    EXPECT_TRUE(DeepTree::shows_chain(pixels.data()));
    EXPECT_NE(hit, nullptr);
    EXPECT_NE(loaded, nullptr);
    for (OBTypeRef value : values)
        OBRelease(value);
    x_d3d9_gl_device_release(device);
}

} // namespace
