// The OpenGL device used by several threads in turn: made on one thread, cleared, drawn into by a
// renderer and read back on others, as <d3d9/gl-device-c.h> promises; a call whose context another
// thread holds fails, says so and draws nothing; a host's own EGL context stays current on its
// thread across the device's calls.

#include "d3d9/gl-device.h"

#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <Dravia/DRColor.h>
#include <Obrion/OBBase.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kSide = 8;

// Pixels as x_d3d9_gl_device_read_pixels gives them, one 32-bit word each: 0xAARRGGBB.
constexpr uint32_t kGreen = 0xff00ff00u, kBlue = 0xff0000ffu, kRed = 0xffff0000u, kGrey = 0xff808080u;
constexpr uint32_t kYellow = 0xffffff00u, kTeal = 0xff008080u, kBlack = 0xff000000u;

// A thread of the test's own that runs what it is given, one job at a time, and lives until the
// test ends: a device call that left the context current there would keep it from other threads
// (a thread that ends lets its context go, which would hide that).
class Worker {
public:
    Worker() : _thread([this] { loop(); }) {}
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _changed.notify_all();
        _thread.join();
    }
    // Runs job on the worker and returns when it has run.
    void run(std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _job = std::move(job);
        _changed.notify_all();
        _changed.wait(lock, [this] { return !_job; });
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _changed.wait(lock, [this] { return _stopping || _job; });
            if (!_job)
                return;
            _job();
            _job = nullptr;
            _changed.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::function<void()> _job;
    bool _stopping = false;
    std::thread _thread;
};

enum Turn { kMainThread, kWorker };
const char *name_of(Turn turn) { return turn == kMainThread ? "main thread" : "worker"; }

std::vector<uint32_t> read_back(IDirect3DDevice9 *device)
{
    std::vector<uint32_t> pixels(kSide * kSide, 0xdeadbeefu);
    EXPECT_TRUE(x_d3d9_gl_device_read_pixels(device, pixels.data(), kSide * 4));
    return pixels;
}

// A colour of exact bytes: components in sRGB.
DRColorRef srgb(float red, float green, float blue)
{
    DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
    const DRFloat components[4] = {red, green, blue, 1};
    DRColorRef color = DRColorCreate(space, components);
    DRColorSpaceRelease(space);
    return color;
}

// An opaque root over the whole frame with a 4 x 4 square in its top-left quarter (top-down
// frames); each frame gives both a colour of its own.
class Scene {
public:
    Scene()
    {
        _root = square(kSide, kSide / 2.0f, kSide / 2.0f);
        _square = square(kSide / 2, kSide / 4.0f, kSide / 4.0f);
        TNXLayerInsertSublayer(_root, _square, 0);
        TNXContextSetLayer(_context, _root);
    }
    ~Scene()
    {
        OBRelease(_square);
        OBRelease(_root);
        OBRelease(_context);
    }
    // Colours the root and the square and commits; then draws one frame with the renderer.
    void draw(TNRenderOGLRef renderer, DRColorRef root_color, DRColorRef square_color)
    {
        TNXLayerSetBackgroundColor(_root, root_color);
        TNXLayerSetBackgroundColor(_square, square_color);
        TNXContextFlush(_context);
        const DRRect view = {{0, 0}, {kSide, kSide}};
        TNRenderUpdateRef update = TNRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &view);
        TNRenderContextRef render = TNXContextGetRenderContext(_context);
        TNRenderContextLock(render);
        TNRenderUpdateAddContext(update, render);
        TNRenderContextUnlock(render);
        TNRenderUpdateSetRect(update, &view);
        TNRenderOGLRender(renderer, update);
        TNRenderUpdateFinish(update);
    }

private:
    static TNXLayerRef square(uint32_t side, float x, float y)
    {
        TNXLayerRef layer = TNXLayerCreate(nullptr);
        TNXLayerSetBounds(layer, DRRectMake(0, 0, side, side));
        TNXLayerSetPosition(layer, DRPointMake(x, y));
        return layer;
    }

    TNXContextRef _context = TNXContextCreate(nullptr);
    TNXLayerRef _root, _square;
};

class GLDeviceThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        _device = x_d3d9_gl_device_new(kSide, kSide);
        ASSERT_NE(_device, nullptr) << "no OpenGL 3.3 device through EGL (packages libegl-mesa0, libgl1-mesa-dri)";
        x_d3d9_gl_device_set_pixel_projection(_device, kSide, kSide, true);
    }
    void TearDown() override { x_d3d9_gl_device_release(_device); }

    // Runs job on the main thread or on the worker; the thread has no EGL context current before
    // and must have none after.
    void on(Turn turn, const std::function<void()> &job)
    {
        auto checked = [&job, turn] {
            job();
            EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "the device's context stays current on the "
                                                              << name_of(turn);
        };
        if (turn == kMainThread)
            checked();
        else
            _worker.run(checked);
    }

    IDirect3DDevice9 *_device = nullptr;
    Worker _worker;
};

TEST_F(GLDeviceThreads, ThreadsTakeTurnsClearingAndReadingBack)
{
    struct Row {
        Turn turn;
        uint32_t color, corner;     // the whole target, then its top-left 2 x 2 pixels
    };
    const Row rows[] = {
        {kMainThread, kGreen, kRed}, {kWorker, kBlue, kYellow}, {kMainThread, kGrey, kTeal}, {kWorker, kBlack, kGreen}};
    uint32_t before = 0;    // a new back buffer is transparent black
    for (const Row &row : rows) {
        on(row.turn, [&] {
            SCOPED_TRACE(name_of(row.turn));
            EXPECT_EQ(read_back(_device)[kSide * kSide - 1], before) << "the previous turn's pixels";
            const x_d3d9_rect corner = {0, 0, 2, 2};
            EXPECT_TRUE(x_d3d9_gl_device_clear(_device, 0, nullptr, row.color));
            EXPECT_TRUE(x_d3d9_gl_device_clear(_device, 1, &corner, row.corner));
            const std::vector<uint32_t> pixels = read_back(_device);
            EXPECT_EQ(pixels[0], row.corner);
            EXPECT_EQ(pixels[kSide + 1], row.corner);
            EXPECT_EQ(pixels[2], row.color);
            EXPECT_EQ(pixels[kSide * kSide - 1], row.color);
        });
        before = row.color;
    }
}

TEST_F(GLDeviceThreads, ARendererMadeOnTheMainThreadDrawsOnEitherThread)
{
    Scene scene;
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, _device, kTNRenderFeatureTopDown);
    ASSERT_NE(renderer, nullptr);
    struct Row {
        Turn turn;
        float root[3], square[3];
        uint32_t root_pixel, square_pixel;
    };
    const Row rows[] = {
        {kMainThread, {0, 1, 0}, {1, 0, 0}, kGreen, kRed},
        {kWorker, {0, 0, 1}, {1, 1, 0}, kBlue, kYellow},
        {kMainThread, {0, 0.5f, 0.5f}, {0, 0, 0}, 0xff008080u, kBlack},
        {kWorker, {1, 0, 0}, {0, 1, 0}, kRed, kGreen},
    };
    for (const Row &row : rows) {
        on(row.turn, [&] {
            SCOPED_TRACE(name_of(row.turn));
            DRColorRef root = srgb(row.root[0], row.root[1], row.root[2]);
            DRColorRef square = srgb(row.square[0], row.square[1], row.square[2]);
            scene.draw(renderer, root, square);
            DRColorRelease(root);
            DRColorRelease(square);
            const std::vector<uint32_t> pixels = read_back(_device);
            EXPECT_EQ(pixels[0], row.square_pixel);
            EXPECT_EQ(pixels[3 * kSide + 3], row.square_pixel);
            EXPECT_EQ(pixels[4], row.root_pixel);
            EXPECT_EQ(pixels[kSide * kSide - 1], row.root_pixel);
        });
    }
    on(kWorker, [&] { TNRenderOGLDestroy(renderer); });
}

// The device's context held current on the worker: by a scene begun there, or by the host's own
// eglMakeCurrent with the context it learnt there.
enum Hold { kSceneOnWorker, kHostMadeCurrentOnWorker };

class GLDeviceHeldElsewhere : public GLDeviceThreads, public ::testing::WithParamInterface<Hold> {
protected:
    void hold()
    {
        _worker.run([this] {
            ASSERT_EQ(_device->BeginScene(), D3D_OK);
            _display = eglGetCurrentDisplay();
            _context = eglGetCurrentContext();
            if (GetParam() == kHostMadeCurrentOnWorker) {
                ASSERT_EQ(_device->EndScene(), D3D_OK);
                ASSERT_TRUE(eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context));
            }
        });
        ASSERT_NE(_context, EGL_NO_CONTEXT);
    }
    void let_go()
    {
        on(kWorker, [this] {
            if (GetParam() == kHostMadeCurrentOnWorker)
                EXPECT_TRUE(eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
            else
                EXPECT_EQ(_device->EndScene(), D3D_OK);
        });
    }

    // What a refused call says: a scene holds the device on the worker, which turns the main thread
    // away before EGL is asked; the host's own binding there makes EGL refuse.
    const char *refusal() const
    {
        return GetParam() == kSceneOnWorker ? "orelith-d3d9: the device is in use on another thread"
                                            : "orelith-d3d9: the device's OpenGL context cannot be made current on "
                                              "this thread: it is current on another thread";
    }

    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLContext _context = EGL_NO_CONTEXT;
};

TEST_P(GLDeviceHeldElsewhere, CallsFailSayWhyAndDrawNothing)
{
    Scene scene;
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, _device, kTNRenderFeatureTopDown);
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(x_d3d9_gl_device_clear(_device, 0, nullptr, kGreen));
    hold();
    ::testing::internal::CaptureStderr();
    on(kMainThread, [&] {
        const x_d3d9_rect corner = {0, 0, 2, 2};
        EXPECT_FALSE(x_d3d9_gl_device_clear(_device, 0, nullptr, kBlue));
        EXPECT_FALSE(x_d3d9_gl_device_clear(_device, 1, &corner, kBlue));
        const std::vector<x_d3d9_rect> many(40, corner);    // more than one Clear of the device's
        EXPECT_FALSE(x_d3d9_gl_device_clear(_device, uint32_t(many.size()), many.data(), kBlue));
        uint32_t pixels[kSide * kSide] = {};
        EXPECT_FALSE(x_d3d9_gl_device_read_pixels(_device, pixels, kSide * 4));
        DRColorRef red = srgb(1, 0, 0);
        scene.draw(renderer, red, red);
        DRColorRelease(red);
        EXPECT_NE(_device->BeginScene(), D3D_OK);
        EXPECT_EQ(_device->EndScene(), D3DERR_INVALIDCALL) << "a scene begun on the worker ends there";
    });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(refusal()), std::string::npos) << said;
    EXPECT_NE(said.find("Tarnel: rendering error 80004005"), std::string::npos) << said;
    let_go();
    for (Turn turn : {kMainThread, kWorker})
        on(turn, [&] {
            EXPECT_EQ(read_back(_device), std::vector<uint32_t>(kSide * kSide, kGreen)) << "nothing was drawn";
        });
    // Usable again, and the renderer draws.
    on(kMainThread, [&] {
        DRColorRef blue = srgb(0, 0, 1);
        scene.draw(renderer, blue, blue);
        DRColorRelease(blue);
        EXPECT_EQ(read_back(_device), std::vector<uint32_t>(kSide * kSide, kBlue));
    });
    TNRenderOGLDestroy(renderer);
}

INSTANTIATE_TEST_SUITE_P(Holds, GLDeviceHeldElsewhere, ::testing::Values(kSceneOnWorker, kHostMadeCurrentOnWorker),
                         [](const ::testing::TestParamInfo<Hold> &info) {
                             return std::string(info.param == kSceneOnWorker ? "SceneOnWorker"
                                                                             : "HostMadeCurrentOnWorker");
                         });

// A host with an EGL context of its own current on its thread (as one that shows frames with
// OpenGL would) has it current again after each of the device's calls, also the first.
TEST(GLDeviceHostContext, StaysCurrentAcrossTheDevicesCalls)
{
    const EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_NE(display, EGL_NO_DISPLAY);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglChooseConfig(display, config_attributes, &config, 1, &count) && count == 1);
    const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    const EGLContext host = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    ASSERT_NE(host, EGL_NO_CONTEXT);
    Worker worker;
    worker.run([&] {
        ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
        ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, host));
        auto expect_host_current = [&](const char *after) {
            EXPECT_EQ(eglGetCurrentContext(), host) << after;
            EXPECT_EQ(eglGetCurrentDisplay(), display) << after;
            EXPECT_EQ(eglQueryAPI(), EGLenum(EGL_OPENGL_ES_API)) << after;
        };
        IDirect3DDevice9 *device = x_d3d9_gl_device_new(kSide, kSide);
        ASSERT_NE(device, nullptr);
        expect_host_current("x_d3d9_gl_device_new");
        x_d3d9_gl_device_set_pixel_projection(device, kSide, kSide, true);
        EXPECT_TRUE(x_d3d9_gl_device_clear(device, 0, nullptr, kTeal));
        expect_host_current("x_d3d9_gl_device_clear");
        EXPECT_EQ(read_back(device), std::vector<uint32_t>(kSide * kSide, kTeal));
        expect_host_current("x_d3d9_gl_device_read_pixels");
        Scene scene;
        TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, device, kTNRenderFeatureTopDown);
        DRColorRef yellow = srgb(1, 1, 0);
        scene.draw(renderer, yellow, yellow);
        DRColorRelease(yellow);
        expect_host_current("TNRenderOGLRender");
        EXPECT_EQ(read_back(device), std::vector<uint32_t>(kSide * kSide, kYellow));
        TNRenderOGLDestroy(renderer);
        expect_host_current("TNRenderOGLDestroy");
        x_d3d9_gl_device_release(device);
        expect_host_current("x_d3d9_gl_device_release");
        EXPECT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    });
    EXPECT_TRUE(eglDestroyContext(display, host));
}

} // namespace
