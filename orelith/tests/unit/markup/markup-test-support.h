#ifndef ORELITH_TESTS_MARKUP_TEST_SUPPORT_H
#define ORELITH_TESTS_MARKUP_TEST_SUPPORT_H

// Helpers shared by the markup loader's tests: a parser per test, documents from text, the
// recorded error message and the warnings written meanwhile.

#include <Orelith/TNXTNMLParser.h>

#include <Obrion/OBDictionary.h>
#include <Obrion/OBError.h>
#include <Obrion/OBString.h>

#include "x-log.h"

#include <cstdio>
#include <string>

namespace markup_test {

inline std::string to_std(OBStringRef string)
{
    if (!string)
        return "<null>";
    static char buffer[1 << 16];
    return OBStringGetCString(string, buffer, sizeof buffer, kOBStringEncodingUTF8) ? buffer : "<unconvertible>";
}

inline OBStringRef cf(const char *text)
{
    return OBStringCreateWithCString(nullptr, text, kOBStringEncodingUTF8);
}

// The message of an error, or "" for none.
inline std::string message_of(OBErrorRef error)
{
    if (!error)
        return "";
    OBDictionaryRef info = OBErrorCopyUserInfo(error);
    OBStringRef key = cf("message");
    std::string text = to_std(static_cast<OBStringRef>(OBDictionaryGetValue(info, key)));
    OBRelease(key);
    OBRelease(info);
    return text;
}

// Everything written to a temporary file so far.
inline std::string read_whole(FILE *file)
{
    fflush(file);
    std::string out;
    rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        out.append(buffer, n);
    return out;
}

// Collects what the library logs while alive.
class LogCapture {
public:
    LogCapture() : _file(std::tmpfile()) { _previous = x_log_set_stream(_file); }
    ~LogCapture()
    {
        x_log_set_stream(_previous);
        fclose(_file);
    }
    std::string text() { return read_whole(_file); }

private:
    FILE *_file;
    FILE *_previous;
};

// One parser; released with the object.
struct Parser {
    TNXTNMLParserRef parser = TNXTNMLParserCreate();
    ~Parser() { OBRelease(parser); }
    bool feed(const std::string &text) { return TNXTNMLParserParseBytes(parser, text.data(), uint32_t(text.size())); }
    OBTypeRef result() { return TNXTNMLParserGetResult(parser); }
    std::string error() { return message_of(TNXTNMLParserGetError(parser)); }
    OBTypeRef object(const char *id)
    {
        OBStringRef key = cf(id);
        OBTypeRef object = TNXTNMLParserGetObject(parser, key);
        OBRelease(key);
        return object;
    }
};

// A document with the root around the body.
inline std::string doc(const std::string &body)
{
    return "<tnml>" + body + "</tnml>";
}

} // namespace markup_test

#endif
