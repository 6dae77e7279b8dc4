#pragma once

#include <JuceHeader.h>

#include <functional>

/** Probes whether files can be made in the recorder's root folder (a write-protected card cannot).
    Nothing happens for an empty root. The probe file is made anew and removed again; a file of the
    user's own is never opened. */
void checkRecorderWritable (const String& rootPath);

/** The result of the last probe; false before any probe. */
bool isRecorderWritable();

/** How the probe makes its file. Tests replace it: running as the superuser, they cannot make a
    folder that refuses files. */
enum class ProbeFileResult
{
    created,
    alreadyExists,
    failed
};

using ProbeFileCreator = std::function<ProbeFileResult (const File& probeFile)>;

/** Replaces the probe's way of making its file; an empty function restores the system's. */
void setProbeFileCreatorForTesting (ProbeFileCreator creator);
