// The five parts of a URL (RFC 3986) and reference resolution against a base.
#pragma once

#include <string>
#include <string_view>

namespace OB
{

struct URLParts
{
    std::string scheme;
    std::string authority;
    std::string path;
    std::string query;
    std::string fragment;
    bool hasScheme = false;
    bool hasAuthority = false;
    bool hasQuery = false;
    bool hasFragment = false;

    static URLParts parse(std::string_view text);
    std::string text() const;
};

std::string remove_dot_segments(std::string_view path);
// The reference resolved against the base (RFC 3986, section 5.2).
URLParts resolve_reference(const URLParts& base, const URLParts& reference);
// The path without its last segment: "/a/b/c" and "/a/b/c/" give "/a/b/".
std::string path_deleting_last_component(std::string_view path);
// Percent-decoding; false for a malformed escape.
bool percent_decode(std::string_view text, std::string& out);

} // namespace OB
