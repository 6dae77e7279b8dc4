// The texture switches, read once per process: this program runs once per switch (see dx9.cmake).

#include "d3d9/recording-device.h"
#include "ogl/d3d9/caps.h"
#include "ogl/d3d9/context.h"
#include "render/images/image.h"

#include "../unit/ogl/ogl-test-support.h"
#include "../unit/render/render-test-support.h"

#include <Orelith/TNRenderOGL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace TN::OGL;
using TN::OGL::Context;

namespace {

// Checks that limits given in the environment lower what the Direct3D 9 back end takes from a
// device. Every test skips itself unless its variable is set, then starts from the same made-up
// caps, which allow 4096-pixel textures and eight blend stages. Two tests convert those caps
// directly; the last reaches them through a renderer on a recording device. Messages are compared
// as whole captured text, so an extra or repeated line fails the test.
D3DCAPS9 device_caps()
{
    D3DCAPS9 d = {};
    d.MaxTextureWidth = d.MaxTextureHeight = 4096;
    d.MaxTextureBlendStages = 8;
    d.VertexShaderVersion = D3DVS_VERSION(3, 0);
    d.PixelShaderVersion = D3DPS_VERSION(3, 0);
    return d;
}

} // namespace

TEST(DX9CapsSwitches, TextureSizeSwitchLowersTheLimit)
{
    if (std::getenv("TN_MAX_TEXTURE_SIZE") == nullptr)
        GTEST_SKIP() << "run with TN_MAX_TEXTURE_SIZE=1024";
    DX9Caps caps;
    {
        // The block ends this capture before the next one is made, so the conversion's message
        // stays apart from the size check's.
        RenderTest::StderrCapture capture;
        dx9_caps_from(device_caps(), &caps);
        EXPECT_EQ(capture.text(), "Tarnel: maximum texture 1024 pixels\n");
    }
    EXPECT_EQ(caps.max_texture_width, 1024u);
    EXPECT_EQ(caps.max_texture_height, 1024u);
    RenderTest::StderrCapture capture;
    // One side over the limit is enough: 2000 exceeds 1024 although 10 fits. The device's own 4096
    // would have allowed this image.
    EXPECT_TRUE(dx9_image_too_large(caps, 2000, 10));
    EXPECT_EQ(capture.text(), "Tarnel: 2000 by 10 image is too large for GPU, ignoring\n");
}

TEST(DX9CapsSwitches, TextureUnitSwitchLowersTheCountAndMayMakeTheDeviceUnusable)
{
    if (std::getenv("TN_MAX_TEXTURE_UNITS") == nullptr)
        GTEST_SKIP() << "run with TN_MAX_TEXTURE_UNITS=1";
    DX9Caps caps;
    RenderTest::StderrCapture capture;
    dx9_caps_from(device_caps(), &caps);
    EXPECT_EQ(capture.text(), "Tarnel: maximum 1 texture units\n"
                              "Tarnel: unsupported graphics hardware; need two or more texture units\n");
    EXPECT_EQ(caps.texture_units, 1u);
    // Eight stages are cut to one, which is below the two that are needed.
    EXPECT_FALSE(caps.usable);
}

TEST(DX9CapsSwitches, TheContextReportsTheLoweredSizeOnceAndRefusesLargerImages)
{
    if (std::getenv("TN_MAX_TEXTURE_SIZE") == nullptr)
        GTEST_SKIP() << "run with TN_MAX_TEXTURE_SIZE=1024";
    D3DCAPS9 caps = device_caps();
    caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP;
    TN::D3D9::RecordingDevice *device = TN::D3D9::create_recording_device(caps, 64, 64);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, static_cast<IDirect3DDevice9 *>(device), 0);
    // The opaque handle becomes the base Context first, so that static_cast can go from there to
    // the derived class.
    auto *c = static_cast<DX9Context *>(reinterpret_cast<Context *>(renderer));
    {
        RenderTest::StderrCapture capture;
        EXPECT_TRUE(c->prepare_device());
        // The second call must add no text: the limit is expected once for both calls.
        EXPECT_TRUE(c->prepare_device());
        EXPECT_EQ(capture.text(), "Tarnel: maximum texture 1024 pixels\n");
    }
    std::vector<uint32_t> pixels(2000 * 10);
    const uint32_t row_bytes = 2000 * 4;
    TN::Render::Image *image =
        TN::Render::Image::new_image(nullptr, 1, 2000, 10, 1, pixels.data(), &row_bytes, nullptr, nullptr);
    TN::Shape *clip = TN::shape_new_rect({0, 0, 64, 64});
    {
        OglTest::FrameSetup frame(c, clip);
        RenderTest::StderrCapture capture;
        float texcoords[4];
        // A refused image gives null.
        EXPECT_EQ(c->bind_image(0, image, 0, 0x2600, 0x2600, 0, texcoords), nullptr);
        EXPECT_EQ(capture.text(), "Tarnel: 2000 by 10 image is too large for GPU, ignoring\n");
    }
    TN::Render::Object::unref(image);
    TN::shape_release(clip);
    TNRenderOGLDestroy(renderer);
    device->Release();
}
