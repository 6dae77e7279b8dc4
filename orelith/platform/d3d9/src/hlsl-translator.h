#ifndef ORELITH_D3D9_HLSL_TRANSLATOR_H
#define ORELITH_D3D9_HLSL_TRANSLATOR_H

// Translation of the renderer's HLSL subset to GLSL 3.30 (see d3dx9.h for the subset).
//
// Vertex programs read attributes by semantic (POSITION 0, TEXCOORD0-2 at 1-3, COLOR0 at 4) and
// write varyings named by semantic, which the pixel program reads; so any vertex and pixel program
// of the subset link together. The vertex epilogue turns Direct3D 9 conventions into OpenGL ones:
// rows top-down (y negated) and pixel centres at integers (moved by half a pixel through the
// uniform "tn_half_pixel", which the device sets to (1 / width, 1 / height) of the target).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TN {
namespace D3D9 {

enum class UniformType : uint8_t { Float, Float2, Float4, Float4x4, Sampler };

struct TranslatedUniform {
    std::string name;
    UniformType type;
    uint32_t reg;               // constant register, or sampler number
    uint32_t register_count;    // 4 for a matrix, 1 otherwise, 0 for a sampler
};

struct TranslatedShader {
    bool vertex = false;
    std::string glsl;
    std::vector<TranslatedUniform> uniforms;
    // The program's constants, four floats a register, shared by its constant table and every
    // program object made from it: constants are kept per program, not per device.
    std::shared_ptr<std::vector<float>> registers;

    const TranslatedUniform *find(const char *name) const;
};

// Translates source for the profile; false with an error text for anything outside the subset.
bool translate_hlsl(const std::string &source, const std::string &entry, const std::string &profile,
                    TranslatedShader *out, std::string *error);

} // namespace D3D9
} // namespace TN

#endif
