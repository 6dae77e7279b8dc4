#pragma once

#include <JuceHeader.h>

namespace DeviceLayer
{
/** Reads a kernel-made file (mount table, sysfs attribute) whole. Such files report a size of 0, so the
    toolkit's streams cannot be used; reading stops at maxBytes. False when the file cannot be read. */
bool readSystemFile (const File& file, MemoryBlock& contents, size_t maxBytes = 1 << 20);

/** A sysfs attribute as text: the bytes up to the one line end the kernel appends, everything else
    (blank padding included) kept. Bytes that are not UTF-8 are taken one character each. False when
    the attribute is missing or unreadable. */
bool readAttributeText (const File& attribute, String& text);

/** A sysfs attribute holding a hexadecimal number of at most 4 digits ("2e4b\n"). */
bool readHexAttribute (const File& attribute, int& value);

/** Bytes as text: UTF-8 when they are valid UTF-8, else one character per byte. */
String decodeEightBitText (const char* data, size_t size);
} // namespace DeviceLayer
