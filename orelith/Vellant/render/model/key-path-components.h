#ifndef ORELITH_RENDER_MODEL_KEY_PATH_COMPONENTS_H
#define ORELITH_RENDER_MODEL_KEY_PATH_COMPONENTS_H

#include "render/model/key-path.h"

#include <cstdint>
#include <cstdlib>

namespace TN {
namespace Render {

// The components of a key path unpacked for the layer operations, on the stack while they fit,
// else from malloc; a count of 0 when that fails.
class KeyPathComponents {
public:
    explicit KeyPathComponents(KeyPath path) : _count(path.count()), _words(_stack)
    {
        if (_count > kStackCount)
            _words = static_cast<uint32_t *>(std::malloc(size_t(_count) * sizeof(uint32_t)));
        if (_words)
            path.copy_components(_words);
        else
            _count = 0;
    }
    ~KeyPathComponents()
    {
        if (_words != _stack)
            std::free(_words);
    }
    KeyPathComponents(const KeyPathComponents &) = delete;
    KeyPathComponents &operator=(const KeyPathComponents &) = delete;

    uint32_t count() const { return _count; }
    const uint32_t *words() const { return _words; }

private:
    static constexpr uint32_t kStackCount = 4096 / sizeof(uint32_t);   // 4 KB on the stack
    uint32_t _count;
    uint32_t *_words;
    uint32_t _stack[kStackCount];
};

} // namespace Render
} // namespace TN

#endif
