#pragma once

namespace FerrovelTest
{
/** Counts the program's questions to the X server for the pointer while it lives: the toolkit's
    XQueryPointer entry is swapped for one that counts and passes on, and put back when this goes.
    One at a time; the display must be open (a window made). */
class PointerQueryCounter
{
public:
    PointerQueryCounter();
    ~PointerQueryCounter();

    int getCount() const;

    PointerQueryCounter (const PointerQueryCounter&) = delete;
    PointerQueryCounter& operator= (const PointerQueryCounter&) = delete;
};
} // namespace FerrovelTest
