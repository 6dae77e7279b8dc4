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

// A width or precision of -1 means not given, which is different from 0: "%.0f" sets the precision
// to 0, while "%f" leaves -1 and gets the default of snprintf.
struct Conversion
{
    std::string flags;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    char conversion = 0;
};

// The type T must be the one the rebuilt pattern names, because snprintf reads the value by the
// pattern alone. For example, "%-*.*ld" with 8 and 3 becomes "%-8.3ld".
template <class T>
void append_printf(std::string& out, const Conversion& conv, T value)
{
    // Rebuild the conversion with explicit numbers in place of '*' and without the length letters,
    // then add the letters that match T.
    std::string pattern = "%" + conv.flags;
    if (conv.width >= 0)
        pattern += std::to_string(conv.width);
    if (conv.precision >= 0)
        pattern += "." + std::to_string(conv.precision);
    switch (conv.length)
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
    pattern += conv.conversion;
    char small[128];
    // The result is the full length even when the buffer was too small: 127 characters fit beside
    // the terminator, 128 need the second call.
    int n = std::snprintf(small, sizeof small, pattern.c_str(), value);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof small)
    {
        // Appending by count keeps the NUL character that "%c" produces for 0.
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string large(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&large[0], large.size(), pattern.c_str(), value);
    out.append(large.data(), static_cast<size_t>(n));
}

// The list comes by pointer because all conversions of a format must advance the same one; after
// passing a va_list by value the caller cannot rely on its position.
void append_signed(std::string& out, const Conversion& conv, va_list* ap)
{
    switch (conv.length)
    {
    case Length::Long: append_printf(out, conv, va_arg(*ap, long)); break;
    case Length::LongLong: append_printf(out, conv, va_arg(*ap, long long)); break;
    case Length::Size: append_printf(out, conv, va_arg(*ap, ptrdiff_t)); break;
    case Length::Max: append_printf(out, conv, va_arg(*ap, intmax_t)); break;
    case Length::PtrDiff: append_printf(out, conv, va_arg(*ap, ptrdiff_t)); break;
    // Arguments of type char and short are promoted to int when passed through "...", so int is
    // what must be read. The hh or h in the pattern then narrows it: 300 under "%hhd" prints 44.
    default: append_printf(out, conv, va_arg(*ap, int)); break;
    }
}

void append_unsigned(std::string& out, const Conversion& conv, va_list* ap)
{
    switch (conv.length)
    {
    case Length::Long: append_printf(out, conv, va_arg(*ap, unsigned long)); break;
    case Length::LongLong: append_printf(out, conv, va_arg(*ap, unsigned long long)); break;
    case Length::Size: append_printf(out, conv, va_arg(*ap, size_t)); break;
    case Length::Max: append_printf(out, conv, va_arg(*ap, uintmax_t)); break;
    case Length::PtrDiff: append_printf(out, conv, va_arg(*ap, size_t)); break;
    default: append_printf(out, conv, va_arg(*ap, unsigned int)); break;
    }
}

void append_wide_string(std::string& out, const Conversion& conv, const wchar_t* text)
{
    std::string utf8;
    if (!text)
        utf8 = "(null)";
    else
        for (size_t i = 0; text[i] && (conv.precision < 0 || i < static_cast<size_t>(conv.precision)); ++i)
            OB::utf8_append(utf8, static_cast<uint32_t>(text[i]) <= 0x10ffff ? static_cast<uint32_t>(text[i]) : OB::kReplacementCharacter);
    // The precision has been used up above, where it counted characters; passing it on would make
    // snprintf cut bytes. For "%.2ls" and "ééé" two characters, or four bytes, are kept, while a
    // limit of 2 bytes would keep only one. The width is passed on and counts bytes.
    Conversion plain = conv;
    plain.length = Length::None;
    plain.precision = -1;
    append_printf(out, plain, utf8.c_str());
}

// Reads one conversion after '%'; false when the text there is no conversion.
bool parse_spec(const char*& p, Conversion& conv, va_list* ap)
{
    // strchr also finds the terminating NUL, so without the test of *p the loop would run past the
    // end of the format.
    while (*p && std::strchr("-+ #0'", *p))
        conv.flags += *p++;
    if (*p == '*')
    {
        int width = va_arg(*ap, int);
        if (width < 0)
        {
            conv.flags += '-';
            // A negative width from '*' means left-justified at its absolute value. INT32_MIN has
            // no positive counterpart in an int, so it becomes 0.
            width = width == INT32_MIN ? 0 : -width;
        }
        conv.width = width;
        ++p;
    }
    else if (*p >= '0' && *p <= '9')
    {
        long width = 0;
        // Once the number has six digits, further ones are skipped but not added, which keeps it
        // within an int: "1234567" gives 123456, and the largest result is 999999.
        while (*p >= '0' && *p <= '9')
            width = width < 100000 ? width * 10 + (*p++ - '0') : (++p, width);
        conv.width = static_cast<int>(width);
    }
    if (*p == '.')
    {
        ++p;
        if (*p == '*')
        {
            int precision = va_arg(*ap, int);
            // A negative precision from '*' counts as not given, whereas a '.' without digits
            // gives 0 in the branch below.
            conv.precision = precision < 0 ? -1 : precision;
            ++p;
        }
        else
        {
            long precision = 0;
            while (*p >= '0' && *p <= '9')
                precision = precision < 100000 ? precision * 10 + (*p++ - '0') : (++p, precision);
            conv.precision = static_cast<int>(precision);
        }
    }
    // The two-letter forms are tested first; otherwise "hhd" would be read as length h with the
    // conversion 'h'.
    if (p[0] == 'h' && p[1] == 'h')
        conv.length = Length::Char, p += 2;
    else if (p[0] == 'l' && p[1] == 'l')
        conv.length = Length::LongLong, p += 2;
    else if (*p == 'h')
        conv.length = Length::Short, ++p;
    else if (*p == 'l')
        conv.length = Length::Long, ++p;
    else if (*p == 'q')
        conv.length = Length::LongLong, ++p;
    else if (*p == 'z')
        conv.length = Length::Size, ++p;
    else if (*p == 'j')
        conv.length = Length::Max, ++p;
    else if (*p == 't')
        conv.length = Length::PtrDiff, ++p;
    else if (*p == 'L')
        conv.length = Length::LongDouble, ++p;
    if (!*p)
        return false;
    conv.conversion = *p++;
    return true;
}

void append_conversion(std::string& out, Conversion& conv, va_list* ap)
{
    switch (conv.conversion)
    {
    case 'd':
    case 'i':
        append_signed(out, conv, ap);
        break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        append_unsigned(out, conv, ap);
        break;
    case 'c':
    case 'C':
    {
        int c = va_arg(*ap, int);
        if (conv.length == Length::Long || conv.conversion == 'C')
        {
            std::string utf8;
            OB::utf8_append(utf8, c >= 0 && c <= 0x10ffff ? static_cast<uint32_t>(c) : OB::kReplacementCharacter);
            conv.conversion = 's';
            conv.length = Length::None;
            append_printf(out, conv, utf8.c_str());
        }
        else
        {
            conv.length = Length::None;
            append_printf(out, conv, c);
        }
        break;
    }
    case 's':
    case 'S':
        if (conv.length == Length::Long || conv.conversion == 'S')
        {
            conv.conversion = 's';
            append_wide_string(out, conv, va_arg(*ap, const wchar_t*));
        }
        else
        {
            // The precision counts bytes here and can cut a character in half; append_format
            // repairs the text once it is complete.
            const char* text = va_arg(*ap, const char*);
            conv.length = Length::None;
            append_printf(out, conv, text ? text : "(null)");
        }
        break;
    case 'p':
        conv.length = Length::None;
        append_printf(out, conv, va_arg(*ap, void*));
        break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        // A float is promoted to double in a variable argument list, so double is read unless L
        // asks for long double.
        if (conv.length == Length::LongDouble)
            append_printf(out, conv, va_arg(*ap, long double));
        else
        {
            conv.length = Length::None;
            append_printf(out, conv, va_arg(*ap, double));
        }
        break;
    // Flags, width and precision have no effect on an object, and the reference stays with the
    // caller.
    case '@':
        out += OB::description_of(va_arg(*ap, const void*));
        break;
    // The argument is still consumed, so that the conversions after it read their own.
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
        out += conv.flags;
        out += conv.conversion;
        break;
    }
}

} // namespace

namespace OB
{

void append_format(std::string& out, const char* format, va_list arguments)
{
    // Reading from a copy leaves the caller's list where it was.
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
        Conversion conv;
        // The format ended inside a conversion: the rest is kept as written from the '%' on, so
        // "50%" comes out unchanged.
        if (!parse_spec(p, conv, &ap))
        {
            text.append(start);
            break;
        }
        append_conversion(text, conv, &ap);
    }
    va_end(ap);
    // Arguments given as bytes (%s) may be in any encoding: the result stays valid UTF-8.
    out += utf8_repair(text);
}

} // namespace OB
