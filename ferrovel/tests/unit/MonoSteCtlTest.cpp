/*
 * Checks the stereo effect's arithmetic, its parameter texts, and the two searches that find a
 * parameter value for a wanted display. Parameters go by index: 0 switches the effect, 1 picks the
 * type, 2 is the input attenuation and 3 the intensity. The processing cases set all four through
 * one helper, while the other tests start from a new effect's defaults.
 */
#include "effects/MonoSteCtl.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The fields stand in the order of parameter indices 0 to 3.
struct Setting { float onOff, type, g, k; };

std::pair<float, float> run (Setting s, float l, float r)
{
    MonoSteCtl effect;
    effect.setParameter (0, s.onOff);
    effect.setParameter (1, s.type);
    effect.setParameter (2, s.g);
    effect.setParameter (3, s.k);
    float left[5] = { l, l, l, l, l }, right[5] = { r, r, r, r, r };
    // Input and output are the same buffers, so both channels must be read before either is
    // written. With 1 and 0 at intensity 0.5, a right channel computed from the new left 1.5 would
    // give -0.75 instead of -0.5.
    float* io[] = { left, right };
    effect.processReplacing (io, io, 5); // in place, through the four-frame loop and the rest
    // Sample 0 comes from the four-frame loop and sample 4 from the remainder, so this holds only
    // if both paths compute alike.
    EXPECT_EQ (left[0], left[4]);
    return { left[4], right[4] };
}

std::string display (MonoSteCtl& effect, int index)
{
    char text[64];
    effect.getParameterDisplay (index, text);
    return text;
}
} // namespace

TEST (MonoSteCtl, Processing)
{
    struct Case { Setting setting; float l, r, outL, outR; };
    // Type 1 widens: 1 + 0.5 * (1 - 0) = 1.5 and 0 + 0.5 * (0 - 1) = -0.5, so equal channels stay
    // equal. Type 0 adds the other channel: 0.5 * (0.25 + 0.5) = 0.375. Intensity 0, or the switch
    // at 0, leaves the input unchanged.
    for (auto c : { Case { { 1, 1, 1, 0 }, 0.3f, -0.2f, 0.3f, -0.2f },
                    Case { { 1, 0, 1, 0 }, 0.3f, -0.2f, 0.3f, -0.2f },
                    Case { { 0, 1, 0.5f, 1 }, 0.3f, -0.2f, 0.3f, -0.2f },
                    Case { { 1, 1, 1, 1 }, 0.4f, 0.4f, 0.4f, 0.4f },
                    Case { { 1, 1, 1, 0.5f }, 1.0f, 0.0f, 1.5f, -0.5f },
                    Case { { 1, 0, 1, 1 }, 0.25f, 0.5f, 0.75f, 0.75f },
                    Case { { 1, 0, 0.5f, 1 }, 0.25f, 0.5f, 0.375f, 0.375f } })
    {
        auto out = run (c.setting, c.l, c.r);
        EXPECT_FLOAT_EQ (out.first, c.outL);
        EXPECT_FLOAT_EQ (out.second, c.outR);
    }
}

TEST (MonoSteCtl, NamesLabelsAndDisplays)
{
    MonoSteCtl effect;
    char text[64];
    const char* names[] = { "Onf", "Type", "InputAttenuate", "Intensity" };
    const char* labels[] = { "", "", "dB", "%" };

    for (int i = 0; i < 4; ++i)
    {
        effect.getParameterName (i, text);
        EXPECT_STREQ (text, names[i]);
        effect.getParameterLabel (i, text);
        EXPECT_STREQ (text, labels[i]);
    }

    EXPECT_EQ (display (effect, 0), "On");
    EXPECT_EQ (display (effect, 1), "ST_to_Mono");
    EXPECT_EQ (display (effect, 2), "0.000000");
    EXPECT_EQ (display (effect, 3), "100");

    // The switch point is one half: 0.4999 still reads as off, while exactly 0.5 selects the upper
    // type.
    effect.setParameter (0, 0.4999f);
    effect.setParameter (1, 0.5f);
    effect.setParameter (2, 0.5f);
    effect.setParameter (3, 0.0f);
    EXPECT_EQ (display (effect, 0), "Off");
    EXPECT_EQ (display (effect, 1), "More_Stereo");
    // 20 * log10(0.5) is -6.0205999, and the text is cut after eight characters, not rounded.
    EXPECT_EQ (display (effect, 2), "-6.02059");
    EXPECT_EQ (display (effect, 3), "");
    effect.setParameter (2, 0.0f);
    EXPECT_EQ (display (effect, 2), "-oo");
    EXPECT_EQ (effect.getParameter (1), 0.5f);
    // An index past the four parameters reads as 0.
    EXPECT_EQ (effect.getParameter (7), 0.0f);
}

TEST (MonoSteCtl, DisplaySearches)
{
    MonoSteCtl effect;
    EXPECT_NEAR (findAttenuationForDecibels (effect, 0.0f), 1.0f, 1.0e-3f);
    // -80 dB is 10^(-80/20) = 0.0001. At -90 dB the formula would give about 0.00003, yet the
    // search is expected to return 0.
    EXPECT_FLOAT_EQ (findAttenuationForDecibels (effect, -80.0f), 0.0001f);
    EXPECT_NEAR (findAttenuationForDecibels (effect, -90.0f), 0.0f, 1.0e-6f);

    const float sixDb = findAttenuationForDecibels (effect, -6.0f);
    EXPECT_NEAR (sixDb, 0.5012f, 0.0002f);
    effect.setParameter (2, sixDb);
    // Only the leading characters are compared, since the search gets close to -6 dB without
    // hitting it exactly.
    EXPECT_EQ (display (effect, 2).substr (0, 6), "-6.000");

    EXPECT_NEAR (findIntensityForPercent (effect, 100), 1.0f, 1.0e-3f);
    // Zero percent yields 0.0001 rather than 0, because at exactly 0 the display is empty.
    EXPECT_FLOAT_EQ (findIntensityForPercent (effect, 0), 0.0001f);
    const float half = findIntensityForPercent (effect, 50);
    effect.setParameter (3, half);
    EXPECT_EQ (display (effect, 3), "50");
}
