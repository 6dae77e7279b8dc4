#pragma once

#include <JuceHeader.h>

/** The check every XML document passes before the toolkit's parser sees it.

    The toolkit's parser recurses once per level of nesting (and so does the element tree it builds
    when it is deleted), reads any bytes as UTF-8, expands the entities of a document type
    declaration without limit and reads the files it names. So a document is only handed to it
    when it is text in UTF-8 or UTF-16 (with its byte order mark), declares no other encoding and no
    document type, and is built of plain markup that the parser reads the way this check does:
    start tags with quoted attribute values, end tags, comments, CDATA sections and text whose
    references are the five predefined ones or characters (processing instructions only before the
    document element: inside it one followed by text keeps the parser going round for ever). Its
    elements are nested no deeper than maxNestingDepth. Anything else is refused as a document that
    is not well-formed.

    Element names are the toolkit's: letters, digits, '_', '-', ':' and '.', a digit first included
    (the message files name elements by number). End tags close the open element whatever they
    name, and what follows the document element is not read, as with the toolkit.

    Both functions keep no state and may be called from any thread; the check takes one pass over
    the text and no more memory than the text. */
namespace XmlInputCheck
{
/** The application's own documents nest fewer than ten levels. */
constexpr int maxNestingDepth = 256;

/** The bytes of a document as text: UTF-8 (a byte order mark is skipped) or UTF-16 after its byte
    order mark. False, with text empty, for bytes that are not such text: malformed or overlong
    sequences, surrogates, values beyond U+10FFFF and NUL characters. */
bool decode (const void* data, size_t numBytes, String& text);

/** True when the text is a document the parser may be given (see above). */
bool isReadable (const String& text);
} // namespace XmlInputCheck
