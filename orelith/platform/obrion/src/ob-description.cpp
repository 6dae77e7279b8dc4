// Descriptions of values inside containers.

#include "ob-internal.h"

#include <cstdio>

namespace OB
{

// Picks how a contained value is written: nested arrays and dictionaries go straight to their
// append functions, other values through their callback, and values without one as an address.
void append_description(std::string& text, OBStringRef (*copyDescription)(const void*), const void* value)
{
    if (copyDescription == OBCopyDescription && is_a(value, kArrayType))
        append_array_description(text, value);
    else if (copyDescription == OBCopyDescription && is_a(value, kDictionaryType))
        append_dictionary_description(text, value);
    else if (copyDescription)
    {
        // Owned releases the description even if the append throws.
        Owned item(copyDescription(value));
        text += string_bytes(static_cast<OBStringRef>(item.get()));
    }
    else
    {
        char pointer[32];
        std::snprintf(pointer, sizeof pointer, "%p", value);
        text += pointer;
    }
}

} // namespace OB
