#include "effects/EffectFramework.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct HostCall
{
    int32_t opcode, index;
    intptr_t value;
    void* ptr;
};

std::vector<HostCall> hostCalls;
intptr_t hostAnswer = 0;

intptr_t recordingHost (AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float)
{
    hostCalls.push_back ({ opcode, index, value, ptr });
    return hostAnswer;
}

/** Records which operation the dispatcher reached and with what. */
class ProbeEffect : public AudioEffectX
{
public:
    explicit ProbeEffect (HostCallback host = nullptr, int* deaths = nullptr)
        : AudioEffectX (host, 3, 2), deathCounter (deaths) {}
    ~ProbeEffect() override { if (deathCounter != nullptr) ++*deathCounter; }

    void processReplacing (float**, float**, int32_t) override {}
    void suspend() override { calls += "suspend "; }
    void resume() override { calls += "resume "; AudioEffectX::resume(); }
    void close() override { calls += "close "; }
    void setProgram (int32_t p) override { calls += "setProgram" + std::to_string (p) + " "; }
    void getParameterDisplay (int32_t index, char* text) override { copyEffectText (text, ("shown" + std::to_string (index)).c_str(), 16); }
    int32_t canDo (char* text) override { return std::string (text) == "receiveVstMidiEvent" && midi ? 1 : 0; }
    bool setBypass (bool state) override { calls += state ? "bypass " : "nobypass "; return true; }

    std::string calls;
    bool midi = false;

private:
    int* deathCounter;
};

std::string floatText (float value, int32_t maxLength = 63)
{
    ProbeEffect effect;
    char text[64];
    effect.float2string (value, text, maxLength);
    return text;
}
} // namespace

TEST (EffectFramework, ANewEffectsRecordHoldsTheDefaults)
{
    ProbeEffect effect;
    auto* record = effect.getAeffect();

    EXPECT_EQ (record->magic, 0x56737450);
    EXPECT_EQ (record->numInputs, 1);
    EXPECT_EQ (record->numOutputs, 2);
    EXPECT_EQ (record->flags, 0x10);
    EXPECT_EQ (record->uniqueID, 0x4E6F4566);
    EXPECT_EQ (record->version, 1);
    EXPECT_EQ (record->ioRatio, 1.0f);
    EXPECT_EQ (record->numPrograms, 3);
    EXPECT_EQ (record->numParams, 2);
    EXPECT_EQ (record->object, static_cast<void*> (static_cast<AudioEffect*> (&effect)));
    EXPECT_EQ (effect.getSampleRate(), 44100.0f);
    EXPECT_EQ (effect.getBlockSize(), 1024);
}

TEST (EffectFramework, IdentifyAnswersTheSameWhateverTheEffect)
{
    ProbeEffect effect;
    auto* record = effect.getAeffect();
    EXPECT_EQ (record->dispatcher (record, 22, 0, 0, nullptr, 0.0f), 0x4E764566);
}

TEST (EffectFramework, CloseThroughTheRecordDeletesTheEffect)
{
    int deaths = 0;
    auto* effect = new ProbeEffect (nullptr, &deaths);
    auto* record = effect->getAeffect();

    EXPECT_EQ (record->dispatcher (record, 1, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ (deaths, 1);
}

TEST (EffectFramework, DispatcherReachesTheOperations)
{
    ProbeEffect effect;
    auto* record = effect.getAeffect();
    auto send = [&] (int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
    { return record->dispatcher (record, opcode, index, value, ptr, opt); };
    char text[64] = {};

    send (10, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ (effect.getSampleRate(), 48000.0f);
    send (11, 0, 2000, nullptr, 0.0f);
    EXPECT_EQ (effect.getBlockSize(), 2000);
    send (12, 0, 0, nullptr, 0.0f);
    send (12, 0, 1, nullptr, 0.0f);
    send (2, 0, 2, nullptr, 0.0f);
    send (2, 0, 3, nullptr, 0.0f); // not below the number of programs
    EXPECT_EQ (send (44, 0, 1, nullptr, 0.0f), 1);
    EXPECT_EQ (effect.calls, "suspend resume setProgram2 bypass ");

    send (7, 5, 0, text, 0.0f);
    EXPECT_STREQ (text, "shown5");

    struct Answer { int32_t opcode; intptr_t value; intptr_t expected; };
    for (auto a : { Answer { 58, 0, 2400 }, Answer { 35, 0, 0 }, Answer { 26, 0, 1 }, Answer { 73, 777, 777 },
                    Answer { 63, 0, -1 }, Answer { 13, 0, 0 }, Answer { 59, 0, 0 }, Answer { 9999, 0, 0 },
                    Answer { 56, 0, 0 }, Answer { 3, 0, 0 } })
        EXPECT_EQ (send (a.opcode, 0, a.value, nullptr, 0.0f), a.expected) << a.opcode;

    char name[] = "receiveVstMidiEvent";
    EXPECT_EQ (send (51, 0, 0, name, 0.0f), 0);
    effect.isSynth (true);
    EXPECT_EQ (send (35, 0, 0, nullptr, 0.0f), 2);
}

TEST (EffectFramework, WithoutAHostRequestsAnswerTheDefaults)
{
    ProbeEffect effect;
    EXPECT_EQ (effect.getMasterVersion(), 1);
    EXPECT_TRUE (effect.isInputConnected (0));
    EXPECT_TRUE (effect.isOutputConnected (1));
    EXPECT_EQ (effect.getTimeInfo (0), nullptr);
    EXPECT_EQ (effect.updateSampleRate(), 44100.0);
}

TEST (EffectFramework, HostRequestsCarryTheirNumbers)
{
    hostCalls.clear();
    hostAnswer = 0;
    ProbeEffect effect (recordingHost);
    effect.midi = true;

    effect.masterIdle();
    effect.isOutputConnected (3);
    effect.beginEdit (4);
    effect.sizeWindow (640, 480);
    effect.resume(); // asks for events because it can receive them
    effect.openFileSelector (nullptr); // only with a record given

    ASSERT_EQ (hostCalls.size(), 5u);
    EXPECT_EQ (hostCalls[0].opcode, 3);
    EXPECT_EQ (hostCalls[1].opcode, 4);
    EXPECT_EQ (hostCalls[1].index, 3);
    EXPECT_EQ (hostCalls[1].value, 1);
    EXPECT_EQ (hostCalls[2].opcode, 43);
    EXPECT_EQ (hostCalls[2].index, 4);
    EXPECT_EQ (hostCalls[3].opcode, 15);
    EXPECT_EQ (hostCalls[3].value, 480);
    EXPECT_EQ (hostCalls[4].opcode, 6);

    hostAnswer = 48000;
    EXPECT_EQ (effect.updateSampleRate(), 48000.0);
    EXPECT_EQ (effect.getMasterVersion(), 48000);
}

TEST (EffectFramework, TextFormatting)
{
    struct Case { float value; int32_t maxLength; const char* expected; };
    for (auto c : { Case { 6.0f, 63, "6.000000" }, Case { 12.5f, 63, "12.50000" }, Case { -6.5f, 63, "-6.50000" },
                    Case { 0.0f, 63, "0.000000" }, Case { 1.0e9f, 63, "Huge!" }, Case { -1.0e8f, 63, "Huge!" },
                    Case { 6.0f, 3, "6.0" }, Case { 12345678.0f, 63, "12345678" } })
        EXPECT_EQ (floatText (c.value, c.maxLength), c.expected) << c.value;

    ProbeEffect effect;
    char text[64];
    struct IntCase { int32_t value; const char* expected; };
    for (auto c : { IntCase { 0, "" }, IntCase { 42, "42" }, IntCase { -7, "-7" }, IntCase { 100000000, "Huge!" },
                    IntCase { INT32_MIN, "-2147483648" } })
    {
        effect.int2string (c.value, text, 63);
        EXPECT_STREQ (text, c.expected) << c.value;
    }

    effect.dB2string (0.5f, text, 63);
    EXPECT_STREQ (text, "-6.02059");
    effect.dB2string (0.0f, text, 63);
    EXPECT_STREQ (text, "-oo");
    effect.Hz2string (0.0f, text, 63);
    EXPECT_STREQ (text, "0.000000");
    effect.ms2string (441.0f, text, 63);
    EXPECT_STREQ (text, "10.00000");
}

TEST (EffectFramework, SpeakerArrangements)
{
    ProbeEffect effect;
    EffectSpeakerArrangement* source = nullptr;
    ASSERT_TRUE (effect.allocateArrangement (&source, 3));
    EXPECT_EQ (source->numChannels, 3);
    std::strcpy (source->speakers[2].name, "Rear");
    source->speakers[2].azimuth = 1.5f;

    EffectSpeakerArrangement* copy = nullptr;
    ASSERT_TRUE (effect.matchArrangement (&copy, source));
    EXPECT_STREQ (copy->speakers[2].name, "Rear");
    EXPECT_EQ (copy->speakers[2].azimuth, 1.5f);

    EXPECT_FALSE (effect.allocateArrangement (&copy, -1));
    effect.deallocateArrangement (&copy);
    effect.deallocateArrangement (&source);
    EXPECT_EQ (source, nullptr);
}
