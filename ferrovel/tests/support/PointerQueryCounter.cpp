// Compiled apart from the precompiled header: it needs the toolkit's X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/PointerQueryCounter.h"

#include <atomic>

namespace
{
using QueryPointer = juce::X11Symbols::XQueryPointer;

// Kept at file level because the replaced entry is a plain function pointer, which cannot carry an
// object.
QueryPointer original = nullptr;
std::atomic<int> queries { 0 };

Bool countingQueryPointer (::Display* display, ::Window window, ::Window* root, ::Window* child, int* rootX, int* rootY,
                           int* x, int* y, unsigned int* mask)
{
    ++queries;
    return original (display, window, root, child, rootX, rootY, x, y, mask);
}
} // namespace

namespace FerrovelTest
{
PointerQueryCounter::PointerQueryCounter()
{
    auto* symbols = juce::X11Symbols::getInstance();
    original = symbols->xQueryPointer;
    queries = 0;
    // Swapped in last, so the counting function already has an original to call. A second counter
    // alive at the same time would save the counting function as original, and a query would then
    // call itself without end.
    symbols->xQueryPointer = countingQueryPointer;
}

PointerQueryCounter::~PointerQueryCounter()
{
    juce::X11Symbols::getInstance()->xQueryPointer = original;
    original = nullptr;
}

int PointerQueryCounter::getCount() const
{
    return queries;
}
} // namespace FerrovelTest
