/*
 * Checks the conversion between key path text and arrays of 32-bit components in both directions,
 * and the single word in which a KeyPath is held. The table cases run each text through the static
 * parser and again through from_string, so the two have to agree, and then print the path back.
 * The tests release paths by explicit calls to KeyPath::free, so each path made here has to be
 * followed to the call that frees it.
 */
#include "render/model/key-path.h"

#include <Obrion/OBString.h>
#include <Orelith/TNAtom.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using TN::Render::KeyPath;

namespace {

OBStringRef make_string(const std::string &text)
{
    return OBStringCreateWithCString(nullptr, text.c_str(), kOBStringEncodingDefault8Bit);
}

std::string text_of(OBStringRef string)
{
    // A string that cannot be converted into this buffer reads as "<null>", just like a null
    // string, so a longer test text would need a larger buffer.
    char buffer[2048];
    if (!string || !OBStringGetCString(string, buffer, sizeof buffer, kOBStringEncodingDefault8Bit))
        return "<null>";
    return buffer;
}

TNAtom atom(const char *name)
{
    return TNInternAtomWithCString(name);
}

// The flag is or-ed in, so n has to leave that bit clear. The largest index used here is
// 0x3fffffff, which is 1073741823.
uint32_t index(uint32_t n)
{
    return n | KeyPath::kIndexComponent;
}

std::vector<uint32_t> parsed(const std::string &text)
{
    OBStringRef string = make_string(text);
    // The array is left uninitialised, so only the first count entries may be read.
    uint32_t components[KeyPath::kMaxComponents];
    const uint32_t count = KeyPath::parse(string, components);
    OBRelease(string);
    return std::vector<uint32_t>(components, components + count);
}

} // namespace

TEST(RenderKeyPath, ParseAndPrint)
{
    // The long text runs from part0 to part16, while the expected text and atoms stop at part15,
    // so the seventeenth part has to vanish without an error.
    std::string seventeen, sixteen;
    std::vector<uint32_t> sixteen_atoms;
    for (int i = 0; i < 17; ++i) {
        const std::string part = "part" + std::to_string(i);
        seventeen += (i ? "." : "") + part;
        if (i < 16) {
            sixteen += (i ? "." : "") + part;
            sixteen_atoms.push_back(atom(part.c_str()));
        }
    }
    const struct {
        std::string text;
        std::vector<uint32_t> components;
        std::string printed;
    } cases[] = {
        {"sublayers.@index(2).opacity", {atom("sublayers"), index(2), atom("opacity")}, "sublayers.@index(2).opacity"},
        {"opacity", {atom("opacity")}, "opacity"},
        {"@index(0)", {index(0)}, "@index(0)"},
        {"@index(1073741823)", {index(0x3fffffff)}, "@index(1073741823)"},
        // Not indices: ordinary names.
        {"@index(-1)", {atom("@index(-1)")}, "@index(-1)"},
        {"@index(2x)", {atom("@index(2x)")}, "@index(2x)"},
        {"@index(1073741824)", {atom("@index(1073741824)")}, "@index(1073741824)"},
        {"@index()", {atom("@index()")}, "@index()"},
        {"@index(", {atom("@index(")}, "@index("},
        {"x@index(1)", {atom("x@index(1)")}, "x@index(1)"},
        // A trailing empty part is dropped; others are the empty name.
        {"a.", {atom("a")}, "a"},
        {"", {}, "<null>"},
        {"a..b", {atom("a"), atom(""), atom("b")}, "a..b"},
        {".a", {atom(""), atom("a")}, ".a"},
        // Only sixteen components are taken.
        {seventeen, sixteen_atoms, sixteen},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parsed(c.text), c.components) << c.text;
        OBStringRef string = make_string(c.text);
        KeyPath path = KeyPath::from_string(string);
        EXPECT_EQ(path.count(), c.components.size()) << c.text;
        for (uint32_t i = 0; i < c.components.size(); ++i)
            EXPECT_EQ(path.component(i), c.components[i]) << c.text << " " << i;
        // The string belongs to the caller and is null for a path without components, which is why
        // the empty text is expected to print as "<null>".
        OBStringRef printed = path.copy_string();
        EXPECT_EQ(text_of(printed), c.printed) << c.text;
        if (printed)
            OBRelease(printed);
        KeyPath::free(path);
        OBRelease(string);
    }
}

TEST(RenderKeyPath, ParseIndex)
{
    // A component of 0 means that the text is not an index. Leading zeros are accepted, so 007
    // gives 7, while a sign, a space or anything after the bracket is refused. The number with
    // twenty nines does not fit in 64 bits, so it catches a parser that lets the value wrap
    // around.
    const struct {
        const char *text;
        uint32_t component;
    } cases[] = {
        {"@index(7)", index(7)}, {"@index(007)", index(7)},  {"@index()", 0},      {"@index(-3)", 0},
        {"@index(3 )", 0},       {"@index(4)x", 0},          {"@index)", 0},       {"index(4)", 0},
        {"@index(99999999999999999999)", 0},                 {"@index(1073741824)", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeyPath::parse_index(c.text), c.component) << c.text;
}

TEST(RenderKeyPath, TextThatCannotBeParsed)
{
    uint32_t components[KeyPath::kMaxComponents];
    EXPECT_EQ(KeyPath::parse(nullptr, components), 0u);
    EXPECT_TRUE(KeyPath::from_string(nullptr).is_null());
    EXPECT_EQ(KeyPath().copy_string(), nullptr);
    // 1023 bytes is the longest text accepted. One byte more gives no components at all, not a
    // shortened name.
    EXPECT_EQ(parsed(std::string(1023, 'k')).size(), 1u);
    EXPECT_EQ(parsed(std::string(1024, 'k')).size(), 0u) << "over 1023 bytes";
}

TEST(RenderKeyPath, Words)
{
    const uint32_t one[1] = {atom("opacity")};
    const uint32_t three[3] = {atom("sublayers"), index(2), atom("opacity")};

    KeyPath inline_path = KeyPath::make(one, 1);
    // A path of one atom is kept in the word itself, shifted up by one with the low bit set: an
    // atom of 5 would give 11.
    EXPECT_EQ(inline_path.word(), uintptr_t(one[0]) * 2 + 1);
    EXPECT_EQ(inline_path.count(), 1u);
    EXPECT_EQ(inline_path.component(0), one[0]);
    // Reading past the last component gives 0, for inline, null and block paths alike.
    EXPECT_EQ(inline_path.component(1), 0u);
    EXPECT_EQ(inline_path.copy().word(), inline_path.word());
    EXPECT_TRUE(KeyPath::make(nullptr, 0).is_null());
    EXPECT_EQ(KeyPath().count(), 0u);
    EXPECT_EQ(KeyPath().component(0), 0u);

    KeyPath block_path = KeyPath::make(three, 3);
    // A clear low bit marks a path whose components lie in a block.
    EXPECT_EQ(block_path.word() & 1, 0u);
    EXPECT_EQ(block_path.count(), 3u);
    EXPECT_EQ(block_path.component(3), 0u);
    uint32_t out[3] = {};
    block_path.copy_components(out);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 3), std::vector<uint32_t>(three, three + 3));

    KeyPath copied = block_path.copy();
    EXPECT_NE(copied.word(), block_path.word()) << "a block of its own";
    EXPECT_TRUE(KeyPath::equal(copied, block_path));
    EXPECT_EQ(KeyPath::from_word(copied.word()).component(1), index(2));
    // The original is freed before the copy is read, so a copy that shared its block would be
    // caught here.
    KeyPath::free(block_path);
    EXPECT_EQ(copied.component(2), three[2]) << "the copy outlives the original";

    KeyPath shorter = KeyPath::make(three, 2);
    // This path is made before out[2] changes and must still equal the copy afterwards, so make
    // has to take its own copy of the components.
    KeyPath other = KeyPath::make(out, 3);
    out[2] = atom("position");
    KeyPath differs = KeyPath::make(out, 3);
    const struct {
        KeyPath a, b;
        bool equal;
    } cases[] = {
        {KeyPath(), KeyPath(), true},     {inline_path, inline_path, true}, {KeyPath(), inline_path, false},
        {inline_path, copied, false},     {copied, other, true},            {copied, shorter, false},
        {copied, differs, false},         {KeyPath(), copied, false},
    };
    for (const auto &c : cases) {
        // Each pair is compared both ways round, because equality must not depend on which side is
        // null, inline or shorter.
        EXPECT_EQ(KeyPath::equal(c.a, c.b), c.equal) << c.a.word() << " " << c.b.word();
        EXPECT_EQ(KeyPath::equal(c.b, c.a), c.equal);
    }
    // The table holds the same words as these variables and must not be freed as well. The block
    // path is left out because it was freed above; null and inline paths may be passed to free.
    for (KeyPath p : {inline_path, copied, shorter, other, differs, KeyPath()})
        KeyPath::free(p);
}
