#ifndef ORELITH_MARKUP_MARKUP_SYNTAX_H
#define ORELITH_MARKUP_MARKUP_SYNTAX_H

// The text syntaxes of markup values: numbers with units, lengths, 3-D transform lists and postfix
// path strings. Every function reads a NUL-terminated text and never reads past its end; errors and
// warnings go to the context with the texts the documents' authors see.

#include "markup/markup-context.h"

#include <Dravia/DRPath.h>
#include <Orelith/TNTransform3D.h>

#include <cstddef>
#include <cstdint>

namespace TNML {

// Skips leading white space and cuts trailing white space off in place (length reduced).
char *trim(char *text, size_t &length);
const char *skip_space(const char *text);
// Warns "Ignoring trailing characters: %s" when anything but white space is left.
void trailing_check(Context &context, const char *rest);

// A number with an optional unit (percent, lengths in points, angles in radians, times in seconds,
// m:s and h:m:s); *end is after the unit and the white space that follows. Nothing consumed when
// the text does not start with a number (0 is returned, *end == text).
double read_quantity(const char *text, const char **end);
// A number with an optional length unit (cm, in, mm, pc, pt, px) and the white space after it.
double read_length(const char *text, const char **end);
// x_strtod's number and end, bit for bit, reached without its general loops for the decimals
// documents are made of (up to 15 integer digits, no exponent).
double read_decimal(const char *text, const char **end);
// A plain number; with skip_space the white space after it is skipped too.
double read_number(const char *text, const char **end, bool skip_space);
// A 32-bit integer as strtol reads it in base 10, saturated at the 32-bit limits.
int32_t read_integer(const char *text, const char **end);

// A transform list ("translate(10, 20) rotate(90deg)"); the last function acts on points first.
TNTransform3D parse_transform_list(Context &context, const char *text);
// A postfix path string ("0 0 m 10 0 l h"); the path built so far even after an error.
DRMutablePathRef parse_path(Context &context, const char *text);

} // namespace TNML

#endif
