#pragma once

// Delay lines kept side by side so that the sample loops of a reverb run over plain arrays: every
// line of a bank has the same length and the same write position, each channel (lane) reads at a
// delay of its own. A loop runs over a segment in which no index wraps, so it needs no test per
// sample; the two channels travel together in one SSE2 vector.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace efx
{
/** The left and the right channel's values side by side (one SSE2 register). */
typedef double Pair __attribute__ ((vector_size (16)));

inline Pair pairOf (double v) { return Pair { v, v }; }

class DelayBank
{
public:
    /** lanes lines of length samples each (at least the longest delay read), all zero. */
    void resize (int lanes, int length)
    {
        size = std::max (1, length);
        data.assign ((size_t) (lanes * size), 0.0);
        write = 0;
    }

    /** The index of the sample written delay (0 .. length) samples before the one at index at. */
    int readIndex (int at, int delay) const { return wrap (at - delay + size); }

    /** An index that may have run up to one length past the end, brought back. */
    int wrap (int index) const { return index >= size ? index - size : index; }

    /** How many samples from these indexes on fit before any of them wraps. */
    template <size_t count>
    int span (int wanted, const int (&indexes)[count]) const
    {
        int n = wanted;
        for (size_t i = 0; i < count; ++i)
            n = std::min (n, size - indexes[i]);
        return n;
    }

    /** Calls body (offset, count) for each run of frames in which none of the indexes wraps;
        the indexes move along from one run to the next. */
    template <size_t count, typename Body>
    void forEachRun (int frames, int (&indexes)[count], Body&& body) const
    {
        for (int done = 0; done < frames;)
        {
            const int n = span (frames - done, indexes);
            body (done, n);
            for (auto& index : indexes)
                index = wrap (index + n);
            done += n;
        }
    }

    double* lane (int index) { return data.data() + (size_t) index * (size_t) size; }

    /** Where the next block begins to write; a block's loops all start here, then advance. */
    int writeIndex() const { return write; }
    void advance (int samples) { write = (write + samples) % size; }

private:
    std::vector<double> data;
    int size = 1, write = 0;
};
} // namespace efx
