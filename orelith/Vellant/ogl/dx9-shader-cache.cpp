// Compilation of program pairs and their cache.

#include "ogl/dx9-shader-cache.h"

#include "ogl/ogl-primitive.h"
#include "x-log.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace TN {
namespace OGL {

namespace dx9_shader_cache {

// Compiles text for the profile; prints the failure message naming what and returns false.
bool compile_text(const char *what, const char *text, const char *profile, ID3DXBuffer **code,
                  ID3DXConstantTable **constants)
{
    // On failure the text is printed whole after the compiler's messages, so a generated program
    // can be read in the log. The message buffer may be absent even then, which is why an empty
    // string stands in for it.
    ID3DXBuffer *errors = nullptr;
    const HRESULT result = D3DXCompileShader(text, UINT(std::strlen(text)), nullptr, nullptr, "main", profile, 0,
                                             code, &errors, constants);
    if (SUCCEEDED(result))
        return true;
    x_warn("Tarnel: failed to compile %s\n%sShader code:\n%s\n", what,
           errors ? static_cast<const char *>(errors->GetBufferPointer()) : "", text);
    if (errors)
        errors->Release();
    return false;
}

// Takes the pointer by reference and nulls it, so a second call on the same slot does nothing and
// a slot tested for null later reads as empty.
template <class T>
void release(T *&object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace dx9_shader_cache

// Each record holds its own reference to all four objects, including the vertex pair it shares
// with the cache, so it can be deleted before or after the cache drops its slots.
ShaderProgram::~ShaderProgram()
{
    dx9_shader_cache::release(vertex);
    dx9_shader_cache::release(vertex_constants);
    dx9_shader_cache::release(pixel);
    dx9_shader_cache::release(pixel_constants);
}

// Fills the shared slot for this kind on first use. The shader and its constant table are set
// together, and a failure leaves both null, so a later call compiles again.
bool DX9ShaderCache::vertex_program(IDirect3DDevice9 *device, VertexProgramKind kind)
{
    if (_vertex[kind])
        return true;
    ID3DXBuffer *code = nullptr;
    ID3DXConstantTable *constants = nullptr;
    if (!dx9_shader_cache::compile_text("vertex shader", vertex_shader_text(kind), _vertex_profile, &code,
                                        &constants))
        return false;
    const bool made = SUCCEEDED(
        device->CreateVertexShader(static_cast<const DWORD *>(code->GetBufferPointer()), &_vertex[kind]));
    // The device keeps its own copy of the byte code, so the buffer can go whether or not the
    // shader was made.
    code->Release();
    if (!made) {
        _vertex[kind] = nullptr;
        constants->Release();
        return false;
    }
    _vertex_constants[kind] = constants;
    return true;
}

// Builds an uncached record that the caller owns. The vertex result is only checked once the pixel
// program has been tried, so one call can print the messages of both.
ShaderProgram *DX9ShaderCache::compile_shader(IDirect3DDevice9 *device, uint64_t key)
{
    const ShaderKey k = ShaderKey::from_words(key);
    // Generated text is heap memory freed below once compiled; the blur text is not freed.
    // Returning on null text leaks nothing, because generated is null too in that case.
    char *generated = generate_pixel_shader(k, nullptr);
    const char *text = generated ? generated : blur_pixel_shader(k.combiner);
    if (text == nullptr)
        return nullptr;     // no program for this combiner
    const VertexProgramKind kind = vertex_program_kind(k.combiner);
    const bool have_vertex = vertex_program(device, kind);

    ID3DXBuffer *code = nullptr;
    ID3DXConstantTable *constants = nullptr;
    IDirect3DPixelShader9 *pixel = nullptr;
    if (dx9_shader_cache::compile_text("pixel shader", text, _pixel_profile, &code, &constants)) {
        if (FAILED(device->CreatePixelShader(static_cast<const DWORD *>(code->GetBufferPointer()), &pixel)))
            pixel = nullptr;
        code->Release();
    } else {
        x_warn("Tarnel: failed to compile pixel shader\n");
    }
    std::free(generated);

    // Any missing piece ends here: a vertex failure, a pixel failure or no memory. Whatever was
    // made for the pixel side is released, while the vertex pair stays in its slot for other keys.
    ShaderProgram *record = have_vertex && pixel ? new (std::nothrow) ShaderProgram : nullptr;
    if (record == nullptr) {
        dx9_shader_cache::release(pixel);
        dx9_shader_cache::release(constants);
        return nullptr;
    }
    // The low word goes to k0 and the high word to k1: key 0x0000000500000003 gives k0 = 3 and k1
    // = 5.
    record->k0 = uint32_t(key);
    record->k1 = uint32_t(key >> 32);
    record->vertex = _vertex[kind];
    record->vertex->AddRef();
    record->vertex_constants = _vertex_constants[kind];
    record->vertex_constants->AddRef();
    record->pixel = pixel;
    record->pixel_constants = constants;
    record->uses_function_argument = k.combiner == kCombinerCrossFade;
    return record;
}

// The returned record belongs to the cache and stays valid until clear().
ShaderProgram *DX9ShaderCache::shader_for_key(IDirect3DDevice9 *device, uint64_t key)
{
    if (ShaderKey::from_words(key).combiner >= kCombinerNone)
        return nullptr;
    auto found = _programs.find(key);
    if (found != _programs.end())
        return found->second;
    ShaderProgram *record = compile_shader(device, key);
    if (record)
        _programs.emplace(key, record);
    return record;
}

void DX9ShaderCache::clear()
{
    // The map holds plain pointers, so the records must be deleted before it is emptied.
    for (auto &entry : _programs)
        delete entry.second;
    _programs.clear();
    for (uint32_t kind = 0; kind < kVertexProgramKinds; ++kind) {
        dx9_shader_cache::release(_vertex[kind]);
        dx9_shader_cache::release(_vertex_constants[kind]);
    }
}

} // namespace OGL
} // namespace TN
