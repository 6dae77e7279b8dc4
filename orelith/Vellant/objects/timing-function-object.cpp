/*
 * Makes timing curves from four floats and hands out one shared instance for each of five names. A
 * lookup finds the name's row in a constant table, then uses the same index in an array of atomic
 * slots, filling the slot on first request. Points are written right after creation, before the
 * object is returned or published, so threads can read a shared curve without a lock.
 */
#include "objects/timing-function-object.h"

#include "objects/interface-class.h"
#include "x-truncate.h"

#include <Orelith/TNXFilter.h>
#include <Obrion/OBString.h>

#include <atomic>

namespace TN {

bool timing_functions_equal(OBTypeRef a, OBTypeRef b)
{
    const float *p = static_cast<const TNXTimingFunction *>(a)->points;
    const float *q = static_cast<const TNXTimingFunction *>(b)->points;
    return p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && p[3] == q[3];
}

OBHashCode hash_timing_function(OBTypeRef object)
{
    // Linear (0, 0, 1, 1) gives 0 + 1024 + 1024 = 2048, and ease-in (0.42, 0, 1, 1) gives about
    // 2478.08, cut to 2478. Different curves with the same sum collide, which equality then sorts
    // out.
    const float *p = static_cast<const TNXTimingFunction *>(object)->points;
    float h = p[0] * 1024.0f + p[1] * 1024.0f;
    h = h + p[2] * 1024.0f;
    h = h + p[3] * 1024.0f;
    return OBHashCode(x_truncate_i32(h));
}

// There is no finalizer, since the object holds nothing but floats.
const OBRuntimeClassRecord kTimingFunctionClassRecord = {
    0, "TNXTimingFunction", nullptr, nullptr, nullptr, timing_functions_equal, hash_timing_function,
    interface_copy_formatting_description, interface_copy_description,
};

} // namespace TN

const OBStringRef kTNXTimingFunctionDefault = __OBStringMakeConstantString("default");
const OBStringRef kTNXTimingFunctionLinear = __OBStringMakeConstantString("linear");
const OBStringRef kTNXTimingFunctionEaseIn = __OBStringMakeConstantString("easeIn");
const OBStringRef kTNXTimingFunctionEaseOut = __OBStringMakeConstantString("easeOut");
const OBStringRef kTNXTimingFunctionEaseInEaseOut = __OBStringMakeConstantString("easeInEaseOut");

namespace {

struct NamedTimingFunction {
    // The address of the public constant, so the string itself is read at lookup time.
    const OBStringRef *name;
    float points[4];
};

const NamedTimingFunction kNamedTimingFunctions[] = {
    {&kTNXTimingFunctionDefault, {0.25f, 0.1f, 0.25f, 1.0f}},
    {&kTNXTimingFunctionLinear, {0, 0, 1, 1}},
    {&kTNXTimingFunctionEaseIn, {0.42f, 0, 1, 1}},
    {&kTNXTimingFunctionEaseOut, {0, 0, 0.58f, 1}},
    {&kTNXTimingFunctionEaseInEaseOut, {0.42f, 0, 0.58f, 1}},
};
// Also sizes the slot array below, so a row added to the table gets its slot at the same index.
constexpr size_t kNamedTimingFunctionCount = sizeof kNamedTimingFunctions / sizeof kNamedTimingFunctions[0];

// The shared instances, made on first request and kept for the life of the process.
std::atomic<TNXTimingFunctionRef> named_timing_functions[kNamedTimingFunctionCount];

} // namespace

// The values are stored as given, without a range check. The caller owns the new reference; the
// result is null when the object cannot be made.
TNXTimingFunctionRef TNXTimingFunctionCreate(float c1x, float c1y, float c2x, float c2y)
{
    auto *function = TN::interface_create<TNXTimingFunction>(TN::InterfaceClass::TimingFunction);
    if (!function)
        return nullptr;
    function->points[0] = c1x;
    function->points[1] = c1y;
    function->points[2] = c2x;
    function->points[3] = c2y;
    return function;
}

// The result is shared and not retained for the caller. A null or unknown name gives null.
TNXTimingFunctionRef TNXTimingFunctionGetFunctionWithName(OBStringRef name)
{
    if (!name)
        return nullptr;
    for (size_t i = 0; i < kNamedTimingFunctionCount; ++i) {
        const NamedTimingFunction &named = kNamedTimingFunctions[i];
        if (!OBEqual(name, *named.name))
            continue;
        // Acquire pairs with the release half of the exchange below, so a thread that sees the
        // pointer also sees its points.
        TNXTimingFunctionRef shared = named_timing_functions[i].load(std::memory_order_acquire);
        if (shared)
            return shared;
        TNXTimingFunctionRef made =
            TNXTimingFunctionCreate(named.points[0], named.points[1], named.points[2], named.points[3]);
        if (!made)
            return nullptr;
        // Racing threads all get the instance published first; a loser drops its own.
        if (named_timing_functions[i].compare_exchange_strong(shared, made, std::memory_order_acq_rel))
            return made;
        // The failed exchange has loaded the winner's pointer into shared. The strong form matters
        // here: a spurious failure would leave shared null and return that.
        OBRelease(made);
        return shared;
    }
    return nullptr;
}

float TNXTimingFunctionGetControlPoint(TNXTimingFunctionRef function, uint32_t index)
{
    return function && index < 4 ? function->points[index] : 0.0f;
}
