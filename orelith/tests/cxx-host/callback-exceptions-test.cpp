// Callbacks that throw, written as a C++ host writes them against the public headers and
// liborelith.so: an exception that leaves any kind of callback stops at the library's edge. The
// call that made the callback returns, the library writes its one warning line, nothing is leaked
// (every layer of a tree 1,000 levels deep is freed afterwards), and the tree still draws.

#include <Dravia/DRColor.h>
#include <Dravia/DRContext.h>
#include <Dravia/DRImage.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBBase.h>
#include <Obrion/OBNumber.h>
#include <Orelith/TNBackingStore.h>
#include <Orelith/TNImageQueue.h>
#include <Orelith/TNRender.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXConversion.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Orelith/TNXLayerFrame.h>

#include "../support/deep-tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using DeepTree::kSide;

constexpr int kDepth = 1000;

// The warning the library writes for an exception that left a callback.
std::string warning(const std::string &callback, const std::string &what, const std::string &outcome)
{
    return "Tarnel: " + callback + " threw an exception (\"" + what + "\"); " + outcome + "\n";
}

// Runs body with the standard error stream captured; what was written.
std::string stderr_of(const std::function<void()> &body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// --- A deep tree whose layers tell when they are freed ----------------------------------------------

// Every layer of the tree holds a transparent 1 x 1 image of its own as contents; the image's
// pixels are handed back when the layer (and whatever the library made of the image) is gone.
int contents_freed;
uint8_t clear_pixel[4];

DRImageRef tracking_image()
{
    DRDataProviderRef provider =
        DRDataProviderCreateWithData(nullptr, clear_pixel, sizeof clear_pixel,
                                     [](void *, const void *, size_t) { ++contents_freed; });
    DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
    DRImageRef image = DRImageCreate(1, 1, 8, 32, 4, space, kDRImageAlphaPremultipliedFirst | kDRBitmapByteOrder32Little,
                                     provider, nullptr, false, kDRRenderingIntentDefault);
    DRColorSpaceRelease(space);
    DRDataProviderRelease(provider);
    return image;
}

// DeepTree's chain (a white root over kDepth levels, the deepest a red 16 x 16 square) in a context,
// flushed once, with a software renderer drawing its frames.
class DeepTreeScene {
public:
    DeepTreeScene() : _root(DeepTree::chain(kDepth)), _context(TNXContextCreate(nullptr)), _pixels(kSide * kSide)
    {
        contents_freed = 0;
        for (TNXLayerRef layer = _root; layer; layer = first_sublayer(layer)) {
            DRImageRef image = tracking_image();
            TNXLayerSetContents(layer, image);
            DRImageRelease(image);
            _deepest = layer;
            ++_layers;
        }
        TNXContextSetLayer(_context, _root);
        TNXContextFlush(_context);
        _renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, kTNRenderFeatureTopDown);
        TNRenderSoftwareSetDestination(_renderer, _pixels.data(), kSide * 4, 32, nullptr, 0, 0, 0, kSide, kSide);
    }

    ~DeepTreeScene() { release(); }

    TNXContextRef context() const { return _context; }
    TNXLayerRef deepest() const { return _deepest; }
    int layers() const { return _layers; }

    // Draws the last commit and answers the pixel at (x, y), rows top-down (0xAARRGGBB).
    uint32_t draw_and_read(int x, int y)
    {
        std::fill(_pixels.begin(), _pixels.end(), 0u);
        DeepTree::render_frame(_renderer, _context);
        return _pixels[size_t(y) * kSide + size_t(x)];
    }

    // Drops the scene's references: the renderer, the context, the tree.
    void release()
    {
        if (_renderer)
            TNRenderOGLDestroy(_renderer);
        if (_context)
            OBRelease(_context);
        if (_root)
            OBRelease(_root);
        _renderer = nullptr;
        _context = nullptr;
        _root = nullptr;
    }

private:
    static TNXLayerRef first_sublayer(TNXLayerRef layer)
    {
        OBArrayRef sublayers = TNXLayerGetSublayers(layer);
        return sublayers ? (TNXLayerRef)OBArrayGetValueAtIndex(sublayers, 0) : nullptr;
    }

    TNXLayerRef _root;
    TNXContextRef _context;
    TNXLayerRef _deepest = nullptr;
    int _layers = 0;
    TNRenderOGLRef _renderer = nullptr;
    std::vector<uint32_t> _pixels;
};

int32_t throwing_layout(TNXLayerRef)
{
    throw std::runtime_error("layout failed");
}

// Paints the left half of the deepest square green, then throws.
void throwing_display(TNXLayerRef, DRContextRef context)
{
    DRContextSetRGBFillColor(context, 0, 1, 0, 1);
    DRContextFillRect(context, DRRectMake(0, 0, 8, 16));
    throw std::runtime_error("display failed");
}

void throwing_map(void *, const TNTransform3D *)
{
    throw std::runtime_error("map failed");
}

void map_nothing(void *, const TNTransform3D *) {}

struct DeepCase {
    const char *name;
    std::function<void(DeepTreeScene &)> call;   // makes the deepest layer's callback throw
    std::string expected;
};

TEST(CallbackExceptions, ACallbackThrowingDeepInATreeLeavesTheTreeWholeAndDrawable)
{
    // The square in the middle is red, left half green once its display callback has drawn.
    constexpr uint32_t kWhite = 0xffffffff, kRed = 0xffff0000, kGreen = 0xff00ff00;
    const DeepCase cases[] = {
        {"layout during a flush",
         [](DeepTreeScene &scene) {
             TNXLayerSetLayoutCallback(scene.deepest(), throwing_layout);
             TNXLayerSetNeedsLayout(scene.deepest());
             TNXContextFlush(scene.context());
         },
         warning("a layer's layout callback", "layout failed", "it counts as having returned 0")},
        {"layout called directly",
         [](DeepTreeScene &scene) {
             TNXLayerSetLayoutCallback(scene.deepest(), throwing_layout);
             EXPECT_EQ(TNXLayerLayoutSublayers(scene.deepest()), 0);
         },
         warning("a layer's layout callback", "layout failed", "it counts as having returned 0")},
        {"display during a flush",
         [](DeepTreeScene &scene) {
             TNXLayerSetDisplayCallback(scene.deepest(), throwing_display);
             TNXLayerSetNeedsDisplay(scene.deepest(), nullptr);
             TNXContextFlush(scene.context());
         },
         warning("a layer's display callback", "display failed", "what it drew is kept")},
        {"mapping a point up the whole tree",
         [](DeepTreeScene &scene) {
             DRPoint point = DRPointMake(1, 2);
             TNXLayerMapGeometry(scene.deepest(), nullptr, throwing_map, map_nothing, &point);
         },
         warning("a geometry map function", "map failed", "the other steps are still mapped")},
    };
    for (const DeepCase &c : cases) {
        SCOPED_TRACE(c.name);
        DeepTreeScene scene;
        const bool displayed = std::string(c.name).find("display") != std::string::npos;
        EXPECT_EQ(stderr_of([&] { c.call(scene); }), c.expected);
        // A later flush and frame find the tree as the callback left it.
        TNXContextFlush(scene.context());
        EXPECT_EQ(scene.draw_and_read(2, 2), kWhite);
        EXPECT_EQ(scene.draw_and_read(28, 24), kRed);
        EXPECT_EQ(scene.draw_and_read(18, 24), displayed ? kGreen : kRed);
        const int layers = scene.layers();
        scene.release();
        EXPECT_EQ(layers, kDepth + 2);
        EXPECT_EQ(contents_freed, layers) << "layers left alive";
    }
}

// --- Every other kind of callback --------------------------------------------------------------------

void throwing_draw(DRContextRef, void *calls)
{
    ++*static_cast<int *>(calls);
    throw std::runtime_error("drawing failed");
}

void throwing_observer(void *, void *, void *)
{
    throw std::runtime_error("observer failed");
}

void counting_observer(void *, void *calls, void *)
{
    ++*static_cast<int *>(calls);
}

void throwing_queue_release(uint32_t, uint64_t, void *calls)
{
    ++*static_cast<int *>(calls);
    throw std::runtime_error("release failed");
}

void throwing_image_release(void *, void *calls)
{
    ++*static_cast<int *>(calls);
    throw std::runtime_error("pixels failed");
}

TNRenderOGLRef throwing_create(void *, void *)
{
    throw std::runtime_error("no renderer");
}

int converter_calls;

// Throws for the first element, converts the others.
void *throwing_converter(OBTypeRef value)
{
    if (converter_calls++ == 0)
        throw std::runtime_error("conversion failed");
    return TNXCopyRenderValue(value);
}

struct KindCase {
    const char *name;
    std::function<void()> call;   // makes the callback throw, and checks what follows
    std::string expected;
};

TEST(CallbackExceptions, EveryOtherKindOfCallbackIsStoppedWhereTheLibraryCallsIt)
{
    const KindCase cases[] = {
        {"backing store drawing",
         [] {
             TNBackingStoreRef store = TNBackingStoreCreate();
             int calls = 0;
             TNBackingStoreInvalidate(store, nullptr);
             TNBackingStoreUpdate(store, 8, 8, 0, throwing_draw, &calls);
             EXPECT_NE(TNBackingStoreGetRenderImage(store), nullptr) << "the update finished";
             // The store is no longer marked as being drawn: the next update draws again.
             TNBackingStoreInvalidate(store, nullptr);
             TNBackingStoreUpdate(store, 8, 8, 0, throwing_draw, &calls);
             EXPECT_EQ(calls, 2);
             OBRelease(store);
         },
         warning("a backing store's drawing callback", "drawing failed", "what it drew is kept") +
             warning("a backing store's drawing callback", "drawing failed", "what it drew is kept")},
        {"notification observer",
         [] {
             int calls = 0;
             TNRenderNotificationAddObserver(4, nullptr, throwing_observer, &calls);
             TNRenderNotificationAddObserver(4, nullptr, counting_observer, &calls);
             TNRenderNotificationPostNotification(4, nullptr, nullptr, false);
             EXPECT_EQ(calls, 1) << "the next observer is still called";
             // Neither is held by the post any more: removing them returns.
             TNRenderNotificationRemoveEveryObserver(&calls);
             TNRenderNotificationPostNotification(4, nullptr, nullptr, false);
             EXPECT_EQ(calls, 1);
         },
         warning("a notification observer", "observer failed", "the other observers are still called")},
        {"image queue release",
         [] {
             TNImageQueueRef queue = TNImageQueueCreate(8, 8, 4);
             int calls = 0;
             TNImageQueueInsertImage(queue, 1.0, kTNImageQueueKindSurface, 7, 0, throwing_queue_release, &calls);
             TNImageQueueInsertImage(queue, 2.0, kTNImageQueueKindSurface, 8, 0, throwing_queue_release, &calls);
             TNImageQueueInvalidate(queue);
             EXPECT_EQ(calls, 2) << "every image is given back";
             OBRelease(queue);
         },
         warning("an image queue's release callback", "release failed", "the other images are still given back") +
             warning("an image queue's release callback", "release failed", "the other images are still given back")},
        {"render image release",
         [] {
             static uint8_t pixels[32];
             int calls = 0;
             TNRenderImageRef image = TNRenderImageNew(1, 1, 1, pixels, 32, throwing_image_release, &calls);
             ASSERT_NE(image, nullptr);
             TNRenderRelease(image);
             EXPECT_EQ(calls, 1);
         },
         warning("a render image's release callback", "pixels failed", "the image is freed all the same")},
        {"renderer create",
         [] {
             const TNRenderCallbacks callbacks = {throwing_create};
             EXPECT_EQ(TNRenderOGLNew(&callbacks, nullptr, 0), nullptr);
         },
         warning("a renderer's create function", "no renderer", "no renderer is made")},
        {"render value converter",
         [] {
             const float values[] = {1, 2};
             OBNumberRef numbers[] = {OBNumberCreate(nullptr, kOBNumberFloat32Type, &values[0]),
                                      OBNumberCreate(nullptr, kOBNumberFloat32Type, &values[1])};
             OBArrayRef array = OBArrayCreate(nullptr, reinterpret_cast<const void **>(numbers), 2, &kOBTypeArrayCallBacks);
             converter_calls = 0;
             void *converted = TNXCopyRenderArray(array, 0, throwing_converter);
             EXPECT_NE(converted, nullptr);
             EXPECT_EQ(converter_calls, 2) << "the second element is still converted";
             TNRenderRelease(converted);
             OBRelease(array);
             OBRelease(numbers[0]);
             OBRelease(numbers[1]);
         },
         warning("a render value converter", "conversion failed", "its element stays empty")},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stderr_of(c.call), c.expected);
    }
}

TEST(CallbackExceptions, AnExceptionOfAnotherTypeIsReportedWithoutItsText)
{
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    TNXLayerSetLayoutCallback(layer, [](TNXLayerRef) -> int32_t { throw 42; });
    int32_t result = -1;
    EXPECT_EQ(stderr_of([&] { result = TNXLayerLayoutSublayers(layer); }),
              "Tarnel: a layer's layout callback threw an exception; it counts as having returned 0\n");
    EXPECT_EQ(result, 0);
    OBRelease(layer);
}

} // namespace
