#ifndef ORELITH_GEOMETRY_PROPERTY_VALUE_H
#define ORELITH_GEOMETRY_PROPERTY_VALUE_H

#include <Obrion/OBBase.h>

namespace TN {

// A value the caller owns: strings, arrays and dictionaries become immutable copies, every other object
// is retained; null stays null.
OBTypeRef copy_property_value(OBTypeRef value);

} // namespace TN

#endif
