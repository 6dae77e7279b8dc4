#pragma once

// The spaces the reverb libraries model: hall (EFX3), plate (EFX7) and room (EFX8).

#include <vector>

/** The character of a reverb: its echo densities and colour. */
struct ReverbVoicing
{
    struct Reflection
    {
        double ms, gain;
    };

    std::vector<Reflection> early;   // first reflections, after the pre-delay and the input diffusion
    std::vector<double> combMs;      // parallel decaying combs
    std::vector<double> allpassMs;   // diffusion after the combs
    std::vector<double> diffuserMs;  // diffusion before the combs (dense onset)
    double diffuserGain;
    double stereoSpreadMs;           // the right channel's combs are longer by this
    double dampingBase;              // loop damping at a neutral tone
    double wetGain;
};

inline ReverbVoicing hallVoicing()
{
    return { { { 9.7, 0.3 }, { 16.3, 0.26 }, { 23.9, 0.22 }, { 31.1, 0.19 }, { 39.7, 0.16 }, { 46.3, 0.13 } },
             { 50.3, 56.1, 61.7, 67.9, 73.1, 79.3, 84.7, 90.1 },
             { 12.6, 9.8, 7.6, 5.1 },
             { 4.7, 3.6 },
             0.6, 1.3, 0.35, 1.2 };
}

inline ReverbVoicing plateVoicing()
{
    return { { { 1.3, 0.3 }, { 3.1, 0.27 }, { 5.9, 0.24 }, { 8.3, 0.2 }, { 11.7, 0.17 }, { 15.1, 0.14 } },
             { 19.1, 21.3, 23.9, 26.3, 29.1, 31.7, 34.3, 37.1 },
             { 6.1, 4.3, 3.1, 2.2 },
             { 1.4, 2.1, 3.7, 5.3 },
             0.7, 0.8, 0.1, 1.3 };
}

inline ReverbVoicing roomVoicing()
{
    return { { { 4.3, 0.35 }, { 7.1, 0.3 }, { 10.9, 0.25 }, { 14.3, 0.2 }, { 19.7, 0.15 } },
             { 25.3, 26.9, 28.9, 30.7, 32.2, 33.8, 35.3, 36.7 },
             { 5.0, 3.9, 2.6, 1.7 },
             {},
             0.0, 0.5, 0.25, 1.5 };
}
