// The device over OpenGL 3.3 core through EGL.

#include "d3d9/gl-device.h"
#include "d3d9/ref-counted.h"

#include "device-owner.h"
#include "drawing-call.h"
#include "egl-context-handover.h"
#include "egl-display.h"
#include "gl-draw-batch.h"
#include "gl-state-cache.h"
#include "gl-stream-buffer.h"
#include "hlsl-translator.h"
#include "thread-end-release.h"

#define EGL_EGLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace TN {
namespace D3D9 {

namespace gl_device {

constexpr uint32_t kSamplers = GLStateCache::kUnits;
constexpr uint32_t kVertexRegisters = 256;
constexpr uint32_t kPixelRegisters = 224;
constexpr uint32_t kStride48Attributes = 5;
// The streams every draw's vertices and indices go through: a frame of the renderer's fills a
// small part of them, so they are renewed rarely.
constexpr GLsizeiptr kVertexStreamBytes = 4 << 20, kIndexStreamBytes = 1 << 20;
// What a call answers when another thread holds the device, or when the device's context cannot be
// made current on the calling thread (the owner or the handover has said why on the standard error
// stream).
constexpr HRESULT kContextRefused = E_FAIL;


class Device;

// How a Direct3D format is stored in GL.
struct FormatInfo {
    D3DFORMAT format;
    uint32_t bytes_per_pixel;
    GLenum internal, upload_format, upload_type;
    GLint swizzle[4];
    bool ycbcr;     // converted to BGRA on the CPU; first luma at byte 1 (UYVY) or 0 (YUY2)
};

const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false},
    {D3DFMT_X8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false},
    {D3DFMT_X1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     false},
    {D3DFMT_A8, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, false},
    {D3DFMT_L8, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, false},
    {D3DFMT_UYVY, 2, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true},
    {D3DFMT_YUY2, 2, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true},
};

const FormatInfo *format_info(D3DFORMAT format)
{
    for (const FormatInfo &f : kFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

uint8_t clamp_byte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// BT.601 video range in 15-bit fixed point, to bytes B, G, R, A.
void ycbcr_to_bgra(int y, int cb, int cr, uint8_t *out)
{
    const int c = 38155 * (y - 16);
    out[2] = clamp_byte((c + 52299 * (cr - 128)) >> 15);
    out[1] = clamp_byte((c - 12836 * (cb - 128) - 26638 * (cr - 128)) >> 15);
    out[0] = clamp_byte((c + 66101 * (cb - 128)) >> 15);
    out[3] = 255;
}

// Drops a reference that is not the last one and gives the count left; 0, dropping nothing, when
// the reference is the last one.
inline unsigned long drop_reference_not_last(std::atomic<unsigned long> &references)
{
    unsigned long left = references.load(std::memory_order_relaxed);
    while (left > 1)
        if (references.compare_exchange_weak(left, left - 1, std::memory_order_release, std::memory_order_relaxed))
            return left - 1;
    return 0;
}

// An object of the device's (texture, surface, shader), whose deletion touches the device's state:
// the last reference is dropped holding the device. A reference that is not the last one is dropped
// on any thread. A last Release while another thread holds the device hands the object to the
// owner, which deletes it when that thread gives the device back (or when the device ends).
template <class Interface>
class DeviceObject : public Interface, public DeferredRelease {
public:
    explicit DeviceObject(DeviceOwner &owner) : _owner(owner) {}
    ~DeviceObject() override = default;
    unsigned long AddRef() override { return _references.fetch_add(1, std::memory_order_relaxed) + 1; }
    unsigned long Release() override
    {
        if (const unsigned long left = drop_reference_not_last(_references))
            return left;
        DeviceOwner &owner = _owner;    // the device's: outlives this object
        if (!owner.try_enter()) {
            owner.defer(this);          // the last reference: no one else may use the object now
            return 0;
        }
        const unsigned long left = _references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        owner.leave();
        return left;
    }

private:
    DeviceOwner &_owner;
    std::atomic<unsigned long> _references{1};
};

class Texture;

class Surface final : public DeviceObject<IDirect3DSurface9> {
public:
    Surface(Texture *texture, UINT level, GLuint framebuffer, uint32_t width, uint32_t height);
    ~Surface() override;

    Texture *texture;       // holds a reference
    UINT level;
    GLuint framebuffer;     // made on first use as a target (owned)
    uint32_t width, height;
};

class Texture final : public DeviceObject<IDirect3DTexture9> {
public:
    // How the texels are stored: as the format says, or B, G, R, A (the back buffer, managed
    // textures of formats uploaded as BGRA bytes).
    enum class Storage { kFormat, kDirect3DOrder };
    Texture(Device *device, const FormatInfo *format, uint32_t width, uint32_t height, uint32_t levels,
            bool render_target, Storage storage = Storage::kFormat);
    ~Texture() override;

    DWORD GetLevelCount() override { return _levels; }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9 **surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    uint32_t level_width(UINT level) const { return std::max(1u, _width >> level); }
    uint32_t level_height(UINT level) const { return std::max(1u, _height >> level); }

    GLuint name = 0;
    Device *device;

private:
    const FormatInfo *_format;
    uint32_t _width, _height, _levels;
    bool _render_target;
    std::vector<std::vector<uint8_t>> _copies;  // managed levels
};

// A compiled stage; its destruction drops the linked programs that use it.
template <class Interface>
class StageShader final : public DeviceObject<Interface> {
public:
    StageShader(Device *device, TranslatedShader source, GLuint name);
    ~StageShader() override;
    Device *device;
    TranslatedShader source;
    GLuint name;
};
using Shader = StageShader<IDirect3DVertexShader9>;
using PixelShader = StageShader<IDirect3DPixelShader9>;

class Declaration final : public RefCounted<IDirect3DVertexDeclaration9> {
public:
    explicit Declaration(uint64_t serial) : serial(serial) {}
    std::vector<D3DVERTEXELEMENT9> elements;
    const uint64_t serial;      // tells declarations apart where a freed one's address is reused
};

// A linked program and the uniform values it was last given: GL keeps uniforms per program, so
// a value is sent only when it differs from what this program already holds.
struct Program {
    GLuint name = 0;
    GLint half_pixel = -1;
    GLint fixed_matrix = -1;
    struct Uniform {
        GLint location;
        const TranslatedUniform *uniform;
        std::shared_ptr<std::vector<float>> registers;
        float sent[16];
        bool was_sent = false;
    };
    std::vector<Uniform> uniforms;
    float half_pixel_sent[2] = {-1, -1};
    float fixed_matrix_sent[16] = {};
    bool fixed_matrix_was_sent = false;
};

struct SamplerState {
    DWORD address = D3DTADDRESS_WRAP;
    DWORD mag = D3DTEXF_POINT, min = D3DTEXF_POINT, mip = D3DTEXF_NONE;
    float bias = 0;
    DWORD anisotropy = 1;
};

const char kFixedVertex[] =
    "#version 330 core\n"
    "layout (location = 0) in vec4 tn_in_POSITION;\n"
    "layout (location = 4) in vec4 tn_in_COLOR0;\n"
    "uniform mat4 tn_fixed_matrix;\n"
    "uniform vec2 tn_half_pixel;\n"
    "out vec4 tn_v_COLOR0;\n"
    "void main () {\n"
    "  gl_Position = tn_in_POSITION * tn_fixed_matrix;\n"
    "  tn_v_COLOR0 = tn_in_COLOR0;\n"
    "  gl_Position.y = -gl_Position.y;\n"
    "  gl_Position.xy += tn_half_pixel * gl_Position.w;\n"
    "}\n";
const char kFixedPixel[] =
    "#version 330 core\n"
    "in vec4 tn_v_COLOR0;\n"
    "layout (location = 0) out vec4 tn_fragment;\n"
    "void main () { tn_fragment = tn_v_COLOR0; }\n";

GLuint compile(GLenum kind, const std::string &text, std::string *log)
{
    GLuint shader = glCreateShader(kind);
    const char *source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[4096] = {};
        glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
        if (log)
            *log = buffer;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint link(GLuint vertex, GLuint pixel, std::string *log)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[4096] = {};
        glGetProgramInfoLog(program, sizeof buffer - 1, nullptr, buffer);
        if (log)
            *log = buffer;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

D3DMATRIX identity()
{
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}

GLenum blend_factor(DWORD blend)
{
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    default: return GL_ONE;
    }
}

// Each call of the device, and of its objects, first takes the device's owner (a Hold), so that
// only the thread holding the device ever reaches its state, EGL or the driver; a call that draws
// or reads takes it and then makes the context current there (a DrawingCall). A scene is the one
// hold that outlives a call: the thread's end gives it back if EndScene does not.
class Device final : public IDirect3DDevice9, private GLStateCache::Listener, private ThreadEndRelease {
public:
    Device() { _gl.set_listener(this); }
    ~Device() override;
    bool start(EGLDisplay display, uint32_t width, uint32_t height, std::string *error);
    // Which thread may use the device and its objects now: `DeviceOwner::Hold hold(device->owner());
    // if (!hold) <fail>`, before anything else.
    DeviceOwner &owner() { return _owner; }
    // The device's context, current on the calling thread for the span of each use (a call, a
    // scene) that the thread holding the device opens: `DrawingCall call(device->owner(),
    // device->context()); if (!call) <fail>`.
    EglContextHandover &context() { return _handover; }
    bool read_pixels(void *pixels, size_t row_bytes);
    // False when another thread holds the device.
    bool calls(GLDeviceCalls *calls);

    unsigned long AddRef() override { return _references.fetch_add(1, std::memory_order_relaxed) + 1; }
    unsigned long Release() override;
    HRESULT GetDeviceCaps(D3DCAPS9 *caps) override;
    HRESULT GetViewport(D3DVIEWPORT9 *viewport) override
    {
        DeviceOwner::Hold hold(_owner);
        if (!hold)
            return kContextRefused;
        *viewport = _viewport;
        return D3D_OK;
    }
    HRESULT SetViewport(const D3DVIEWPORT9 *viewport) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements,
                                    IDirect3DVertexDeclaration9 **declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9 *declaration) override;
    HRESULT SetFVF(DWORD) override
    {
        DeviceOwner::Hold hold(_owner);
        return hold ? D3D_OK : kContextRefused;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetScissorRect(const RECT *rect) override
    {
        DeviceOwner::Hold hold(_owner);
        if (!hold)
            return kContextRefused;
        _scissor = *rect;
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD sampler, IDirect3DTexture9 *texture) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT CreateVertexShader(const DWORD *function, IDirect3DVertexShader9 **shader) override;
    HRESULT CreatePixelShader(const DWORD *function, IDirect3DPixelShader9 **shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9 *shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9 *shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float *data, UINT count) override
    {
        DeviceOwner::Hold hold(_owner);
        return hold ? set_registers(_vertex_registers, kVertexRegisters, start, data, count) : kContextRefused;
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float *data, UINT count) override
    {
        DeviceOwner::Hold hold(_owner);
        return hold ? set_registers(_pixel_registers, kPixelRegisters, start, data, count) : kContextRefused;
    }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9 **texture, void *shared) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9 **surface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9 *surface) override;
    HRESULT Clear(DWORD count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void *vertices, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT primitive_count,
                                   const void *indices, uint32_t index_format, const void *vertices,
                                   UINT stride) override;
    // A scene holds the device and its context on the thread that begins it until EndScene there:
    // a scene open on another thread turns this thread away.
    HRESULT BeginScene() override
    {
        if (!_owner.enter())
            return kContextRefused;
        if (_scene_open || !_handover.enter()) {
            _owner.leave();
            return _scene_open ? D3DERR_INVALIDCALL : kContextRefused;
        }
        // A scene whose thread's end could not be seen might hold the device for good.
        if (!watch()) {
            _handover.leave();
            _owner.leave();
            return E_OUTOFMEMORY;
        }
        _scene_open = true;
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        if (!_owner.held_here() || !_scene_open)
            return D3DERR_INVALIDCALL;
        unwatch();
        _scene_open = false;
        _handover.leave();
        _owner.leave();
        return D3D_OK;
    }
    HRESULT Present(const RECT *, const RECT *, void *, void *) override
    {
        DrawingCall call(_owner, _handover);
        if (!call)
            return kContextRefused;
        flush_draws();
        glFinish();
        ++_calls;
        return D3D_OK;
    }

    // The thread that began the scene ends inside it: the scene ends there, what was deferred is
    // deleted, and the context and the device are free for any thread. Nothing of the device's is
    // touched once the owner is given back: another thread may end the device at once.
    void give_back_at_thread_end() override
    {
        _scene_open = false;
        _handover.leave_at_thread_end();
        _owner.leave();
        EglContextHandover::release_ending_thread();
    }

    // Sends the gathered draws to GL (the device's context current); every GL call that could
    // change what they draw, or read what they drew, comes after this.
    void flush_draws();

    // Drops the programs linked with a shader about to be deleted.
    void forget_shader(GLuint name);

    GLStateCache &gl_state() { return _gl; }

    GLint max_texture_size = 0;

private:
    static HRESULT set_registers(float (*registers)[4], uint32_t limit, UINT start, const float *data, UINT count)
    {
        if (uint64_t(start) + count > limit)
            return D3DERR_INVALIDCALL;
        std::memcpy(registers[start], data, sizeof(float) * 4 * count);
        return D3D_OK;
    }
    bool bind_target(Surface *surface);
    Program *program_for_pair();
    void apply_uniforms(Program &program);
    void apply_samplers();
    void apply_state(Program &program);
    void apply_vertex_layout(UINT stride);
    void before_state_change() override { flush_draws(); }
    void uniform_changing()
    {
        flush_draws();
        ++_calls;
    }
    bool draw_now(const void *indices, const void *vertices, UINT first, UINT count, UINT stride, GLsizei n);
    HRESULT draw(UINT primitive_count, const void *indices, const void *vertices, UINT first, UINT count,
                 UINT stride);

    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLContext _context = EGL_NO_CONTEXT;
    EGLSurface _surface = EGL_NO_SURFACE;
    EglContextHandover _handover;
    DeviceOwner _owner;
    std::atomic<unsigned long> _references{1};
    bool _scene_open = false;   // between BeginScene and EndScene, on the thread holding the device
    GLuint _vertex_array = 0, _samplers[kSamplers] = {};
    GLStreamBuffer _vertex_stream{GL_ARRAY_BUFFER}, _index_stream{GL_ELEMENT_ARRAY_BUFFER};
    GLDrawBatch _batch;
    GLStateCache _gl;
    uint64_t _calls = 0, _draws = 0;   // GL calls made outside the state cache, draws among them
    uint32_t _stale_samplers = (1u << kSamplers) - 1;  // samplers whose state changed since the last draw
    uint64_t _declarations_made = 0;
    uint64_t _layout_serial = 0;    // declaration and stride the vertex array's attributes follow
    UINT _layout_stride = 0;
    Texture *_back_texture = nullptr;
    Surface *_back_buffer = nullptr;
    Surface *_target = nullptr;
    D3DVIEWPORT9 _viewport = {};
    D3DMATRIX _world = identity(), _view = identity(), _projection = identity();
    Declaration *_declaration = nullptr;
    Shader *_vertex_shader = nullptr;
    PixelShader *_pixel_shader = nullptr;
    Texture *_textures[kSamplers] = {};
    SamplerState _sampler_state[kSamplers];
    bool _blend = false, _scissor_test = false;
    DWORD _src_blend = D3DBLEND_ONE, _dest_blend = D3DBLEND_ZERO;
    RECT _scissor = {};
    float _vertex_registers[kVertexRegisters][4] = {};
    float _pixel_registers[kPixelRegisters][4] = {};
    std::map<std::pair<GLuint, GLuint>, Program> _programs;  // by shader names (0, 0 for fixed)
    GLuint _fixed_vertex = 0, _fixed_pixel = 0;
};

template <class Interface>
StageShader<Interface>::StageShader(Device *device, TranslatedShader source, GLuint name)
    : DeviceObject<Interface>(device->owner()), device(device), source(std::move(source)), name(name)
{
}

// Deleted holding the device (DeviceObject); where its context cannot be made current, GL objects
// are left to go with the context.
template <class Interface>
StageShader<Interface>::~StageShader()
{
    DrawingCall call(device->owner(), device->context());
    if (!call)
        return;
    device->forget_shader(name);
    glDeleteShader(name);
}

void Device::forget_shader(GLuint name)
{
    flush_draws();
    for (auto it = _programs.begin(); it != _programs.end();) {
        if (it->first.first == name || it->first.second == name) {
            _gl.forget_program(it->second.name);
            glDeleteProgram(it->second.name);
            it = _programs.erase(it);
        } else {
            ++it;
        }
    }
}

Surface::Surface(Texture *texture, UINT level, GLuint framebuffer, uint32_t width, uint32_t height)
    : DeviceObject(texture->device->owner()), texture(texture), level(level), framebuffer(framebuffer), width(width),
      height(height)
{
}

Surface::~Surface()
{
    if (framebuffer && texture) {
        Device *device = texture->device;
        DrawingCall call(device->owner(), device->context());
        if (call) {
            device->flush_draws();
            device->gl_state().forget_framebuffer(framebuffer);
            glDeleteFramebuffers(1, &framebuffer);
        }
    }
    if (texture)
        texture->Release();
}

// The back buffer's and the managed 32-bit textures' texels are stored B, G, R, A, Direct3D's own
// order: the unsized GL_RGBA with BGRA bytes makes Mesa choose that layout, for which llvmpipe
// rasterises rectangles whole and samples on its 8-bit path (a blended fill or an image draw
// costs a half to a third of what it costs with GL_RGBA8's R, G, B, A layout). Offscreen targets
// keep GL_RGBA8: they are drawn in several passes (blurs, masks) whose sums must not take the
// 8-bit path's truncation at each pass.
Texture::Texture(Device *device, const FormatInfo *format, uint32_t width, uint32_t height, uint32_t levels,
                 bool render_target, Storage storage)
    : DeviceObject(device->owner()), device(device), _format(format), _width(width), _height(height),
      _levels(levels), _render_target(render_target)
{
    glGenTextures(1, &name);
    device->gl_state().bind_texture_for_upload(name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, format->swizzle);
    for (uint32_t l = 0; l < levels; ++l)
        glTexImage2D(GL_TEXTURE_2D, GLint(l), storage == Storage::kDirect3DOrder ? GL_RGBA : GLint(format->internal),
                     GLsizei(level_width(l)),
                     GLsizei(level_height(l)), 0, format->upload_format, format->upload_type, nullptr);
    if (!render_target)
        _copies.resize(levels);
}

Texture::~Texture()
{
    DrawingCall call(device->owner(), device->context());
    if (!call)
        return;
    device->flush_draws();
    device->gl_state().forget_texture(name);
    glDeleteTextures(1, &name);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9 **surface)
{
    if (level >= _levels || surface == nullptr)
        return D3DERR_INVALIDCALL;
    DeviceOwner::Hold hold(device->owner());
    if (!hold)
        return kContextRefused;
    AddRef();
    *surface = new Surface(this, level, 0, level_width(level), level_height(level));
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT *locked, const RECT *rect, DWORD)
{
    if (_render_target || level >= _levels || locked == nullptr)
        return D3DERR_INVALIDCALL;
    DeviceOwner::Hold hold(device->owner());
    if (!hold)
        return kContextRefused;
    const uint64_t pitch = uint64_t(level_width(level)) * _format->bytes_per_pixel;
    std::vector<uint8_t> &copy = _copies[level];
    if (copy.empty()) {
        try {
            copy.resize(size_t(pitch * level_height(level)));
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        }
    }
    uint8_t *bits = copy.data();
    if (rect)
        bits += uint64_t(rect->top) * pitch + uint64_t(rect->left) * _format->bytes_per_pixel;
    locked->pBits = bits;
    locked->Pitch = int(pitch);
    return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (_render_target || level >= _levels)
        return D3DERR_INVALIDCALL;
    DrawingCall call(device->owner(), device->context());
    if (!call)
        return kContextRefused;
    const uint32_t w = level_width(level), h = level_height(level);
    const std::vector<uint8_t> &copy = _copies[level];
    std::vector<uint8_t> converted;
    const void *pixels = copy.data();
    if (_format->ycbcr) {
        // Two pixels share a group of four bytes; the luma of the first sits at byte 1 (UYVY) or 0.
        const bool uyvy = _format->format == D3DFMT_UYVY;
        converted.resize(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t *row = copy.data() + size_t(y) * w * 2;
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t *g = row + 4 * (x >> 1);
                const int luma = uyvy ? g[(x & 1) ? 3 : 1] : g[(x & 1) ? 2 : 0];
                const int cb = uyvy ? g[0] : g[1];
                const int cr = uyvy ? g[2] : g[3];
                ycbcr_to_bgra(luma, cb, cr, &converted[(size_t(y) * w + x) * 4]);
            }
        }
        pixels = converted.data();
    }
    device->flush_draws();
    device->gl_state().bind_texture_for_upload(name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(w), GLsizei(h), _format->upload_format,
                    _format->upload_type, pixels);
    return D3D_OK;
}

// The last reference is dropped holding the device, and the device goes with its owner still held:
// nothing may use a device after its last Release.
unsigned long Device::Release()
{
    if (const unsigned long left = drop_reference_not_last(_references))
        return left;
    if (!_owner.enter())
        return 1;   // the reference stays: another thread holds the device (the owner said so)
    const unsigned long left = _references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
        return 0;
    }
    _owner.leave();
    return left;
}

Device::~Device()
{
    if (_context == EGL_NO_CONTEXT)
        return;     // the display is shared by every device of the process: never terminated
    if (_scene_open)
        EndScene();     // released inside its scene
    {
        // Where the context cannot be made current here, its objects go with it.
        DrawingCall call(_owner, _handover);
        _owner.release_deferred();
        _batch.clear();     // nothing will read what the gathered draws would draw
        for (Texture *&t : _textures)
            if (t)
                t->Release();
        if (_target)
            _target->Release();
        if (_back_buffer)
            _back_buffer->Release();
        if (_declaration)
            _declaration->Release();
        if (_vertex_shader)
            _vertex_shader->Release();
        if (_pixel_shader)
            _pixel_shader->Release();
        if (call) {
            for (auto &p : _programs)
                glDeleteProgram(p.second.name);
            glDeleteShader(_fixed_vertex);
            glDeleteShader(_fixed_pixel);
            _vertex_stream.destroy();
            _index_stream.destroy();
            glDeleteVertexArrays(1, &_vertex_array);
            glDeleteSamplers(kSamplers, _samplers);
        }
    }
    // A context still current on another thread is destroyed when that thread lets it go.
    if (_surface != EGL_NO_SURFACE && !eglDestroySurface(_display, _surface))
        std::fprintf(stderr, "orelith-d3d9: the device's pbuffer cannot be destroyed: EGL error 0x%x\n",
                     unsigned(eglGetError()));
    if (!eglDestroyContext(_display, _context))
        std::fprintf(stderr, "orelith-d3d9: the device's OpenGL context cannot be destroyed: EGL error 0x%x\n",
                     unsigned(eglGetError()));
}

// A desktop OpenGL 3.3 core context. EGL makes contexts of the thread's bound client API: the
// thread's own binding is put back afterwards. Where the display allows, releasing the context
// does not flush it: each call hands the context back, and a flush at each would send the driver
// the few commands of one call at a time (the commands stay queued in the context, in order,
// whichever thread makes it current next; reading back waits for them).
EGLContext create_core_context(const EglDisplayChoice &display, EGLConfig config)
{
    const EGLenum host_api = eglQueryAPI();
    if (!eglBindAPI(EGL_OPENGL_API))
        return EGL_NO_CONTEXT;
    EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                           EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                           EGL_CONTEXT_RELEASE_BEHAVIOR_KHR, EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR, EGL_NONE};
    if (!display.release_without_flush)
        attributes[6] = EGL_NONE;
    const EGLContext context = eglCreateContext(display.display, config, EGL_NO_CONTEXT, attributes);
    if (host_api != EGL_OPENGL_API && host_api != EGL_NONE)
        eglBindAPI(host_api);   // was bound before: cannot fail
    return context;
}

bool Device::start(EGLDisplay display, uint32_t width, uint32_t height, std::string *error)
{
    auto fail = [&](const char *what) {
        *error = what;
        return false;
    };
    if (width == 0 || height == 0)
        return fail("empty back buffer");
    const EglDisplayChoice choice = choose_egl_display(display);
    if (choice.display == EGL_NO_DISPLAY)
        return fail(choice.error);
    _display = choice.display;
    const bool surfaceless = choice.surfaceless;
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, surfaceless ? 0 : EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(_display, config_attributes, &config, 1, &count) || count == 0)
        return fail("EGL cannot start: no OpenGL configuration");
    _context = create_core_context(choice, config);
    if (_context == EGL_NO_CONTEXT)
        return fail("EGL cannot start: no OpenGL 3.3 core context");
    if (!surfaceless) {
        const EGLint pbuffer_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        _surface = eglCreatePbufferSurface(_display, config, pbuffer_attributes);
        if (_surface == EGL_NO_SURFACE)
            return fail("EGL cannot start: no pbuffer");
    }
    // Set up on the calling thread, which has what it had current before once this returns.
    _handover.set(_display, _surface, _context);
    DrawingCall call(_owner, _handover);
    if (!call)
        return fail("EGL cannot start: the context cannot be made current");

    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
    if (width > uint32_t(max_texture_size) || height > uint32_t(max_texture_size))
        return fail("back buffer larger than the largest texture");
    // One vertex array with both streams bound for the device's life.
    glGenVertexArrays(1, &_vertex_array);
    glBindVertexArray(_vertex_array);
    _vertex_stream.create(kVertexStreamBytes);
    _index_stream.create(kIndexStreamBytes);
    glGenSamplers(kSamplers, _samplers);
    for (uint32_t s = 0; s < kSamplers; ++s) {
        const float transparent[4] = {0, 0, 0, 0};
        glSamplerParameterfv(_samplers[s], GL_TEXTURE_BORDER_COLOR, transparent);
        glBindSampler(s, _samplers[s]);
    }
    _fixed_vertex = compile(GL_VERTEX_SHADER, kFixedVertex, error);
    _fixed_pixel = compile(GL_FRAGMENT_SHADER, kFixedPixel, error);
    if (!_fixed_vertex || !_fixed_pixel)
        return false;

    _back_texture = new Texture(this, format_info(D3DFMT_A8R8G8B8), width, height, 1, true,
                                Texture::Storage::kDirect3DOrder);
    _back_buffer = new Surface(_back_texture, 0, 0, width, height);
    _back_texture = nullptr;    // the surface holds the only reference
    _target = _back_buffer;
    _target->AddRef();
    if (!bind_target(_target))
        return fail("the back buffer cannot be a framebuffer");
    const D3DVIEWPORT9 viewport = {0, 0, width, height, 0, 1};
    SetViewport(&viewport);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

bool Device::bind_target(Surface *surface)
{
    if (surface->framebuffer == 0) {
        glGenFramebuffers(1, &surface->framebuffer);
        _gl.bind_framebuffer(surface->framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->texture->name,
                               GLint(surface->level));
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
    }
    _gl.bind_framebuffer(surface->framebuffer);
    return true;
}

bool Device::read_pixels(void *pixels, size_t row_bytes)
{
    DrawingCall call(_owner, _handover);
    if (!call)
        return false;
    flush_draws();
    bind_target(_back_buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(row_bytes / 4));
    glReadPixels(0, 0, GLsizei(_back_buffer->width), GLsizei(_back_buffer->height), GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    bind_target(_target);
    return glGetError() == GL_NO_ERROR;
}

bool Device::calls(GLDeviceCalls *calls)
{
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return false;
    *calls = {_calls + _gl.calls(), _draws};
    return true;
}

// What is read here is fixed when the device is made: no thread needs to hold the device for it.
HRESULT Device::GetDeviceCaps(D3DCAPS9 *caps)
{
    *caps = {};
    caps->TextureCaps = D3DPTEXTURECAPS_MIPMAP;
    caps->TextureAddressCaps = D3DPTADDRESSCAPS_BORDER;
    caps->MaxTextureWidth = caps->MaxTextureHeight = DWORD(max_texture_size);
    caps->MaxAnisotropy = 16;
    caps->MaxTextureBlendStages = kSamplers;
    caps->MaxPrimitiveCount = 0xfffff;
    caps->MaxVertexIndex = 0xffffff;
    caps->VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps->PixelShaderVersion = D3DPS_VERSION(3, 0);
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9 *viewport)
{
    if (viewport->Width == 0 || viewport->Height == 0)
        return D3DERR_INVALIDCALL;
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return kContextRefused;
    _viewport = *viewport;     // set in GL by the next draw
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix)
{
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return kContextRefused;
    switch (state) {
    case D3DTS_WORLD: *matrix = _world; return D3D_OK;
    case D3DTS_VIEW: *matrix = _view; return D3D_OK;
    case D3DTS_PROJECTION: *matrix = _projection; return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix)
{
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return kContextRefused;
    switch (state) {
    case D3DTS_WORLD: _world = *matrix; return D3D_OK;
    case D3DTS_VIEW: _view = *matrix; return D3D_OK;
    case D3DTS_PROJECTION: _projection = *matrix; return D3D_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9 *elements, IDirect3DVertexDeclaration9 **out)
{
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return kContextRefused;
    auto *declaration = new Declaration(++_declarations_made);
    for (; elements->Stream != 0xFF; ++elements)
        declaration->elements.push_back(*elements);
    *out = declaration;
    return D3D_OK;
}

template <class T>
void replace_reference(T *&slot, T *value)
{
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9 *declaration)
{
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return kContextRefused;
    replace_reference(_declaration, static_cast<Declaration *>(declaration));
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return kContextRefused;
    switch (state) {
    case D3DRS_ALPHABLENDENABLE: _blend = value != 0; break;
    case D3DRS_SRCBLEND: _src_blend = value; break;
    case D3DRS_DESTBLEND: _dest_blend = value; break;
    case D3DRS_SCISSORTESTENABLE: _scissor_test = value != 0; break;
    case D3DRS_CULLMODE: break;
    default: return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD sampler, IDirect3DTexture9 *texture)
{
    if (sampler >= kSamplers)
        return D3DERR_INVALIDCALL;
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return kContextRefused;
    replace_reference(_textures[sampler], static_cast<Texture *>(texture));
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= kSamplers)
        return D3DERR_INVALIDCALL;
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return kContextRefused;
    SamplerState &s = _sampler_state[sampler];
    switch (type) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV: s.address = value; break;
    case D3DSAMP_MAGFILTER: s.mag = value; break;
    case D3DSAMP_MINFILTER: s.min = value; break;
    case D3DSAMP_MIPFILTER: s.mip = value; break;
    case D3DSAMP_MIPMAPLODBIAS: std::memcpy(&s.bias, &value, sizeof s.bias); break;
    case D3DSAMP_MAXANISOTROPY: s.anisotropy = value; break;
    default: return D3DERR_INVALIDCALL;
    }
    _stale_samplers |= 1u << sampler;     // sent to GL by the next draw, when it differs
    return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD *function, IDirect3DVertexShader9 **shader)
{
    const auto *source = reinterpret_cast<const TranslatedShader *>(function);
    if (source == nullptr || !source->vertex || shader == nullptr)
        return D3DERR_INVALIDCALL;
    DrawingCall call(_owner, _handover);
    if (!call)
        return kContextRefused;
    const GLuint name = compile(GL_VERTEX_SHADER, source->glsl, nullptr);
    if (name == 0)
        return D3DERR_INVALIDCALL;
    *shader = new Shader(this, *source, name);
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD *function, IDirect3DPixelShader9 **shader)
{
    const auto *source = reinterpret_cast<const TranslatedShader *>(function);
    if (source == nullptr || source->vertex || shader == nullptr)
        return D3DERR_INVALIDCALL;
    DrawingCall call(_owner, _handover);
    if (!call)
        return kContextRefused;
    const GLuint name = compile(GL_FRAGMENT_SHADER, source->glsl, nullptr);
    if (name == 0)
        return D3DERR_INVALIDCALL;
    *shader = new PixelShader(this, *source, name);
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9 *shader)
{
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return kContextRefused;
    replace_reference(_vertex_shader, static_cast<Shader *>(shader));
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9 *shader)
{
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return kContextRefused;
    replace_reference(_pixel_shader, static_cast<PixelShader *>(shader));
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL,
                              IDirect3DTexture9 **texture, void *)
{
    const FormatInfo *info = format_info(format);
    if (texture == nullptr || info == nullptr || width == 0 || height == 0 ||
        width > uint32_t(max_texture_size) || height > uint32_t(max_texture_size))
        return D3DERR_INVALIDCALL;
    const bool render_target = usage & D3DUSAGE_RENDERTARGET;
    if (render_target && (format != D3DFMT_A8R8G8B8 || levels > 1))
        return D3DERR_INVALIDCALL;
    uint32_t full = 1;
    while ((std::max(width, height) >> (full - 1)) > 1)
        ++full;
    levels = levels == 0 ? full : std::min(levels, full);
    DrawingCall call(_owner, _handover);
    if (!call)
        return kContextRefused;
    const bool bgra_bytes = info->internal == GL_RGBA8 && info->upload_format == GL_BGRA &&
                            info->upload_type == GL_UNSIGNED_BYTE;
    *texture = new Texture(this, info, width, height, levels, render_target,
                           !render_target && bgra_bytes ? Texture::Storage::kDirect3DOrder
                                                        : Texture::Storage::kFormat);
    return glGetError() == GL_NO_ERROR ? D3D_OK : (static_cast<Texture *>(*texture)->Release(), *texture = nullptr,
                                                   D3DERR_OUTOFVIDEOMEMORY);
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9 **surface)
{
    if (index != 0 || surface == nullptr)
        return D3DERR_INVALIDCALL;
    DeviceOwner::Hold hold(_owner);
    if (!hold)
        return kContextRefused;
    _target->AddRef();
    *surface = _target;
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9 *surface)
{
    auto *s = static_cast<Surface *>(surface);
    if (index != 0 || s == nullptr || s->texture == nullptr)
        return D3DERR_INVALIDCALL;
    DrawingCall call(_owner, _handover);
    if (!call)
        return kContextRefused;
    if (!bind_target(s))
        return D3DERR_INVALIDCALL;
    replace_reference(_target, s);
    // As Direct3D does, a new target resets the viewport to the whole target.
    const D3DVIEWPORT9 viewport = {0, 0, s->width, s->height, 0, 1};
    return SetViewport(&viewport);
}

HRESULT Device::Clear(DWORD count, const D3DRECT *rects, DWORD flags, D3DCOLOR color, float, DWORD)
{
    if (!(flags & D3DCLEAR_TARGET))
        return D3D_OK;
    if (count != 0 && rects == nullptr)
        return D3DERR_INVALIDCALL;
    DrawingCall call(_owner, _handover);
    if (!call)
        return kContextRefused;
    flush_draws();
    glClearColor(float((color >> 16) & 0xff) / 255, float((color >> 8) & 0xff) / 255, float(color & 0xff) / 255,
                 float(color >> 24) / 255);
    // The viewport, and the scissor when its test is on, bound the cleared pixels; with rectangles,
    // only the pixels inside them are cleared.
    D3DRECT bound = {long(_viewport.X), long(_viewport.Y), long(_viewport.X) + long(_viewport.Width),
                     long(_viewport.Y) + long(_viewport.Height)};
    if (_scissor_test) {
        bound.x1 = std::max(bound.x1, _scissor.left);
        bound.y1 = std::max(bound.y1, _scissor.top);
        bound.x2 = std::min(bound.x2, _scissor.right);
        bound.y2 = std::min(bound.y2, _scissor.bottom);
    }
    for (DWORD i = 0; i < std::max<DWORD>(count, 1); ++i) {
        D3DRECT r = bound;
        if (count != 0) {
            r.x1 = std::max(r.x1, rects[i].x1);
            r.y1 = std::max(r.y1, rects[i].y1);
            r.x2 = std::min(r.x2, rects[i].x2);
            r.y2 = std::min(r.y2, rects[i].y2);
        }
        if (r.x2 <= r.x1 || r.y2 <= r.y1)
            continue;
        _gl.set_scissor(true, GLint(r.x1), GLint(r.y1), GLsizei(r.x2 - r.x1), GLsizei(r.y2 - r.y1));
        glClear(GL_COLOR_BUFFER_BIT);
        ++_calls;
    }
    return D3D_OK;
}

Program *Device::program_for_pair()
{
    const GLuint vs = _vertex_shader ? _vertex_shader->name : 0;
    const GLuint ps = _pixel_shader ? _pixel_shader->name : 0;
    if ((vs == 0) != (ps == 0))
        return nullptr;     // a lone program has no partner to link with
    auto found = _programs.find({vs, ps});
    if (found != _programs.end())
        return &found->second;
    Program program;
    program.name = link(vs ? vs : _fixed_vertex, ps ? ps : _fixed_pixel, nullptr);
    if (program.name == 0)
        return nullptr;
    _gl.use_program(program.name);
    program.half_pixel = glGetUniformLocation(program.name, "tn_half_pixel");
    program.fixed_matrix = glGetUniformLocation(program.name, "tn_fixed_matrix");
    for (int stage = 0; stage < 2 && vs; ++stage) {
        const TranslatedShader &source = stage == 0 ? _vertex_shader->source : _pixel_shader->source;
        for (const TranslatedUniform &u : source.uniforms) {
            const GLint location = glGetUniformLocation(program.name, u.name.c_str());
            if (location < 0)
                continue;
            if (u.type == UniformType::Sampler)
                glUniform1i(location, GLint(u.reg));
            else
                program.uniforms.push_back({location, &u, source.registers, {}, false});
        }
    }
    return &(_programs[{vs, ps}] = std::move(program));
}

// Sends the program's uniforms that differ from what it holds.
void Device::apply_uniforms(Program &program)
{
    const float half_pixel[2] = {1.0f / float(_viewport.Width), 1.0f / float(_viewport.Height)};
    if (std::memcmp(half_pixel, program.half_pixel_sent, sizeof half_pixel) != 0) {
        uniform_changing();
        std::memcpy(program.half_pixel_sent, half_pixel, sizeof half_pixel);
        glUniform2fv(program.half_pixel, 1, half_pixel);
    }
    if (program.fixed_matrix >= 0) {
        D3DMATRIX wv = {}, wvp = {};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    wv.m[i][j] += _world.m[i][k] * _view.m[k][j];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 4; ++k)
                    wvp.m[i][j] += wv.m[i][k] * _projection.m[k][j];
        if (!program.fixed_matrix_was_sent || std::memcmp(&wvp.m[0][0], program.fixed_matrix_sent, sizeof wvp) != 0) {
            uniform_changing();
            std::memcpy(program.fixed_matrix_sent, &wvp.m[0][0], sizeof wvp);
            program.fixed_matrix_was_sent = true;
            // Row vectors: GLSL's v * M with M's rows as the matrix rows (transposed upload).
            glUniformMatrix4fv(program.fixed_matrix, 1, GL_TRUE, &wvp.m[0][0]);
        }
    }
    for (Program::Uniform &u : program.uniforms) {
        // Each program keeps its own constants (what its constant table last set).
        const float *r = u.registers->data() + size_t(u.uniform->reg) * 4;
        const size_t bytes = sizeof(float) * 4 * u.uniform->register_count;
        if (u.was_sent && std::memcmp(r, u.sent, bytes) == 0)
            continue;
        uniform_changing();
        std::memcpy(u.sent, r, bytes);
        u.was_sent = true;
        switch (u.uniform->type) {
        case UniformType::Float: glUniform1f(u.location, r[0]); break;
        case UniformType::Float2: glUniform2fv(u.location, 1, r); break;
        case UniformType::Float4: glUniform4fv(u.location, 1, r); break;
        case UniformType::Float4x4: glUniformMatrix4fv(u.location, 1, GL_FALSE, r); break;   // registers are columns
        case UniformType::Sampler: break;
        }
    }
}

// Sends the sampler states set since the last draw, as GL parameters, where they differ.
void Device::apply_samplers()
{
    static const GLint kMin[2][3] = {{GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
                                     {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};
    for (uint32_t s = 0; _stale_samplers != 0; ++s) {
        if (!(_stale_samplers & (1u << s)))
            continue;
        _stale_samplers &= ~(1u << s);
        const SamplerState &d = _sampler_state[s];
        GLSamplerParameters p;
        p.wrap = d.address == D3DTADDRESS_BORDER  ? GL_CLAMP_TO_BORDER
                 : d.address == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE
                                                  : GL_REPEAT;
        p.mag = d.mag == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
        p.min = kMin[d.min == D3DTEXF_LINEAR][std::min<DWORD>(d.mip, 2)];
        p.bias = d.bias;
        _gl.set_sampler(s, _samplers[s], p);
    }
}

void Device::apply_state(Program &program)
{
    _gl.use_program(program.name);
    apply_uniforms(program);
    apply_samplers();
    for (uint32_t s = 0; s < kSamplers; ++s)
        _gl.bind_texture(s, _textures[s] ? _textures[s]->name : 0);
    _gl.set_blend(_blend, blend_factor(_src_blend), blend_factor(_dest_blend));
    _gl.set_scissor(_scissor_test, GLint(_scissor.left), GLint(_scissor.top),
                    GLsizei(std::max(0L, _scissor.right - _scissor.left)),
                    GLsizei(std::max(0L, _scissor.bottom - _scissor.top)));
    _gl.set_viewport(GLint(_viewport.X), GLint(_viewport.Y), GLsizei(_viewport.Width), GLsizei(_viewport.Height));
}

// Points the vertex array's attributes into the vertex stream as the declaration lays vertices
// out, when the declaration or the stride changed since the last draw.
void Device::apply_vertex_layout(UINT stride)
{
    if (_declaration->serial == _layout_serial && stride == _layout_stride)
        return;
    flush_draws();
    _layout_serial = _declaration->serial;
    _layout_stride = stride;
    _calls += kStride48Attributes + 2 * _declaration->elements.size();
    for (GLuint a = 0; a < kStride48Attributes; ++a)
        glDisableVertexAttribArray(a);
    for (const D3DVERTEXELEMENT9 &e : _declaration->elements) {
        const GLuint location = e.Usage == D3DDECLUSAGE_POSITION   ? 0
                                : e.Usage == D3DDECLUSAGE_TEXCOORD ? 1u + e.UsageIndex
                                : e.Usage == D3DDECLUSAGE_COLOR    ? 4
                                                                   : kStride48Attributes;
        if (location >= kStride48Attributes)
            continue;
        const void *offset = reinterpret_cast<const void *>(uintptr_t(e.Offset));
        glEnableVertexAttribArray(location);
        if (e.Type == D3DDECLTYPE_D3DCOLOR)
            glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), offset);
        else
            glVertexAttribPointer(location, e.Type == D3DDECLTYPE_FLOAT4 ? 4 : 2, GL_FLOAT, GL_FALSE,
                                  GLsizei(stride), offset);
    }
}

// Vertices first .. first + count - 1 (and the indices, which address them from vertices) join the
// draws gathered in the current state; a draw in another state first sends those (the state cache
// and every other GL call site do that before changing anything).
HRESULT Device::draw(UINT primitive_count, const void *indices, const void *vertices, UINT first, UINT count,
                     UINT stride)
{
    if (primitive_count == 0)
        return D3D_OK;
    if (vertices == nullptr || stride == 0 || count == 0)
        return D3DERR_INVALIDCALL;
    DrawingCall call(_owner, _handover);
    if (!call)
        return kContextRefused;
    if (_declaration == nullptr)
        return D3DERR_INVALIDCALL;
    Program *program = program_for_pair();
    if (program == nullptr)
        return D3DERR_INVALIDCALL;
    const GLsizei n = GLsizei(uint64_t(primitive_count) * 3);
    if (!_batch.accepts(count, stride))
        flush_draws();
    apply_state(*program);
    apply_vertex_layout(stride);
    if (!_batch.accepts(count, stride))
        return draw_now(indices, vertices, first, count, stride, n) ? D3D_OK : D3DERR_INVALIDCALL;
    return _batch.add(vertices, first, count, stride, static_cast<const uint16_t *>(indices), uint32_t(n))
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

void Device::flush_draws()
{
    if (_batch.empty())
        return;
    const uint32_t stride = _batch.stride();
    const uint8_t *vertices = _batch.vertices().data();
    const std::vector<uint16_t> &indices = _batch.indices();
    draw_now(indices.data(), vertices, 0, _batch.vertex_count(), stride, GLsizei(indices.size()));
    _batch.clear();
}

// Draws in the state applied now: vertices go into the vertex stream after the previous draw's,
// indices (none: the vertices in order) into the index stream, read there through a base vertex.
bool Device::draw_now(const void *indices, const void *vertices, UINT first, UINT count, UINT stride, GLsizei n)
{
    const GLintptr vertex_offset =
        _vertex_stream.write(static_cast<const uint8_t *>(vertices) + uint64_t(first) * stride,
                             GLsizeiptr(uint64_t(count) * stride), GLsizeiptr(stride));
    if (vertex_offset < 0)
        return false;
    const GLint first_in_stream = GLint(uint64_t(vertex_offset) / stride);
    _calls += 3;    // map, unmap, draw
    ++_draws;
    if (indices == nullptr) {
        glDrawArrays(GL_TRIANGLES, first_in_stream, n);
        return true;
    }
    const GLintptr index_offset = _index_stream.write(indices, GLsizeiptr(n) * 2, 4);
    if (index_offset < 0)
        return false;
    _calls += 2;
    glDrawElementsBaseVertex(GL_TRIANGLES, n, GL_UNSIGNED_SHORT, reinterpret_cast<const void *>(index_offset),
                             first_in_stream - GLint(first));
    return true;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void *vertices, UINT stride)
{
    if (type != D3DPT_TRIANGLELIST)
        return D3DERR_INVALIDCALL;
    return draw(primitive_count, nullptr, vertices, 0, primitive_count * 3, stride);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                       UINT primitive_count, const void *indices, uint32_t index_format,
                                       const void *vertices, UINT stride)
{
    if (type != D3DPT_TRIANGLELIST || index_format != D3DFMT_INDEX16 || indices == nullptr)
        return D3DERR_INVALIDCALL;
    return draw(primitive_count, indices, vertices, min_index, vertex_count, stride);
}

} // namespace gl_device

IDirect3DDevice9 *create_gl_device(void *egl_display, uint32_t width, uint32_t height, std::string *error)
{
    auto *device = new (std::nothrow) gl_device::Device;
    std::string ignored;
    if (device && !device->start(egl_display ? EGLDisplay(egl_display) : EGL_NO_DISPLAY, width, height,
                                 error ? error : &ignored)) {
        device->Release();
        return nullptr;
    }
    return device;
}

IDirect3DDevice9 *create_gl_device(uint32_t width, uint32_t height, std::string *error)
{
    return create_gl_device(nullptr, width, height, error);
}

bool gl_device_calls(IDirect3DDevice9 *device, GLDeviceCalls *calls)
{
    auto *gl = dynamic_cast<gl_device::Device *>(device);
    return gl && calls && gl->calls(calls);
}

bool read_gl_device_pixels(IDirect3DDevice9 *device, void *pixels, size_t row_bytes)
{
    auto *gl = dynamic_cast<gl_device::Device *>(device);
    return gl && pixels && gl->read_pixels(pixels, row_bytes);
}

} // namespace D3D9
} // namespace TN

IDirect3DDevice9 *x_d3d9_gl_device_new(uint32_t width, uint32_t height)
{
    return TN::D3D9::create_gl_device(width, height, nullptr);
}

IDirect3DDevice9 *x_d3d9_gl_device_new_with_display(void *egl_display, uint32_t width, uint32_t height)
{
    return TN::D3D9::create_gl_device(egl_display, width, height, nullptr);
}

bool x_d3d9_gl_device_read_pixels(IDirect3DDevice9 *device, void *pixels, size_t row_bytes)
{
    return TN::D3D9::read_gl_device_pixels(device, pixels, row_bytes);
}

void x_d3d9_gl_device_release(IDirect3DDevice9 *device)
{
    if (device)
        device->Release();
}
