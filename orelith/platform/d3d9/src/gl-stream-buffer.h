#ifndef ORELITH_D3D9_GL_STREAM_BUFFER_H
#define ORELITH_D3D9_GL_STREAM_BUFFER_H

// One GL buffer that the draws of a frame fill front to back: each draw's vertices (or indices)
// land after the previous draw's through an unsynchronised map, so no draw waits for the driver
// to finish with earlier data; when the rest of the buffer is too small the buffer gets new
// storage (the driver keeps the old storage for draws still reading it) and writing starts over.
// The buffer stays bound to its target for the device's life (the element-array binding is part
// of the device's single vertex array).
//
// Threads: the device's, with its context current.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

namespace TN {
namespace D3D9 {

class GLStreamBuffer {
public:
    explicit GLStreamBuffer(GLenum target) : _target(target) {}

    // Makes the buffer with capacity bytes and binds it.
    void create(GLsizeiptr capacity)
    {
        glGenBuffers(1, &_name);
        glBindBuffer(_target, _name);
        renew(capacity);
    }
    void destroy()
    {
        glDeleteBuffers(1, &_name);
        _name = 0;
    }

    // Copies bytes of data to an offset that is a multiple of align and returns the offset, or
    // -1 when the driver cannot map the buffer.
    GLintptr write(const void *data, GLsizeiptr bytes, GLsizeiptr align)
    {
        GLintptr offset = (_used + align - 1) / align * align;
        if (offset + bytes > _capacity) {
            renew(std::max(_capacity, bytes));
            offset = 0;
        }
        void *target = glMapBufferRange(_target, offset, bytes,
                                        GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (target == nullptr)
            return -1;
        std::memcpy(target, data, size_t(bytes));
        glUnmapBuffer(_target);
        _used = offset + bytes;
        return offset;
    }

private:
    void renew(GLsizeiptr capacity)
    {
        glBufferData(_target, capacity, nullptr, GL_STREAM_DRAW);
        _capacity = capacity;
        _used = 0;
    }

    GLenum _target;
    GLuint _name = 0;
    GLsizeiptr _capacity = 0, _used = 0;
};

} // namespace D3D9
} // namespace TN

#endif
