#pragma once

#include <JuceHeader.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace FerrovelTest
{
/** Seeded damage to a file's bytes for the bad-input tests: case n of a run is the same on every
    machine and every run, so a failure names the seed that shows it. Half of the changes land in a
    focus range (the headers and indexes, where a reader's decisions are made), the rest anywhere. */
class ByteMutations
{
public:
    using Bytes = std::vector<uint8_t>;

    ByteMutations (const Bytes& originalBytes, size_t focusStart, size_t focusEnd)
        : original (originalBytes),
          focusBegin (std::min (focusStart, originalBytes.size())),
          focusLimit (std::clamp (focusEnd, focusBegin, originalBytes.size()))
    {
    }

    /** The damaged bytes of case seed, with a line saying what was done in what. */
    Bytes make (uint32_t seed, juce::String& what) const
    {
        std::mt19937 random (seed);
        Bytes bytes = original;
        const int changes = 1 + (int) (random() % 3);
        what = "seed " + juce::String (seed) + ":";

        for (int i = 0; i < changes && ! bytes.empty(); ++i)
        {
            const auto& kind = kinds[random() % (sizeof (kinds) / sizeof (kinds[0]))];
            const size_t at = position (random, bytes.size());
            what << " " << kind.name << "@" << (int) at;
            kind.apply (bytes, at, random);
        }

        return bytes;
    }

private:
    struct Kind
    {
        const char* name;
        void (*apply) (Bytes&, size_t at, std::mt19937&);
    };

    size_t position (std::mt19937& random, size_t size) const
    {
        if (focusLimit > focusBegin && (random() & 1) != 0)
            return juce::jmin (size - 1, focusBegin + random() % (focusLimit - focusBegin));
        return random() % size;
    }

    static void flipBits (Bytes& b, size_t at, std::mt19937& r) { b[at] ^= (uint8_t) (1u << (r() % 8)); }

    static void extremeByte (Bytes& b, size_t at, std::mt19937& r)
    {
        static const uint8_t values[] = { 0x00, 0x01, 0x7F, 0x80, 0xFF };
        b[at] = values[r() % sizeof (values)];
    }

    /** A 32-bit size, count or offset field, either byte order, set to a value readers trip on. */
    static void extremeWord (Bytes& b, size_t at, std::mt19937& r)
    {
        static const uint32_t values[] = { 0, 1, 7, 8, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF8 };
        const uint32_t v = values[r() % (sizeof (values) / sizeof (values[0]))];
        const bool bigEndian = (r() & 1) != 0;

        for (size_t k = 0; k < 4 && at + k < b.size(); ++k)
            b[at + k] = (uint8_t) (v >> (bigEndian ? 8 * (3 - k) : 8 * k));
    }

    static void truncate (Bytes& b, size_t at, std::mt19937&) { b.resize (at); }

    static void eraseRange (Bytes& b, size_t at, std::mt19937& r)
    {
        const size_t n = juce::jmin (b.size() - at, (size_t) (1 + r() % 64));
        b.erase (b.begin() + (long) at, b.begin() + (long) (at + n));
    }

    static void repeatRange (Bytes& b, size_t at, std::mt19937& r)
    {
        const size_t n = juce::jmin (b.size() - at, (size_t) (1 + r() % 64));
        const Bytes copy (b.begin() + (long) at, b.begin() + (long) (at + n));
        b.insert (b.begin() + (long) at, copy.begin(), copy.end());
    }

    static void insertNoise (Bytes& b, size_t at, std::mt19937& r)
    {
        Bytes noise (1 + r() % 32);
        for (auto& x : noise)
            x = (uint8_t) r();
        b.insert (b.begin() + (long) at, noise.begin(), noise.end());
    }

    static constexpr Kind kinds[] = {
        { "flip", flipBits },        { "byte", extremeByte },    { "word", extremeWord },   { "word", extremeWord },
        { "cut", truncate },         { "erase", eraseRange },    { "repeat", repeatRange }, { "noise", insertNoise },
    };

    Bytes original;
    size_t focusBegin, focusLimit;
};
} // namespace FerrovelTest
