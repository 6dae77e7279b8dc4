/*
 * Unit tests that drive an effect the way a host does, by sending numbered opcodes through the
 * record's dispatcher pointer or the effect's own dispatcher, and then look at what was called,
 * returned or written. Two small subclasses stand in for real effects: one logs calls as text, the
 * other logs slot numbers. Requests in the other direction, from effect to host, land in a
 * callback that stores them in a file-wide list and returns a file-wide answer. Because both
 * outlive a test, a test using that callback has to reset them before it starts.
 */
#include "effects/EffectFramework.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// One request as the host callback received it. The float argument is not kept, so tests cannot
// check it here.
struct HostCall
{
    int32_t opcode, index;
    intptr_t value;
    void* ptr;
};

std::vector<HostCall> hostCalls;
// Returned for each request whatever its opcode, and it keeps its last value after a test ends.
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
    // The base takes the number of programs first and parameters second: 3 and 2 here, which the
    // tests on the record and on opcode 2 rely on.
    explicit ProbeEffect (HostCallback host = nullptr, int* deaths = nullptr)
        : AudioEffectX (host, 3, 2), deathCounter (deaths) {}
    // Counts through a pointer to the test's own variable, so the result can still be read once
    // the effect is gone. That variable must outlive the effect.
    ~ProbeEffect() override { if (deathCounter != nullptr) ++*deathCounter; }

    void processReplacing (float**, float**, int32_t) override {}
    void suspend() override { calls += "suspend "; }
    // The base call has to stay: it is what sends the host the request for events that the host
    // test expects.
    void resume() override { calls += "resume "; AudioEffectX::resume(); }
    void close() override { calls += "close "; }
    // Only logs and does not pass the number on, so getProgram still answers 0 after a program
    // change.
    void setProgram (int32_t p) override { calls += "setProgram" + std::to_string (p) + " "; }
    void getParameterDisplay (int32_t index, char* text) override { copyEffectText (text, ("shown" + std::to_string (index)).c_str(), 16); }
    // The condition groups as (name matches && midi) ? 1 : 0. The text must not be null, since a
    // std::string is built from it.
    int32_t canDo (char* text) override { return std::string (text) == "receiveVstMidiEvent" && midi ? 1 : 0; }
    bool setBypass (bool state) override { calls += state ? "bypass " : "nobypass "; return true; }

    std::string calls;
    bool midi = false;

private:
    int* deathCounter;
};

/** Notes the slot of every operation the dispatcher reaches. */
class SlotEffect : public AudioEffectX
{
public:
    SlotEffect() : AudioEffectX (nullptr, 0, 0) {}

    void processReplacing (float**, float**, int32_t) override {}
    void open() override { reached.push_back (2); }
    void close() override { reached.push_back (3); }
    int32_t getProgram() override { reached.push_back (13); return 0; }
    void setProgramName (char*) override { reached.push_back (15); }
    void getProgramName (char*) override { reached.push_back (16); }
    void getParameterLabel (int32_t, char*) override { reached.push_back (17); }
    void getParameterDisplay (int32_t, char*) override { reached.push_back (18); }
    void getParameterName (int32_t, char*) override { reached.push_back (19); }
    void setSampleRate (float) override { reached.push_back (6); }
    void setBlockSize (int32_t) override { reached.push_back (7); }
    int32_t getChunk (void**, bool) override { reached.push_back (20); return 0; }
    int32_t setChunk (void*, int32_t, bool) override { reached.push_back (21); return 0; }
    int32_t processEvents (void*) override { reached.push_back (77); return 0; }
    bool canParameterBeAutomated (int32_t) override { reached.push_back (50); return true; }
    bool string2parameter (int32_t, char*) override { reached.push_back (51); return true; }
    bool getProgramNameIndexed (int32_t, int32_t, char*) override { reached.push_back (55); return true; }
    bool getInputProperties (int32_t, void*) override { reached.push_back (65); return true; }
    bool getOutputProperties (int32_t, void*) override { reached.push_back (66); return true; }
    int32_t getPlugCategory() override { reached.push_back (99); return 0; }
    bool offlineNotify (void*, int32_t, bool) override { reached.push_back (119); return true; }
    bool offlinePrepare (void*, int32_t) override { reached.push_back (120); return true; }
    bool offlineRun (void*, int32_t) override { reached.push_back (121); return true; }
    bool processVariableIo (void*) override { reached.push_back (80); return true; }
    bool setSpeakerArrangement (EffectSpeakerArrangement*, EffectSpeakerArrangement*) override { reached.push_back (67); return true; }
    bool setBypass (bool) override { reached.push_back (69); return true; }
    bool getEffectName (char*) override { reached.push_back (92); return true; }
    bool getVendorString (char*) override { reached.push_back (93); return true; }
    bool getProductString (char*) override { reached.push_back (94); return true; }
    int32_t getVendorVersion() override { reached.push_back (95); return 0; }
    intptr_t vendorSpecific (int32_t, intptr_t, void*, float) override { reached.push_back (96); return 0; }
    int32_t canDo (char*) override { reached.push_back (97); return 0; }
    int32_t getGetTailSize() override { reached.push_back (90); return 0; }
    bool getParameterProperties (int32_t, EffectParameterProperties*) override { reached.push_back (52); return true; }
    int32_t getVstVersion() override { reached.push_back (98); return 0; }
    int32_t getMidiProgramName (int32_t, void*) override { reached.push_back (100); return 0; }
    int32_t getCurrentMidiProgram (int32_t, void*) override { reached.push_back (101); return 0; }
    int32_t getMidiProgramCategory (int32_t, void*) override { reached.push_back (102); return 0; }
    bool hasMidiProgramsChanged (int32_t) override { reached.push_back (103); return true; }
    bool getMidiKeyName (int32_t, void*) override { reached.push_back (104); return true; }
    bool beginSetProgram() override { reached.push_back (56); return true; }
    bool endSetProgram() override { reached.push_back (57); return true; }
    bool getSpeakerArrangement (EffectSpeakerArrangement**, EffectSpeakerArrangement**) override { reached.push_back (68); return true; }
    int32_t getNextShellPlugin (char*) override { reached.push_back (109); return 0; }
    int32_t startProcess() override { reached.push_back (78); return 0; }
    int32_t stopProcess() override { reached.push_back (79); return 0; }
    int32_t setTotalSampleToProcess (int32_t) override { reached.push_back (81); return 0; }
    bool setPanLaw (int32_t, float) override { reached.push_back (70); return true; }
    int32_t beginLoadBank (void*) override { reached.push_back (58); return 0; }
    int32_t beginLoadProgram (void*) override { reached.push_back (59); return 0; }
    bool setProcessPrecision (int32_t) override { reached.push_back (71); return true; }
    int32_t getNumMidiInputChannels() override { reached.push_back (72); return 0; }
    int32_t getNumMidiOutputChannels() override { reached.push_back (73); return 0; }

    // Keeps order and repeats, so an operation reached twice shows up as two entries.
    std::vector<int> reached;
};

// The limit does not count the terminating zero: a limit of 3 yields the three characters "6.0".
// The default of 63 therefore just fits the 64-byte buffer.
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
    // The inner cast matters because a void pointer forgets its type: the record holds the address
    // of the AudioEffect part, and the comparison must use that same address.
    EXPECT_EQ (record->object, static_cast<void*> (static_cast<AudioEffect*> (&effect)));
    EXPECT_EQ (effect.getSampleRate(), 44100.0f);
    EXPECT_EQ (effect.getBlockSize(), 1024);
}

TEST (EffectFramework, IdentifyAnswersTheSameWhateverTheEffect)
{
    ProbeEffect effect;
    auto* record = effect.getAeffect();
    // The answer is a constant different from the uniqueID a new effect holds, 0x4E6F4566, so it
    // is not read from that field.
    EXPECT_EQ (record->dispatcher (record, 22, 0, 0, nullptr, 0.0f), 0x4E764566);
}

TEST (EffectFramework, CloseThroughTheRecordDeletesTheEffect)
{
    int deaths = 0;
    // Must come from new, because opcode 1 sent through the record deletes the effect. Neither
    // pointer may be used after that call.
    auto* effect = new ProbeEffect (nullptr, &deaths);
    auto* record = effect->getAeffect();

    EXPECT_EQ (record->dispatcher (record, 1, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ (deaths, 1);
}

TEST (EffectFramework, DispatcherReachesTheOperations)
{
    ProbeEffect effect;
    auto* record = effect.getAeffect();
    // Goes through the record as a host would. Opcode 1 must not be sent with it, since this
    // effect lives on the stack.
    auto send = [&] (int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
    { return record->dispatcher (record, opcode, index, value, ptr, opt); };
    char text[64] = {};

    // The sample rate travels in the float argument, whereas the block size below travels in
    // value.
    send (10, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ (effect.getSampleRate(), 48000.0f);
    send (11, 0, 2000, nullptr, 0.0f);
    EXPECT_EQ (effect.getBlockSize(), 2000);
    // One opcode covers both states: value 0 suspends and value 1 resumes.
    send (12, 0, 0, nullptr, 0.0f);
    send (12, 0, 1, nullptr, 0.0f);
    send (2, 0, 2, nullptr, 0.0f);
    send (2, 0, 3, nullptr, 0.0f); // not below the number of programs
    EXPECT_EQ (send (44, 0, 1, nullptr, 0.0f), 1);
    // With 3 programs, 2 is the highest number accepted, so the log holds setProgram2 and no
    // setProgram3.
    EXPECT_EQ (effect.calls, "suspend resume setProgram2 bypass ");

    // Index 5 is passed on although the effect has 2 parameters, so an override must cope with an
    // index out of range.
    send (7, 5, 0, text, 0.0f);
    EXPECT_STREQ (text, "shown5");

    struct Answer { int32_t opcode; intptr_t value; intptr_t expected; };
    // Opcode 73 hands its value back, shown by 777, and the unknown opcode 9999 gives 0.
    for (auto a : { Answer { 58, 0, 2400 }, Answer { 35, 0, 0 }, Answer { 26, 0, 1 }, Answer { 73, 777, 777 },
                    Answer { 63, 0, -1 }, Answer { 13, 0, 0 }, Answer { 59, 0, 0 }, Answer { 9999, 0, 0 },
                    Answer { 56, 0, 0 }, Answer { 3, 0, 0 } })
        EXPECT_EQ (send (a.opcode, 0, a.value, nullptr, 0.0f), a.expected) << a.opcode;

    char name[] = "receiveVstMidiEvent";
    // The name matches, but midi is still false, so the answer is 0.
    EXPECT_EQ (send (51, 0, 0, name, 0.0f), 0);
    effect.isSynth (true);
    // The same opcode gave 0 above; marking the effect as a synth turns the answer into 2.
    EXPECT_EQ (send (35, 0, 0, nullptr, 0.0f), 2);
}

TEST (EffectFramework, EveryOpcodeReachesItsOperation)
{
    struct Route { int32_t opcode; int slot; };
    const Route routes[] = { { 0, 2 }, { 1, 3 }, { 3, 13 }, { 4, 15 }, { 5, 16 }, { 6, 17 }, { 7, 18 }, { 8, 19 }, { 10, 6 }, { 11, 7 }, { 23, 20 }, { 24, 21 }, { 25, 77 }, { 26, 50 }, { 27, 51 }, { 29, 55 }, { 33, 65 }, { 34, 66 }, { 35, 99 }, { 38, 119 }, { 39, 120 }, { 40, 121 }, { 41, 80 }, { 42, 67 }, { 44, 69 }, { 45, 92 }, { 47, 93 }, { 48, 94 }, { 49, 95 }, { 50, 96 }, { 51, 97 }, { 52, 90 }, { 56, 52 }, { 58, 98 }, { 62, 100 }, { 63, 101 }, { 64, 102 }, { 65, 103 }, { 66, 104 }, { 67, 56 }, { 68, 57 }, { 69, 68 }, { 70, 109 }, { 71, 78 }, { 72, 79 }, { 73, 81 }, { 74, 70 }, { 75, 58 }, { 76, 59 }, { 77, 71 }, { 78, 72 }, { 79, 73 } };
    char text[64] = {};

    for (auto route : routes)
    {
        SlotEffect effect; // the dispatcher itself: the record's close would delete the effect
        effect.dispatcher (route.opcode, 0, 0, text, 0.0f);
        // Comparing with a one-element list also fails if a second operation is reached. The
        // braces matter: parentheses would build a vector of that many zeros.
        EXPECT_EQ (effect.reached, std::vector<int> { route.slot }) << "opcode " << route.opcode;
    }

    // Opcodes no operation answers to reach none of them.
    for (int32_t opcode : { 9, 16, 17, 18, 20, 21, 28, 30, 31, 32, 36, 37, 43, 46, 53, 54, 55, 57, 80, 200 })
    {
        SlotEffect effect;
        EXPECT_EQ (effect.dispatcher (opcode, 0, 0, text, 0.0f), 0) << opcode;
        EXPECT_TRUE (effect.reached.empty()) << opcode;
    }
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
    // Without this, canDo answers 0 and resume would not ask the host for events.
    effect.midi = true;

    effect.masterIdle();
    effect.isOutputConnected (3);
    effect.beginEdit (4);
    effect.sizeWindow (640, 480);
    effect.resume(); // asks for events because it can receive them
    effect.openFileSelector (nullptr); // only with a record given

    // Stops the test on a wrong count, because the lines below index the list directly.
    ASSERT_EQ (hostCalls.size(), 5u);
    EXPECT_EQ (hostCalls[0].opcode, 3);
    EXPECT_EQ (hostCalls[1].opcode, 4);
    EXPECT_EQ (hostCalls[1].index, 3);
    EXPECT_EQ (hostCalls[1].value, 1);
    EXPECT_EQ (hostCalls[2].opcode, 43);
    EXPECT_EQ (hostCalls[2].index, 4);
    EXPECT_EQ (hostCalls[3].opcode, 15);
    // The second size, 480, travels in value.
    EXPECT_EQ (hostCalls[3].value, 480);
    EXPECT_EQ (hostCalls[4].opcode, 6);

    hostAnswer = 48000;
    // A non-zero host answer replaces the default rate of 44100.
    EXPECT_EQ (effect.updateSampleRate(), 48000.0);
    EXPECT_EQ (effect.getMasterVersion(), 48000);
}

TEST (EffectFramework, TextFormatting)
{
    struct Case { float value; int32_t maxLength; const char* expected; };
    // Ordinary results are cut to eight characters, counting sign and point, so -6.5 has one
    // decimal fewer than 6.5 would. Numbers too long for that become "Huge!", while 12345678 just
    // fits and loses its point.
    for (auto c : { Case { 6.0f, 63, "6.000000" }, Case { 12.5f, 63, "12.50000" }, Case { -6.5f, 63, "-6.50000" },
                    Case { 0.0f, 63, "0.000000" }, Case { 1.0e9f, 63, "Huge!" }, Case { -1.0e8f, 63, "Huge!" },
                    Case { 6.0f, 3, "6.0" }, Case { 12345678.0f, 63, "12345678" } })
        EXPECT_EQ (floatText (c.value, c.maxLength), c.expected) << c.value;

    ProbeEffect effect;
    char text[64];
    struct IntCase { int32_t value; const char* expected; };
    // Zero gives an empty text here, unlike float2string, which writes "0.000000".
    for (auto c : { IntCase { 0, "" }, IntCase { 42, "42" }, IntCase { -7, "-7" }, IntCase { 100000000, "Huge!" },
                    IntCase { INT32_MIN, "-2147483648" } })
    {
        effect.int2string (c.value, text, 63);
        EXPECT_STREQ (text, c.expected) << c.value;
    }

    // 20 * log10 (0.5) is about -6.0205999. The text is cut, not rounded, hence "-6.02059" and not
    // "-6.02060".
    effect.dB2string (0.5f, text, 63);
    EXPECT_STREQ (text, "-6.02059");
    // The logarithm of zero has no finite value, so a fixed text stands for minus infinity.
    effect.dB2string (0.0f, text, 63);
    EXPECT_STREQ (text, "-oo");
    effect.Hz2string (0.0f, text, 63);
    EXPECT_STREQ (text, "0.000000");
    // 441 samples at the default rate of 44100 last 441 * 1000 / 44100 = 10 ms, so this result
    // depends on the rate.
    effect.ms2string (441.0f, text, 63);
    EXPECT_STREQ (text, "10.00000");
}

TEST (EffectFramework, SpeakerArrangements)
{
    ProbeEffect effect;
    EffectSpeakerArrangement* source = nullptr;
    ASSERT_TRUE (effect.allocateArrangement (&source, 3));
    EXPECT_EQ (source->numChannels, 3);
    // Index 2 is the last of the three speakers, so the checks on the copy show that copying runs
    // to the end.
    std::strcpy (source->speakers[2].name, "Rear");
    source->speakers[2].azimuth = 1.5f;

    EffectSpeakerArrangement* copy = nullptr;
    ASSERT_TRUE (effect.matchArrangement (&copy, source));
    EXPECT_STREQ (copy->speakers[2].name, "Rear");
    EXPECT_EQ (copy->speakers[2].azimuth, 1.5f);

    EXPECT_FALSE (effect.allocateArrangement (&copy, -1));
    // Takes the address of the pointer so that it can also set it to null, as the check on source
    // confirms.
    effect.deallocateArrangement (&copy);
    effect.deallocateArrangement (&source);
    EXPECT_EQ (source, nullptr);
}
