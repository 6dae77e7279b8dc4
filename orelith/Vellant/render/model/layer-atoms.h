/*
 * Gives layer property names, and a few values such as filter names, fixed atom numbers, so code
 * can compare or switch on constants without looking a name up. The numbers rise with the
 * alphabetical order of the names and leave gaps between them.
 */
#ifndef ORELITH_RENDER_MODEL_LAYER_ATOMS_H
#define ORELITH_RENDER_MODEL_LAYER_ATOMS_H

#include <Orelith/TNAtom.h>

// The built-in atoms of the layer properties held in attribute lists.

namespace TN {

// Each value is written out, so adding or removing an entry cannot shift the others. All are above
// 0 and far below bit 30, so as key path components they are never taken for a failure or an array
// index: 208 packs inline as 417.
enum : TNAtom {
    kAtomAnchorPoint = 10,
    kAtomAnchorPointZ = 11,
    kAtomAutoreverses = 25,
    kAtomBackgroundColor = 28,
    kAtomBackgroundFilters = 29,
    kAtomBeginTime = 30,
    kAtomBorderColor = 35,
    kAtomBorderWidth = 36,
    kAtomBounds = 41,
    kAtomCompositingFilter = 56,
    kAtomContents = 58,
    kAtomContentsCenter = 59,
    kAtomContentsGravity = 60,
    kAtomContentsRect = 61,
    kAtomContentsTransform = 62,
    kAtomCornerRadius = 65,
    kAtomDoubleSided = 78,
    kAtomDuration = 82,
    kAtomEnabled = 94,
    kAtomFillMode = 101,
    kAtomFilters = 104,
    kAtomHeight = 124,
    kAtomHidden = 125,
    kAtomLanczos = 156,
    kAtomMagnificationFilter = 173,
    kAtomMinificationFilter = 180,
    kAtomMinificationFilterBias = 181,
    kAtomName = 189,
    kAtomOpacity = 198,
    kAtomOrigin = 200,
    kAtomPosition = 208,
    kAtomRepeatCount = 221,
    kAtomRepeatDuration = 222,
    kAtomRotation = 229,
    kAtomScale = 232,
    kAtomShadowColor = 237,
    kAtomShadowOffset = 238,
    kAtomShadowOpacity = 239,
    kAtomShadowRadius = 240,
    kAtomSize = 242,
    kAtomSpeed = 252,
    kAtomSublayerTransform = 266,
    kAtomSublayers = 267,
    kAtomTimeOffset = 277,
    kAtomTransform = 286,
    kAtomTranslation = 289,
    kAtomTrilinear = 290,
    kAtomWidth = 303,
    kAtomX = 307,
    kAtomXy = 310,
    kAtomY = 311,
    kAtomZ = 313,
    kAtomZPosition = 315,
};

} // namespace TN

#endif
