// Compilation of program pairs and their cache.

#include "ogl/d3d9/shader-cache.h"

#include "ogl/primitive.h"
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
    // Stays null when the compiler has no messages, which is why the warning below falls back to
    // an empty string.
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

// Takes the pointer by reference and nulls it, so a second release of the same field does nothing.
template <class T>
void release(T *&object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace dx9_shader_cache

// Each record owns one reference to each of its four objects, so deleting it leaves a vertex
// program shared with other records alive.
ShaderProgram::~ShaderProgram()
{
    dx9_shader_cache::release(vertex);
    dx9_shader_cache::release(vertex_constants);
    dx9_shader_cache::release(pixel);
    dx9_shader_cache::release(pixel_constants);
}

bool DX9ShaderCache::vertex_program(IDirect3DDevice9 *device, VertexProgramKind kind)
{
    // Vertex programs are shared by kind and built on first use. A failed build leaves the slot
    // null, so the next request tries again.
    if (_vertex[kind])
        return true;
    ID3DXBuffer *code = nullptr;
    ID3DXConstantTable *constants = nullptr;
    if (!dx9_shader_cache::compile_text("vertex shader", vertex_shader_text(kind), _vertex_profile, &code,
                                        &constants))
        return false;
    const bool made = SUCCEEDED(
        device->CreateVertexShader(static_cast<const DWORD *>(code->GetBufferPointer()), &_vertex[kind]));
    code->Release();
    if (!made) {
        _vertex[kind] = nullptr;
        // The shader and its constant table are kept as a pair: when the shader cannot be created
        // the table is dropped, so a filled _vertex slot always has its table.
        constants->Release();
        return false;
    }
    _vertex_constants[kind] = constants;
    return true;
}

ShaderProgram *DX9ShaderCache::compile_shader(IDirect3DDevice9 *device, uint64_t key)
{
    const ShaderKey k = ShaderKey::from_words(key);
    // Text from the generator is heap memory that is freed below; the blur text used as the
    // fallback is not freed here. The pointers are kept apart so that only the generated one
    // reaches free().
    char *generated = generate_pixel_shader(k, nullptr);
    const char *text = generated ? generated : blur_pixel_shader(k.combiner);
    if (text == nullptr)
        return nullptr;     // no program for this combiner
    const VertexProgramKind kind = vertex_program_kind(k.combiner);
    // A failed vertex program does not stop the pixel compilation; both results are tested
    // together below, where one path releases whatever was made.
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

    ShaderProgram *record = have_vertex && pixel ? new (std::nothrow) ShaderProgram : nullptr;
    // Reached when either program failed or the record could not be allocated. The vertex program
    // stays in the cache for other keys, so only the pixel objects are released.
    if (record == nullptr) {
        dx9_shader_cache::release(pixel);
        dx9_shader_cache::release(constants);
        return nullptr;
    }
    // The low half of the key goes to k0, whose lowest byte is the combiner that set_parameter
    // reads back.
    record->k0 = uint32_t(key);
    record->k1 = uint32_t(key >> 32);
    record->vertex = _vertex[kind];
    // The cache keeps its own reference to the shared vertex objects, so the record adds one to
    // each. The pixel objects belong to this record alone and hand over the reference they were
    // created with.
    record->vertex->AddRef();
    record->vertex_constants = _vertex_constants[kind];
    record->vertex_constants->AddRef();
    record->pixel = pixel;
    record->pixel_constants = constants;
    record->uses_function_argument = k.combiner == kCombinerCrossFade;
    return record;
}

ShaderProgram *DX9ShaderCache::shader_for_key(IDirect3DDevice9 *device, uint64_t key)
{
    if (ShaderKey::from_words(key).combiner >= kCombinerNone)
        return nullptr;
    auto found = _programs.find(key);
    if (found != _programs.end())
        return found->second;
    ShaderProgram *record = compile_shader(device, key);
    // Failures are not stored, so a later request for the same key compiles again.
    if (record)
        _programs.emplace(key, record);
    return record;
}

void DX9ShaderCache::clear()
{
    // Records handed out by shader_for_key are deleted here, so a DX9ShaderState still pointing at
    // one must be reset before it is used again. Records and cache hold separate references, and
    // the emptied slots let the cache be filled anew.
    for (auto &entry : _programs)
        delete entry.second;
    _programs.clear();
    for (uint32_t kind = 0; kind < kVertexProgramKinds; ++kind) {
        dx9_shader_cache::release(_vertex[kind]);
        dx9_shader_cache::release(_vertex_constants[kind]);
    }
}

void DX9ShaderState::apply(IDirect3DDevice9 *device, DX9ShaderCache *cache, const DX9ShaderInputs &in,
                           uint32_t *generation)
{
    // Nothing is looked up while key and argument match the last call, even when that call found
    // no program. _applied makes the first call go through whatever the initial key is.
    if (!_applied || in.key != _key || in.function_argument != _argument) {
        ShaderProgram *record = cache->shader_for_key(device, in.key);
        // The record remembers the last argument sent for it, so returning to a program with the
        // same value sends nothing.
        if (record && record->uses_function_argument && record->function_argument != in.function_argument) {
            record->pixel_constants->SetFloat(device, "function_arg", in.function_argument);
            record->function_argument = in.function_argument;
        }
        if (record != _current) {
            // Texture scales are constants of the vertex program. Two keys that share one keep the
            // scales already sent; a different vertex program, or none before, needs all three
            // again.
            if (record == nullptr || _current == nullptr || record->vertex != _current->vertex)
                _force_texscale = true;
            device->SetVertexShader(record ? record->vertex : nullptr);
            device->SetPixelShader(record ? record->pixel : nullptr);
            // Raising the counter makes the new program's recorded generation stale, so the matrix
            // and offset are sent after every switch.
            ++*generation;
        }
        _current = record;
        _key = in.key;
        _argument = in.function_argument;
        _applied = true;
    }
    // Without a program there are no constant tables to write to. A pending _force_texscale
    // survives this return and takes effect with the next program.
    if (_current == nullptr)
        return;
    // Only the counter is compared, not the matrix or offset, so whoever changes either must also
    // raise *generation or the old values stay in use.
    if (_current->generation != *generation) {
        _current->vertex_constants->SetMatrix(device, "worldViewProj", in.matrix);
        _current->vertex_constants->SetVector(device, "positionOffset", in.offset);
        _current->generation = *generation;
    }
    static const char *const kTexscale[3] = {"texscale0", "texscale1", "texscale2"};
    for (uint32_t unit = 0; unit < 3; ++unit) {
        if (!_force_texscale && in.texscale[unit][0] == _texscale[unit][0] &&
            in.texscale[unit][1] == _texscale[unit][1])
            continue;
        const float value[4] = {in.texscale[unit][0], in.texscale[unit][1], 0, 0};
        _current->vertex_constants->SetVector(device, kTexscale[unit], value);
        _texscale[unit][0] = in.texscale[unit][0];
        _texscale[unit][1] = in.texscale[unit][1];
    }
    _force_texscale = false;
}

void DX9ShaderState::set_parameter(IDirect3DDevice9 *device, uint32_t index, const float *values, uint32_t count)
{
    // Values go to the program that apply last made current, so apply has to run first; with no
    // program they are dropped.
    if (_current == nullptr)
        return;
    const uint32_t combiner = _current->k0 & 0xff;
    // The blur programs take offsets 0 to 3 in the vertex program and the weights, index 4, in the
    // pixel program. Higher indices are ignored.
    if (combiner >= kCombinerBlur7 && combiner <= kCombinerBlur8) {
        static const char *const kNames[5] = {"offset0", "offset1", "offset2", "offset3", "weight"};
        if (index < 4)
            _current->vertex_constants->SetFloatArray(device, kNames[index], values, count);
        else if (index == 4)
            _current->pixel_constants->SetFloatArray(device, kNames[index], values, count);
    } else if (index == 0 && _current->uses_function_argument && count > 0) {
        _current->pixel_constants->SetFloat(device, "function_arg", values[0]);
        // Noted on the record so that apply compares against the value last sent.
        _current->function_argument = values[0];
    }
}

void DX9ShaderState::reset(IDirect3DDevice9 *device)
{
    // A null device only forgets the state. Either way the state returns to its defaults, so the
    // next apply sets its program again.
    if (device) {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
    }
    *this = DX9ShaderState();
}

} // namespace OGL
} // namespace TN
