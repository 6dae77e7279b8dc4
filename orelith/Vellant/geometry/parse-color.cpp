// Colour texts of the markup.
#include "geometry/color.h"

#include "x-number.h"

#include <cctype>
#include <cstring>

namespace {

// Components are fractions from 0 to 1, the scale parse_color writes out, so a matching row is
// copied without conversion.
struct NamedColor {
    char name[16];
    float red, green, blue;
};

// The sixteen names, with exact halves (0.5, 0.75) rather than 128/255 and 192/255.
const NamedColor kNamedColors[16] = {
    {"aqua", 0, 1, 1},        {"black", 0, 0, 0},     {"blue", 0, 0, 1},      {"fuchsia", 1, 0, 1},
    {"gray", 0.5, 0.5, 0.5},  {"green", 0, 0.5, 0},   {"lime", 0, 1, 0},      {"maroon", 0.5, 0, 0},
    {"navy", 0, 0, 0.5},      {"olive", 0.5, 0.5, 0}, {"purple", 0.5, 0, 0.5}, {"red", 1, 0, 0},
    {"silver", 0.75, 0.75, 0.75}, {"teal", 0, 0.5, 0.5}, {"white", 1, 1, 1},   {"yellow", 1, 1, 0},
};

const char *skip_space(const char *p)
{
    // The cast matters: isspace is undefined for negative char values. The terminator is not a
    // space, so the loop stops at the end of the text.
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// The value of a hex digit; any other character counts as 0.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Needs a text that starts with "rgb(", since the scan begins four characters in.
bool parse_rgb(const char *text, float rgb[3], const char **end)
{
    const char *p = skip_space(text + 4);
    // Components left out before the closing bracket stay 1: "rgb(0)" gives 0, 1, 1.
    float values[3] = {1, 1, 1};
    for (float &value : values) {
        if (*p == '\0')
            return false;
        if (*p == ')')
            break;
        const char *after = p;
        double number = x_strtod(p, &after);
        p = after;
        // Percentages scale by 1/100 and plain numbers by 1/255, chosen per component: 50% gives
        // 0.5, 51 gives 0.2. Nothing clamps the result, so 510 gives 2.
        if (*p == '%') {
            ++p;
            number *= 0.01;
        } else {
            number *= 0.00392156862745098;
        }
        value = float(number);
        // The comma is optional; spaces alone also separate components.
        if (*p == ',')
            ++p;
        p = skip_space(p);
    }
    // Reached after a break at the bracket or after three components, so a fourth one fails here.
    if (*p != ')')
        return false;
    ++p;
    // The output is written only once the whole text has parsed; a failure leaves rgb and end
    // untouched.
    std::memcpy(rgb, values, sizeof(values));
    if (end)
        *end = p;
    return true;
}

bool parse_hex(const char *text, float rgb[3], const char **end)
{
    // The length covers the whole text, so anything after the digits makes the parse fail, whereas
    // parse_rgb stops behind its bracket.
    const size_t length = std::strlen(text);
    if (length == 4) {
        for (int i = 0; i < 3; ++i)
            rgb[i] = float(hex_value(text[1 + i]) * 0.06666666666666667);
    } else if (length == 7) {
        // Two digits form one byte: "80" is 16 * 8 + 0 = 128, giving about 0.502.
        for (int i = 0; i < 3; ++i)
            rgb[i] = float((16 * hex_value(text[1 + 2 * i]) + hex_value(text[2 + 2 * i])) * 0.00392156862745098);
    } else {
        return false;
    }
    if (end)
        *end = text + length;
    return true;
}

} // namespace

bool TN::parse_color(const char *text, float rgb[3], const char **end)
{
    if (!text)
        return false;
    if (std::strncmp(text, "rgb(", 4) == 0)
        return parse_rgb(text, rgb, end);
    if (text[0] == '#')
        return parse_hex(text, rgb, end);
    // Names must match the whole text in lower case.
    for (const NamedColor &color : kNamedColors) {
        if (std::strcmp(text, color.name) == 0) {
            rgb[0] = color.red;
            rgb[1] = color.green;
            rgb[2] = color.blue;
            if (end)
                *end = text + std::strlen(color.name);
            return true;
        }
    }
    return false;
}
