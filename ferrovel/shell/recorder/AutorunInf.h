#pragma once

#include <JuceHeader.h>

/** The recorder's "autorun.inf" would start the application whenever the recorder is plugged in;
    the application comments its own start lines out with "#". */
namespace AutorunInf
{
/** The lines that are commented out: only exact matches, case included. */
const StringArray& getStartLines();

/** The file's bytes with "#" put in front of every start line; everything else, line ends and
    bytes that are not text included, stays as it was. */
MemoryBlock commentOutStartLines (const MemoryBlock& content);

/** Rewrites "autorun.inf" in the drive root when a start line needs commenting out. The new
    content goes to "autorun.new.inf" first, which then replaces the old file in one step, so the
    file is either the old or the new one. Returns false only when a needed rewrite failed. */
bool neutralise (const File& driveRoot);
} // namespace AutorunInf
