/*
 * Hands out shared value functions by name, each pairing an index with a render-side function. The
 * index ties everything together: it is the name's position in the table, the slot of the shared
 * instance, the argument that selects the render function, and the basis of equality and hashing.
 * A lookup creates the instance on first request and publishes it atomically, and the name getter
 * maps the index back to its string.
 */
#include "objects/value-function-object.h"

#include "objects/interface-class.h"
#include "render/model/function.h"
#include "render/model/object.h"

#include <Orelith/TNXFilter.h>
#include <Obrion/OBString.h>

#include <atomic>

namespace {

// Gives back the render function reference taken in value_function_make. The null test covers an
// object that holds none.
void finalize_value_function(OBTypeRef object)
{
    const auto *function = static_cast<const TNXValueFunction *>(object);
    if (function->render_function)
        TN::Render::Object::unref(function->render_function);
}

// One instance per index: equal exactly when the indexes are.
bool value_functions_equal(OBTypeRef a, OBTypeRef b)
{
    return static_cast<const TNXValueFunction *>(a)->index == static_cast<const TNXValueFunction *>(b)->index;
}

OBHashCode hash_value_function(OBTypeRef object)
{
    // Equality compares the same field, so equal objects hash alike.
    return static_cast<const TNXValueFunction *>(object)->index;
}

} // namespace

namespace TN {

const OBRuntimeClassRecord kValueFunctionClassRecord = {
    0, "TNXValueFunction", nullptr, nullptr, finalize_value_function, value_functions_equal, hash_value_function,
    interface_copy_formatting_description, interface_copy_description,
};

} // namespace TN

const OBStringRef kTNXValueFunctionRotateX = __OBStringMakeConstantString("rotateX");
const OBStringRef kTNXValueFunctionRotateY = __OBStringMakeConstantString("rotateY");
const OBStringRef kTNXValueFunctionRotateZ = __OBStringMakeConstantString("rotateZ");
const OBStringRef kTNXValueFunctionScale = __OBStringMakeConstantString("scale");
const OBStringRef kTNXValueFunctionScaleX = __OBStringMakeConstantString("scaleX");
const OBStringRef kTNXValueFunctionScaleY = __OBStringMakeConstantString("scaleY");
const OBStringRef kTNXValueFunctionScaleZ = __OBStringMakeConstantString("scaleZ");
const OBStringRef kTNXValueFunctionTranslate = __OBStringMakeConstantString("translate");
const OBStringRef kTNXValueFunctionTranslateX = __OBStringMakeConstantString("translateX");
const OBStringRef kTNXValueFunctionTranslateY = __OBStringMakeConstantString("translateY");
const OBStringRef kTNXValueFunctionTranslateZ = __OBStringMakeConstantString("translateZ");

namespace {

// The names in index order.
const OBStringRef *const kValueFunctionNames[] = {
    &kTNXValueFunctionRotateX,    &kTNXValueFunctionRotateY,    &kTNXValueFunctionRotateZ,
    &kTNXValueFunctionScale,      &kTNXValueFunctionScaleX,     &kTNXValueFunctionScaleY,
    &kTNXValueFunctionScaleZ,     &kTNXValueFunctionTranslate,  &kTNXValueFunctionTranslateX,
    &kTNXValueFunctionTranslateY, &kTNXValueFunctionTranslateZ,
};
// Eleven names, so valid indexes run from 0 (rotateX) to 10 (translateZ).
constexpr uint32_t kValueFunctionCount = sizeof kValueFunctionNames / sizeof kValueFunctionNames[0];

// One instance per index for the life of the process, published by compare-exchange.
std::atomic<TNXValueFunctionRef> shared_value_functions[kValueFunctionCount];

TNXValueFunctionRef value_function_make(uint32_t index)
{
    auto *function = TN::interface_create<TNXValueFunction>(TN::InterfaceClass::ValueFunction);
    if (!function)
        return nullptr;
    function->index = index;
    // The table position chooses the render function, so reordering the names would bind them to
    // different functions. The object keeps this reference until its finalizer runs.
    function->render_function = TN::Render::NamedFunction::shared(int32_t(index));
    return function;
}

} // namespace

// Names are matched by content, not by pointer. The result is not retained for the caller, and
// null comes back for a null or unknown name or when creation fails.
TNXValueFunctionRef TNXValueFunctionGetFunctionWithName(OBStringRef name)
{
    if (!name)
        return nullptr;
    for (uint32_t i = 0; i < kValueFunctionCount; ++i) {
        if (!OBEqual(name, *kValueFunctionNames[i]))
            continue;
        // Acquire makes the index and render function, written before publication, visible to the
        // thread that reads the pointer.
        TNXValueFunctionRef shared = shared_value_functions[i].load(std::memory_order_acquire);
        if (shared)
            return shared;
        TNXValueFunctionRef made = value_function_make(i);
        if (!made)
            return nullptr;
        // Several threads may reach this point with an instance each, but the slot goes from null
        // to a pointer once. On failure shared receives the pointer already stored there.
        if (shared_value_functions[i].compare_exchange_strong(shared, made, std::memory_order_acq_rel))
            return made;
        // Dropping the losing instance also leads to its finalizer, which returns its render
        // function reference.
        OBRelease(made);
        return shared;
    }
    return nullptr;
}

OBStringRef TNXValueFunctionGetName(TNXValueFunctionRef function)
{
    // Index 3 gives "scale". The string is the public constant itself, so the caller has nothing
    // to release; a null function or an index past the table gives null.
    return function && function->index < kValueFunctionCount ? *kValueFunctionNames[function->index] : nullptr;
}
