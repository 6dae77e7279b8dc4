/*
 * Copies a WAV file block by block into a WavRewrite at the lower rate, and the source is replaced
 * only by the commit at the end, once every block has been written.
 */
#include "effects/DownSampling.h"
#include "effects/WavRewrite.h"

DownSampling::DownSampling (juce::String path, int target) : sourcePath (std::move (path)), targetRate (target) {}

bool DownSampling::run()
{
    WavRewrite rewrite { juce::File (sourcePath) };

    if (! rewrite.openReader())
        return false;

    sourceRate = (int) rewrite.getReader().sampleRate;

    // An output block has room for as many frames as its input block, no more.
    if (targetRate <= 0 || sourceRate < targetRate)
        return false;

    if (! rewrite.openWriter ((double) targetRate, (int) rewrite.getReader().bitsPerSample))
        return false;

    constexpr int blockSize = 1000;
    int inLeft[blockSize] = {}, inRight[blockSize] = {}, outLeft[blockSize] = {}, outRight[blockSize] = {};
    int* in[] = { inLeft, inRight };
    int* out[] = { outLeft, outRight };
    const double ratioOut = (double) targetRate / (double) sourceRate;
    const double ratioIn = (double) sourceRate / (double) targetRate;
    const auto length = rewrite.getLength();

    for (juce::int64 position = 0; position < length; position += blockSize)
    {
        const int m = (int) juce::jmin ((juce::int64) blockSize, length - position);

        if (! rewrite.read (in, position, m))
            return false;

        // The cast drops the fraction: from 96,000 to 44,100 Hz a full block gives 0.459375 x 1000
        // = 459 frames.
        const int n = juce::jmin (m, (int) (ratioOut * m));

        for (int i = 0; i < n; ++i)
        {
            // At the same rates ratioIn is about 2.177, so output frame 458 takes input frame 997;
            // the cap keeps the index within the m frames just read.
            const int from = juce::jmin (m - 1, (int) (ratioIn * i));
            outLeft[i] = inLeft[from];
            outRight[i] = inRight[from];
        }

        if (! rewrite.write (out, n))
            return false;
    }

    return rewrite.commit();
}
