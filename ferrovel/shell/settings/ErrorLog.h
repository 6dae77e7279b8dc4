#pragma once

#include <JuceHeader.h>

/** Appends one entry to the error log "ErrlogFerrovel.log" in the setting folder: a line break, a
    line of 58 "*", the message, "Log started: " with the local date and time, and an empty line.
    A log larger than 128 KiB is first cut to its last 128 KiB, from their first line break on.
    Safe from any thread: entries written at the same time are all kept, one after the other. */
void writeErrorLog (const String& message);
