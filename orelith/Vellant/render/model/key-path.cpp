/*
 * Turns dotted property names into packed key paths and back. Text is cut into components by
 * parse, which make packs into an inline word or an allocated block; the accessors hide which form
 * is in use, and copy_string joins the components again. Block sizes are recomputed from the
 * stored count, so that count must stay as make wrote it until free.
 */
#include "render/model/key-path.h"

#include "x-alloc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace TN {
namespace Render {

namespace {

constexpr size_t kMaxText = 1024;   // 1023 bytes and the terminating NUL
constexpr char kIndexPrefix[] = "@index(";
constexpr size_t kIndexPrefixLength = sizeof kIndexPrefix - 1;

// One extra word holds the count in front: 3 components take 16 bytes.
size_t block_size(uint32_t count)
{
    return (size_t(count) + 1) * sizeof(uint32_t);
}

} // namespace

// The marker bit keeps even index 0 distinct from failure: "@index(0)" gives 0x40000000.
uint32_t KeyPath::parse_index(const char *text)
{
    const size_t length = std::strlen(text);
    // The prefix, at least one character, and the closing bracket.
    if (length < kIndexPrefixLength + 2 || std::memcmp(text, kIndexPrefix, kIndexPrefixLength) != 0 ||
        text[length - 1] != ')')
        return 0;
    const char *number = text + kIndexPrefixLength;
    char *end = nullptr;
    const long n = std::strtol(number, &end, 10);
    // The number must end exactly at the bracket, so "@index(5x)" is refused. On overflow strtol
    // returns LONG_MAX, which the range test also rejects.
    if (end != text + length - 1 || n < 0 || n > long(kMaxIndex))
        return 0;
    return uint32_t(n) | kIndexComponent;
}

uint32_t KeyPath::parse(OBStringRef string, uint32_t components[kMaxComponents])
{
    char text[kMaxText];
    if (!string || !OBStringGetCString(string, text, sizeof text, kOBStringEncodingDefault8Bit))
        return 0;
    uint32_t count = 0;
    char *part = text;
    // Parts are cut in place by overwriting each dot. "a.b." gives two components, while "a..b"
    // gives three, the middle one from an empty name.
    for (;;) {
        char *dot = std::strchr(part, '.');
        if (dot)
            *dot = '\0';
        else if (!*part)
            break;   // the trailing empty part
        uint32_t component = parse_index(part);
        if (!component) {
            component = TNInternAtomWithCString(part);
            if (!component)
                return 0;
        }
        components[count++] = component;
        if (!dot || count == kMaxComponents)
            break;
        part = dot + 1;
    }
    return count;
}

KeyPath KeyPath::from_string(OBStringRef string)
{
    uint32_t components[kMaxComponents];
    return make(components, parse(string, components));
}

KeyPath KeyPath::make(const uint32_t *components, uint32_t count)
{
    if (count == 0)
        return KeyPath();
    // The low bit tells this form from a block address, which must therefore be even. Atom 10
    // becomes 21, and component() shifts it back.
    if (count == 1)
        return KeyPath(uintptr_t(components[0]) * 2 + 1);
    auto *block = static_cast<uint32_t *>(x_alloc(block_size(count)));
    block[0] = count;
    std::memcpy(block + 1, components, count * sizeof(uint32_t));
    return KeyPath(reinterpret_cast<uintptr_t>(block));
}

void KeyPath::free(KeyPath path)
{
    if (path._word && !path.is_inline())
        x_free(const_cast<uint32_t *>(path.block()), block_size(path.block()[0]));
}

uint32_t KeyPath::count() const
{
    if (!_word)
        return 0;
    return is_inline() ? 1 : block()[0];
}

uint32_t KeyPath::component(uint32_t i) const
{
    if (i >= count())
        return 0;
    return is_inline() ? uint32_t(_word >> 1) : block()[1 + i];
}

void KeyPath::copy_components(uint32_t *out) const
{
    const uint32_t n = count();
    for (uint32_t i = 0; i < n; ++i)
        out[i] = component(i);
}

KeyPath KeyPath::copy() const
{
    if (!_word || is_inline())
        return *this;
    return make(block() + 1, block()[0]);
}

bool KeyPath::equal(KeyPath a, KeyPath b)
{
    if (a._word == b._word)
        return true;
    if (a.is_inline() || b.is_inline())
        return false;
    // A null key path gets this far against a block, but its count of 0 differs from 2 or more, so
    // its missing block is never read.
    const uint32_t n = a.count();
    if (n != b.count())
        return false;
    return std::memcmp(a.block() + 1, b.block() + 1, n * sizeof(uint32_t)) == 0;
}

OBStringRef KeyPath::copy_string() const
{
    const uint32_t n = count();
    if (n == 0)
        return nullptr;
    // A lone atom shares its existing string, retained so that the caller releases the result the
    // same way as a newly built one.
    if (n == 1 && !is_index(component(0))) {
        OBStringRef name = TNAtomGetString(component(0));
        return name ? static_cast<OBStringRef>(OBRetain(name)) : nullptr;
    }
    OBMutableStringRef text = OBStringCreateMutable(nullptr, 0);
    if (!text)
        return nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t c = component(i);
        if (i > 0)
            OBStringAppend(text, OBSTR("."));
        // The mask strips the marker bit: 0x40000003 prints as "@index(3)", which parse_index
        // reads back.
        if (is_index(c))
            OBStringAppendFormat(text, nullptr, OBSTR("@index(%d)"), int(c & kMaxIndex));
        else if (OBStringRef name = TNAtomGetString(c))
            OBStringAppend(text, name);
    }
    return text;
}

} // namespace Render
} // namespace TN
