/*
 * Gives the render tests two helpers: a redirection of standard error into memory, and a minimal
 * render object that records what was done to it. A capture runs from construction until text() is
 * called or the scope ends.
 */
#ifndef ORELITH_RENDER_TEST_SUPPORT_H
#define ORELITH_RENDER_TEST_SUPPORT_H

#include "render/model/object.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace RenderTest {

// Collects what is written to the standard error stream while alive, in memory.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        _saved = dup(STDERR_FILENO);
        _memory = memfd_create("stderr-capture", 0);
        // Redirecting the descriptor rather than the stream also catches output that bypasses
        // stdio.
        dup2(_memory, STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    std::string text()
    {
        restore();
        std::string result;
        // Both descriptors share one file offset, which the captured writes left at the end, so it
        // must be rewound before reading.
        lseek(_memory, 0, SEEK_SET);
        char chunk[4096];
        ssize_t n;
        while ((n = read(_memory, chunk, sizeof chunk)) > 0)
            result.append(chunk, size_t(n));
        return result;
    }

private:
    void restore()
    {
        // A negative descriptor means already restored, which makes the destructor harmless after
        // text().
        if (_saved < 0)
            return;
        std::fflush(stderr);
        dup2(_saved, STDERR_FILENO);
        close(_saved);
        _saved = -1;
    }

    int _saved = -1;
    int _memory = -1;
};

// A plain render object of any type number, counting its destructions.
class TestObject : public TN::Render::Object, public X::Allocator {
public:
    explicit TestObject(uint32_t type = TN::Render::kTypeTiming, int *destroyed = nullptr)
        : _type(type), _destroyed(destroyed)
    {
    }
    ~TestObject() override
    {
        if (_destroyed)
            ++*_destroyed;
    }
    uint32_t type() const override { return _type; }
    TN::Render::Object *interpolate(TN::Render::Object *other, float t) override
    {
        last_interpolation = t;
        // The result is simply a new reference to the other object, which the caller must release.
        return TN::Render::Object::ref(other);
    }
    using TN::Render::Object::init_flags;

    float last_interpolation = -1;

private:
    uint32_t _type;
    int *_destroyed;
};

} // namespace RenderTest

#endif
