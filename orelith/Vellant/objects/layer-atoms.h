#ifndef ORELITH_OBJECTS_LAYER_ATOMS_H
#define ORELITH_OBJECTS_LAYER_ATOMS_H

#include <Orelith/TNAtom.h>

// The built-in atoms of the layer properties held in attribute lists.

namespace TN {

enum : TNAtom {
    kAtomAnchorPoint = 10,
    kAtomAnchorPointZ = 11,
    kAtomAutoreverses = 25,
    kAtomBeginTime = 30,
    kAtomDuration = 82,
    kAtomFillMode = 101,
    kAtomRepeatCount = 221,
    kAtomRepeatDuration = 222,
    kAtomSpeed = 252,
    kAtomSublayerTransform = 266,
    kAtomTimeOffset = 277,
    kAtomTransform = 286,
};

} // namespace TN

#endif
