#ifndef ORELITH_OGL_DX9_SHADER_CACHE_H
#define ORELITH_OGL_DX9_SHADER_CACHE_H

// Compiled program pairs of the Direct3D 9 back end, one per shader key, and the three stored
// vertex programs they share. A key whose combiner has no program text (12 and above) is never
// compiled nor cached; a failed compilation prints its messages and caches nothing, so the key is
// tried again when next needed.
//
// Owned by one context; used on its rendering thread.

#include "d3d9/d3dx9.h"
#include "ogl/dx9-shader-text.h"

#include <cstdint>
#include <unordered_map>

namespace TN {
namespace OGL {

struct ShaderProgram {
    uint32_t k0 = 0, k1 = 0;
    IDirect3DVertexShader9 *vertex = nullptr;
    ID3DXConstantTable *vertex_constants = nullptr;
    IDirect3DPixelShader9 *pixel = nullptr;
    ID3DXConstantTable *pixel_constants = nullptr;
    float function_argument = 0;
    bool uses_function_argument = false;
    uint32_t generation = 0;

    ~ShaderProgram();   // releases both programs and both tables
};

class DX9ShaderCache {
public:
    DX9ShaderCache(const char *vertex_profile, const char *pixel_profile)
        : _vertex_profile(vertex_profile), _pixel_profile(pixel_profile)
    {
    }
    ~DX9ShaderCache() { clear(); }
    DX9ShaderCache(const DX9ShaderCache &) = delete;
    DX9ShaderCache &operator=(const DX9ShaderCache &) = delete;

    // The cached record of the key (two little-endian words, see TextureStageState::shader_key),
    // or a newly compiled one; null for a combiner without program or a failed compilation.
    ShaderProgram *shader_for_key(IDirect3DDevice9 *device, uint64_t key);
    // Compiles a record for the key without caching it (null on failure, after the messages).
    ShaderProgram *compile_shader(IDirect3DDevice9 *device, uint64_t key);
    // Releases every record and the vertex programs.
    void clear();

    size_t size() const { return _programs.size(); }

private:
    struct KeyHash {
        size_t operator()(uint64_t key) const { return size_t(uint32_t(key) * 33u + uint32_t(key >> 32)); }
    };
    bool vertex_program(IDirect3DDevice9 *device, VertexProgramKind kind);

    const char *_vertex_profile;
    const char *_pixel_profile;
    IDirect3DVertexShader9 *_vertex[kVertexProgramKinds] = {};
    ID3DXConstantTable *_vertex_constants[kVertexProgramKinds] = {};
    std::unordered_map<uint64_t, ShaderProgram *, KeyHash> _programs;
};

} // namespace OGL
} // namespace TN

#endif
