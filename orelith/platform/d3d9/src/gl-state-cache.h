#ifndef ORELITH_D3D9_GL_STATE_CACHE_H
#define ORELITH_D3D9_GL_STATE_CACHE_H

// What the GL device last set in its OpenGL context, so that a draw sends only the state that
// differs from the previous draw's. Every change the device makes to the program, texture
// bindings, sampler parameters, blending, scissor, viewport and framebuffer goes through here;
// the cache starts from "unknown" (values GL never holds), so the first use of each sets it.
// Never queried from GL: a state query would stall the driver. Before it changes anything in GL
// the cache tells its listener (the device sends the draws it gathered in the old state), and it
// counts the GL calls it makes.
//
// Threads: one per device, used on the thread that has the device's context current.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>

namespace TN {
namespace D3D9 {

// The GL parameters of one sampler object, as SetSamplerState's Direct3D values map them.
struct GLSamplerParameters {
    GLint wrap = -1, mag = -1, min = -1;
    float bias = -1e30f;

    bool operator==(const GLSamplerParameters &o) const
    {
        return wrap == o.wrap && mag == o.mag && min == o.min && bias == o.bias;
    }
};

class GLStateCache {
public:
    static constexpr uint32_t kUnits = 8;

    // Told before every GL call of the cache that changes state.
    class Listener {
    public:
        virtual void before_state_change() = 0;

    protected:
        ~Listener() = default;
    };
    void set_listener(Listener *listener) { _listener = listener; }
    // GL calls made so far.
    uint64_t calls() const { return _calls; }

    GLStateCache()
    {
        for (GLuint &t : _textures)
            t = kUnknown;
    }

    void use_program(GLuint program)
    {
        if (program == _program)
            return;
        changing(1);
        glUseProgram(_program = program);
    }
    // A program deleted: a later one may get its name.
    void forget_program(GLuint program)
    {
        if (program == _program)
            _program = kUnknown;
    }

    void bind_texture(uint32_t unit, GLuint texture)
    {
        if (_textures[unit] == texture)
            return;
        changing(unit != _active_unit ? 2 : 1);
        if (unit != _active_unit)
            glActiveTexture(GL_TEXTURE0 + (_active_unit = unit));
        glBindTexture(GL_TEXTURE_2D, _textures[unit] = texture);
    }
    // Binds for an upload or a parameter change, on whichever unit is active.
    void bind_texture_for_upload(GLuint texture)
    {
        if (_active_unit >= kUnits) {
            changing(1);
            glActiveTexture(GL_TEXTURE0 + (_active_unit = 0));
        }
        if (_textures[_active_unit] != texture) {
            changing(1);
            glBindTexture(GL_TEXTURE_2D, _textures[_active_unit] = texture);
        }
    }
    // A texture deleted: GL unbinds it from every unit of the context.
    void forget_texture(GLuint texture)
    {
        for (GLuint &t : _textures)
            if (t == texture)
                t = 0;
    }

    void set_sampler(uint32_t unit, GLuint sampler, const GLSamplerParameters &p)
    {
        GLSamplerParameters &applied = _samplers[unit];
        if (applied == p)
            return;
        changing((applied.wrap != p.wrap) * 2 + (applied.mag != p.mag) + (applied.min != p.min) +
                 (applied.bias != p.bias));
        if (applied.wrap != p.wrap) {
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, p.wrap);
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, p.wrap);
        }
        if (applied.mag != p.mag)
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, p.mag);
        if (applied.min != p.min)
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, p.min);
        if (applied.bias != p.bias)
            glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, p.bias);
        applied = p;
    }

    void set_blend(bool on, GLenum source, GLenum destination)
    {
        if (on != _blend) {
            changing(1);
            (_blend = on) ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        }
        if (on && (source != _blend_source || destination != _blend_destination)) {
            changing(1);
            glBlendFunc(_blend_source = source, _blend_destination = destination);
        }
    }

    void set_scissor(bool on, GLint x, GLint y, GLsizei width, GLsizei height)
    {
        if (on != _scissor_test) {
            changing(1);
            (_scissor_test = on) ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        }
        const GLint box[4] = {x, y, width, height};
        if (on && std::memcmp(box, _scissor, sizeof box) != 0) {
            changing(1);
            std::memcpy(_scissor, box, sizeof box);
            glScissor(x, y, width, height);
        }
    }

    void set_viewport(GLint x, GLint y, GLsizei width, GLsizei height)
    {
        const GLint box[4] = {x, y, width, height};
        if (std::memcmp(box, _viewport, sizeof box) != 0) {
            changing(1);
            std::memcpy(_viewport, box, sizeof box);
            glViewport(x, y, width, height);
        }
    }

    void bind_framebuffer(GLuint framebuffer)
    {
        if (framebuffer == _framebuffer)
            return;
        changing(1);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer = framebuffer);
    }
    // A framebuffer deleted: GL falls back to framebuffer 0 when it was bound.
    void forget_framebuffer(GLuint framebuffer)
    {
        if (framebuffer == _framebuffer)
            _framebuffer = 0;
    }

private:
    static constexpr GLuint kUnknown = ~GLuint(0);

    void changing(uint32_t calls)
    {
        if (_listener != nullptr)
            _listener->before_state_change();
        _calls += calls;
    }

    Listener *_listener = nullptr;
    uint64_t _calls = 0;

    GLuint _program = kUnknown;
    uint32_t _active_unit = kUnits;     // unknown
    GLuint _textures[kUnits];
    GLSamplerParameters _samplers[kUnits];
    bool _blend = false;
    GLenum _blend_source = GL_ONE, _blend_destination = GL_ZERO;
    bool _scissor_test = false;
    GLint _scissor[4] = {-1, -1, -1, -1};
    GLint _viewport[4] = {-1, -1, -1, -1};
    GLuint _framebuffer = kUnknown;
};

} // namespace D3D9
} // namespace TN

#endif
