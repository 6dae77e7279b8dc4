// printf-style formatting: each conversion is handed to snprintf on its own so that its argument is
// read with the right type; %@ inserts an object's description.

#include "ob-internal.h"
#include "ob-utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace
{

enum class Length { None, Char, Short, Long, LongLong, Size, Max, PtrDiff, LongDouble };

struct Spec
{
    std::string flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    char conversion = 0;
};

template <class T>
void append_printf(std::string& out, const Spec& spec, T value)
{
    // Rebuild the conversion with explicit numbers in place of '*' and without the length letters,
    // then add the letters that match T.
    std::string pattern = "%" + spec.flags;
    if (spec.width >= 0)
        pattern += std::to_string(spec.width);
    if (spec.precision >= 0)
        pattern += "." + std::to_string(spec.precision);
    switch (spec.length)
    {
    case Length::Long: pattern += "l"; break;
    case Length::LongLong: pattern += "ll"; break;
    case Length::Size: pattern += "z"; break;
    case Length::Max: pattern += "j"; break;
    case Length::PtrDiff: pattern += "t"; break;
    case Length::LongDouble: pattern += "L"; break;
    case Length::Char: pattern += "hh"; break;
    case Length::Short: pattern += "h"; break;
    case Length::None: break;
    }
    pattern += spec.conversion;
    char small[128];
    int n = std::snprintf(small, sizeof small, pattern.c_str(), value);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small)
    {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string large(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&large[0], large.size(), pattern.c_str(), value);
    out.append(large.data(), static_cast<size_t>(n));
}

void append_signed(std::string& out, const Spec& spec, va_list* ap)
{
    switch (spec.length)
    {
    case Length::Long: append_printf(out, spec, va_arg(*ap, long)); break;
    case Length::LongLong: append_printf(out, spec, va_arg(*ap, long long)); break;
    case Length::Size: append_printf(out, spec, va_arg(*ap, ptrdiff_t)); break;
    case Length::Max: append_printf(out, spec, va_arg(*ap, intmax_t)); break;
    case Length::PtrDiff: append_printf(out, spec, va_arg(*ap, ptrdiff_t)); break;
    default: append_printf(out, spec, va_arg(*ap, int)); break;
    }
}

void append_unsigned(std::string& out, const Spec& spec, va_list* ap)
{
    switch (spec.length)
    {
    case Length::Long: append_printf(out, spec, va_arg(*ap, unsigned long)); break;
    case Length::LongLong: append_printf(out, spec, va_arg(*ap, unsigned long long)); break;
    case Length::Size: append_printf(out, spec, va_arg(*ap, size_t)); break;
    case Length::Max: append_printf(out, spec, va_arg(*ap, uintmax_t)); break;
    case Length::PtrDiff: append_printf(out, spec, va_arg(*ap, size_t)); break;
    default: append_printf(out, spec, va_arg(*ap, unsigned int)); break;
    }
}

void append_wide_string(std::string& out, const Spec& spec, const wchar_t* text)
{
    std::string utf8;
    if (!text)
        utf8 = "(null)";
    else
        for (size_t i = 0; text[i] && (spec.precision < 0 || i < static_cast<size_t>(spec.precision)); ++i)
            OB::utf8_append(utf8, static_cast<uint32_t>(text[i]) <= 0x10ffff ? static_cast<uint32_t>(text[i]) : OB::kReplacementCharacter);
    Spec plain = spec;
    plain.length = Length::None;
    plain.precision = -1;
    append_printf(out, plain, utf8.c_str());
}

// Reads one conversion after '%'; false when the text there is no conversion.
bool parse_spec(const char*& p, Spec& spec, va_list* ap)
{
    while (*p && std::strchr("-+ #0'", *p))
        spec.flags += *p++;
    if (*p == '*')
    {
        int width = va_arg(*ap, int);
        if (width < 0)
        {
            spec.flags += '-';
            width = width == INT32_MIN ? 0 : -width;
        }
        spec.width = width;
        ++p;
    }
    else if (*p >= '0' && *p <= '9')
    {
        long width = 0;
        while (*p >= '0' && *p <= '9')
            width = width < 100000 ? width * 10 + (*p++ - '0') : (++p, width);
        spec.width = static_cast<int>(width);
    }
    if (*p == '.')
    {
        ++p;
        if (*p == '*')
        {
            int precision = va_arg(*ap, int);
            spec.precision = precision < 0 ? -1 : precision;
            ++p;
        }
        else
        {
            long precision = 0;
            while (*p >= '0' && *p <= '9')
                precision = precision < 100000 ? precision * 10 + (*p++ - '0') : (++p, precision);
            spec.precision = static_cast<int>(precision);
        }
    }
    if (p[0] == 'h' && p[1] == 'h')
        spec.length = Length::Char, p += 2;
    else if (p[0] == 'l' && p[1] == 'l')
        spec.length = Length::LongLong, p += 2;
    else if (*p == 'h')
        spec.length = Length::Short, ++p;
    else if (*p == 'l')
        spec.length = Length::Long, ++p;
    else if (*p == 'q')
        spec.length = Length::LongLong, ++p;
    else if (*p == 'z')
        spec.length = Length::Size, ++p;
    else if (*p == 'j')
        spec.length = Length::Max, ++p;
    else if (*p == 't')
        spec.length = Length::PtrDiff, ++p;
    else if (*p == 'L')
        spec.length = Length::LongDouble, ++p;
    if (!*p)
        return false;
    spec.conversion = *p++;
    return true;
}

void append_conversion(std::string& out, Spec& spec, va_list* ap)
{
    switch (spec.conversion)
    {
    case 'd':
    case 'i':
        append_signed(out, spec, ap);
        break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        append_unsigned(out, spec, ap);
        break;
    case 'c':
    case 'C':
    {
        int c = va_arg(*ap, int);
        if (spec.length == Length::Long || spec.conversion == 'C')
        {
            std::string utf8;
            OB::utf8_append(utf8, c >= 0 && c <= 0x10ffff ? static_cast<uint32_t>(c) : OB::kReplacementCharacter);
            spec.conversion = 's';
            spec.length = Length::None;
            append_printf(out, spec, utf8.c_str());
        }
        else
        {
            spec.length = Length::None;
            append_printf(out, spec, c);
        }
        break;
    }
    case 's':
    case 'S':
        if (spec.length == Length::Long || spec.conversion == 'S')
        {
            spec.conversion = 's';
            append_wide_string(out, spec, va_arg(*ap, const wchar_t*));
        }
        else
        {
            const char* text = va_arg(*ap, const char*);
            spec.length = Length::None;
            append_printf(out, spec, text ? text : "(null)");
        }
        break;
    case 'p':
        spec.length = Length::None;
        append_printf(out, spec, va_arg(*ap, void*));
        break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (spec.length == Length::LongDouble)
            append_printf(out, spec, va_arg(*ap, long double));
        else
        {
            spec.length = Length::None;
            append_printf(out, spec, va_arg(*ap, double));
        }
        break;
    case '@':
        out += OB::description_of(va_arg(*ap, const void*));
        break;
    case 'n':
        // Writing through a pointer taken from the format is refused.
        (void)va_arg(*ap, void*);
        break;
    case '%':
        out += '%';
        break;
    default:
        // Unknown conversion: its text stays as it is and no argument is read.
        out += '%';
        out += spec.flags;
        out += spec.conversion;
        break;
    }
}

} // namespace

namespace OB
{

void append_format(std::string& out, const char* format, va_list arguments)
{
    va_list ap;
    va_copy(ap, arguments);
    std::string text;
    for (const char* p = format; *p;)
    {
        if (*p != '%')
        {
            const char* next = std::strchr(p, '%');
            size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
            text.append(p, n);
            p += n;
            continue;
        }
        const char* start = p++;
        Spec spec;
        if (!parse_spec(p, spec, &ap))
        {
            text.append(start);
            break;
        }
        append_conversion(text, spec, &ap);
    }
    va_end(ap);
    // Arguments given as bytes (%s) may be in any encoding: the result stays valid UTF-8.
    out += utf8_repair(text);
}

} // namespace OB
