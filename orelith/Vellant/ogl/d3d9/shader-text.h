#ifndef ORELITH_OGL_D3D9_SHADER_TEXT_H
#define ORELITH_OGL_D3D9_SHADER_TEXT_H

// The HLSL texts the Direct3D 9 back end compiles: the pixel program generated from a shader key
// (combiners 0-7), the stored blur pixel programs (combiners 8-11) and the three stored vertex
// programs. Uniform names are the interface with the context: "worldViewProj", "positionOffset",
// "texscale0".."texscale2", "offset0".."offset3", "function_arg", "weight", "texture0".."texture2".
//
// Pure functions; any thread.

#include <cstdint>

namespace TN {
namespace OGL {

// The eight key bytes of a texture-stage state: combiner, source kinds of inputs 0-2, a zero byte,
// texcoord modes of inputs 0-2 (see TextureStageState::shader_key).
struct ShaderKey {
    uint8_t combiner;
    uint8_t source_kind[3];
    uint8_t reserved;
    uint8_t texcoord_mode[3];

    static ShaderKey from_words(uint64_t key);
};

enum VertexProgramKind : uint32_t {
    kVertexProgramNormal = 0,
    kVertexProgramBlur7 = 1,    // combiner 8
    kVertexProgramBlur8 = 2,    // combiners 9-11
    kVertexProgramKinds = 3,
};

// Inputs a combiner reads (0 for combiners without a generated program).
uint32_t combiner_input_count(uint32_t combiner);

// The generated pixel program of combiners 0-7, NUL-terminated, freed by the caller with free();
// null for any other combiner or when memory could not be had. *texture_count (when not null)
// gets the number of samplers declared.
char *generate_pixel_shader(const ShaderKey &key, uint32_t *texture_count);

// The stored pixel program of a blur combiner (8-11), else null.
const char *blur_pixel_shader(uint32_t combiner);

VertexProgramKind vertex_program_kind(uint32_t combiner);
const char *vertex_shader_text(VertexProgramKind kind);

} // namespace OGL
} // namespace TN

#endif
