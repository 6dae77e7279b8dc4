#ifndef ORELITH_RENDER_MODEL_KEY_PATH_H
#define ORELITH_RENDER_MODEL_KEY_PATH_H

#include <Obrion/OBString.h>
#include <Orelith/TNAtom.h>

#include <cstdint>

namespace TN {
namespace Render {

// A property name, or a property of a sublayer, as a short list of components packed into one
// pointer-sized word:
//   0            no key path;
//   odd          exactly one component, stored as component x 2 + 1;
//   even, not 0  a block {count, component[count]} of 32-bit words from x_alloc, for two or more
//                components; whoever owns the key path frees it with KeyPath::free.
// A component is an atom, or an array index n (written "@index(n)") as n with bit 30 set.
//
// A key path is a plain value: copying the word shares the block, KeyPath::copy makes a key path
// with a block of its own. It never changes once made, so any thread may read it.
class KeyPath {
public:
    enum : uint32_t {
        kMaxComponents = 16,
        kIndexComponent = 0x40000000,   // the bit that marks an array index
        kMaxIndex = 0x3fffffff,
    };

    KeyPath() : _word(0) {}

    // The key path held in a word that a key path gave (word()), for records that carry it.
    static KeyPath from_word(uintptr_t word) { return KeyPath(word); }
    uintptr_t word() const { return _word; }
    bool is_null() const { return _word == 0; }

    // Splits the text at every "." into at most 16 components (text after the sixteenth is
    // ignored, a trailing empty part is dropped). Each part is an index component or else an atom,
    // made when new. Gives the count; 0 for null, text over 1023 bytes, or an atom not made.
    static uint32_t parse(OBStringRef string, uint32_t components[kMaxComponents]);
    // The index component of "@index(n)" with only n between the brackets, a base-10 number
    // from 0 to 2^30 - 1; 0 for anything else (which is then an ordinary name).
    static uint32_t parse_index(const char *text);
    // parse, then make; no key path for null.
    static KeyPath from_string(OBStringRef string);
    // No key path for count 0, an inline word for 1, a new block for more.
    static KeyPath make(const uint32_t *components, uint32_t count);
    // Frees the block of a key path of two or more components; nothing for the others.
    static void free(KeyPath path);
    // The same word, or for every component the same value.
    static bool equal(KeyPath a, KeyPath b);

    uint32_t count() const;
    // Component i, or 0 outside the range.
    uint32_t component(uint32_t i) const;
    // Writes the count() components.
    void copy_components(uint32_t *out) const;
    // A key path with its own block (the same word for none or one component).
    KeyPath copy() const;
    // A new string: the atoms' names and "@index(n)" joined with "."; null for no key path.
    OBStringRef copy_string() const;

    static bool is_index(uint32_t component) { return (component & kIndexComponent) != 0; }

private:
    explicit KeyPath(uintptr_t word) : _word(word) {}

    bool is_inline() const { return (_word & 1) != 0; }
    const uint32_t *block() const { return reinterpret_cast<const uint32_t *>(_word); }

    uintptr_t _word;
};

} // namespace Render
} // namespace TN

#endif
