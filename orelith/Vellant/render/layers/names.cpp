// The names of contents gravities and texture filters, as atoms.

#include "render/layers/layer.h"

#include "render/model/atom-names.h"

#include <Orelith/TNAtom.h>


namespace TN {
namespace Render {

namespace {

const char *const kGravityNames[Layer::kGravityCount] = {
    "center",  "top",        "bottom",      "left",   "right",        "topLeft",
    "topRight", "bottomLeft", "bottomRight", "resize", "resizeAspect", "resizeAspectFill",
};

const char *const kFilterNames[4] = {"nearest", "linear", "trilinear", "lanczos"};

// The index of the name whose atom the string is, or -1.
template <size_t N>
int32_t index_of(OBStringRef string, const char *const (&names)[N])
{
    // A string that is not an atom yet names nothing here; looking it up makes no new atom.
    const TNAtom atom = string ? TNInternAtom(string, false) : 0;
    if (atom == 0)
        return -1;
    for (size_t i = 0; i < N; ++i)
        if (static_atom_lookup(names[i]) == atom)
            return int32_t(i);
    return -1;
}

} // namespace

uint32_t gravity_from_string(OBStringRef string)
{
    const int32_t index = index_of(string, kGravityNames);
    return index < 0 ? Layer::kGravityCenter : uint32_t(index);
}

OBStringRef gravity_string(uint32_t gravity)
{
    return gravity < Layer::kGravityCount ? TNAtomGetString(static_atom_lookup(kGravityNames[gravity])) : nullptr;
}

uint32_t filter_mode_from_string(OBStringRef string)
{
    const int32_t index = index_of(string, kFilterNames);
    return index < 0 ? Layer::kFilterLinear : uint32_t(index);
}

OBStringRef filter_mode_string(uint32_t filter)
{
    return filter < 4 ? TNAtomGetString(static_atom_lookup(kFilterNames[filter])) : nullptr;
}

} // namespace Render
} // namespace TN
