/*
 * Turns the text of markup values into numbers, 4x4 transforms and paths. The floating-point
 * readers rest on read_decimal and report through end how far they got; an end equal to the start
 * means there was no number, which the callers use to stop. parse_transform_list reads a function
 * name followed by its numbers, while parse_path collects numbers until an operator consumes them.
 * Problems are reported to the context, and both parsers then return what they had built before
 * the bad spot.
 */
#include "markup/markup-syntax.h"

#include "x-number.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace TNML {

namespace markup_syntax {

constexpr double kTwoPi = 6.283185307179586;

struct Unit {
    const char *suffix;
    size_t length;
    double factor;
    double per_turn;   // angles: the value is divided by this and multiplied by 2 pi (0: factor)
};

// Longer suffixes first where one begins another ("ms" before "s", "min" before "in").
const Unit kQuantityUnits[] = {
    {"%", 1, 0.01, 0}, {"cm", 2, 28.346456, 0}, {"mm", 2, 2.8346456, 0}, {"ms", 2, 0.001, 0},
    {"min", 3, 60, 0}, {"in", 2, 72, 0}, {"pc", 2, 12, 0}, {"pt", 2, 1, 0}, {"px", 2, 1, 0},
    {"deg", 3, 0, 360}, {"grad", 4, 0, 400}, {"rad", 3, 1, 0}, {"h", 1, 3600, 0}, {"s", 1, 1, 0},
};

// No suffix here begins another, so the order is free. Percentages, times and angles are left out,
// and a length followed by one of those leaves the suffix unread.
const Unit kLengthUnits[] = {
    {"cm", 2, 28.346456, 0}, {"in", 2, 72, 0}, {"mm", 2, 2.8346456, 0}, {"pc", 2, 12, 0}, {"pt", 2, 1, 0},
    {"px", 2, 1, 0},
};

// Most numbers have no unit: every suffix starts with a letter or '%', and the first character
// rules out nearly every suffix at once.
template <size_t N>
const Unit *match_unit(const Unit (&units)[N], const char *text)
{
    const char c = text[0];
    // Setting bit 0x20 folds ASCII capitals onto small letters for this quick test only. The
    // comparison below is case-sensitive, so "PX" gets past here but matches no unit.
    if (c != '%' && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
        return nullptr;
    for (const Unit &unit : units)
        if (text[0] == unit.suffix[0] && strncmp(text, unit.suffix, unit.length) == 0)
            return &unit;
    return nullptr;
}

// The white space of the C locale, whatever locale the host has set.
bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Angles go through / 360 x 2 pi (or / 400), as a single factor would round differently.
double apply_unit(const Unit &unit, double value)
{
    // For example, 90deg is 90 / 360 x 2 pi, about 1.5708 radians.
    if (unit.per_turn != 0)
        return value / unit.per_turn * kTwoPi;
    return value * unit.factor;
}

} // namespace markup_syntax

using namespace markup_syntax;

const char *skip_space(const char *text)
{
    while (is_space(*text))
        ++text;
    return text;
}

// Trims in place and updates length. It writes a terminator at the new end, so text must be
// writable up to and including text[length]; all-blank text becomes an empty string.
char *trim(char *text, size_t &length)
{
    char *start = text;
    char *end = text + length;
    while (start < end && is_space(*start))
        ++start;
    while (end > start && is_space(end[-1]))
        --end;
    *end = '\0';
    length = size_t(end - start);
    return start;
}

void trailing_check(Context &context, const char *rest)
{
    rest = skip_space(rest);
    if (*rest)
        context.report_warning("Ignoring trailing characters: %s", rest);
}

// Up to 15 digits make an integer below 2^53, which x_strtod's sum of digit times place gives
// exactly, as does the conversion of the 64-bit integer; the decimals are summed as it sums them.
// Anything else (no integer digit, longer runs, exponents) is x_strtod's own.
double read_decimal(const char *text, const char **end)
{
    constexpr ptrdiff_t kExactDigits = 15;
    const char *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char *first = p;
    uint64_t integer = 0;
    // A longer run wraps around harmlessly: it goes to x_strtod below.
    while (*p >= '0' && *p <= '9')
        integer = integer * 10 + uint64_t(*p++ - '0');
    // Covers ".5", a lone sign and text with no number as well: x_strtod reads again from the
    // start, sign included, and sets end itself.
    if (p == first || p - first > kExactDigits || *p == 'e' || *p == 'E')
        return x_strtod(text, end);
    double value = double(integer);
    if (*p == '.') {
        const char *decimals = ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == 'e' || *p == 'E')
            return x_strtod(text, end);
        // Sums from the last decimal back to the first. For "12.25" the fraction goes 5, then 2 +
        // 0.5 = 2.5, and the final 0.1 makes it 0.25. With no digits after the dot it stays 0, and
        // the dot counts as read.
        double fraction = 0;
        for (const char *digit = p; digit != decimals;)
            fraction = (*--digit - '0') + fraction * 0.1;
        value += fraction * 0.1;
    }
    *end = p;
    return negative ? -value : value;
}

double read_number(const char *text, const char **end, bool skip)
{
    const char *after = text;
    double value = read_decimal(text, &after);
    // Leaves end at the start when nothing was read, without skipping white space, so that callers
    // can still see there was no number.
    if (after == text)
        value = 0;
    else if (skip)
        after = skip_space(after);
    *end = after;
    return value;
}

// Reads a number with an optional unit, or clock notation, into base units: seconds, radians,
// points or a plain fraction. White space after the value is skipped, but not before it.
double read_quantity(const char *text, const char **end)
{
    const char *p = text;
    double value = read_decimal(text, &p);
    if (p == text) {
        *end = text;
        return 0;
    }
    if (*p == ':') {
        const char *q = p + 1;
        double b = read_decimal(q, &q);
        // A colon counts only when a number follows. "5:" therefore gives 5 with end at the colon,
        // which a trailing check can then report.
        if (q != p + 1) {
            p = q;
            if (*p == ':') {
                const char *r = p + 1;
                double c = read_decimal(r, &r);
                if (r != p + 1) {
                    *end = skip_space(r);
                    // Three parts are hours, minutes and seconds: "1:02:03" gives 3600 + 120 + 3 =
                    // 3723. With two parts, "1:30" gives 90.
                    return value * 3600 + b * 60 + c;
                }
            }
            *end = skip_space(p);
            return value * 60 + b;
        }
    } else if (const Unit *unit = match_unit(kQuantityUnits, p)) {
        *end = skip_space(p + unit->length);
        return apply_unit(*unit, value);
    }
    *end = skip_space(p);
    return value;
}

double read_length(const char *text, const char **end)
{
    const char *p = text;
    double value = read_decimal(text, &p);
    if (p == text) {
        *end = text;
        return 0;
    }
    // An unknown suffix is left for the caller: "5em" gives 5 with end at "em".
    if (const Unit *unit = match_unit(kLengthUnits, p)) {
        value *= unit->factor;
        p += unit->length;
    }
    *end = skip_space(p);
    return value;
}

int32_t read_integer(const char *text, const char **end)
{
    char *after = nullptr;
    errno = 0;
    long value = strtol(text, &after, 10);
    *end = after;
    // Where long is wider than 32 bits, the clamp keeps the conversion from changing the value:
    // 3000000000 becomes 2147483647. Without digits strtol returns 0 and leaves the end at the
    // start of the text.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

// --- transform lists -------------------------------------------------------------------------

namespace markup_syntax {

// Applies the function of that name to M; false when the name or the count is unknown.
bool apply_transform_function(const char *name, const double *p, int n, TNTransform3D &m)
{
    // Most functions fill in f, which is multiplied into m at the end; "matrix" and "scale" change
    // m directly and return early. Each false return comes before m is touched.
    TNTransform3D f = TNTransform3DIdentity;
    if (same_name(name, "matrix")) {
        // Sixteen numbers overwrite m, replacing what earlier functions built, while six form an
        // affine matrix that is combined with it.
        if (n == 16) {
            float *out = &m.m11;
            for (int i = 0; i < 16; ++i)
                out[i] = float(p[i]);
            return true;
        }
        if (n != 6)
            return false;
        DRAffineTransform a = {float(p[0]), float(p[1]), float(p[2]), float(p[3]), float(p[4]), float(p[5])};
        TNTransform3DConcatAffineTransform_(&m, &a, &m);
        return true;
    }
    if (same_name(name, "translate") && n >= 1 && n <= 3) {
        TNTransform3DMakeTranslation_(&f, float(p[0]), n > 1 ? float(p[1]) : 0.f, n > 2 ? float(p[2]) : 0.f);
    } else if (same_name(name, "scale") && (n == 1 || n == 3)) {
        // One number scales all three axes alike, three scale them separately, and two are refused
        // by the condition above.
        if (n == 1)
            TNTransform3DScale_(&m, float(p[0]), float(p[0]), float(p[0]));
        else
            TNTransform3DScale_(&m, float(p[0]), float(p[1]), float(p[2]));
        return true;
    } else if (same_name(name, "rotate") && n == 1) {
        // The angle is in radians. read_quantity has already converted units, so "90deg" arrives
        // as about 1.5708 and a bare number is taken as radians.
        TNTransform3DMakeRotation_(&f, p[0], 0, 0, 1);
    } else if (same_name(name, "rotate") && n == 4) {
        TNTransform3DMakeRotation_(&f, p[0], float(p[1]), float(p[2]), float(p[3]));
    } else if (same_name(name, "skewX") && n == 1) {
        // A skew takes an angle, so 45deg puts 1 in the matrix; the shear functions below take
        // that factor directly.
        f.m21 = float(tan(p[0]));
    } else if (same_name(name, "skewY") && n == 1) {
        f.m12 = float(tan(p[0]));
    } else if (same_name(name, "shearXY") && n == 1) {
        f.m21 = float(p[0]);
    } else if (same_name(name, "shearYZ") && n == 1) {
        f.m32 = float(p[0]);
    } else if (same_name(name, "shearXZ") && n == 1) {
        f.m31 = float(p[0]);
    } else if (same_name(name, "perspective") && n == 1) {
        // A distance of 500 gives m34 = -0.002.
        f.m34 = float(-1 / p[0]);
    } else {
        return false;
    }
    // f goes in ahead of m, as the affine matrix does above. Matrix products depend on order, so
    // swapping the two would change a list such as a translation followed by a rotation.
    TNTransform3DConcat_(&m, &f, &m);
    return true;
}

// Passes at most one comma or semicolon with the white space around it. A second one stays in
// place and ends the numbers, since it does not read as one.
const char *skip_separator(const char *p)
{
    p = skip_space(p);
    if (*p == ',' || *p == ';')
        p = skip_space(p + 1);
    return p;
}

} // namespace markup_syntax

// Starts from the identity, which is also the result for empty text, and applies the functions in
// the order written. Parentheses and separators are optional.
TNTransform3D parse_transform_list(Context &context, const char *text)
{
    TNTransform3D m = TNTransform3DIdentity;
    const char *p = skip_space(text);
    while (*p) {
        char name[32];
        int length = 0;
        // Stops at 31 letters to leave room for the terminator.
        while (length < 31 && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
            name[length++] = *p++;
        name[length] = '\0';
        p = skip_space(p);
        if (*p == '(')
            p = skip_space(p + 1);
        double numbers[16];
        int n = 0;
        // A non-number ends the numbers, so the list always moves on.
        while (n < 16 && *p && *p != ')') {
            const char *after = p;
            double value = read_quantity(p, &after);
            if (after == p)
                break;
            numbers[n++] = value;
            p = skip_separator(after);
        }
        p = skip_space(p);
        if (*p == ')')
            p = skip_space(p + 1);
        p = skip_separator(p);
        // The function that failed has left m alone, so the result keeps those before it. The
        // reported position is already past the failed function. Breaking here also ends the loop
        // when no name could be read and nothing was consumed.
        if (!apply_transform_function(name, numbers, n, m)) {
            context.report_error("Invalid transform: %s (position %d)", text, int(p - text));
            break;
        }
    }
    return m;
}

// --- path strings ----------------------------------------------------------------------------

namespace markup_syntax {

// What the operators share while a path is read. The stack holds the numbers waiting for an
// operator, current is the pen position, control is the point the smooth quad reflects, and
// subpath_start is where a close returns the pen.
struct PathState {
    DRMutablePathRef path;
    float stack[6];
    int count;
    DRPoint current;
    DRPoint control;
    DRPoint subpath_start;
};

// Operands is the exact number of values the operator needs on the stack, and length is how many
// characters to step over in the text.
struct PathOperator {
    const char *name;
    size_t length;
    int operands;
    void (*apply)(PathState &s);
};

void path_move(PathState &s)
{
    DRPathMoveToPoint(s.path, nullptr, s.stack[0], s.stack[1]);
    // Placing control on the pen makes a smooth quad that follows reflect onto the pen itself.
    // Lines, closes and rectangles reset it for the same reason.
    s.current = s.control = s.subpath_start = {s.stack[0], s.stack[1]};
}

void path_line(PathState &s)
{
    DRPathAddLineToPoint(s.path, nullptr, s.stack[0], s.stack[1]);
    s.current = s.control = {s.stack[0], s.stack[1]};
}

void path_curve(PathState &s)
{
    const float *v = s.stack;
    DRPathAddCurveToPoint(s.path, nullptr, v[0], v[1], v[2], v[3], v[4], v[5]);
    s.current = {v[4], v[5]};
    s.control = {v[2], v[3]};
}

void path_curve_from_current(PathState &s)
{
    const float *v = s.stack;
    // The pen position serves as the first control point, so only the second one and the end are
    // given.
    DRPathAddCurveToPoint(s.path, nullptr, s.current.x, s.current.y, v[0], v[1], v[2], v[3]);
    s.current = {v[2], v[3]};
    s.control = {v[0], v[1]};
}

void path_curve_to_end(PathState &s)
{
    const float *v = s.stack;
    // The end point doubles as the second control point.
    DRPathAddCurveToPoint(s.path, nullptr, v[0], v[1], v[2], v[3], v[2], v[3]);
    s.current = {v[2], v[3]};
}

void path_quad(PathState &s)
{
    const float *v = s.stack;
    DRPathAddQuadCurveToPoint(s.path, nullptr, v[0], v[1], v[2], v[3]);
    s.current = {v[2], v[3]};
    s.control = {v[0], v[1]};
}

void path_smooth_quad(PathState &s)
{
    // Mirrors the last control point through the pen so that the curves join smoothly: pen (10, 0)
    // and control (5, 5) give (15, -5). The mirrored point is then stored as control, so a run of
    // these operators continues the curve.
    DRPoint reflected = {2 * s.current.x - s.control.x, 2 * s.current.y - s.control.y};
    DRPathAddQuadCurveToPoint(s.path, nullptr, reflected.x, reflected.y, s.stack[0], s.stack[1]);
    s.current = {s.stack[0], s.stack[1]};
    s.control = reflected;
}

// After a close the pen is back at the start of the subpath.
void path_close(PathState &s)
{
    DRPathCloseSubpath(s.path);
    s.current = s.control = s.subpath_start;
}

// A rectangle is a closed subpath starting at its origin.
void path_rect(PathState &s)
{
    const float *v = s.stack;
    DRPathAddRect(s.path, nullptr, DRRect{{v[0], v[1]}, {v[2], v[3]}});
    s.current = s.control = s.subpath_start = {v[0], v[1]};
}

const PathOperator kPathOperators[] = {
    {"m", 1, 2, path_move}, {"l", 1, 2, path_line}, {"c", 1, 6, path_curve}, {"v", 1, 4, path_curve_from_current},
    {"y", 1, 4, path_curve_to_end}, {"q", 1, 4, path_quad}, {"t", 1, 2, path_smooth_quad}, {"h", 1, 0, path_close},
    {"re", 2, 4, path_rect},
};

const PathOperator *find_path_operator(const char *p)
{
    for (const PathOperator &op : kPathOperators)
        if (p[0] == op.name[0] && (!op.name[1] || p[1] == op.name[1]))
            return &op;
    return nullptr;
}

bool is_path_space(char c)
{
    // Narrower than is_space: a vertical tab is not white space in a path and is reported as an
    // invalid operator.
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool starts_number(char c)
{
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

} // namespace markup_syntax

// Operands come before their operator: in "0 0 m 10 0 l h" two numbers wait for the move, two for
// the line, and the close takes none. The path is created here and handed to the caller, partly
// built after an error; null means it could not be created.
DRMutablePathRef parse_path(Context &context, const char *text)
{
    PathState s = {};
    s.path = DRPathCreateMutable();
    if (!s.path)
        return nullptr;
    const char *p = text;
    while (*p) {
        if (is_path_space(*p)) {
            ++p;
            continue;
        }
        if (starts_number(*p)) {
            const char *after = p;
            double value = read_decimal(p, &after);
            // A sign or dot alone passes starts_number without being a number; without this check
            // p would not advance and the loop would not end.
            if (after == p) {
                context.report_error("Invalid path operator: %s", text);
                break;
            }
            // Six is the most any operator takes and the size of the stack, so a seventh number is
            // refused before it is stored.
            if (s.count == 6) {
                context.report_error("Invalid number of numeric values in path: %s", text);
                break;
            }
            s.stack[s.count++] = float(value);
            p = after;
            continue;
        }
        const PathOperator *op = find_path_operator(p);
        if (!op) {
            context.report_error("Invalid path operator: %s", text);
            break;
        }
        // The count must match exactly, so one operator cannot serve several sets of operands: "1
        // 1 2 2 l" is an error, not two lines.
        if (s.count != op->operands) {
            context.report_error("Invalid number of arguments to '%s' path operator: %s", op->name, text);
            break;
        }
        op->apply(s);
        // Empties the stack so that the next operator counts only its own operands.
        s.count = 0;
        p += op->length;
    }
    return s.path;
}

} // namespace TNML
