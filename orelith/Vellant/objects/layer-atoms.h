/*
 * Fixes at compile time the numbers that identify layer properties in attribute lists. A value
 * written under one number is found again only under that same number, so code that sets a
 * property and code that reads it must agree on the constant.
 */
#ifndef ORELITH_OBJECTS_LAYER_ATOMS_H
#define ORELITH_OBJECTS_LAYER_ATOMS_H

#include <Orelith/TNAtom.h>

// The built-in atoms of the layer properties held in attribute lists.

namespace TN {

// Each number is written out, so adding an entry shifts no other; the gaps are not free numbers to
// pick from.
enum : TNAtom {
    kAtomAnchorPoint = 10,
    kAtomAnchorPointZ = 11,
    kAtomAutoreverses = 25,
    kAtomBackgroundFilters = 29,
    kAtomBeginTime = 30,
    kAtomBorderColor = 35,
    kAtomBorderWidth = 36,
    kAtomCompositingFilter = 56,
    kAtomContentsCenter = 59,
    kAtomContentsRect = 61,
    kAtomContentsTransform = 62,
    kAtomCornerRadius = 65,
    kAtomDuration = 82,
    kAtomFillMode = 101,
    kAtomFilters = 104,
    kAtomLanczos = 156,
    kAtomMagnificationFilter = 173,
    kAtomMinificationFilter = 180,
    kAtomMinificationFilterBias = 181,
    kAtomName = 189,
    kAtomRepeatCount = 221,
    kAtomRepeatDuration = 222,
    kAtomShadowColor = 237,
    kAtomShadowOffset = 238,
    kAtomShadowOpacity = 239,
    kAtomShadowRadius = 240,
    kAtomSpeed = 252,
    kAtomSublayerTransform = 266,
    kAtomTimeOffset = 277,
    kAtomTransform = 286,
    kAtomTrilinear = 290,
};

} // namespace TN

#endif
