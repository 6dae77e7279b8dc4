// The OpenGL device on a host's EGL display (x_d3d9_gl_device_new_with_display): the display is
// initialised when the host has not done it, draws land in the device's back buffer, and the
// display stays the host's: releasing the device never terminates it.

#include "d3d9/gl-device.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint32_t kSide = 8;

EGLDisplay surfaceless_display(const EGLAttrib *attributes)
{
    return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, attributes);
}

// Keeps the driver loaded while the program runs. The tests terminate the display they hand over,
// and terminating the last display of a driver unloads it; Mesa's software driver loses a few blocks
// at each unload, which LeakSanitizer can then neither name nor suppress (its code is gone), so that
// they would hide a leak of ours. A second display of the same driver, told apart by its (empty)
// attribute list and initialised until the end, holds the driver; it is never terminated.
class DriverKeptLoaded : public ::testing::Environment {
public:
    void SetUp() override
    {
        static const EGLAttrib kNoAttributes[] = {EGL_NONE};
        const EGLDisplay kept = surfaceless_display(kNoAttributes);
        ASSERT_NE(kept, EGL_NO_DISPLAY);
        ASSERT_NE(kept, surfaceless_display(nullptr)) << "the kept display must not be the one the tests terminate";
        ASSERT_TRUE(eglInitialize(kept, nullptr, nullptr));
    }
};
const auto *const kDriverKeptLoaded = ::testing::AddGlobalTestEnvironment(new DriverKeptLoaded);

class GLDeviceOnHostDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        _display = surfaceless_display(nullptr);
        ASSERT_NE(_display, EGL_NO_DISPLAY) << "no surfaceless EGL display (packages libegl-mesa0, libgl1-mesa-dri)";
        eglTerminate(_display);   // as a host that has not initialised it yet hands it over
    }
    void TearDown() override { eglTerminate(_display); }

    // Clears the back buffer to colour and reads back its first pixel (bytes B, G, R, A).
    static uint32_t cleared_pixel(IDirect3DDevice9 *device, D3DCOLOR colour)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 0, 0);
        uint32_t pixels[kSide * kSide] = {};
        EXPECT_TRUE(x_d3d9_gl_device_read_pixels(device, pixels, kSide * 4));
        return pixels[0];
    }

    EGLDisplay _display = EGL_NO_DISPLAY;
};

TEST_F(GLDeviceOnHostDisplay, InitialisesTheDisplayDrawsAndLeavesItToTheHost)
{
    IDirect3DDevice9 *device = x_d3d9_gl_device_new_with_display(_display, kSide, kSide);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(cleared_pixel(device, 0xff20c040u), 0xff20c040u);
    x_d3d9_gl_device_release(device);

    // Still initialised: a terminated display answers no queries.
    EXPECT_NE(eglQueryString(_display, EGL_VENDOR), nullptr);
    IDirect3DDevice9 *second = x_d3d9_gl_device_new_with_display(_display, kSide, kSide);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(cleared_pixel(second, 0x80402010u), 0x80402010u);
    x_d3d9_gl_device_release(second);
}

TEST_F(GLDeviceOnHostDisplay, TwoDevicesShareTheDisplayEachWithItsOwnBackBuffer)
{
    IDirect3DDevice9 *first = x_d3d9_gl_device_new_with_display(_display, kSide, kSide);
    IDirect3DDevice9 *second = x_d3d9_gl_device_new_with_display(_display, kSide, kSide);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(cleared_pixel(first, 0xffff0000u), 0xffff0000u);
    EXPECT_EQ(cleared_pixel(second, 0xff0000ffu), 0xff0000ffu);
    uint32_t pixels[kSide * kSide] = {};
    ASSERT_TRUE(x_d3d9_gl_device_read_pixels(first, pixels, kSide * 4));
    EXPECT_EQ(pixels[kSide * kSide - 1], 0xffff0000u);
    x_d3d9_gl_device_release(first);
    x_d3d9_gl_device_release(second);
}

TEST_F(GLDeviceOnHostDisplay, RefusesAnEmptyBackBufferAndTakesNullForADisplayOfItsOwn)
{
    EXPECT_EQ(x_d3d9_gl_device_new_with_display(_display, 0, kSide), nullptr);
    EXPECT_EQ(x_d3d9_gl_device_new_with_display(_display, kSide, 0), nullptr);
    IDirect3DDevice9 *own = x_d3d9_gl_device_new_with_display(nullptr, kSide, kSide);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(cleared_pixel(own, 0xff808080u), 0xff808080u);
    x_d3d9_gl_device_release(own);
}

} // namespace
