#ifndef ORELITH_OGL_D3D9_SHADER_CACHE_H
#define ORELITH_OGL_D3D9_SHADER_CACHE_H

// Compiled program pairs of the Direct3D 9 back end, one per shader key, and the three stored
// vertex programs they share. A key whose combiner has no program text (12 and above) is never
// compiled nor cached; a failed compilation prints its messages and caches nothing, so the key is
// tried again when next needed.
//
// Owned by one context; used on its rendering thread.

#include "d3d9/d3dx9.h"
#include "ogl/d3d9/shader-text.h"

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

// What apply needs of the context for the next draw.
struct DX9ShaderInputs {
    uint64_t key;                   // TextureStageState::shader_key
    float function_argument;
    const D3DXMATRIX *matrix;       // the current matrix, multiplied first by the model transform if any
    const float *offset;            // the current position offset (four floats)
    const float (*texscale)[2];     // texcoord scales of units 0-2
};

// The programs and constants last given to the device, filtered so that a draw with unchanged
// state sets nothing.
class DX9ShaderState {
public:
    // Installs the program of the key (compiling it through the cache on first need) and sets the
    // constants that changed; bumps *generation when the programs change. Matrix and offset are set
    // when *generation differs from the one the record last saw.
    void apply(IDirect3DDevice9 *device, DX9ShaderCache *cache, const DX9ShaderInputs &inputs, uint32_t *generation);
    // Blur records: 0-3 "offset0".."offset3" on the vertex program, 4 "weight" on the pixel
    // program; others: 0 "function_arg" when the record uses it. Other indices are ignored.
    void set_parameter(IDirect3DDevice9 *device, uint32_t index, const float *values, uint32_t count);
    // Unbinds the programs (end of frame, purge) and forgets what was applied.
    void reset(IDirect3DDevice9 *device);

    ShaderProgram *current() const { return _current; }

private:
    ShaderProgram *_current = nullptr;
    bool _applied = false;
    uint64_t _key = 0;
    float _argument = 0;
    float _texscale[3][2] = {};
    bool _force_texscale = true;
};

} // namespace OGL
} // namespace TN

#endif
