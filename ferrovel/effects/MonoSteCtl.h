#pragma once

#include "effects/EffectFramework.h"

/** The built-in stereo-width stage: scales the input, then widens the stereo image ("More_Stereo")
    or blends each channel into the other ("ST_to_Mono"). */
class MonoSteCtl : public AudioEffectX
{
public:
    MonoSteCtl();
    ~MonoSteCtl() override = default;

    void processReplacing (float** inputs, float** outputs, int32_t frames) override;
    void setParameter (int32_t index, float value) override;
    float getParameter (int32_t index) override;
    void getParameterLabel (int32_t index, char* text) override;
    void getParameterDisplay (int32_t index, char* text) override;
    void getParameterName (int32_t index, char* text) override;

private:
    float onOffValue = 1.0f;
    float typeValue = 0.0f;
    float intensity = 1.0f;
    float attenuation = 1.0f;
    bool isOn = true;
    bool widens = false;
};

/** The parameter 3 value whose display reads the percentage. */
float findIntensityForPercent (MonoSteCtl& effect, int percent);

/** The parameter 2 value whose display reads the attenuation in dB. */
float findAttenuationForDecibels (MonoSteCtl& effect, float decibels);
