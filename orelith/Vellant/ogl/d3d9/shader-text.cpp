// Generation of the pixel programs, and the stored blur and vertex programs.

#include "ogl/d3d9/shader-text.h"

#include "ogl/primitive.h"
#include "x-string-buffer.h"

#include <cstring>

namespace TN {
namespace OGL {

namespace dx9_shader_text {

// Combiners below this index kInputCount and kExpression. Both tables need an entry for a new
// combiner, and generate_pixel_shader checks the bound before it reads either.
constexpr uint32_t kGeneratedCombiners = 8;
constexpr uint32_t kInitialTextBytes = 1024;

// Entry i is the number of s values that kExpression[i] reads: entry 4 uses s0 and s1, so 2. A
// smaller count would leave the expression naming an undeclared variable. No entry may exceed 3,
// the size of the per-input arrays in ShaderKey and of texture_of.
constexpr uint8_t kInputCount[kGeneratedCombiners] = {0, 1, 1, 2, 2, 2, 3, 1};

// HLSL lerp (a, b, f) yields a at f = 0 and b at f = 1, so the two lerp entries show s1 at 0 and
// s0 at 1. A factor of 0.25 gives 0.75 * s1 + 0.25 * s0.
const char *const kExpression[kGeneratedCombiners] = {
    "arg.color",
    "s0",
    "arg.color * s0",
    "arg.color * s0 * s1.a",
    "arg.color * s0 * (1.0 - s1.a)",
    "lerp (s1, s0, function_arg)",
    "lerp (s1, s0, s2.a)",
    "arg.color * s0.a",
};

// Per source kind: the statement computing s<i>; %d is the input, then the texture or coordinate.
const char *const kSourceStatement[] = {
    "  s%d = t%d;\n",
    "  s%d = float4 (0., 0., 0., t%d.a);\n",
    "  s%d = float4 (t%d.rgb, 1.);\n",
    "  s%d = square_image (%s%d);\n",
    "  s%d = circle_image (%s%d);\n",
    "  s%d = float4 (0., 0., 0., 0.);\n",
    "  s%d = t%d.rrrr;\n",
    "  s%d = t%d.aaaa;\n",
};
// Source kinds index the table directly, so its order must follow the kSource constants.
// generate_pixel_shader refuses kinds at or above this count.
constexpr uint32_t kSourceKinds = sizeof kSourceStatement / sizeof kSourceStatement[0];

// True for the kinds whose statement reads a t variable. The list must agree with
// kSourceStatement: a kind that reads t but is missing here would keep texture index -1 and yield
// the invalid name "t-1".
bool needs_texture(uint8_t kind)
{
    return kind == kSourceTexel || kind == kSourceAlphaOnly || kind == kSourceOpaque || kind == kSourceRed ||
           kind == kSourceAlphaReplicated;
}

// All three coordinates are declared whatever the key uses, so the struct mirrors the outputs of
// kNormalVertex.
const char kInputStruct[] =
    "struct PS_INPUT {\n"
    "  float4 position : POSITION;\n"
    "  float4 color : COLOR0;\n"
    "  float2 texcoord0 : TEXCOORD0;\n"
    "  float2 texcoord1 : TEXCOORD1;\n"
    "  float2 texcoord2 : TEXCOORD2;\n"
    "};\n";

// Coverage of the square -1 .. 1 with a one-pixel ramp at its edges.
const char kSquareFunction[] =
    "float4 square_image (float2 uv) {\n"
    "  float2 w = max (fwidth (uv), 1e-6);\n"
    "  float2 s = saturate ((w * 0.5 + (1.0 - abs (uv))) / w);\n"
    "  float c = s.x * s.y;\n"
    "  return float4 (c, c, c, c);\n"
    "}\n";

// Coverage of the unit disc with a one-pixel ramp at its edge.
const char kCircleFunction[] =
    "float4 circle_image (float2 uv) {\n"
    "  float2 dudv = max (fwidth (uv), 1e-6);\n"
    "  float d = sqrt (max (dot (uv, uv), 1e-6));\n"
    "  float w = max (dudv.x, dudv.y);\n"
    "  float s = saturate ((w * 0.5 + (1.0 - d)) / w);\n"
    "  return float4 (s, s, s, s);\n"
    "}\n";

// The taps are symmetric about tap3: x weighs the centre, and y, z and w each weigh a pair one,
// two and three steps away. Overall brightness is kept when x + 2 * (y + z + w) is 1.
const char kBlur7Pixel[] =
    "struct PS_INPUT {\n"
    "  float4 position : POSITION;\n"
    "  float2 tap0 : TEXCOORD0;\n  float2 tap1 : TEXCOORD1;\n  float2 tap2 : TEXCOORD2;\n"
    "  float2 tap3 : TEXCOORD3;\n  float2 tap4 : TEXCOORD4;\n  float2 tap5 : TEXCOORD5;\n"
    "  float2 tap6 : TEXCOORD6;\n"
    "};\n"
    "uniform sampler2D texture0;\n"
    "uniform float4 weight;\n"
    "\nfloat4 main (in PS_INPUT arg) :COLOR0 {\n"
    "  return tex2D (texture0, arg.tap3) * weight.x\n"
    "    + (tex2D (texture0, arg.tap2) + tex2D (texture0, arg.tap4)) * weight.y\n"
    "    + (tex2D (texture0, arg.tap1) + tex2D (texture0, arg.tap5)) * weight.z\n"
    "    + (tex2D (texture0, arg.tap0) + tex2D (texture0, arg.tap6)) * weight.w;\n"
    "}\n";

// Common start of the even blurs, which have no centre tap: the innermost pair is tap3 and tap4.
// The text stops before the semicolon so that each program can add further pairs or end the
// statement.
#define ORELITH_BLUR8_HEAD                                                                  \
    "struct PS_INPUT {\n"                                                                   \
    "  float4 position : POSITION;\n"                                                       \
    "  float2 tap0 : TEXCOORD0;\n  float2 tap1 : TEXCOORD1;\n  float2 tap2 : TEXCOORD2;\n" \
    "  float2 tap3 : TEXCOORD3;\n  float2 tap4 : TEXCOORD4;\n  float2 tap5 : TEXCOORD5;\n" \
    "  float2 tap6 : TEXCOORD6;\n  float2 tap7 : TEXCOORD7;\n"                              \
    "};\n"                                                                                  \
    "uniform sampler2D texture0;\n"                                                         \
    "uniform float4 weight;\n"                                                              \
    "\nfloat4 main (in PS_INPUT arg) :COLOR0 {\n"                                           \
    "  return (tex2D (texture0, arg.tap3) + tex2D (texture0, arg.tap4)) * weight.x\n"       \
    "    + (tex2D (texture0, arg.tap2) + tex2D (texture0, arg.tap5)) * weight.y"

// Reads only taps 2 to 5, yet declares all eight like its siblings, so one vertex program can feed
// the three even blurs.
const char kBlur4Pixel[] = ORELITH_BLUR8_HEAD ";\n}\n";
const char kBlur6Pixel[] = ORELITH_BLUR8_HEAD
    "\n    + (tex2D (texture0, arg.tap1) + tex2D (texture0, arg.tap6)) * weight.z;\n}\n";
const char kBlur8Pixel[] = ORELITH_BLUR8_HEAD
    "\n    + (tex2D (texture0, arg.tap1) + tex2D (texture0, arg.tap6)) * weight.z\n"
    "    + (tex2D (texture0, arg.tap0) + tex2D (texture0, arg.tap7)) * weight.w;\n}\n";
#undef ORELITH_BLUR8_HEAD

// Input layout and transform uniforms common to the three vertex programs. They add positionOffset
// before the matrix, so the offset is in untransformed units, and they multiply the position as a
// row vector on the left.
#define ORELITH_VS_INPUT                          \
    "struct VS_INPUT {\n"                         \
    "  float4 position : POSITION;\n"             \
    "  float2 texcoord0 : TEXCOORD0;\n"           \
    "  float2 texcoord1 : TEXCOORD1;\n"           \
    "  float2 texcoord2 : TEXCOORD2;\n"           \
    "  float4 color : COLOR0;\n"                  \
    "};\n"                                        \
    "uniform float4x4 worldViewProj;\n"           \
    "uniform float4 positionOffset;\n"

// The vertex colour arrives with red and blue exchanged (D3DCOLOR): .bgra puts them back.
const char kNormalVertex[] = ORELITH_VS_INPUT
    "uniform float2 texscale0;\n"
    "uniform float2 texscale1;\n"
    "uniform float2 texscale2;\n"
    "struct VS_OUTPUT {\n"
    "  float4 position : POSITION;\n"
    "  float4 color : COLOR0;\n"
    "  float2 texcoord0 : TEXCOORD0;\n"
    "  float2 texcoord1 : TEXCOORD1;\n"
    "  float2 texcoord2 : TEXCOORD2;\n"
    "};\n"
    "\nVS_OUTPUT main (in VS_INPUT arg) {\n"
    "  VS_OUTPUT o;\n"
    "  o.position = mul (arg.position + positionOffset, worldViewProj);\n"
    "  o.color = arg.color.bgra;\n"
    "  o.texcoord0 = arg.texcoord0 * texscale0;\n"
    "  o.texcoord1 = arg.texcoord1 * texscale1;\n"
    "  o.texcoord2 = arg.texcoord2 * texscale2;\n"
    "  return o;\n"
    "}\n";

// The offsets are multiplied by texscale0 just as the coordinate is, so they are given in the
// units of the incoming texcoord0. With a scale of 1/256 and an offset1.x of 1.5, tap4 lies
// 1.5/256 to the right of tap3 and tap2 as far to the left. There is no offset0, because tap3 is
// the centre itself.
const char kBlur7Vertex[] = ORELITH_VS_INPUT
    "uniform float2 texscale0;\n"
    "uniform float2 offset1;\n"
    "uniform float2 offset2;\n"
    "uniform float2 offset3;\n"
    "struct VS_OUTPUT {\n"
    "  float4 position : POSITION;\n"
    "  float2 tap0 : TEXCOORD0;\n  float2 tap1 : TEXCOORD1;\n  float2 tap2 : TEXCOORD2;\n"
    "  float2 tap3 : TEXCOORD3;\n  float2 tap4 : TEXCOORD4;\n  float2 tap5 : TEXCOORD5;\n"
    "  float2 tap6 : TEXCOORD6;\n"
    "};\n"
    "\nVS_OUTPUT main (in VS_INPUT arg) {\n"
    "  VS_OUTPUT o;\n"
    "  o.position = mul (arg.position + positionOffset, worldViewProj);\n"
    "  float2 t = arg.texcoord0 * texscale0;\n"
    "  o.tap0 = t - offset3 * texscale0;\n"
    "  o.tap1 = t - offset2 * texscale0;\n"
    "  o.tap2 = t - offset1 * texscale0;\n"
    "  o.tap3 = t;\n"
    "  o.tap4 = t + offset1 * texscale0;\n"
    "  o.tap5 = t + offset2 * texscale0;\n"
    "  o.tap6 = t + offset3 * texscale0;\n"
    "  return o;\n"
    "}\n";

// Here offset0 separates the innermost pair, tap3 and tap4, which lie on either side of the
// coordinate; the coordinate itself is not passed on.
const char kBlur8Vertex[] = ORELITH_VS_INPUT
    "uniform float2 texscale0;\n"
    "uniform float2 offset0;\n"
    "uniform float2 offset1;\n"
    "uniform float2 offset2;\n"
    "uniform float2 offset3;\n"
    "struct VS_OUTPUT {\n"
    "  float4 position : POSITION;\n"
    "  float2 tap0 : TEXCOORD0;\n  float2 tap1 : TEXCOORD1;\n  float2 tap2 : TEXCOORD2;\n"
    "  float2 tap3 : TEXCOORD3;\n  float2 tap4 : TEXCOORD4;\n  float2 tap5 : TEXCOORD5;\n"
    "  float2 tap6 : TEXCOORD6;\n  float2 tap7 : TEXCOORD7;\n"
    "};\n"
    "\nVS_OUTPUT main (in VS_INPUT arg) {\n"
    "  VS_OUTPUT o;\n"
    "  o.position = mul (arg.position + positionOffset, worldViewProj);\n"
    "  float2 t = arg.texcoord0 * texscale0;\n"
    "  o.tap0 = t - offset3 * texscale0;\n"
    "  o.tap1 = t - offset2 * texscale0;\n"
    "  o.tap2 = t - offset1 * texscale0;\n"
    "  o.tap3 = t - offset0 * texscale0;\n"
    "  o.tap4 = t + offset0 * texscale0;\n"
    "  o.tap5 = t + offset1 * texscale0;\n"
    "  o.tap6 = t + offset2 * texscale0;\n"
    "  o.tap7 = t + offset3 * texscale0;\n"
    "  return o;\n"
    "}\n";
#undef ORELITH_VS_INPUT

// The coordinate expression prefix of input i: "tc" in radial mode, else "arg.texcoord".
const char *coordinate_name(const ShaderKey &key, uint32_t input)
{
    // Only mode 1 is radial; any other mode value falls back to the plain coordinate.
    return key.texcoord_mode[input] == 1 ? "tc" : "arg.texcoord";
}

// Writes main in order of dependence: declarations, radial coordinates, texture reads, sources,
// result. The caller must have checked the combiner and the source kinds, since both index tables
// here without a test.
void append_body(x_string_buffer *text, const ShaderKey &key, uint32_t n, const int texture_of[3],
                 uint32_t textures)
{
    x_string_buffer_appendf(text, "\nfloat4 main (in PS_INPUT arg) :COLOR0 {\n");
    // The list begins with a fixed t0, so it is written only when at least one texture exists; the
    // s list below works the same way.
    if (textures > 0) {
        x_string_buffer_appendf(text, "  float4 t0");
        for (uint32_t t = 1; t < textures; ++t)
            x_string_buffer_appendf(text, ", t%d", int(t));
        x_string_buffer_appendf(text, ";\n");
    }
    if (n > 0) {
        x_string_buffer_appendf(text, "  float4 s0");
        for (uint32_t i = 1; i < n; ++i)
            x_string_buffer_appendf(text, ", s%d", int(i));
        x_string_buffer_appendf(text, ";\n");
    }
    // A radial coordinate is the distance from the origin, with v fixed at .5, so the texture is
    // read along one row: (0.6, 0.8) becomes (1.0, .5).
    for (uint32_t i = 0; i < n; ++i)
        if (key.texcoord_mode[i] == 1)
            x_string_buffer_appendf(text, "  float2 tc%d = float2 (sqrt (dot (arg.texcoord%d, arg.texcoord%d)), .5);\n",
                                    int(i), int(i), int(i));
    // The t and sampler numbers count textures, while the coordinate number is that of the input;
    // the two differ once an earlier input needs no texture.
    for (uint32_t i = 0; i < n; ++i)
        if (texture_of[i] >= 0)
            x_string_buffer_appendf(text, "  t%d = tex2D (texture%d, %s%d);\n", texture_of[i], texture_of[i],
                                    coordinate_name(key, i), int(i));
    // The edge statements take a coordinate name and number, the others a texture number, so the
    // arguments must match the format chosen. The constant-zero statement has a single %d and
    // ignores the extra argument.
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t kind = key.source_kind[i];
        if (kind == kSourceSquareEdge || kind == kSourceCircleEdge)
            x_string_buffer_appendf(text, kSourceStatement[kind], int(i), coordinate_name(key, i), int(i));
        else
            x_string_buffer_appendf(text, kSourceStatement[kind], int(i), texture_of[i]);
    }
    x_string_buffer_appendf(text, "  return %s;\n}\n", kExpression[key.combiner]);
}

} // namespace dx9_shader_text

// Takes the bytes by shifting, lowest first, so the result doesn't depend on the host's byte
// order. Key 0x0000010000000002 gives combiner 2 and texcoord_mode[0] = 1, from byte 5.
ShaderKey ShaderKey::from_words(uint64_t key)
{
    ShaderKey k;
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(key >> (8 * i));
    // Works because ShaderKey is eight single bytes without padding, in key order; reordering its
    // fields would change how keys are decoded.
    std::memcpy(&k, bytes, sizeof k);
    return k;
}

uint32_t combiner_input_count(uint32_t combiner)
{
    return combiner < dx9_shader_text::kGeneratedCombiners ? dx9_shader_text::kInputCount[combiner] : 0;
}

// Checks the combiner and the source kinds and numbers the textures before any memory is taken, so
// those early returns have nothing to free. A source kind outside the table also gives null.
char *generate_pixel_shader(const ShaderKey &key, uint32_t *texture_count)
{
    using namespace dx9_shader_text;
    if (key.combiner >= kGeneratedCombiners)
        return nullptr;
    const uint32_t n = kInputCount[key.combiner];
    // Textures are numbered without gaps over the inputs that need one. For a circle edge on input
    // 0 and a texel source on input 1 this ends as {-1, 0, -1}: input 1 reads texture0 with
    // texcoord1.
    int texture_of[3] = {-1, -1, -1};
    uint32_t textures = 0;
    bool square = false, circle = false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t kind = key.source_kind[i];
        if (kind >= kSourceKinds)
            return nullptr;
        if (needs_texture(kind))
            texture_of[i] = int(textures++);
        square |= kind == kSourceSquareEdge;
        circle |= kind == kSourceCircleEdge;
    }

    x_string_buffer text = {};
    if (!x_string_buffer_reserve(&text, kInitialTextBytes))
        return nullptr;
    // The size less one leaves out the terminating NUL, which would otherwise cut the text short.
    x_string_buffer_append(&text, kInputStruct, sizeof kInputStruct - 1);
    if (key.combiner == kCombinerCrossFade)
        x_string_buffer_appendf(&text, "uniform float function_arg;\n");
    for (uint32_t t = 0; t < textures; ++t)
        x_string_buffer_appendf(&text, "uniform sampler2D texture%d;\n", int(t));
    // The coverage functions are added only when a source calls them, and before main, since HLSL
    // needs a function declared ahead of its use.
    if (square)
        x_string_buffer_append(&text, kSquareFunction, sizeof kSquareFunction - 1);
    if (circle)
        x_string_buffer_append(&text, kCircleFunction, sizeof kCircleFunction - 1);
    append_body(&text, key, n, texture_of, textures);
    // Reached only after the checks and the reservation succeed; an earlier null return leaves the
    // caller's count untouched.
    if (texture_count)
        *texture_count = textures;
    return x_string_buffer_finish(&text);
}

const char *blur_pixel_shader(uint32_t combiner)
{
    using namespace dx9_shader_text;
    // Ordered by combiner number from kCombinerBlur7, not by tap count: combiner 10 takes index 2,
    // the six-tap text.
    static const char *const kTexts[] = {kBlur7Pixel, kBlur4Pixel, kBlur6Pixel, kBlur8Pixel};
    return combiner >= kCombinerBlur7 && combiner <= kCombinerBlur8 ? kTexts[combiner - kCombinerBlur7] : nullptr;
}

// The 4, 6 and 8 tap blurs share one vertex program because their pixel programs declare the same
// eight taps. The range test relies on their combiner numbers being consecutive.
VertexProgramKind vertex_program_kind(uint32_t combiner)
{
    if (combiner == kCombinerBlur7)
        return kVertexProgramBlur7;
    if (combiner >= kCombinerBlur4 && combiner <= kCombinerBlur8)
        return kVertexProgramBlur8;
    return kVertexProgramNormal;
}

const char *vertex_shader_text(VertexProgramKind kind)
{
    using namespace dx9_shader_text;
    // Must stay in the order of VertexProgramKind, whose value is the index.
    static const char *const kTexts[kVertexProgramKinds] = {kNormalVertex, kBlur7Vertex, kBlur8Vertex};
    return kind < kVertexProgramKinds ? kTexts[kind] : nullptr;
}

} // namespace OGL
} // namespace TN
