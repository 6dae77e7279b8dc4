/*
 * Drives the shader cache and the state setter against a device that logs its calls as text, so
 * the tests can count or compare what was sent. The cache turns a key into a program and keeps it;
 * the state setter asks the cache for the program and sends only what changed since the last
 * apply. Many tests clear the log after a first apply, so that what follows shows just the
 * difference. The generation counter, shared by pointer, tells the setter when matrix and offset
 * must go out again.
 */
#include "d3d9/recording-device.h"
#include "ogl/d3d9/shader-cache.h"
#include "ogl/primitive.h"

#include "../render/render-test-support.h"

#include <gtest/gtest.h>

using namespace TN::OGL;
using TN::D3D9::RecordingDevice;

namespace {

// Builds the key through TextureStageState, as its packing is done there. Fields not named stay
// zero, including the third source kind.
uint64_t key_of(uint8_t combiner, uint8_t kind0 = 0, uint8_t kind1 = 0)
{
    TextureStageState state{};
    state.combiner = combiner;
    state.source_kind[0] = kind0;
    state.source_kind[1] = kind1;
    return state.shader_key();
}

// Holds the only reference the test has to the device. A cache declared after the fixture is
// destroyed before it, while the device still exists.
struct Fixture {
    Fixture() : device(TN::D3D9::create_recording_device(D3DCAPS9(), 10, 10)) {}
    ~Fixture() { device->Release(); }
    // Counts by prefix, so a longer prefix with arguments narrows the match to one register or
    // program.
    size_t count(const char *call) const { return device->calls_starting(call).size(); }
    RecordingDevice *device;
};

} // namespace

TEST(DX9ShaderCache, EachKeyCompilesOnce)
{
    Fixture f;
    DX9ShaderCache cache("vs_3_0", "ps_3_0");
    ShaderProgram *a = cache.shader_for_key(f.device, key_of(kCombinerModulate));
    ASSERT_NE(a, nullptr);
    // The same pointer must come back, which shows the second request was served from the cache.
    EXPECT_EQ(cache.shader_for_key(f.device, key_of(kCombinerModulate)), a);
    ShaderProgram *b = cache.shader_for_key(f.device, key_of(kCombinerMask, kSourceTexel, kSourceSquareEdge));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(f.count("CreatePixelShader"), 2u);
    EXPECT_EQ(f.count("CreateVertexShader"), 1u);     // the normal vertex program is shared
    EXPECT_EQ(a->vertex, b->vertex);
    // k0 is the low 32 bits of the 64-bit key.
    EXPECT_EQ(a->k0, uint32_t(key_of(kCombinerModulate)));
    EXPECT_FALSE(a->uses_function_argument);

    ShaderProgram *fade = cache.shader_for_key(f.device, key_of(kCombinerCrossFade));
    ASSERT_NE(fade, nullptr);
    EXPECT_TRUE(fade->uses_function_argument);
    // Blur combiners take the stored programs and their own vertex programs (one for 8, one for 9-11).
    for (uint8_t combiner : {8, 9, 10, 11})
        EXPECT_NE(cache.shader_for_key(f.device, key_of(combiner)), nullptr) << int(combiner);
    EXPECT_EQ(f.count("CreateVertexShader"), 3u);
    // Seven keys: modulate, mask, cross fade and the four blurs.
    EXPECT_EQ(cache.size(), 7u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

TEST(DX9ShaderCache, CombinersWithoutProgramAreNeverCompiled)
{
    Fixture f;
    DX9ShaderCache cache("vs_2_0", "ps_2_0");
    for (uint8_t combiner : {12, 13, 255})
        EXPECT_EQ(cache.shader_for_key(f.device, key_of(combiner)), nullptr);
    EXPECT_EQ(cache.size(), 0u);
    // The refusal comes before any device call, not only before the pixel shader.
    EXPECT_TRUE(f.device->calls.empty());
}

TEST(DX9ShaderCache, ARefusedTextPrintsBothMessagesAndCachesNothing)
{
    Fixture f;
    DX9ShaderCache cache("vs_2_0", "ps_9_9");    // a profile the compiler refuses
    for (int attempt = 0; attempt < 2; ++attempt) {
        RenderTest::StderrCapture capture;
        EXPECT_EQ(cache.shader_for_key(f.device, key_of(kCombinerColor)), nullptr);
        const std::string text = capture.text();
        // rfind with position 0 looks at the start only, so a result of 0 means the output begins
        // with this text.
        EXPECT_EQ(text.rfind("Tarnel: failed to compile pixel shader\nerror: unsupported profile 'ps_9_9'\n"
                             "Shader code:\nstruct PS_INPUT {",
                             0),
                  0u)
            << text;
        // The failure line appears a second time after the printed shader, as the very end of the
        // output.
        const std::string last = "Tarnel: failed to compile pixel shader\n";
        ASSERT_GE(text.size(), last.size());
        EXPECT_EQ(text.substr(text.size() - last.size()), last);
        EXPECT_EQ(cache.size(), 0u);    // tried again on the next need
    }
    EXPECT_EQ(f.count("CreatePixelShader"), 0u);
}

namespace {

// Adds the inputs of one apply as plain members, so a test changes one value and applies again.
// Derived members are destroyed before the base lets go of the device, so cache and state end
// first.
struct ApplyFixture : Fixture {
    DX9ShaderCache cache{"vs_3_0", "ps_3_0"};
    DX9ShaderState state;
    uint32_t generation = 1;
    D3DXMATRIX matrix = {};
    float offset[4] = {-0.5f, 0.5f, 0, 0};
    float texscale[3][2] = {{1, 1}, {1, 1}, {1, 1}};

    void apply(uint64_t key, float argument = 0)
    {
        // The generation goes by pointer because apply itself raises it when the program changes.
        state.apply(device, &cache, {key, argument, &matrix, offset, texscale}, &generation);
    }
};

} // namespace

TEST(DX9ShaderState, UnchangedStateSetsNothing)
{
    ApplyFixture f;
    f.apply(key_of(kCombinerModulate));
    EXPECT_EQ(f.count("SetPixelShader program"), 1u);
    // Installing the first program raised it from 1 to 2.
    EXPECT_EQ(f.generation, 2u);
    // Matrix (4 registers), offset and three texscales.
    EXPECT_EQ(f.device->calls_starting("SetVertexShaderConstantF").size(), 5u);
    f.device->calls.clear();
    f.apply(key_of(kCombinerModulate));
    EXPECT_TRUE(f.device->calls.empty());
    // A new generation (new target, new frame) sets the matrix and offset again, nothing else.
    ++f.generation;
    f.apply(key_of(kCombinerModulate));
    EXPECT_EQ(f.device->calls, (std::vector<std::string>{"SetVertexShaderConstantF 0 4", "SetVertexShaderConstantF 4 1"}));
    f.device->calls.clear();
    f.texscale[1][0] = 0.25f;
    f.apply(key_of(kCombinerModulate));
    // texscale1 sits in register 6. The other two scales are unchanged and are not sent.
    EXPECT_EQ(f.device->calls, std::vector<std::string>{"SetVertexShaderConstantF 6 1"});
}

TEST(DX9ShaderState, FunctionArgumentAloneDoesNotRecompile)
{
    ApplyFixture f;
    f.apply(key_of(kCombinerCrossFade), 0.25f);
    EXPECT_EQ(f.count("CreatePixelShader"), 1u);
    EXPECT_EQ(f.count("SetPixelShaderConstantF 0 1"), 1u);
    f.device->calls.clear();
    f.apply(key_of(kCombinerCrossFade), 0.75f);
    // The argument is a constant beside the key, so going from 0.25 to 0.75 costs one register and
    // keeps the program.
    EXPECT_EQ(f.device->calls, std::vector<std::string>{"SetPixelShaderConstantF 0 1"});
    const float half = 0.5f;
    f.state.set_parameter(f.device, 0, &half, 1);
    EXPECT_EQ(f.state.current()->function_argument, 0.5f);
    f.state.set_parameter(f.device, 5, &half, 1);   // ignored
    // The log was last cleared before the second apply, so this covers that apply and both
    // set_parameter calls.
    EXPECT_EQ(f.count("CreatePixelShader"), 0u);
}

TEST(DX9ShaderState, CombinerWithoutProgramUnbindsBoth)
{
    ApplyFixture f;
    f.apply(key_of(kCombinerTexture));
    f.device->calls.clear();
    const uint32_t before = f.generation;
    f.apply(key_of(kCombinerNone));
    EXPECT_EQ(f.device->calls, (std::vector<std::string>{"SetVertexShader null", "SetPixelShader null"}));
    // Unbinding counts as a program change too, and raises the generation once.
    EXPECT_EQ(f.generation, before + 1);
    EXPECT_EQ(f.state.current(), nullptr);
}

TEST(DX9ShaderState, BlurParametersGoToTheirPrograms)
{
    ApplyFixture f;
    f.apply(key_of(kCombinerBlur8));
    f.device->calls.clear();
    const float offsets[2] = {1, 0}, weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
    // Parameter 0 is offset0 in vertex register 6 and parameter 3 is offset3 in register 9.
    // Parameter 4 carries the weights to pixel register 0, and 7 has no target, so four calls
    // leave three entries in the log.
    f.state.set_parameter(f.device, 0, offsets, 2);
    f.state.set_parameter(f.device, 3, offsets, 2);
    f.state.set_parameter(f.device, 4, weights, 4);
    f.state.set_parameter(f.device, 7, weights, 4);
    // Blur vertex registers: worldViewProj 0-3, positionOffset 4, texscale0 5, offset0-3 6-9.
    EXPECT_EQ(f.device->calls, (std::vector<std::string>{"SetVertexShaderConstantF 6 1", "SetVertexShaderConstantF 9 1",
                                                         "SetPixelShaderConstantF 0 1"}));
}
