// Strings held as UTF-8, either in their own storage or over external bytes.

#include "ob-internal.h"
#include "ob-utf8.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace
{

// The bytes are in external when that is set and otherwise in storage; bytes() hides the
// difference. The fields length, ascii and hasNul are derived from the bytes and must stay in step
// with them: measure works them out for new text, and append_utf8 updates them when a mutable
// string grows.
struct StringBody
{
    std::string storage;
    const char* external = nullptr;
    size_t externalLength = 0;
    OBAllocatorRef externalDeallocator = nullptr;
    OBIndex length = 0;      // characters
    OBIndex maxLength = 0;   // mutable strings: 0 is no limit
    bool isMutable = false;
    bool ascii = true;
    bool hasNul = false;

    std::string_view bytes() const
    {
        return external ? std::string_view(external, externalLength) : std::string_view(storage);
    }

    void measure()
    {
        std::string_view text = bytes();
        length = OB::utf8_count(text);
        // One byte per character means pure ASCII, where a character position is also a byte
        // offset. The text "é" has length 1 in 2 bytes, so ascii is false.
        ascii = static_cast<size_t>(length) == text.size();
        hasNul = text.find('\0') != std::string_view::npos;
    }
};

StringBody* body(OBStringRef string)
{
    return OB::body_of<StringBody>(string);
}

bool is_string(OBTypeRef object)
{
    return OB::is_a(object, OB::kStringType);
}

void string_finalize(OBTypeRef object)
{
    StringBody* b = body(static_cast<OBStringRef>(object));
    // External bytes go to the deallocator given with them, not to the allocator of the object,
    // and before the body that holds both pointers is destroyed.
    if (b->external)
        OB::deallocate(b->externalDeallocator, const_cast<char*>(b->external));
    OB::destroy_body<StringBody>(object);
}

bool string_equal(OBTypeRef a, OBTypeRef b)
{
    // Bytes are compared without normalisation, so é as one code point differs from e with a
    // combining accent. The hash reads the same view, so equal strings hash alike whether their
    // bytes are external or their own.
    return body(static_cast<OBStringRef>(a))->bytes() == body(static_cast<OBStringRef>(b))->bytes();
}

OBHashCode string_hash(OBTypeRef object)
{
    std::string_view text = body(static_cast<OBStringRef>(object))->bytes();
    return OB::hash_bytes(text.data(), text.size());
}

OBStringRef string_description(OBTypeRef object)
{
    return static_cast<OBStringRef>(OBRetain(object));
}

OBStringRef string_formatting_description(OBTypeRef object, OBDictionaryRef)
{
    return string_description(object);
}

bool valid_range(OBStringRef string, OBRange range)
{
    // Subtracting avoids location + length, which could overflow. With 5 characters, {3, 2} and
    // the empty {5, 0} pass, while {3, 3} fails because only 2 are left.
    return range.location >= 0 && range.length >= 0 && range.location <= body(string)->length &&
           range.length <= body(string)->length - range.location;
}

// The range must have passed valid_range, and the view lasts only as long as the string's bytes
// stay unchanged. The second offset is counted from start: in "héllo" the range {1, 2} starts at
// byte 1, takes 3 bytes for "él" and ends at 4.
std::string_view substring_bytes(OBStringRef string, OBRange range)
{
    StringBody* b = body(string);
    std::string_view text = b->bytes();
    size_t start = OB::utf8_offset(text, range.location, b->ascii);
    size_t end = OB::utf8_offset(text.substr(start), range.length, b->ascii) + start;
    return text.substr(start, end - start);
}

OBIndex character_index(OBStringRef string, size_t byteOffset)
{
    StringBody* b = body(string);
    if (b->ascii)
        return static_cast<OBIndex>(byteOffset);
    return OB::utf8_count(b->bytes().substr(0, byteOffset));
}

char fold(char c, bool caseInsensitive)
{
    // Only ASCII letters are folded, so É and é stay different. Folding keeps the number of bytes,
    // which lets text and pattern be compared position by position.
    return caseInsensitive && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// There is no bounds check: at + pattern.size() must not exceed text.size(), which OBStringFind
// ensures through last.
bool matches_at(std::string_view text, size_t at, std::string_view pattern, bool caseInsensitive)
{
    for (size_t i = 0; i < pattern.size(); ++i)
        if (fold(text[at + i], caseInsensitive) != fold(pattern[i], caseInsensitive))
            return false;
    return true;
}

// A new string object whose body `fill` sets up, or null where the object cannot be made.
template <typename Fill>
OBStringRef make_string(OBAllocatorRef allocator, Fill fill)
{
    OBTypeRef object = OB::create_object<StringBody>(allocator, OB::kStringType);
    if (!object)
        return nullptr;
    fill(*body(static_cast<OBStringRef>(object)));
    return static_cast<OBStringRef>(object);
}

// The text that `format` makes of the arguments.
std::string formatted(OBStringRef format, va_list arguments)
{
    std::string out;
    // The copy provides the terminating NUL that append_format looks for. A NUL inside the format
    // ends it there.
    std::string pattern(body(format)->bytes());
    OB::append_format(out, pattern.c_str(), arguments);
    return out;
}

// A new string holding a copy of `bytes`.
OBStringRef copy_string(OBAllocatorRef allocator, std::string_view bytes)
{
    return OB::guard(nullptr, [&] { return OB::create_string_utf8(allocator, std::string(bytes)); });
}

} // namespace

namespace OB
{

const OBRuntimeClassRecord kStringClass = {
    0, "OBString", nullptr, nullptr, string_finalize, string_equal, string_hash,
    string_formatting_description, string_description};

// The text must already be valid UTF-8, as it is neither checked nor repaired here. The new string
// is immutable.
OBStringRef create_string_utf8(OBAllocatorRef allocator, std::string&& utf8)
{
    return make_string(allocator, [&](StringBody& b) {
        b.storage = std::move(utf8);
        b.measure();
    });
}

std::string_view string_bytes(OBStringRef string)
{
    return is_string(string) ? body(string)->bytes() : std::string_view();
}

} // namespace OB

extern "C" {

OBTypeID OBStringGetTypeID(void)
{
    return OB::kStringType;
}

OBStringRef __OBStringMakeConstantString(const char* cString)
{
    if (!cString)
        return nullptr;
    return OB::guard(nullptr, [&]() -> OBStringRef {
        static std::mutex mutex;
        // The map is not freed, so constants can still be looked up while static objects are
        // destroyed at exit. Its key is the text as given, while the string holds the repaired
        // text.
        static auto* constants = new std::unordered_map<std::string, OBStringRef>();
        std::lock_guard<std::mutex> lock(mutex);
        auto found = constants->find(cString);
        if (found != constants->end())
            return found->second;
        OB::Owned string(OB::create_string_utf8(nullptr, OB::utf8_repair(cString)));
        if (!string)
            return nullptr;
        // The string becomes immortal only once it is in the map. If emplace throws, the owner can
        // still free it; on an immortal string that release would do nothing.
        constants->emplace(cString, static_cast<OBStringRef>(string.get()));
        OB::make_immortal(string.get());
        return static_cast<OBStringRef>(string.release());
    });
}

OBStringRef OBStringCreateWithBytes(OBAllocatorRef allocator, const uint8_t* bytes, OBIndex numBytes, OBStringEncoding encoding, bool isExternalRepresentation)
{
    if ((!bytes && numBytes != 0) || numBytes < 0)
        return nullptr;
    return OB::guard(nullptr, [&]() -> OBStringRef {
        std::string utf8;
        if (!OB::decode_to_utf8(bytes, static_cast<size_t>(numBytes), encoding, isExternalRepresentation, utf8))
            return nullptr;
        return OB::create_string_utf8(allocator, std::move(utf8));
    });
}

OBStringRef OBStringCreateWithCString(OBAllocatorRef allocator, const char* cString, OBStringEncoding encoding)
{
    if (!cString)
        return nullptr;
    // The length ends at the first zero byte, so this suits only encodings whose text contains
    // none.
    return OBStringCreateWithBytes(allocator, reinterpret_cast<const uint8_t*>(cString),
        static_cast<OBIndex>(std::strlen(cString)), encoding, false);
}

OBStringRef OBStringCreateWithCStringNoCopy(OBAllocatorRef allocator, const char* cString, OBStringEncoding encoding, OBAllocatorRef contentsDeallocator)
{
    if (!cString || !OB::is_supported_encoding(encoding))
        return nullptr;
    size_t length = std::strlen(cString);
    std::string_view text(cString, length);
    // The bytes can be adopted only if they already are the UTF-8 form of the text. In Latin-1 é
    // is the single byte E9 but in UTF-8 it is C3 A9, so under Latin-1 or ASCII only text with one
    // byte per character passes.
    bool usable = encoding == kOBStringEncodingISOLatin1 || encoding == kOBStringEncodingASCII
        ? OB::utf8_count(text) == static_cast<OBIndex>(length)
        : OB::utf8_count(text) >= 0;
    if (!usable)
    {
        // The bytes need converting: copy them, then they are no longer needed.
        OBStringRef string = OBStringCreateWithCString(allocator, cString, encoding);
        // When the conversion fails, the caller still owns cString; on success it has been handed
        // over.
        if (string)
            OB::deallocate(contentsDeallocator, const_cast<char*>(cString));
        return string;
    }
    // The bytes are measured once, so they must not change while the string lives; string_finalize
    // gives them back.
    return make_string(allocator, [&](StringBody& b) {
        b.external = cString;
        b.externalLength = length;
        b.externalDeallocator = contentsDeallocator;
        b.measure();
    });
}

OBStringRef OBStringCreateWithSubstring(OBAllocatorRef allocator, OBStringRef string, OBRange range)
{
    if (!is_string(string) || !valid_range(string, range))
        return nullptr;
    return copy_string(allocator, substring_bytes(string, range));
}

OBStringRef OBStringCreateCopy(OBAllocatorRef allocator, OBStringRef string)
{
    if (!is_string(string))
        return nullptr;
    // An immutable string with its own bytes is its own copy.
    if (!body(string)->isMutable && !body(string)->external && OBGetAllocator(string) == OB::resolve_allocator(allocator))
        return static_cast<OBStringRef>(OBRetain(string));
    // A mutable source is copied so that later appends do not show in the result, and external
    // bytes so that the result does not depend on their lifetime.
    return copy_string(allocator, body(string)->bytes());
}

OBStringRef OBStringCreateByCombiningStrings(OBAllocatorRef allocator, OBArrayRef strings, OBStringRef separator)
{
    if (!strings || (separator && !is_string(separator)))
        return nullptr;
    return OB::guard(nullptr, [&]() -> OBStringRef {
        std::string out;
        OBIndex count = OBArrayGetCount(strings);
        for (OBIndex i = 0; i < count; ++i)
        {
            auto item = static_cast<OBStringRef>(OBArrayGetValueAtIndex(strings, i));
            if (!is_string(item))
                return nullptr;
            // The separator goes before each item but the first, so three items get two of them.
            // An empty array gives an empty string.
            if (i > 0)
                out += OB::string_bytes(separator);
            out += body(item)->bytes();
        }
        return OB::create_string_utf8(allocator, std::move(out));
    });
}

OBStringRef OBStringCreateWithFormat(OBAllocatorRef allocator, OBDictionaryRef, OBStringRef format, ...)
{
    if (!is_string(format))
        return nullptr;
    va_list arguments;
    va_start(arguments, format);
    OBStringRef string = OB::guard(nullptr, [&] { return OB::create_string_utf8(allocator, formatted(format, arguments)); });
    va_end(arguments);
    return string;
}

OBMutableStringRef OBStringCreateMutable(OBAllocatorRef allocator, OBIndex maxLength)
{
    if (maxLength < 0)
        return nullptr;
    // There is nothing to measure, since the defaults of the body already describe empty text. The
    // bytes are in storage, which is what append_utf8 extends.
    OBStringRef string = make_string(allocator, [&](StringBody& b) {
        b.isMutable = true;
        b.maxLength = maxLength;
    });
    return const_cast<OBMutableStringRef>(string);
}

} // extern "C"

namespace
{

// Throws with the string unchanged.
void append_utf8(OBMutableStringRef string, std::string_view text)
{
    StringBody* b = body(string);
    OBIndex added = OB::utf8_count(text);
    // Text that would pass the limit is dropped whole, not cut: with maxLength 10 and length 8,
    // adding 3 characters changes nothing. A negative count marks invalid UTF-8.
    if (added < 0 || (b->maxLength > 0 && b->length + added > b->maxLength))
        return;
    // The append can throw, so it comes before the derived fields change. These are then updated
    // from the added text alone, without scanning the whole string again.
    b->storage.append(text);
    b->length += added;
    b->ascii = b->ascii && static_cast<size_t>(added) == text.size();
    b->hasNul = b->hasNul || text.find('\0') != std::string_view::npos;
}

bool is_mutable_string(OBTypeRef object)
{
    return is_string(object) && body(static_cast<OBStringRef>(object))->isMutable;
}

} // namespace

extern "C" {

void OBStringAppend(OBMutableStringRef string, OBStringRef appended)
{
    if (!is_mutable_string(string) || !is_string(appended))
        return;
    OB::guard([&] {
        // Appending a string to itself reads the bytes before they change.
        std::string text(body(appended)->bytes());
        append_utf8(string, text);
    });
}

void OBStringAppendFormat(OBMutableStringRef string, OBDictionaryRef, OBStringRef format, ...)
{
    if (!is_mutable_string(string) || !is_string(format))
        return;
    va_list arguments;
    va_start(arguments, format);
    // The formatted text is complete before the append starts, so the string may serve as its own
    // format or as an argument of %@.
    OB::guard([&] { append_utf8(string, formatted(format, arguments)); });
    va_end(arguments);
}

OBIndex OBStringGetLength(OBStringRef string)
{
    return is_string(string) ? body(string)->length : 0;
}

OBRange OBStringFind(OBStringRef string, OBStringRef stringToFind, OBStringCompareFlags compareOptions)
{
    OBRange none = OBRangeMake(kOBNotFound, 0);
    if (!is_string(string) || !is_string(stringToFind))
        return none;
    std::string_view text = body(string)->bytes();
    std::string_view pattern = body(stringToFind)->bytes();
    // The size test also keeps last from wrapping below zero. An empty pattern counts as not
    // found.
    if (pattern.empty() || pattern.size() > text.size())
        return none;
    bool caseInsensitive = compareOptions & kOBCompareCaseInsensitive;
    bool backwards = compareOptions & kOBCompareBackwards;
    bool anchored = compareOptions & kOBCompareAnchored;
    size_t last = text.size() - pattern.size();
    // UTF-8 is self-synchronising: a match of a valid pattern starts on a character boundary.
    for (size_t k = 0; k <= last; ++k)
    {
        // Searching backwards starts at the last possible place: "bc" in "abcabc" has last 4 and
        // matches there at once, giving {4, 2}. An anchored search stops after one try, so it
        // tests only the start, or only the end when backwards.
        size_t at = backwards ? last - k : k;
        if (matches_at(text, at, pattern, caseInsensitive))
            return OBRangeMake(character_index(string, at), body(stringToFind)->length);
        if (anchored)
            break;
    }
    return none;
}

// The result counts characters, while usedBufLen receives bytes. With a null buffer nothing is
// written and maxBufLen is ignored, so a first call can find out how much room is needed.
OBIndex OBStringGetBytes(OBStringRef string, OBRange range, OBStringEncoding encoding, uint8_t lossByte, bool, uint8_t* buffer, OBIndex maxBufLen, OBIndex* usedBufLen)
{
    OBIndex converted = 0;
    OBIndex used = 0;
    if (is_string(string) && valid_range(string, range) && OB::is_supported_encoding(encoding))
    {
        std::string_view text = substring_bytes(string, range);
        size_t i = 0;
        uint32_t cp;
        while (i < text.size() && OB::utf8_decode(text, i, cp))
        {
            uint8_t out[4];
            size_t n;
            if (!OB::encode_character(cp, encoding, out, n))
            {
                // With a lossByte of 0 the conversion stops at the first character the encoding
                // cannot express; another value takes that character's place and counts as
                // converted.
                if (lossByte == 0)
                    break;
                out[0] = lossByte;
                n = 1;
            }
            if (buffer)
            {
                // Characters are written whole or not at all: "aé" as UTF-8 into 2 bytes stores
                // the a, finds 1 byte left where 2 are needed, and returns 1.
                if (maxBufLen - used < static_cast<OBIndex>(n))
                    break;
                std::memcpy(buffer + used, out, n);
            }
            used += static_cast<OBIndex>(n);
            ++converted;
        }
    }
    if (usedBufLen)
        *usedBufLen = used;
    return converted;
}

bool OBStringGetCString(OBStringRef string, char* buffer, OBIndex bufferSize, OBStringEncoding encoding)
{
    if (!is_string(string) || !buffer || bufferSize <= 0 || body(string)->hasNul)
        return false;
    OBIndex length = body(string)->length;
    OBIndex used = 0;
    // One byte is held back for the terminator. Passing no lossByte and comparing the counts makes
    // this all or nothing; after false the buffer may hold part of the text without a terminator.
    OBIndex converted = OBStringGetBytes(string, OBRangeMake(0, length), encoding, 0, false,
        reinterpret_cast<uint8_t*>(buffer), bufferSize - 1, &used);
    if (converted != length)
        return false;
    buffer[used] = '\0';
    return true;
}

const char* OBStringGetCStringPtr(OBStringRef string, OBStringEncoding encoding)
{
    if (!is_string(string) || body(string)->hasNul)
        return nullptr;
    StringBody* b = body(string);
    bool holds = encoding == kOBStringEncodingDefault8Bit || encoding == kOBStringEncodingUTF8 ||
                 ((encoding == kOBStringEncodingASCII || encoding == kOBStringEncodingISOLatin1) && b->ascii);
    // Null means that the bytes held are not in this encoding; OBStringGetCString may still
    // convert them. A pointer that is returned stays owned by the string, and an append to a
    // mutable string can invalidate it.
    if (!holds)
        return nullptr;
    // External bytes were NUL-terminated C strings; own storage always is.
    return b->external ? b->external : b->storage.c_str();
}

} // extern "C"
