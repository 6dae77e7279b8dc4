// A host thread that ends inside a scene of the OpenGL device, by returning or by pthread_exit,
// after another thread dropped a texture's last reference (deferred to the thread holding the
// device). <d3d9/gl-device-c.h> promises that the scene is given back when its thread ends: another
// thread then draws on the device (one that used EGL before, then a new one reads back), and the
// device's last Release ends it (answers 0) with nothing left; the sanitizer build's leak check
// sees the device and the deferred texture go. The release comes after another thread has drawn,
// or while the ending thread is still ending, as soon as the device is free. The waits are for the
// other thread's steps, never for time.

#include "d3d9/gl-device.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kSide = 8;
// Pixels as x_d3d9_gl_device_read_pixels gives them, one 32-bit word each: 0xAARRGGBB.
constexpr uint32_t kEndingColor = 0xffff0000u, kNextColor = 0xff00ff00u;

enum class Ending { kReturns, kCallsPthreadExit };
enum class LastRelease { kAfterAnotherThreadDraws, kWhileTheThreadEnds };

struct Case {
    const char *name;
    Ending ending;
    LastRelease release;
};

const Case kCases[] = {
    {"ReturnsThenAnotherThreadDraws", Ending::kReturns, LastRelease::kAfterAnotherThreadDraws},
    {"CallsPthreadExitThenAnotherThreadDraws", Ending::kCallsPthreadExit, LastRelease::kAfterAnotherThreadDraws},
    {"ReturnsWhileTheDeviceIsReleased", Ending::kReturns, LastRelease::kWhileTheThreadEnds},
    {"CallsPthreadExitWhileTheDeviceIsReleased", Ending::kCallsPthreadExit, LastRelease::kWhileTheThreadEnds},
};

// The thread that begins a scene, clears the target in it, and ends without EndScene once told to.
struct EndingThread {
    IDirect3DDevice9 *device;
    Ending ending;
    sem_t began, may_end;
    HRESULT began_scene = E_FAIL;
    bool cleared = false;

    static void *run(void *argument)
    {
        auto *self = static_cast<EndingThread *>(argument);
        self->began_scene = self->device->BeginScene();
        self->cleared = x_d3d9_gl_device_clear(self->device, 0, nullptr, kEndingColor);
        sem_post(&self->began);
        while (sem_wait(&self->may_end) != 0) {
        }
        if (self->ending == Ending::kCallsPthreadExit)
            pthread_exit(nullptr);
        return nullptr;
    }
};

// The left half in the next thread's colour over the ending thread's.
std::vector<uint32_t> expected_frame()
{
    std::vector<uint32_t> pixels(kSide * kSide, kEndingColor);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide / 2; ++x)
            pixels[y * kSide + x] = kNextColor;
    return pixels;
}

class GLDeviceThreadEnd : public ::testing::TestWithParam<Case> {};

TEST_P(GLDeviceThreadEnd, TheSceneIsGivenBackSoTheDeviceIsUsableAndEnds)
{
    IDirect3DDevice9 *device = x_d3d9_gl_device_new(kSide, kSide);
    ASSERT_NE(device, nullptr) << "no OpenGL 3.3 device through EGL (packages libegl-mesa0, libgl1-mesa-dri)";
    IDirect3DTexture9 *texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);

    EndingThread ending{device, GetParam().ending, {}, {}};
    ASSERT_EQ(sem_init(&ending.began, 0, 0), 0);
    ASSERT_EQ(sem_init(&ending.may_end, 0, 0), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, EndingThread::run, &ending), 0);
    while (sem_wait(&ending.began) != 0) {
    }
    EXPECT_EQ(ending.began_scene, D3D_OK);
    EXPECT_TRUE(ending.cleared);
    // Held by the ending thread: this thread is refused, and the texture's deletion is left to it.
    EXPECT_EQ(device->BeginScene(), E_FAIL);
    EXPECT_EQ(texture->Release(), 0u);
    sem_post(&ending.may_end);

    if (GetParam().release == LastRelease::kWhileTheThreadEnds) {
        // Released as soon as the device is free, while the ending thread may still be giving it back;
        // a release refused after the thread was joined is refused for good.
        std::atomic<bool> joined{false};
        std::thread joiner([&] {
            pthread_join(thread, nullptr);
            joined = true;
        });
        unsigned long left = 1;
        for (;;) {
            const bool ended = joined.load();
            left = device->Release();
            if (left == 0 || ended)
                break;
            std::this_thread::yield();
        }
        joiner.join();
        EXPECT_EQ(left, 0u) << "the device's last Release once the thread holding it has ended";
    } else {
        ASSERT_EQ(pthread_join(thread, nullptr), 0);
        // A scene on this thread, which used EGL before the ending thread began: EGL's record of a
        // thread made later might take the ended thread's place and hide a context it kept.
        EXPECT_EQ(device->BeginScene(), D3D_OK) << "a scene on another thread once the holder has ended";
        const x_d3d9_rect left_half = {0, 0, int32_t(kSide / 2), int32_t(kSide)};
        EXPECT_TRUE(x_d3d9_gl_device_clear(device, 1, &left_half, kNextColor));
        EXPECT_EQ(device->EndScene(), D3D_OK);
        std::vector<uint32_t> pixels(kSide * kSide, 0);
        std::thread([&] { EXPECT_TRUE(x_d3d9_gl_device_read_pixels(device, pixels.data(), kSide * 4)); }).join();
        EXPECT_EQ(pixels, expected_frame()) << "the ending thread's clear under the next thread's";
        EXPECT_EQ(device->Release(), 0u) << "the device's last Release";
    }
    sem_destroy(&ending.began);
    sem_destroy(&ending.may_end);
}

INSTANTIATE_TEST_SUITE_P(Cases, GLDeviceThreadEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
