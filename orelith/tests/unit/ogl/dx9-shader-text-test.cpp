/*
 * Checks Direct3D 9 shader source as plain text, without compiling it or needing a device. Most
 * tests build a ShaderKey of combiner, source kinds and coordinate modes, pass it through
 * generate() and look for exact pieces of the result, so even a change of spacing in the generator
 * shows up here. One test takes the key from a TextureStageState instead, to tie the two layouts
 * together. The last covers the stored vertex and blur programs, which serve the combiners that
 * the generator refuses.
 */
#include "ogl/d3d9/shader-text.h"
#include "ogl/primitive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace TN::OGL;

namespace {

// Turns a null result into the text "<null>" so that tests can compare it like any other. The
// generator's buffer is copied and then freed here; free() accepts the null case as well.
std::string generate(ShaderKey key, uint32_t *textures = nullptr)
{
    char *text = generate_pixel_shader(key, textures);
    std::string s = text ? text : "<null>";
    std::free(text);
    return s;
}

bool contains(const std::string &text, const std::string &piece)
{
    return text.find(piece) != std::string::npos;
}

} // namespace

TEST(ShaderText, ModulateWithOneTexture)
{
    // Starts at a value the generator should not return, so the check below proves that the count
    // was really written.
    uint32_t textures = 9;
    const std::string text = generate({kCombinerModulate, {kSourceTexel, 0, 0}, 0, {0, 0, 0}}, &textures);
    EXPECT_EQ(textures, 1u);
    const std::string body = "uniform sampler2D texture0;\n"
                             "\nfloat4 main (in PS_INPUT arg) :COLOR0 {\n"
                             "  float4 t0;\n"
                             "  float4 s0;\n"
                             "  t0 = tex2D (texture0, arg.texcoord0);\n"
                             "  s0 = t0;\n"
                             "  return arg.color * s0;\n"
                             "}\n";
    EXPECT_TRUE(contains(text, body)) << text;
    EXPECT_FALSE(contains(text, "texture1"));
    EXPECT_FALSE(contains(text, "function_arg"));
}

TEST(ShaderText, MaskWithProceduralSquareTakesNoTexture)
{
    uint32_t textures = 9;
    // The square edge is computed in the shader, so two sources need just one sampler. The second
    // source still reads its own coordinates, texcoord1.
    const std::string text = generate({kCombinerMask, {kSourceTexel, kSourceSquareEdge, 0}, 0, {0, 0, 0}}, &textures);
    EXPECT_EQ(textures, 1u);
    EXPECT_TRUE(contains(text, "uniform sampler2D texture0;\n"));
    EXPECT_FALSE(contains(text, "texture1"));
    EXPECT_TRUE(contains(text, "float4 square_image (float2 uv)"));
    EXPECT_FALSE(contains(text, "circle_image"));
    EXPECT_TRUE(contains(text, "  float4 t0;\n  float4 s0, s1;\n")) << text;
    EXPECT_TRUE(contains(text, "  s1 = square_image (arg.texcoord1);\n")) << text;
    EXPECT_TRUE(contains(text, "  return arg.color * s0 * s1.a;\n"));
}

TEST(ShaderText, RadialInputSamplesAtItsLength)
{
    // Mode 1 replaces the coordinates by their length: (0.6, 0.8) has length 1 and is sampled at
    // (1, .5), which suits a gradient stored as a single row.
    const std::string text = generate({kCombinerTexture, {kSourceTexel, 0, 0}, 0, {1, 0, 0}});
    EXPECT_TRUE(contains(text, "  float2 tc0 = float2 (sqrt (dot (arg.texcoord0, arg.texcoord0)), .5);\n"
                               "  t0 = tex2D (texture0, tc0);\n"))
        << text;
}

TEST(ShaderText, SourceKindsAndExpressions)
{
    struct Case {
        ShaderKey key;
        const char *piece;
    };
    // Samplers are numbered by use and coordinates by source. When the second source of a mix is a
    // computed circle, the third one moves down to texture1 but keeps texcoord2. In the
    // cross-fade, function_arg 1 gives s0 and 0 gives s1.
    const Case cases[] = {
        {{kCombinerColor, {0, 0, 0}, 0, {0, 0, 0}}, "{\n  return arg.color;\n}\n"},
        {{kCombinerTexture, {kSourceAlphaOnly, 0, 0}, 0, {0, 0, 0}}, "  s0 = float4 (0., 0., 0., t0.a);\n"},
        {{kCombinerTexture, {kSourceOpaque, 0, 0}, 0, {0, 0, 0}}, "  s0 = float4 (t0.rgb, 1.);\n"},
        {{kCombinerTexture, {kSourceCircleEdge, 0, 0}, 0, {0, 0, 0}}, "  s0 = circle_image (arg.texcoord0);\n"},
        {{kCombinerTexture, {kSourceZero, 0, 0}, 0, {0, 0, 0}}, "  s0 = float4 (0., 0., 0., 0.);\n"},
        {{kCombinerTexture, {kSourceRed, 0, 0}, 0, {0, 0, 0}}, "  s0 = t0.rrrr;\n"},
        {{kCombinerTexture, {kSourceAlphaReplicated, 0, 0}, 0, {0, 0, 0}}, "  s0 = t0.aaaa;\n"},
        {{kCombinerInverseMask, {0, 0, 0}, 0, {0, 0, 0}}, "  return arg.color * s0 * (1.0 - s1.a);\n"},
        {{kCombinerCrossFade, {0, 0, 0}, 0, {0, 0, 0}}, "uniform float function_arg;\n"},
        {{kCombinerCrossFade, {0, 0, 0}, 0, {0, 0, 0}}, "  return lerp (s1, s0, function_arg);\n"},
        {{kCombinerMix, {0, 0, 0}, 0, {0, 0, 0}}, "  t2 = tex2D (texture2, arg.texcoord2);\n"},
        {{kCombinerMix, {0, kSourceCircleEdge, 0}, 0, {0, 0, 0}}, "  t1 = tex2D (texture1, arg.texcoord2);\n"},
        {{kCombinerMix, {0, 0, 0}, 0, {0, 0, 0}}, "  return lerp (s1, s0, s2.a);\n"},
        {{kCombinerAlpha, {0, 0, 0}, 0, {0, 0, 0}}, "  return arg.color * s0.a;\n"},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(contains(generate(c.key), c.piece)) << int(c.key.combiner) << ": " << c.piece;
}

TEST(ShaderText, CombinersWithoutExpressionGiveNoText)
{
    // 8 to 11 are the blurs, which have stored programs, 12 draws without one, and 13 and 200 lie
    // past the known combiners.
    for (uint8_t combiner : {8, 9, 10, 11, 12, 13, 200})
        EXPECT_EQ(generate({combiner, {0, 0, 0}, 0, {0, 0, 0}}), "<null>") << int(combiner);
    // An unknown source kind has to be refused too, even when the combiner itself is valid.
    EXPECT_EQ(generate({kCombinerTexture, {8, 0, 0}, 0, {0, 0, 0}}), "<null>");
}

TEST(ShaderText, KeyBytesFollowTheStageState)
{
    // Zeroed first, so that the unset fields read back as 0 and a value packed into a neighbouring
    // byte would be noticed.
    TextureStageState state{};
    state.combiner = kCombinerMask;
    state.source_kind[0] = kSourceRed;
    state.source_kind[1] = kSourceCircleEdge;
    state.texcoord_mode[1] = 1;
    const ShaderKey key = ShaderKey::from_words(state.shader_key());
    EXPECT_EQ(key.combiner, kCombinerMask);
    EXPECT_EQ(key.source_kind[0], kSourceRed);
    EXPECT_EQ(key.source_kind[1], kSourceCircleEdge);
    EXPECT_EQ(key.texcoord_mode[1], 1);
    EXPECT_EQ(key.texcoord_mode[0], 0);
}

TEST(ShaderText, StoredProgramsDeclareWhatTheyUse)
{
    EXPECT_EQ(vertex_program_kind(kCombinerBlur7), kVertexProgramBlur7);
    for (uint32_t c : {9u, 10u, 11u})
        EXPECT_EQ(vertex_program_kind(c), kVertexProgramBlur8);
    for (uint32_t c : {0u, 5u, 7u, 12u})
        EXPECT_EQ(vertex_program_kind(c), kVertexProgramNormal);

    const std::string normal = vertex_shader_text(kVertexProgramNormal);
    // The expected type follows from the first letter of the name: w is the matrix, p the float4
    // offset, and the others are float2 scales. A new uniform in this list has to fit that rule.
    for (const char *u : {"worldViewProj", "positionOffset", "texscale0", "texscale1", "texscale2"})
        EXPECT_TRUE(contains(normal, std::string("uniform ") + (u[0] == 'w' ? "float4x4 " : u[0] == 'p' ? "float4 " : "float2 ") + u + ";"))
            << u;
    EXPECT_TRUE(contains(normal, "arg.color.bgra"));
    EXPECT_FALSE(contains(vertex_shader_text(kVertexProgramBlur7), "offset0"));
    EXPECT_TRUE(contains(vertex_shader_text(kVertexProgramBlur8), "uniform float2 offset0;"));

    const struct {
        uint32_t combiner;
        const char *last_tap;
        const char *absent;
    } blurs[] = {{8, "tap6)) * weight.w;", "tap7"}, {9, "tap5)) * weight.y;", "weight.z"},
                 {10, "tap6)) * weight.z;", "weight.w"}, {11, "tap7)) * weight.w;", "<none>"}};
    for (const auto &b : blurs) {
        const std::string text = blur_pixel_shader(b.combiner);
        EXPECT_TRUE(contains(text, "uniform float4 weight;"));
        EXPECT_TRUE(contains(text, b.last_tap)) << b.combiner << text;
        EXPECT_FALSE(contains(text, b.absent)) << b.combiner;
    }
    // The neighbours on both sides of the range 8 to 11 give null; the loop above stays inside it
    // because a std::string cannot be built from a null pointer.
    EXPECT_EQ(blur_pixel_shader(7), nullptr);
    EXPECT_EQ(blur_pixel_shader(12), nullptr);
}
