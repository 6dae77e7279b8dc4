/*
 * Translates between built-in names and their atom numbers in both directions. A name is hashed to
 * a starting slot and the table is probed from there until the name or an empty slot turns up; a
 * number simply indexes the name list. Building and lookup must use the same hash, mask and step,
 * or names that are present would not be found.
 */
#include "render/model/atom-names.h"

#include "x-hash.h"

#include <cstring>

// The built-in names and their fixed numbers (atom n is entry n - 1), found through an open-
// addressed table that is built at compile time, so a lookup takes no lock and allocates nothing.

namespace TN {

namespace {

// The numbers are part of the library's internal interface: code compares atoms against them
// as constants. They follow the byte order of the names except for "appliesY", "instanceTransform",
// "sourcePoints" and "springs", which each come one or two places early.
constexpr const char *kNames[kStaticAtomCount] = {
    "DODFunction", "ROIFunction", "actions", "additive", "alignedCube", "alignedFlip",
    "alignmentMode", "alphaRange", "alphaSpeed", "anchorPoint", "anchorPointZ", "angularDrag",
    "animationDelegate", "animationDuration", "animationTimingFunction", "animations", "appliesX",
    "appliesY", "appliesScale", "appliesRotation", "array", "attachmentPointA", "attachmentPointB",
    "autoresizingMask", "autoreverses", "axial", "backToFront", "backgroundColor",
    "backgroundFilters", "beginTime", "behaviors", "birthRate", "blueRange", "blueSpeed",
    "borderColor", "borderWidth", "both", "bottom", "bottomLeft", "bottomRight", "bounds",
    "byValue", "calculationMode", "canDrawConcurrently", "center", "cheapAdditive", "circle",
    "clear", "clearsContext", "coefficientOfRestitution", "collisionInterval", "color", "colors",
    "commitTime", "completionBlock", "compositingFilter", "constraints", "contents",
    "contentsCenter", "contentsGravity", "contentsRect", "contentsTransform", "contextId", "copy",
    "cornerRadius", "cube", "cuboid", "cumulative", "damping", "delegate", "destAtop", "destIn",
    "destOut", "destOver", "disableActions", "discrete", "displayList", "doubleSided", "down",
    "drag", "drawableProperties", "duration", "edgeAntialiasingMask", "emissionLatitude",
    "emissionLongitude", "emissionRange", "emitterCells", "emitterDepth", "emitterMode",
    "emitterPosition", "emitterShape", "emitterSize", "emitterZPosition", "enabled", "end",
    "endAngle", "endPoint", "endProgress", "fade", "fillColor", "fillMode", "fillRule", "filter",
    "filters", "flattened", "flip", "floating", "fog", "font", "fontSize", "forceFields",
    "foregroundColor", "frameInterval", "fromBottom", "fromLeft", "fromRight", "fromTop",
    "fromValue", "function", "gaussianBlur", "geometryFlipped", "greenRange", "greenSpeed",
    "height", "hidden", "horizontal", "horizontally", "instanceAlphaOffset", "instanceBlueOffset",
    "instanceColor", "instanceCount", "instanceDelay", "instanceGreenOffset", "instanceRedOffset",
    "instanceTransform", "inputAmount", "inputAngle", "inputBias", "inputClip", "inputColor",
    "inputColor0", "inputColor1", "inputDensity", "inputPoint0", "inputPoint1", "inputPosition",
    "inputRadius", "inputScale", "inputSize", "inputTime", "justification", "justified", "key",
    "keyPath", "keyTimes", "lanczos", "layoutFlags", "layoutManager", "left", "levelsOfDetail",
    "levelsOfDetailBias", "lifetime", "lifetimeRange", "lighting", "line", "lineCap",
    "lineDashPattern", "lineDashPhase", "lineJoin", "lineWidth", "linear", "locations",
    "magnificationFilter", "margin", "mask", "masksToBounds", "mass", "meshWarp", "middle",
    "minificationFilter", "minificationFilterBias", "minimumTimeStep", "miterLimit",
    "momentOfInertia", "moveIn", "multiply", "multiplyColor", "multiplyGradient", "name",
    "nearest", "needsDisplayOnBoundsChange", "needsLayoutOnGeometryChange", "none", "oldestFirst",
    "oldestLast", "onOrderIn", "onOrderOut", "opacity", "opaque", "origin", "outline", "paced",
    "pageCurl", "path", "plusL", "point", "points", "position", "preservesDepth", "push", "radial",
    "rasterizationEnabled", "rasterizationScale", "reactsToCollisions", "rectangle", "redRange",
    "redSpeed", "reflection", "removedOnCompletion", "renderMode", "repeatCount", "repeatDuration",
    "resize", "resizeAspect", "resizeAspectFill", "restLength", "reveal", "right", "rotation",
    "rotationMode", "roundsToInteger", "scale", "scaleRange", "scaleSpeed", "scrollMode", "seed",
    "shadowColor", "shadowOffset", "shadowOpacity", "shadowRadius", "shapeTransform", "size",
    "sizeRequisition", "sortsSublayers", "sourceAtop", "sourceIn", "sourceLayer", "sourcePoints",
    "sourceOut", "sourceOver", "spacing", "speed", "sphere", "spin", "spinRange", "springs",
    "springScale", "start", "startAngle", "startPoint", "startProgress", "stiffness", "string",
    "strokeColor", "style", "sublayerTransform", "sublayers", "subtype", "superlayer", "surface",
    "tableColumn", "tableColumns", "tableRow", "tableRows", "targetSuperlayer", "tileSize",
    "timeOffset", "timeStep", "timingFunction", "timingFunctions", "toValue", "top", "topLeft",
    "topRight", "trackingMode", "transform", "transition", "transitionFlags", "translation",
    "trilinear", "truncationMode", "truncationString", "type", "unordered", "value",
    "valueFunction", "values", "velocity", "velocityRange", "vertical", "vertically", "volume",
    "width", "wrapped", "wrappedDirection", "wrappedOrigin", "x", "xAcceleration", "xor", "xy",
    "y", "yAcceleration", "z", "zAcceleration", "zPosition",
};

// The power of two lets a mask stand in for a remainder. With 315 names at least 709 slots stay
// empty, which keeps probe runs short and guarantees that a search for an unknown name ends.
constexpr uint32_t kSlotCount = 1024;   // a power of two over three times the names

// A plain loop, because std::strlen is not guaranteed to work in a constant expression. A null
// entry, left by a list shorter than kStaticAtomCount, would stop the compile here.
constexpr size_t name_length(const char *name)
{
    size_t length = 0;
    while (name[length])
        ++length;
    return length;
}

// Slots hold atom numbers rather than pointers, and 16 bits are needed because the numbers go past
// 255. Lengths are indexed by atom - 1, like kNames, not by slot.
struct SlotTable {
    uint16_t atoms[kSlotCount];   // 0: empty
    uint8_t lengths[kStaticAtomCount];
};

// Inserts the names in atom order with linear probing. Were a name listed twice, the lower number
// would be found, since it is placed earlier on the same probe path.
constexpr SlotTable build_slots()
{
    // Zeroing marks each slot as empty before the first insertion.
    SlotTable table{};
    for (uint32_t i = 0; i < kStaticAtomCount; ++i) {
        const size_t length = name_length(kNames[i]);
        // Fits a byte, as the longest name has 27 characters.
        table.lengths[i] = uint8_t(length);
        uint32_t slot = x_bytes_hash(kNames[i], length) & (kSlotCount - 1);
        // A taken slot sends the name to the next one, and the mask wraps 1023 round to 0.
        while (table.atoms[slot])
            slot = (slot + 1) & (kSlotCount - 1);
        // Stored one up from the index so that 0 stays free to mean empty: "DODFunction" at index
        // 0 is stored as 1.
        table.atoms[slot] = uint16_t(i + 1);
    }
    return table;
}

constexpr SlotTable kSlots = build_slots();

// Checks the two ends of the list, "DODFunction" with 11 characters and "zPosition" with 9. An
// exchange of names in the middle would pass unnoticed.
static_assert(kSlots.lengths[0] == 11 && kSlots.lengths[kStaticAtomCount - 1] == 9, "name table");

} // namespace

// The bytes need no terminating NUL, since only length of them are read.
TNAtom static_atom_lookup(const char *bytes, size_t length)
{
    // Refusing length 0 also protects the read of bytes[0] below; names that are too long are
    // turned away before hashing.
    if (length < 1 || length > kStaticAtomMaxLength)
        return 0;
    for (uint32_t slot = x_bytes_hash(bytes, length) & (kSlotCount - 1);; slot = (slot + 1) & (kSlotCount - 1)) {
        const uint16_t atom = kSlots.atoms[slot];
        // Names are never removed, so an empty slot proves that the name is not further along.
        if (!atom)
            return 0;
        const char *name = kNames[atom - 1];
        // Lengths are compared first, which keeps memcmp within the name and tells "scale" (5)
        // from "scaleRange" (10). The first character then rejects most collisions without a call.
        if (kSlots.lengths[atom - 1] == length && name[0] == bytes[0] && std::memcmp(name, bytes, length) == 0)
            return atom;
    }
}

const char *static_atom_name(TNAtom atom)
{
    // Both ends are checked before indexing: 1 gives "DODFunction", 315 gives "zPosition", while 0
    // and 316 give null. The result points to a string literal, so the caller must not free it.
    return atom >= 1 && atom <= kStaticAtomCount ? kNames[atom - 1] : nullptr;
}

} // namespace TN
