#include "objects/value-function-object.h"

#include "objects/interface-class.h"
#include "render/render-object.h"

namespace {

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
    return static_cast<const TNXValueFunction *>(object)->index;
}

} // namespace

namespace TN {

const OBRuntimeClassRecord kValueFunctionClassRecord = {
    0, "TNXValueFunction", nullptr, nullptr, finalize_value_function, value_functions_equal, hash_value_function,
    interface_copy_formatting_description, interface_copy_description,
};

} // namespace TN
