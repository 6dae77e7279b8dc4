/*
 * Splits URL text into scheme, authority, path, query and fragment, joins the parts again, and
 * resolves one split URL against another. The flags in URLParts tell a part that is present but
 * empty from one that is absent. Resolution takes parts from the reference or the base and removes
 * dot segments from any path the reference supplies. Parsing leaves percent escapes alone, so an
 * escaped delimiter cannot split a URL; percent_decode is a separate step for a single part
 * afterwards.
 */
#include "ob-url-parts.h"

#include <cctype>

namespace OB
{

namespace
{

bool is_scheme(std::string_view text)
{
    // The cast matters: a negative char passed to the <cctype> functions is undefined behaviour,
    // and non-ASCII bytes are negative where char is signed.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

URLParts URLParts::parse(std::string_view text)
{
    URLParts parts;
    // The fragment is cut off first because it may itself contain '?', ':' or '/': "a#b?c" has the
    // fragment "b?c" and no query.
    size_t hash = text.find('#');
    if (hash != std::string_view::npos)
    {
        parts.hasFragment = true;
        parts.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    size_t question = text.find('?');
    if (question != std::string_view::npos)
    {
        parts.hasQuery = true;
        parts.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    size_t colon = text.find(':');
    size_t slash = text.find('/');
    // A colon ends a scheme only when it comes before the first slash and follows text of scheme
    // form, so "a/b:c" and "1:x" stay whole as paths.
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash) && is_scheme(text.substr(0, colon)))
    {
        parts.hasScheme = true;
        parts.scheme = std::string(text.substr(0, colon));
        text = text.substr(colon + 1);
    }
    if (text.substr(0, 2) == "//")
    {
        text = text.substr(2);
        size_t end = text.find('/');
        parts.hasAuthority = true;
        parts.authority = std::string(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    parts.path = std::string(text);
    return parts;
}

// Tests the flags and not the strings, so "a?" keeps its question mark and clearing a flag is
// enough to drop a part.
std::string URLParts::text() const
{
    std::string out;
    if (hasScheme)
        out += scheme + ":";
    if (hasAuthority)
        out += "//" + authority;
    out += path;
    if (hasQuery)
        out += "?" + query;
    if (hasFragment)
        out += "#" + fragment;
    return out;
}

std::string remove_dot_segments(std::string_view input)
{
    std::string output;
    while (!input.empty())
    {
        if (input.substr(0, 3) == "../")
            input.remove_prefix(3);
        else if (input.substr(0, 2) == "./")
            input.remove_prefix(2);
        else if (input.substr(0, 3) == "/./")
            input.remove_prefix(2);
        else if (input == "/.")
            input = "/";
        else if (input.substr(0, 4) == "/../" || input == "/..")
        {
            // The slash before the next segment stays in the input, so "/a/b/.." becomes "/a/".
            // With nothing left to erase in the output, the step up has no effect: "/../x" gives
            // "/x".
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        }
        else if (input == "." || input == "..")
            input = std::string_view();
        else
        {
            // Moves one segment with its leading slash. Searching from 1 skips that slash, so at
            // least one byte is consumed and the loop ends.
            size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            size_t n = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, n));
            input.remove_prefix(n);
        }
    }
    return output;
}

URLParts resolve_reference(const URLParts& base, const URLParts& reference)
{
    URLParts target;
    if (reference.hasScheme)
    {
        target = reference;
        target.path = remove_dot_segments(reference.path);
        return target;
    }
    target.hasScheme = base.hasScheme;
    target.scheme = base.scheme;
    if (reference.hasAuthority)
    {
        target.hasAuthority = true;
        target.authority = reference.authority;
        target.path = remove_dot_segments(reference.path);
        target.hasQuery = reference.hasQuery;
        target.query = reference.query;
    }
    else
    {
        target.hasAuthority = base.hasAuthority;
        target.authority = base.authority;
        if (reference.path.empty())
        {
            // With an empty reference path, "#x" keeps the base query and "?q" replaces it. The
            // base fragment is not carried over in either case.
            target.path = base.path;
            target.hasQuery = reference.hasQuery || base.hasQuery;
            target.query = reference.hasQuery ? reference.query : base.query;
        }
        else
        {
            if (reference.path[0] == '/')
                target.path = remove_dot_segments(reference.path);
            else
            {
                std::string merged;
                if (base.hasAuthority && base.path.empty())
                    merged = "/" + reference.path;
                else
                {
                    // Replaces what follows the last slash of the base: "/a/b/c" with "../d"
                    // merges to "/a/b/../d", which reduces to "/a/d".
                    size_t last = base.path.rfind('/');
                    merged = (last == std::string::npos ? std::string() : base.path.substr(0, last + 1)) + reference.path;
                }
                target.path = remove_dot_segments(merged);
            }
            target.hasQuery = reference.hasQuery;
            target.query = reference.query;
        }
    }
    target.hasFragment = reference.hasFragment;
    target.fragment = reference.fragment;
    return target;
}

std::string path_deleting_last_component(std::string_view path)
{
    if (path.empty())
        return "./";
    if (path == "/")
        return "/";
    std::string_view trimmed = path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    size_t last = trimmed.rfind('/');
    if (last == std::string_view::npos)
        return "./";
    return std::string(trimmed.substr(0, last + 1));
}

bool percent_decode(std::string_view text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        // Both digits must be there: "%4" has size 2, and 0 + 2 >= 2 fails the call. out then
        // keeps what was decoded so far.
        if (i + 2 >= text.size())
            return false;
        int high = hex_value(text[i + 1]);
        int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        // "%41" gives 4 * 16 + 1 = 65, 'A'. The result is not scanned again, so "%2541" yields
        // "%41".
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

} // namespace OB
