#ifndef ORELITH_RENDER_ANIMATION_SCRATCH_H
#define ORELITH_RENDER_ANIMATION_SCRATCH_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace TN {
namespace Render {

// Floats for the length of one evaluation: on the stack up to 4096 bytes, from malloc above that.
// When malloc fails the block is null (ok() is false) and the evaluation writes nothing.
class FloatScratch {
public:
    explicit FloatScratch(size_t count)
        : _values(count <= kStackFloats ? _stack : static_cast<float *>(std::malloc(count * sizeof(float))))
    {
    }
    ~FloatScratch()
    {
        if (_values != _stack)
            std::free(_values);
    }
    FloatScratch(const FloatScratch &) = delete;
    FloatScratch &operator=(const FloatScratch &) = delete;

    bool ok() const { return _values != nullptr; }
    float *data() { return _values; }

private:
    enum : size_t { kStackFloats = 4096 / sizeof(float) };

    alignas(16) float _stack[kStackFloats];
    float *_values;
};

// The floats of one animation value: up to 16 in the record, more in a block of their own (the
// values of a reader that hands back its own buffer). Empty (count 0) until filled.
class ValueFloats {
public:
    enum : uint32_t { kInline = 16 };

    ValueFloats() = default;
    ~ValueFloats() { reset(); }
    ValueFloats(const ValueFloats &) = delete;
    ValueFloats &operator=(const ValueFloats &) = delete;

    const float *data() const { return _values; }
    float *data() { return _values; }
    uint32_t count() const { return _count; }

    // Room for count floats; false (and empty) when memory is short.
    bool resize(uint32_t count)
    {
        reset();
        if (count > kInline) {
            _values = static_cast<float *>(std::malloc(size_t(count) * sizeof(float)));
            if (!_values) {
                _values = _inline;
                return false;
            }
        }
        _count = count;
        return true;
    }
    // Takes over a block from malloc (or the inline buffer itself) holding count floats.
    void adopt(float *values, uint32_t count)
    {
        if (values != _inline)
            reset();
        _values = values;
        _count = count;
    }
    float *inline_buffer() { return _inline; }
    void reset()
    {
        if (_values != _inline)
            std::free(_values);
        _values = _inline;
        _count = 0;
    }

private:
    float _inline[kInline];
    float *_values = _inline;
    uint32_t _count = 0;
};

} // namespace Render
} // namespace TN

#endif
