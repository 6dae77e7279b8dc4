#ifndef ORELITH_RENDER_MODEL_ATOM_NAMES_H
#define ORELITH_RENDER_MODEL_ATOM_NAMES_H

#include <Orelith/TNAtom.h>

#include <cstddef>
#include <cstring>

namespace TN {

enum : uint32_t {
    kStaticAtomCount = 315,       // atoms 1 to 315
    kStaticAtomMaxLength = 27,
    kFirstDynamicAtom = 317,      // 316 is never assigned
};

// The built-in atom named by exactly these bytes, or 0.
TNAtom static_atom_lookup(const char *bytes, size_t length);

// The built-in atom of a NUL-terminated name, or 0.
inline TNAtom static_atom_lookup(const char *name)
{
    return static_atom_lookup(name, std::strlen(name));
}

// The built-in atom's name, or null outside 1 to 315.
const char *static_atom_name(TNAtom atom);

} // namespace TN

#endif
