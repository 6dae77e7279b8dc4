// The texture switches, read once per process: this program runs once per switch (see dx9.cmake).

#include "ogl/dx9-caps.h"

#include "../unit/render/render-test-support.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace TN::OGL;

namespace {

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
        RenderTest::StderrCapture capture;
        dx9_caps_from(device_caps(), &caps);
        EXPECT_EQ(capture.text(), "Tarnel: maximum texture 1024 pixels\n");
    }
    EXPECT_EQ(caps.max_texture_width, 1024u);
    EXPECT_EQ(caps.max_texture_height, 1024u);
    RenderTest::StderrCapture capture;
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
    EXPECT_FALSE(caps.usable);
}
