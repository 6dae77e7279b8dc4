#ifndef ORELITH_RENDER_MODEL_SHOW_H
#define ORELITH_RENDER_MODEL_SHOW_H

#include <Obrion/OBString.h>

#include <cstdint>

// Debug printing of render objects through x_log: nested parenthesised items, one per line,
// indented two spaces per level.

namespace TN {
namespace Render {

class Object;

// A line break and 2 x level spaces.
void show_indent(int level);
// The object's show, or "()" for null.
void show_object(Object *object, int level, uint32_t flags);
// "(name [m11 m12 m13 m14; ...])" on a new line one level deeper, rows in order.
void show_matrix(int level, const float matrix[16], const char *name);
// "(name [a b c d tx ty])" on a new line one level deeper.
void show_affine(int level, const float affine[6], const char *name);
// The string's text; nothing for null or a string that does not convert.
void show_string(OBStringRef string);

// The live-object table: the time, then every type with a non-zero counter.
void show_statistics();

} // namespace Render
} // namespace TN

#endif
