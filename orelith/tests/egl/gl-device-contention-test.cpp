// A host that draws frames on the OpenGL device on its main thread through a renderer, as a host
// would through the public interface (TNRenderOGLNew with the Direct3D 9 callbacks, TNRenderOGLRender,
// x_d3d9_gl_device_read_pixels), while a worker calls the same device in a loop with no lock of its
// own: clears, read-backs and state calls (SetRenderState, SetScissorRect, SetTexture, a texture's
// LockRect and UnlockRect). <d3d9/gl-device-c.h> promises that a call made while another thread
// holds the device does nothing and fails. So the process lives, every call the worker makes while
// the main thread holds the device in a scene fails, the frames drawn there equal the frame drawn
// alone, and the worker's calls succeed once the device is free again.
//
// The main thread draws its frames two ways in turn: in a scene of its own (the worker pauses for it
// to be begun, then calls on while it holds the device, so those calls must all be refused), and
// in the renderer's own scene between a clear and a read-back of the main thread's, where either
// thread may have the device at each call. Loops run by counts: the waits are for the other thread's
// rounds, never for time.

#include "d3d9/gl-device.h"
#include "host-scene.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kSide = 32;
constexpr int kFrames = 40;             // half of them in a scene of the main thread's own
constexpr uint64_t kHeldRounds = 8;     // worker rounds before, and again after, a held frame is read
constexpr uint64_t kMaxSceneTries = 100000000;  // only a device that never lets go reaches it
constexpr uint32_t kWorkerColor = 0xff00ff00u;

using Pixels = std::vector<uint32_t>;

// Pixels of a frame that differ from the frame drawn alone.
size_t differing(const Pixels &frame, const Pixels &alone)
{
    size_t count = 0;
    for (size_t i = 0; i < frame.size(); ++i)
        count += frame[i] != alone[i];
    return count;
}

// An opaque grey root over the whole frame with a red square and a translucent blue bar.
class Scene {
public:
    Scene()
    {
        TNXLayerRef root = host_add_layer(nullptr, 0, 0, kSide, kSide, 0.5f, 0.5f, 0.5f, 1);
        OBRelease(host_add_layer(root, 4, 4, 12, 12, 1, 0, 0, 1));
        OBRelease(host_add_layer(root, 0, 20, kSide, 6, 0, 0, 1, 0.5f));
        TNXContextSetLayer(_context, root);
        TNXContextFlush(_context);
        OBRelease(root);
    }
    ~Scene() { OBRelease(_context); }
    void draw(TNRenderOGLRef renderer) { host_draw_whole(renderer, _context, kSide, kSide, 0); }

private:
    TNXContextRef _context = TNXContextCreate(nullptr);
};

// The worker's calls, each answered with success or with the refusal the header names.
enum Call { kClear, kReadBack, kRenderState, kScissorRect, kSetTexture, kLockRect, kUnlockRect, kCalls };
const char *const kCallNames[kCalls] = {"x_d3d9_gl_device_clear", "x_d3d9_gl_device_read_pixels",
                                        "SetRenderState", "SetScissorRect", "SetTexture", "LockRect", "UnlockRect"};

enum Answer { kSucceeded, kRefused, kOther, kAnswers };
Answer answer_of(bool succeeded) { return succeeded ? kSucceeded : kRefused; }
Answer answer_of(HRESULT hr) { return hr == D3D_OK ? kSucceeded : hr == E_FAIL ? kRefused : kOther; }

// How often each call got each answer, in one kind of round.
struct Tally {
    std::array<std::array<uint64_t, kAnswers>, kCalls> answers = {};
    void add(Call call, Answer answer) { ++answers[call][answer]; }
    uint64_t count(Call call, Answer answer) const { return answers[call][answer]; }
};

class GLDeviceContention : public ::testing::Test {
protected:
    void SetUp() override
    {
        _device = x_d3d9_gl_device_new(kSide, kSide);
        ASSERT_NE(_device, nullptr) << "no OpenGL 3.3 device through EGL (packages libegl-mesa0, libgl1-mesa-dri)";
        x_d3d9_gl_device_set_pixel_projection(_device, kSide, kSide, true);
        _renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, _device, kTNRenderFeatureTopDown);
        ASSERT_NE(_renderer, nullptr);
        ASSERT_EQ(_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &_texture, nullptr), D3D_OK);
    }
    void TearDown() override
    {
        if (_texture)
            _texture->Release();
        if (_renderer)
            TNRenderOGLDestroy(_renderer);
        x_d3d9_gl_device_release(_device);
    }

    Pixels read_back()
    {
        Pixels pixels(kSide * kSide, 0xdeadbeefu);
        _read = x_d3d9_gl_device_read_pixels(_device, pixels.data(), kSide * 4);
        return pixels;
    }

    // The worker's calls, once each, into tally. The state calls (with_state) would clip and
    // texture what the renderer draws, had they effect: they are made only where they must be
    // refused, or in a scene of the worker's own, which they leave as the renderer expects it.
    void worker_calls(Tally &tally, bool with_state)
    {
        const x_d3d9_rect corner = {0, 0, 4, 4};
        tally.add(kClear, answer_of(x_d3d9_gl_device_clear(_device, 1, &corner, kWorkerColor)));
        Pixels pixels(kSide * kSide);
        tally.add(kReadBack, answer_of(x_d3d9_gl_device_read_pixels(_device, pixels.data(), kSide * 4)));
        if (with_state) {
            tally.add(kRenderState, answer_of(_device->SetRenderState(D3DRS_SCISSORTESTENABLE, 1)));
            const RECT none = {0, 0, 0, 0};
            tally.add(kScissorRect, answer_of(_device->SetScissorRect(&none)));
            tally.add(kSetTexture, answer_of(_device->SetTexture(0, _texture)));
        }
        D3DLOCKED_RECT locked = {};
        const HRESULT lock = _texture->LockRect(0, &locked, nullptr, 0);
        tally.add(kLockRect, answer_of(lock));
        if (lock == D3D_OK)
            static_cast<uint32_t *>(locked.pBits)[0] = kWorkerColor;
        tally.add(kUnlockRect, answer_of(_texture->UnlockRect(0)));
        if (with_state) {
            _device->SetTexture(0, nullptr);
            _device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
        }
    }

    // The worker: rounds of calls until the main thread is done. A round that finds the main thread
    // holding the device makes them all, into _held; the others make those without state as they
    // come, then all of them in a scene of the worker's own when it can begin one.
    void work()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _changed.wait(lock, [this] { return !_scene_wanted || _done; });
                if (_done)
                    return;
            }
            const bool held = _main_holds.load();
            if (held) {
                worker_calls(_held, true);
            } else {
                worker_calls(_free, false);
                const HRESULT began = _device->BeginScene();
                _worker_scenes.add(kClear, answer_of(began));
                if (began == D3D_OK) {
                    worker_calls(_in_worker_scene, true);
                    _device->EndScene();
                }
            }
            std::lock_guard<std::mutex> lock(_mutex);
            ++_rounds;
            _held_rounds += held;
            _changed.notify_all();
        }
    }

    void wait_for(uint64_t &rounds, uint64_t at_least)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait(lock, [&] { return rounds >= at_least; });
    }
    uint64_t rounds_now(const uint64_t &rounds)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return rounds;
    }
    void set(bool &flag, bool value)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        flag = value;
        _changed.notify_all();
    }

    // A frame in a scene of the main thread's own, which the worker's calls cannot enter: it pauses
    // for the scene to begin, then calls on (refused) before and after the frame is drawn and read.
    void draw_held_frame(Scene &scene, const Pixels &alone, int frame)
    {
        set(_scene_wanted, true);
        uint64_t tries = 0;
        while (_device->BeginScene() != D3D_OK && ++tries < kMaxSceneTries)
            std::this_thread::yield();
        ASSERT_LT(tries, kMaxSceneTries) << "frame " << frame << ": the device never became free";
        _main_holds = true;
        set(_scene_wanted, false);
        wait_for(_held_rounds, rounds_now(_held_rounds) + kHeldRounds);
        EXPECT_TRUE(x_d3d9_gl_device_clear(_device, 0, nullptr, 0));
        scene.draw(_renderer);
        EXPECT_EQ(differing(read_back(), alone), 0u) << "frame " << frame << " drawn while the worker called";
        EXPECT_TRUE(_read);
        wait_for(_held_rounds, rounds_now(_held_rounds) + kHeldRounds);
        EXPECT_EQ(differing(read_back(), alone), 0u) << "frame " << frame << " after the worker's refused calls";
        // No round that found the device held may go on past the scene's end.
        _main_holds = false;
        wait_for(_rounds, rounds_now(_rounds) + 1);
        EXPECT_EQ(_device->EndScene(), D3D_OK);
    }

    IDirect3DDevice9 *_device = nullptr;
    TNRenderOGLRef _renderer = nullptr;
    IDirect3DTexture9 *_texture = nullptr;
    bool _read = false;

    std::atomic<bool> _main_holds{false};
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _scene_wanted = false, _done = false;
    uint64_t _rounds = 0, _held_rounds = 0;
    Tally _held, _free, _in_worker_scene, _worker_scenes;    // the worker's own
};

TEST_F(GLDeviceContention, CallsOfAnotherThreadAreRefusedChangeNothingAndSucceedOnceTheDeviceIsFree)
{
    Scene scene;
    ASSERT_TRUE(x_d3d9_gl_device_clear(_device, 0, nullptr, 0));
    scene.draw(_renderer);
    const Pixels alone = read_back();
    ASSERT_TRUE(_read);

    std::thread worker([this] { work(); });
    for (int frame = 0; frame < kFrames; ++frame) {
        if (frame % 2 == 0) {
            draw_held_frame(scene, alone, frame);
            continue;
        }
        // As the host that found the fault draws: each call may find the worker holding the device.
        x_d3d9_gl_device_clear(_device, 0, nullptr, 0);
        scene.draw(_renderer);
        read_back();
    }
    set(_done, true);
    worker.join();

    for (int call = 0; call < kCalls; ++call) {
        SCOPED_TRACE(kCallNames[call]);
        const Call c = Call(call);
        EXPECT_EQ(_held.count(c, kSucceeded) + _held.count(c, kOther), 0u) << "while the main thread held the device";
        EXPECT_GE(_held.count(c, kRefused), uint64_t(kFrames / 2 * 2 * kHeldRounds));
        EXPECT_EQ(_free.count(c, kOther), 0u) << "neither done nor refused";
        EXPECT_EQ(_in_worker_scene.count(c, kRefused) + _in_worker_scene.count(c, kOther), 0u)
            << "in the worker's own scene";
    }
    EXPECT_EQ(_worker_scenes.count(kClear, kOther), 0u) << "BeginScene neither done nor refused";

    // The device is free: the worker's calls all succeed, on another thread as on this one.
    Tally after;
    std::thread([&] { worker_calls(after, true); }).join();
    for (int call = 0; call < kCalls; ++call)
        EXPECT_EQ(after.count(Call(call), kSucceeded), 1u) << kCallNames[call];
    ASSERT_TRUE(x_d3d9_gl_device_clear(_device, 0, nullptr, 0));
    scene.draw(_renderer);
    EXPECT_EQ(differing(read_back(), alone), 0u) << "the frame drawn once the worker's calls were put back";
    // Rectangles for several of the device's Clears are cleared in one hold, each of them.
    std::vector<x_d3d9_rect> columns;
    for (int32_t x = 0; x < int32_t(kSide); ++x)
        columns.push_back({x, 0, x + 1, int32_t(kSide)});
    EXPECT_TRUE(x_d3d9_gl_device_clear(_device, uint32_t(columns.size()), columns.data(), kWorkerColor));
    EXPECT_EQ(read_back(), Pixels(kSide * kSide, kWorkerColor));
}

// A texture whose last reference a thread drops while another holds the device is neither kept
// alive for good nor deleted behind the holder's back: the holder deletes it when it gives the device
// back (the sanitizer build's leak check sees it go), and the device goes on drawing.
TEST_F(GLDeviceContention, AnObjectsLastReleaseWhileAnotherThreadHoldsTheDeviceDeletesItWhenTheDeviceIsGivenBack)
{
    IDirect3DTexture9 *texture = nullptr;
    ASSERT_EQ(_device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    texture->AddRef();
    ASSERT_EQ(_device->BeginScene(), D3D_OK);
    unsigned long not_last = 99, last = 99;
    std::thread([&] {
        not_last = texture->Release();
        last = texture->Release();
    }).join();
    EXPECT_EQ(not_last, 1u);
    EXPECT_EQ(last, 0u) << "the host's last reference is gone, whoever holds the device";
    EXPECT_EQ(_device->EndScene(), D3D_OK);

    Scene scene;
    ASSERT_TRUE(x_d3d9_gl_device_clear(_device, 0, nullptr, 0));
    scene.draw(_renderer);
    const Pixels after = read_back();
    ASSERT_TRUE(_read);
    std::thread([&] {
        ASSERT_TRUE(x_d3d9_gl_device_clear(_device, 0, nullptr, 0));
        scene.draw(_renderer);
        EXPECT_EQ(differing(read_back(), after), 0u) << "drawn on the releasing thread";
    }).join();
}

} // namespace
