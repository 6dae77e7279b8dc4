/*
 * Defines how a host and an effect library meet. The host calls the library's entry with a
 * HostCallback and gets an EffectInterface, whose record leads through AEffect::object to the C++
 * effect; it then works through the virtual operations, while the effect talks back through
 * hostRequest with an opcode. Many default bodies decline with false, 0 or an empty text, and an
 * effect overrides what it supports. Compiled code finds a virtual operation by its place in the
 * class, so adding, removing or reordering one means rebuilding host and libraries together.
 */
#pragma once

// The effect interface shared by the application and the DSP effect libraries: the C record an
// effect shows its host, and the classes whose virtual operations the host calls. Both sides
// compile this one declaration, so the record's fields and the operations are reached by name;
// nothing here depends on byte offsets or slot numbers.

#include <cstdint>

struct AEffect;
class AudioEffect;

using EffectDispatcherProc = intptr_t (*) (AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using EffectProcessProc = void (*) (AEffect*, float** inputs, float** outputs, int32_t frames);
using EffectProcessDoubleProc = void (*) (AEffect*, double** inputs, double** outputs, int32_t frames);
using EffectSetParameterProc = void (*) (AEffect*, int32_t index, float value);
using EffectGetParameterProc = float (*) (AEffect*, int32_t index);

/** The host's answer to an effect's requests; same call shape as the dispatcher. */
using HostCallback = intptr_t (*) (AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

// DspLoader compares this with a record's magic before it uses object or dispatcher, so that an
// unrelated record is not followed.
constexpr int32_t kEffectMagic = 0x56737450;        // 'VstP'
constexpr int32_t kEffectDefaultId = 0x4E6F4566;    // 'NoEf'
constexpr int32_t kEffectIdentifyAnswer = 0x4E764566; // 'NvEf'

// Each value is one bit of AEffect::flags, so they combine: 0x10 | 0x1000 = 0x1010 announces both
// float and double replacing.
enum EffectFlags : int32_t
{
    effectHasClip = 0x2,
    effectHasMeter = 0x4,
    effectCanMono = 0x8,
    effectCanReplace = 0x10,
    effectProgramsAreChunks = 0x20,
    effectIsSynth = 0x100,
    effectNoSoundInStop = 0x200,
    effectExternalAsync = 0x400,
    effectExternalBuffer = 0x800,
    effectCanDoubleReplace = 0x1000
};

/** The C record of an effect, in the natural layout of the platform. */
struct AEffect
{
    // On a 64-bit platform the compiler leaves four bytes after magic so that the dispatcher
    // pointer is aligned; packing this struct would shift the fields for libraries built without
    // it.
    int32_t magic;
    EffectDispatcherProc dispatcher;
    EffectProcessProc process;
    EffectSetParameterProc setParameter;
    EffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    // Held as void*, so it must be stored from an AudioEffect* and cast back to that same type, as
    // DspLoader does, before any step down to a derived class.
    void* object; // the AudioEffect that owns the record
    void* user;
    int32_t uniqueID;
    int32_t version;
    EffectProcessProc processReplacing;
    EffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

/** What a library's entry point returns: the second word leads to the effect's record. */
struct EffectInterface
{
    // DspLoader does not read it, but it must stay first, because it keeps record in the second
    // word.
    void* header;
    AEffect* record;
};

/** The entry point a DSP library exports ("JTypeIF" or "getinterface"). */
using EffectEntryProc = EffectInterface* (*) (HostCallback);

/** The 156-byte parameter properties record. */
struct EffectParameterProperties
{
    float stepFloat, smallStepFloat, largeStepFloat;
    char label[64];
    int32_t flags, minInteger, maxInteger, stepInteger, largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex, category, numParametersInCategory, reserved;
    char categoryLabel[24];
    char future[20];
};
// The sum is 12 bytes of floats + 64 + 20 of integers + 8 + 8 of short integers + 24 + 20 = 156,
// with no padding; a field changed in size stops the build here.
static_assert (sizeof (EffectParameterProperties) == 156, "the properties record is 156 bytes");

struct EffectSpeakerProperties
{
    float azimuth, elevation, radius, reserved;
    char name[64];
    int32_t type;
    char future[28];
};
// The sum is 16 bytes of floats + 64 + 4 + 28 = 112. The size matters because speakers stand back
// to back in EffectSpeakerArrangement.
static_assert (sizeof (EffectSpeakerProperties) == 112, "a speaker is 112 bytes");

struct EffectSpeakerArrangement
{
    int32_t type;
    int32_t numChannels;
    // The array runs past its declared length: the struct needs 8 + 112 x numChannels bytes, 232
    // for stereo, while sizeof gives 120. Memory has to be sized by that sum, and plain assignment
    // copies only the first speaker.
    EffectSpeakerProperties speakers[1]; // numChannels of them follow
};

/** A plug-in editor; the effects of this system have none, the dispatcher forwards to it when one exists. */
class AEffEditor
{
public:
    virtual ~AEffEditor() = default;
    // Clears the pointer before answering false, so rect itself must not be null.
    virtual bool getRect (void** rect) { *rect = nullptr; return false; }
    virtual bool open (void*) { return false; }
    virtual void close() {}
    virtual void idle() {}
    virtual bool onKeyDown (int32_t, int32_t, int32_t) { return false; }
    virtual bool onKeyUp (int32_t, int32_t, int32_t) { return false; }
    virtual bool setKnobMode (int32_t) { return false; }
};

/** The base effect. Its operations are declared in the order effects and hosts rely on. */
class AudioEffect
{
public:
    AudioEffect (HostCallback host, int32_t numPrograms, int32_t numParams);
    virtual ~AudioEffect();

    virtual intptr_t dispatcher (int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    // Only stores the rate; an effect that derives coefficients from it overrides this and has to
    // keep sampleRate up to date as well, since getSampleRate returns that field.
    virtual void setSampleRate (float rate) { sampleRate = rate; }
    virtual void setBlockSize (int32_t size) { blockSize = size; }
    // The one operation of this class without a default: an effect must at least process floats.
    virtual void processReplacing (float** inputs, float** outputs, int32_t frames) = 0;
    // The default leaves the outputs untouched, so an effect that announces effectCanDoubleReplace
    // has to override it.
    virtual void processDoubleReplacing (double**, double**, int32_t) {}
    virtual void setParameter (int32_t, float) {}
    virtual float getParameter (int32_t) { return 0.0f; }
    virtual void setParameterAutomated (int32_t index, float value);
    virtual int32_t getProgram() { return curProgram; }
    virtual void setProgram (int32_t program) { curProgram = program; }
    virtual void setProgramName (char*) {}
    // This default and those for labels, displays and parameter names write an empty text, so the
    // caller finds a terminated string and must pass room for at least one byte.
    virtual void getProgramName (char* name) { *name = 0; }
    virtual void getParameterLabel (int32_t, char* text) { *text = 0; }
    virtual void getParameterDisplay (int32_t, char* text) { *text = 0; }
    virtual void getParameterName (int32_t, char* text) { *text = 0; }
    // Returns a size of 0 and leaves the data pointer unset, so callers must look at the size
    // before they use the pointer.
    virtual int32_t getChunk (void**, bool) { return 0; }
    virtual int32_t setChunk (void*, int32_t, bool) { return 0; }
    // Like setNumInputs, setNumOutputs and setInitialDelay, this writes straight into the record,
    // where the host can read the change without another call.
    virtual void setUniqueID (int32_t id) { cEffect.uniqueID = id; }
    virtual void setNumInputs (int32_t inputs) { cEffect.numInputs = inputs; }
    virtual void setNumOutputs (int32_t outputs) { cEffect.numOutputs = outputs; }
    virtual void canProcessReplacing (bool state) { setFlag (effectCanReplace, state); }
    virtual void canDoubleReplacing (bool state) { setFlag (effectCanDoubleReplace, state); }
    virtual void programsAreChunks (bool state) { setFlag (effectProgramsAreChunks, state); }
    virtual void setInitialDelay (int32_t delay) { cEffect.initialDelay = delay; }
    virtual AEffEditor* getEditor() { return editor; }
    // The record is a member of the effect, so this pointer is good only while the effect lives;
    // DspLoader closes the effect through it before releasing the library.
    virtual AEffect* getAeffect() { return &cEffect; }
    virtual float getSampleRate() { return sampleRate; }
    virtual int32_t getBlockSize() { return blockSize; }
    virtual int32_t getMasterVersion();
    virtual int32_t getCurrentUniqueId() { return (int32_t) hostRequest (2); }
    virtual void masterIdle() { hostRequest (3); }
    // An answer of 0 means connected, and value tells inputs (0) from outputs (1). Without a host
    // hostRequest gives 0, so each pin then counts as connected.
    virtual bool isInputConnected (int32_t input) { return hostRequest (4, input, 0) == 0; }
    virtual bool isOutputConnected (int32_t output) { return hostRequest (4, output, 1) == 0; }
    virtual void dB2string (float value, char* text, int32_t maxLength);
    virtual void Hz2string (float samples, char* text, int32_t maxLength);
    virtual void ms2string (float samples, char* text, int32_t maxLength);
    virtual void float2string (float value, char* text, int32_t maxLength);
    virtual void int2string (int32_t value, char* text, int32_t maxLength);
    virtual void process (float**, float**, int32_t) {}
    virtual float getVu() { return 0.0f; }
    virtual void hasVu (bool state) { setFlag (effectHasMeter, state); }
    virtual void hasClip (bool state) { setFlag (effectHasClip, state); }
    virtual void canMono (bool state) { setFlag (effectCanMono, state); }
    virtual void setRealtimeQualities (int32_t qualities) { cEffect.realQualities = qualities; }
    virtual void setOfflineQualities (int32_t qualities) { cEffect.offQualities = qualities; }

    /** Sends a request to the host; 0 without a host. */
    intptr_t hostRequest (int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    // Not virtual, so like hostRequest it takes no place in the order of operations.
    HostCallback getHostCallback() const { return hostCallback; }

protected:
    void setFlag (int32_t flag, bool state);

    // hostCallback, numPrograms, numParams and cEffect have no initial value here, so the
    // constructor has to give them one. The callback may be null, in which case host requests
    // yield 0.
    HostCallback hostCallback;
    AEffEditor* editor = nullptr;
    // In force until the host calls setSampleRate and setBlockSize. EffectChain works in blocks of
    // up to 2,000 frames, more than the 1,024 assumed here, so an effect that sizes buffers by
    // blockSize needs the host's figure first.
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    int32_t numPrograms;
    int32_t numParams;
    int32_t curProgram = 0;
    // Held by value, with its object field leading back to the owning effect; a copied effect
    // would carry a record that still leads to the original.
    AEffect cEffect;
};

/** The extended effect: the operations of the later interface, after those of AudioEffect. */
class AudioEffectX : public AudioEffect
{
public:
    using AudioEffect::AudioEffect;

    intptr_t dispatcher (int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
    void resume() override;

    virtual bool canParameterBeAutomated (int32_t) { return true; }
    virtual bool string2parameter (int32_t, char*) { return false; }
    // False means that the record was not filled in, so a caller must not read it then.
    virtual bool getParameterProperties (int32_t, EffectParameterProperties*) { return false; }
    virtual bool beginEdit (int32_t index) { return hostRequest (43, index) != 0; }
    virtual bool endEdit (int32_t index) { return hostRequest (44, index) != 0; }
    virtual bool getProgramNameIndexed (int32_t, int32_t, char*) { return false; }
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }
    virtual int32_t beginLoadBank (void*) { return 0; }
    virtual int32_t beginLoadProgram (void*) { return 0; }
    // Tells the host that the record has changed; the new counts or delay must already be in
    // cEffect when this is called.
    virtual bool ioChanged() { return hostRequest (13) != 0; }
    virtual double updateSampleRate();
    virtual int32_t updateBlockSize();
    virtual int32_t getInputLatency() { return (int32_t) hostRequest (18); }
    virtual int32_t getOutputLatency() { return (int32_t) hostRequest (19); }
    virtual bool getInputProperties (int32_t, void*) { return false; }
    virtual bool getOutputProperties (int32_t, void*) { return false; }
    virtual bool setSpeakerArrangement (EffectSpeakerArrangement*, EffectSpeakerArrangement*) { return false; }
    virtual bool getSpeakerArrangement (EffectSpeakerArrangement** in, EffectSpeakerArrangement** out);
    virtual bool setBypass (bool) { return false; }
    virtual bool setPanLaw (int32_t, float) { return false; }
    virtual bool setProcessPrecision (int32_t) { return false; }
    virtual int32_t getNumMidiInputChannels() { return 0; }
    virtual int32_t getNumMidiOutputChannels() { return 0; }
    // The pointer comes from the host and is null without one, so it has to be checked before use.
    // filter travels in value, not in index.
    virtual void* getTimeInfo (int32_t filter) { return (void*) hostRequest (7, 0, filter); }
    virtual int32_t getCurrentProcessLevel() { return (int32_t) hostRequest (23); }
    virtual int32_t getAutomationState() { return (int32_t) hostRequest (24); }
    virtual int32_t processEvents (void*) { return 0; }
    virtual int32_t startProcess() { return 0; }
    virtual int32_t stopProcess() { return 0; }
    virtual bool processVariableIo (void*) { return false; }
    virtual int32_t setTotalSampleToProcess (int32_t value) { return value; }
    virtual bool getHostVendorString (char* text) { return hostRequest (32, 0, 0, text) != 0; }
    virtual bool getHostProductString (char* text) { return hostRequest (33, 0, 0, text) != 0; }
    virtual int32_t getHostVendorVersion() { return (int32_t) hostRequest (34); }
    virtual intptr_t hostVendorSpecific (int32_t a, intptr_t b, void* c, float d) { return hostRequest (35, a, b, c, d); }
    virtual int32_t canHostDo (char* text) { return (int32_t) hostRequest (37, 0, 0, text); }
    virtual int32_t getHostLanguage() { return (int32_t) hostRequest (38); }
    virtual void isSynth (bool state) { setFlag (effectIsSynth, state); }
    virtual void noTail (bool state) { setFlag (effectNoSoundInStop, state); }
    virtual int32_t getGetTailSize() { return 0; }
    virtual void* getDirectory() { return (void*) hostRequest (41); }
    virtual bool getEffectName (char*) { return false; }
    virtual bool getVendorString (char*) { return false; }
    virtual bool getProductString (char*) { return false; }
    virtual int32_t getVendorVersion() { return 0; }
    virtual intptr_t vendorSpecific (int32_t, intptr_t, void*, float) { return 0; }
    virtual int32_t canDo (char*) { return 0; }
    virtual int32_t getVstVersion() { return 2400; }
    // Follows the flag set by isSynth, so an effect has to call that before the host asks: 2 for a
    // synth, 0 otherwise.
    virtual int32_t getPlugCategory() { return (cEffect.flags & effectIsSynth) != 0 ? 2 : 0; }
    virtual int32_t getMidiProgramName (int32_t, void*) { return 0; }
    virtual int32_t getCurrentMidiProgram (int32_t, void*) { return -1; }
    virtual int32_t getMidiProgramCategory (int32_t, void*) { return 0; }
    virtual bool hasMidiProgramsChanged (int32_t) { return false; }
    virtual bool getMidiKeyName (int32_t, void*) { return false; }
    virtual bool updateDisplay() { return hostRequest (42) != 0; }
    virtual bool sizeWindow (int32_t width, int32_t height) { return hostRequest (15, width, height) != 0; }
    // A null record is refused here and the host is not called with it; closeFileSelector does the
    // same.
    virtual bool openFileSelector (void* select) { return select != nullptr && hostRequest (45, 0, 0, select) != 0; }
    virtual bool closeFileSelector (void* select) { return select != nullptr && hostRequest (46, 0, 0, select) != 0; }
    virtual int32_t getNextShellPlugin (char*) { return 0; }
    virtual bool allocateArrangement (EffectSpeakerArrangement** arrangement, int32_t numChannels);
    virtual bool deallocateArrangement (EffectSpeakerArrangement** arrangement);
    virtual bool copySpeaker (EffectSpeakerProperties* to, EffectSpeakerProperties* from);
    virtual bool matchArrangement (EffectSpeakerArrangement** to, EffectSpeakerArrangement* from);
    virtual bool offlineRead (void* task, int32_t option, bool readSource) { return hostRequest (26, readSource, option, task) != 0; }
    virtual bool offlineWrite (void* task, int32_t option) { return hostRequest (27, 0, option, task) != 0; }
    // numNewFiles goes into index and numFiles into value, the reverse of the parameter order
    // here.
    virtual bool offlineStart (void* files, int32_t numFiles, int32_t numNewFiles) { return hostRequest (25, numNewFiles, numFiles, files) != 0; }
    virtual int32_t offlineGetCurrentPass() { return (int32_t) hostRequest (28); }
    virtual int32_t offlineGetCurrentMetaPass() { return (int32_t) hostRequest (29); }
    virtual bool offlineNotify (void*, int32_t, bool) { return false; }
    virtual bool offlinePrepare (void*, int32_t) { return false; }
    virtual bool offlineRun (void*, int32_t) { return false; }
    // Holds a place in the order of operations: removing it would shift each virtual operation
    // declared after it, and a library built earlier would be called at the wrong one. The other
    // reserved operations do the same.
    virtual intptr_t reservedOperation122() { return 0; }
    virtual intptr_t reservedOperation123() { return 0; }
    virtual bool wantEvents (int32_t filter) { return hostRequest (6, 0, filter) != 0; }
    virtual int32_t tempoAt (int32_t position) { return (int32_t) hostRequest (10, 0, position); }
    virtual int32_t getNumAutomatableParameters() { return (int32_t) hostRequest (11); }
    virtual int32_t getParameterQuantization() { return (int32_t) hostRequest (12); }
    virtual int32_t reservedOperation128() { return 1; }
    virtual intptr_t reservedOperation129() { return 0; }
    virtual bool needIdle() { return hostRequest (14) != 0; }
    virtual AEffect* getPreviousPlug (int32_t input) { return (AEffect*) hostRequest (20, 0, input); }
    virtual AEffect* getNextPlug (int32_t output) { return (AEffect*) hostRequest (21, 0, output); }
    virtual intptr_t reservedOperation133() { return 0; }
    virtual intptr_t reservedOperation134() { return 0; }
    virtual int32_t willProcessReplacing() { return (int32_t) hostRequest (22); }
    virtual void setExternalAsync (bool state) { setFlag (effectExternalAsync, state); }
    virtual void setExternalBuffer (bool state) { setFlag (effectExternalBuffer, state); }
    virtual intptr_t reservedOperation138() { return 0; }
    virtual intptr_t reservedOperation139() { return 0; }
    // The rate travels in opt, the float slot, because index and value are integers and would drop
    // its fraction.
    virtual bool setOutputSampleRate (float rate) { return hostRequest (30, 0, 0, nullptr, rate) != 0; }
    virtual EffectSpeakerArrangement* getInputSpeakerArrangement() { return (EffectSpeakerArrangement*) hostRequest (49); }
    virtual EffectSpeakerArrangement* getOutputSpeakerArrangement() { return (EffectSpeakerArrangement*) hostRequest (31); }
    virtual bool openWindow (void* window) { return hostRequest (39, 0, 0, window) != 0; }
    virtual bool closeWindow (void* window) { return hostRequest (40, 0, 0, window) != 0; }
    // Writes both fields directly and does not go through setBlockSize or setSampleRate, so an
    // effect that reacts in those has to override this too.
    virtual void setBlockSizeAndSampleRate (int32_t size, float rate) { blockSize = size; sampleRate = rate; }
    virtual intptr_t reservedOperation146() { return 0; }
    virtual intptr_t reservedOperation147() { return 0; }
    virtual intptr_t reservedOperation148() { return 0; }
    virtual intptr_t reservedOperation149() { return 0; }
    virtual intptr_t reservedOperation150() { return 0; }
    virtual bool editFile (char* file) { return file != nullptr && hostRequest (48, 0, 0, file) != 0; }
};

/** Size of the text buffer that a library effect's displayForValue fills (terminator included). */
constexpr int kEffectDisplayTextSize = 64;

/** The effect a DSP library returns: after the operations of AudioEffectX come eight that this
    system does not use, then the one that tells which text a parameter would show for a value. */
class LibraryEffect : public AudioEffectX
{
public:
    using AudioEffectX::AudioEffectX;

    // These eight keep displayForValue at the position where the host looks for it, so none may be
    // dropped although they are not used.
    virtual intptr_t unusedOperation152() { return 0; }
    virtual intptr_t unusedOperation153() { return 0; }
    virtual intptr_t unusedOperation154() { return 0; }
    virtual intptr_t unusedOperation155() { return 0; }
    virtual intptr_t unusedOperation156() { return 0; }
    virtual intptr_t unusedOperation157() { return 0; }
    virtual intptr_t unusedOperation158() { return 0; }
    virtual intptr_t unusedOperation159() { return 0; }

    /** Writes into text (kEffectDisplayTextSize bytes) what parameter index would display for
        value; the parameter itself does not change. */
    virtual void displayForValue (int32_t index, float value, char* text) = 0;
};

/** Copies at most maxLength characters of source and terminates the text. */
void copyEffectText (char* destination, const char* source, int32_t maxLength);
