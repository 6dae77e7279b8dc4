/*
 * Reads the kernel's mount table below the root prefix and answers which mount holds a path. The
 * text is decoded, split into lines and parsed field by field, and escapes are undone only after
 * the split, so a space inside a mount point cannot break a line into wrong fields. Entries keep
 * the order of the table, which the lookup uses to choose between mounts on the same point.
 */
#include "platform/device/MountTable.h"

#include "platform/device/DeviceRoot.h"
#include "platform/device/SystemFile.h"

namespace DeviceLayer
{
namespace
{
    bool isOctalDigit (juce_wchar c) { return c >= '0' && c <= '7'; }

    bool isMajorMinor (const String& text)
    {
        auto colon = text.indexOfChar (':');
        return colon > 0 && colon < text.length() - 1
               && text.substring (0, colon).containsOnly ("0123456789")
               && text.substring (colon + 1).containsOnly ("0123456789");
    }

    // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
    bool parseLine (const String& line, MountEntry& entry)
    {
        StringArray fields;
        fields.addTokens (line, " ", {});
        fields.removeEmptyStrings (false);

        // The number of optional fields before the "-" varies, so the type and source are found
        // relative to it. In the line above it has index 7, which puts "ext3" at 8 and "/dev/root"
        // at 9.
        auto separator = fields.indexOf ("-");

        if (separator < 6 || fields.size() < separator + 3)
            return false;

        if (! fields[0].containsOnly ("0123456789") || ! isMajorMinor (fields[2]))
            return false;

        entry.mountId = fields[0].getIntValue();
        entry.majorMinor = fields[2];
        entry.root = MountTable::unescape (fields[3]);
        entry.mountPoint = MountTable::unescape (fields[4]);
        entry.fileSystemType = MountTable::unescape (fields[separator + 1]);
        entry.source = MountTable::unescape (fields[separator + 2]);

        // The entry is already filled in at this point, so a caller must drop it when the result
        // is false.
        return entry.mountPoint.startsWithChar ('/');
    }
} // namespace

String MountTable::unescape (const String& field)
{
    if (! field.containsChar ('\\'))
        return field;

    // The escapes stand for bytes; collect bytes and decode them once.
    MemoryOutputStream bytes;
    auto utf8 = field.toRawUTF8();
    const auto length = field.getNumBytesAsUTF8();

    for (size_t i = 0; i < length; ++i)
    {
        // The bound on i + 3 keeps all three digits inside the field; a backslash without them is
        // copied as it stands.
        if (utf8[i] == '\\' && i + 3 < length && isOctalDigit ((juce_wchar) utf8[i + 1])
            && isOctalDigit ((juce_wchar) utf8[i + 2]) && isOctalDigit ((juce_wchar) utf8[i + 3]))
        {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            const int value = (utf8[i + 1] - '0') * 64 + (utf8[i + 2] - '0') * 8 + (utf8[i + 3] - '0');

            // Three octal digits reach 511, which does not fit a byte; such values and zero stay
            // as literal text.
            if (value > 0 && value < 256)
            {
                bytes.writeByte ((char) value);
                // With the loop's own step this passes the backslash and its three digits.
                i += 3;
                continue;
            }
        }

        bytes.writeByte (utf8[i]);
    }

    return decodeEightBitText (static_cast<const char*> (bytes.getData()), bytes.getDataSize());
}

MountTable MountTable::parse (const String& text)
{
    MountTable table;
    StringArray lines;
    lines.addLines (text);

    for (auto& line : lines)
    {
        MountEntry entry;

        // A line that does not parse is skipped and the rest of the table is still used.
        if (parseLine (line, entry))
            table.entries.push_back (entry);
    }

    return table;
}

MountTable MountTable::read()
{
    MemoryBlock contents;

    // An unreadable table gives an empty one, so lookups in it find no mount.
    if (! readSystemFile (resolveSystemPath ("/proc/self/mountinfo"), contents))
        return {};

    return parse (decodeEightBitText (static_cast<const char*> (contents.getData()), contents.getSize()));
}

std::optional<MountEntry> MountTable::findCurrentMount (const String& systemPath)
{
    const auto table = read();

    // The entry is returned as a copy because the pointer leads into the local table.
    if (auto* mount = table.findMountContaining (systemPath))
        return *mount;

    return std::nullopt;
}

const MountEntry* MountTable::findMountContaining (const String& systemPath) const
{
    const MountEntry* best = nullptr;

    for (auto& entry : entries)
    {
        auto& point = entry.mountPoint;
        // The root needs its own test, since "/" + "/" would match no ordinary path. Elsewhere the
        // added slash keeps "/mnt/ab" out of "/mnt/a".
        const bool contains = point == "/" ? systemPath.startsWithChar ('/')
                                           : (systemPath == point || systemPath.startsWith (point + "/"));

        // The longest mount point wins: for "/media/usb/a", "/media/usb" (10 characters) beats "/"
        // (1). On equal length the later entry wins, so of two mounts on one point the last listed
        // is taken.
        if (contains && (best == nullptr || point.length() >= best->mountPoint.length()))
            best = &entry;
    }

    return best;
}
} // namespace DeviceLayer
