/*
 * Reads small kernel-made files with plain POSIX calls and turns their bytes into text or numbers.
 * The readers build on one another: the hexadecimal one on the text one, and that one on the raw
 * one and the decoder. Text and number are set only on success, while the raw reader clears its
 * block first and may leave part of a file in it when a later read fails.
 */
#include "platform/device/SystemFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace DeviceLayer
{
bool readSystemFile (const File& file, MemoryBlock& contents, size_t maxBytes)
{
    contents.reset();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    char buffer[4096];
    bool ok = true;

    while (contents.getSize() < maxBytes)
    {
        // The last piece shrinks to the room left: with a limit of 5000, a full first read of 4096
        // is followed by one of at most 904.
        const auto wanted = jmin (sizeof (buffer), maxBytes - contents.getSize());
        const auto got = ::read (fd, buffer, wanted);

        // A signal interrupted the read before any byte arrived, so the same piece is asked for
        // again.
        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            ok = false;
            break;
        }

        if (got == 0)
            break;

        contents.append (buffer, (size_t) got);
    }

    ::close (fd);
    return ok;
}

String decodeEightBitText (const char* data, size_t size)
{
    if (size == 0)
        return {};

    if (CharPointer_UTF8::isValidString (data, (int) size))
        return String::fromUTF8 (data, (int) size);

    String text;
    text.preallocateBytes (size * 2);

    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes the character
    // U+00E9. Such characters take two bytes in UTF-8, hence the doubled size above.
    for (size_t i = 0; i < size; ++i)
        text += (juce_wchar) (unsigned char) data[i];

    return text;
}

bool readAttributeText (const File& attribute, String& text)
{
    MemoryBlock contents;

    if (! readSystemFile (attribute, contents, 4096))
        return false;

    auto size = contents.getSize();
    auto* data = static_cast<const char*> (contents.getData());

    if (size > 0 && data[size - 1] == '\n')
        --size;

    // A NUL ends the text, as it would end the fixed-size field the attribute was made from.
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            size = i;
            break;
        }
    }

    text = decodeEightBitText (data, size);
    return true;
}

bool readHexAttribute (const File& attribute, int& value)
{
    String text;

    if (! readAttributeText (attribute, text))
        return false;

    text = text.trim();

    // Signs and a "0x" prefix are refused too. "2e4b" passes and gives 11851.
    if (text.isEmpty() || text.length() > 4 || ! text.containsOnly ("0123456789abcdefABCDEF"))
        return false;

    value = text.getHexValue32();
    return true;
}
} // namespace DeviceLayer
