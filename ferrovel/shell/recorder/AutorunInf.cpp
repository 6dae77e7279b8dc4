/*
 * Disarms the start lines in a drive's "autorun.inf" by working on its raw bytes. neutralise loads
 * the file, has commentOutStartLines build the new content, and touches the drive only when the
 * two differ. A commented line no longer matches, so running it again changes nothing.
 */
#include "shell/recorder/AutorunInf.h"

namespace AutorunInf
{
const StringArray& getStartLines()
{
    static const StringArray lines { "open=JEXAFerrovel.exe",
                                     "ACTION=Start Ferrovel",
                                     "shell\\Start Ferrovel\\command=JEXAFerrovel.exe" };
    return lines;
}

namespace
{
// The text is not null-terminated, so its length is compared first and memcmp then stays within
// both texts. A trailing space already makes a line differ.
bool isStartLine (const char* text, size_t length)
{
    for (auto& line : getStartLines())
        if ((size_t) line.getNumBytesAsUTF8() == length && std::memcmp (line.toRawUTF8(), text, length) == 0)
            return true;

    return false;
}
} // namespace

MemoryBlock commentOutStartLines (const MemoryBlock& content)
{
    MemoryOutputStream out (content.getSize() + 16);
    const auto* bytes = static_cast<const char*> (content.getData());
    const size_t size = content.getSize();
    size_t lineStart = 0;

    while (lineStart < size)
    {
        // A line ends at CR, LF or CR LF, as the toolkit's line reader sees it.
        size_t lineEnd = lineStart;
        while (lineEnd < size && bytes[lineEnd] != '\r' && bytes[lineEnd] != '\n')
            ++lineEnd;

        // next moves past the line end, so the original line end is copied along with the line: in
        // "A\r\nB" lineEnd is 1 and next is 3. Each round therefore advances by at least one byte.
        size_t next = lineEnd;
        if (next < size && bytes[next] == '\r')
            ++next;
        if (next < size && bytes[next] == '\n' && (next == lineEnd || bytes[next - 1] == '\r'))
            ++next;

        if (isStartLine (bytes + lineStart, lineEnd - lineStart))
            out.writeByte ('#');

        out.write (bytes + lineStart, next - lineStart);
        lineStart = next;
    }

    return out.getMemoryBlock();
}

bool neutralise (const File& driveRoot)
{
    const auto autorun = driveRoot.getChildFile ("autorun.inf");

    if (! autorun.existsAsFile())
        return true;

    MemoryBlock original;
    if (! autorun.loadFileAsData (original))
        return false;

    const auto rewritten = commentOutStartLines (original);
    if (rewritten == original)
        return true;

    // Written afresh (never appended to a file left by an interrupted run), then swapped in.
    const auto replacement = driveRoot.getChildFile ("autorun.new.inf");
    // The block below closes the stream before the new file is swapped in or deleted.
    bool written = false;
    {
        replacement.deleteFile();
        FileOutputStream out (replacement);

        if (out.openedOk())
        {
            written = out.write (rewritten.getData(), rewritten.getSize());
            out.flush();
            // Written bytes may still sit in the stream's buffer, so a full drive can show up only
            // after the flush.
            written = written && out.getStatus().wasOk();
        }
    }

    if (written && replacement.replaceFileIn (autorun))
        return true;

    replacement.deleteFile();
    return false;
}
} // namespace AutorunInf
