// Effect chain and WAV processors against sox on the same 10-minute 48 kHz stereo WAV, like with
// like: the chain with one kind of stage on (its hall reverb; its compression, three bands and a
// limiter) beside sox doing that kind of work alone (reverb; compand), the normaliser beside sox's
// norm, the down-sampling beside sox's rate, and the whole chain (reverb, compression, normalising)
// beside sox doing the three in one run. FV_BENCH_MINUTES shortens the sound for a quick look.

#include "effects/DownSampling.h"
#include "effects/EffectChain.h"
#include "effects/JVSTEffect.h"
#include "effects/Normalizer.h"

#include <JuceHeader.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int rate = 48000;

double minutes()
{
    const char* text = std::getenv ("FV_BENCH_MINUTES");
    return text != nullptr ? juce::jmax (0.05, std::atof (text)) : 10.0;
}

juce::int64 frames() { return (juce::int64) (minutes() * 60.0 * rate); }

juce::File folder()
{
    // One folder per run: several runs may share the machine.
    static const juce::File f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("fv-bench-effects-" + juce::String ((int) getpid()));
    return f;
}

/** A deterministic, music-like test sound: a few drifting partials with a pulse, and some noise. */
const juce::File& source()
{
    static const juce::File file = []
    {
        folder().createDirectory();
        auto f = folder().getChildFile ("source.wav");
        f.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (f), rate, 2, 16, {}, 0));
        juce::Random random (1234);
        std::vector<int> l (4096), r (4096);
        const int* channels[] = { l.data(), r.data(), nullptr };

        for (juce::int64 start = 0; start < frames(); start += 4096)
        {
            const int n = (int) juce::jmin ((juce::int64) 4096, frames() - start);
            for (int i = 0; i < n; ++i)
            {
                const double t = (double) (start + i) / rate;
                const double pulse = 0.5 + 0.5 * std::sin (2.0 * M_PI * 2.0 * t);
                const double tone = 0.2 * std::sin (2.0 * M_PI * 110.0 * t) + 0.1 * std::sin (2.0 * M_PI * 440.0 * t * (1.0 + 0.001 * std::sin (t)))
                                    + 0.05 * std::sin (2.0 * M_PI * 3300.0 * t);
                const double noise = 0.02 * (random.nextDouble() * 2.0 - 1.0);
                l[(size_t) i] = (int) ((tone * pulse + noise) * 2147483647.0 * 0.8);
                r[(size_t) i] = (int) ((tone * (1.0 - 0.5 * pulse) - noise) * 2147483647.0 * 0.8);
            }
            writer->write (channels, n);
        }
        return f;
    }();
    return file;
}

/** The work file, the source's contents under another name. A hard link: what is measured
    replaces the file through a temporary one and never writes the source, and a copy would leave
    115 MB of unwritten pages whose writeback slowed the timed part (sox, which reads the source
    itself, never paid for it). */
juce::File freshCopy()
{
    auto work = folder().getChildFile ("work.wav");
    work.deleteFile();
    if (::link (source().getFullPathName().toRawUTF8(), work.getFullPathName().toRawUTF8()) != 0)
        source().copyFileTo (work);
    return work;
}

/** Processor seconds used so far by this process (who) or by its finished children. */
double cpuSeconds (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
           + 1.0e-6 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

/** Processor time beside the wall-clock time: on a shared machine the wall clock measures the
    load as much as the work, the processor time the work (ours in this process, sox's in its
    child process). */
class CpuClock
{
public:
    explicit CpuClock (int whoToMeasure) : who (whoToMeasure) {}
    void start() { begun = cpuSeconds (who); }
    void stop() { total += cpuSeconds (who) - begun; }
    void report (benchmark::State& state) const
    {
        state.counters["cpu_s"] = benchmark::Counter (total, benchmark::Counter::kAvgIterations);
    }

private:
    int who;
    double begun = 0.0, total = 0.0;
};

bool runSox (const juce::StringArray& effects)
{
    juce::StringArray args { "sox", source().getFullPathName(), folder().getChildFile ("sox.wav").getFullPathName() };
    args.addArray (effects);
    juce::ChildProcess process;
    if (! process.start (args, 0))
        return false;
    process.waitForProcessToFinish (-1);
    return process.getExitCode() == 0;
}

void reportAudio (benchmark::State& state);

/** sox doing the given effects on the source, its processor time beside. */
void runSox (benchmark::State& state, const juce::StringArray& effects)
{
    CpuClock cpu (RUSAGE_CHILDREN);
    for (auto _ : state)
    {
        cpu.start();
        if (! runSox (effects))
            state.SkipWithError ("sox is not available");
        cpu.stop();
    }
    cpu.report (state);
    reportAudio (state);
}

void reportAudio (benchmark::State& state)
{
    const double seconds = (double) frames() / rate;
    state.counters["realtime_x"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["samples_per_s"] = benchmark::Counter ((double) frames() * 2.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}

/** The chain over a fresh copy of the sound with the given menu entries (0: that part off). */
void runChain (benchmark::State& state, int reverb, int mastering, int normalize)
{
    EffectChain chain { juce::File (FV_BENCH_RESOURCES) };
    EffectChain::Selection selection;
    selection.reverb = reverb;
    selection.mastering = mastering;
    selection.normalize = normalize;

    CpuClock cpu (RUSAGE_SELF);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto work = freshCopy();
        state.ResumeTiming();
        cpu.start();
        if (! chain.run (work.getFullPathName(), false, selection))
            state.SkipWithError ("the chain failed");
        cpu.stop();
    }
    cpu.report (state);
    reportAudio (state);
}

/** One library's effect alone on 10 s of the test sound in memory, in the chain's blocks: the DSP
    without the files, per stage (the chain's time apart from reading, writing and its host). */
void runStage (benchmark::State& state, const char* library)
{
    constexpr int block = 1000, seconds = 10;
    JVSTEffect effect (juce::File (FV_BENCH_RESOURCES).getChildFile (library).getFullPathName(), block, rate);
    if (! effect.hasEffect())
    {
        state.SkipWithError ("the library did not load");
        return;
    }
    std::vector<double> left ((size_t) (rate * seconds)), right (left.size()), outLeft (left.size()), outRight (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        const double t = (double) i / rate;
        left[i] = 0.5 * std::sin (2.0 * M_PI * 110.0 * t) * (0.5 + 0.5 * std::sin (2.0 * M_PI * 2.0 * t));
        right[i] = 0.5 * std::sin (2.0 * M_PI * 440.0 * t);
    }
    for (auto _ : state)
        for (size_t done = 0; done < left.size(); done += block)
        {
            double* in[] = { left.data() + done, right.data() + done };
            double* out[] = { outLeft.data() + done, outRight.data() + done };
            effect.process (block, in, out);
        }
    state.counters["realtime_x"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Stage_HallReverb (benchmark::State& state) { runStage (state, "EFX3.so"); }
void BM_Stage_Compressor (benchmark::State& state) { runStage (state, "EFX2.so"); }
void BM_Stage_Crossover (benchmark::State& state) { runStage (state, "EFX4.so"); }
void BM_Stage_Limiter (benchmark::State& state) { runStage (state, "EFX5.so"); }

void BM_EffectChain (benchmark::State& state) { runChain (state, 2, 1, 1); }   // hall, compression, -1 dB
void BM_ChainReverb (benchmark::State& state) { runChain (state, 2, 0, 0); }   // the hall alone
void BM_ChainCompression (benchmark::State& state) { runChain (state, 0, 1, 0); }   // three bands and the limiter

void BM_Sox_Reverb (benchmark::State& state) { runSox (state, { "reverb", "50", "50", "100", "100", "20" }); }

void BM_Sox_Compand (benchmark::State& state) { runSox (state, { "compand", "0.02,0.2", "-60,-60,-30,-20,-20,-15,0,-10", "-3" }); }

void BM_Sox_ReverbCompandNorm (benchmark::State& state) { runSox (state, { "reverb", "50", "50", "100", "compand", "0.02,0.2", "-60,-60,-30,-20,-20,-15,0,-10", "-3", "norm", "-1" }); }

void BM_Normalizer (benchmark::State& state)
{
    CpuClock cpu (RUSAGE_SELF);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto work = freshCopy();
        state.ResumeTiming();
        cpu.start();
        Normalizer normalizer (work.getFullPathName());
        if (! normalizer.analyse() || ! normalizer.apply (normalizer.gainForLevel (-1)))
            state.SkipWithError ("normalising failed");
        cpu.stop();
    }
    cpu.report (state);
    reportAudio (state);
}

void BM_Sox_Norm (benchmark::State& state) { runSox (state, { "norm", "-1" }); }

void BM_DownSampling (benchmark::State& state)
{
    CpuClock cpu (RUSAGE_SELF);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto work = freshCopy();
        state.ResumeTiming();
        cpu.start();
        if (! DownSampling (work.getFullPathName(), 44100).run())
            state.SkipWithError ("down-sampling failed");
        cpu.stop();
    }
    cpu.report (state);
    reportAudio (state);
}

void BM_Sox_Rate (benchmark::State& state) { runSox (state, { "rate", "44100" }); }

BENCHMARK (BM_Stage_HallReverb)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_Stage_Compressor)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_Stage_Crossover)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_Stage_Limiter)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_EffectChain)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_Sox_ReverbCompandNorm)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_ChainReverb)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_Sox_Reverb)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_ChainCompression)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_Sox_Compand)->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
BENCHMARK (BM_Normalizer)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_Sox_Norm)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_DownSampling)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_Sox_Rate)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();

/** Console output plus the ratio of each of our cases to its sox peer (the medians of the
    repetitions when there are several). */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (auto& run : runs)
            if (! run.error_occurred)
            {
                const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
                if (median || run.run_type == Run::RT_Iteration)
                {
                    auto& m = measures[run.run_name.function_name][median ? 1 : 0];
                    m.wall = run.GetAdjustedRealTime();
                    const auto cpu = run.counters.find ("cpu_s");
                    m.cpu = cpu != run.counters.end() ? cpu->second.value : 0.0;
                }
            }
        ConsoleReporter::ReportRuns (runs);
    }

    void printRatios() const
    {
        const char* pairs[][2] = { { "BM_EffectChain", "BM_Sox_ReverbCompandNorm" },
                                   { "BM_ChainReverb", "BM_Sox_Reverb" },
                                   { "BM_ChainCompression", "BM_Sox_Compand" },
                                   { "BM_Normalizer", "BM_Sox_Norm" },
                                   { "BM_DownSampling", "BM_Sox_Rate" } };
        for (auto& pair : pairs)
        {
            auto ours = find (pair[0]), peer = find (pair[1]);
            if (ours.wall > 0 && peer.wall > 0)
                std::printf ("%s / %s time ratio: %.3f, processor time ratio: %.3f (%.3f s / %.3f s)\n", pair[0], pair[1],
                             ours.wall / peer.wall, peer.cpu > 0 ? ours.cpu / peer.cpu : 0.0, ours.cpu, peer.cpu);
        }
    }

private:
    struct Measure
    {
        double wall = 0.0, cpu = 0.0;
    };

    Measure find (const std::string& name) const
    {
        const auto found = measures.find (name);
        if (found == measures.end())
            return {};
        return found->second[1].wall > 0 ? found->second[1] : found->second[0];
    }

    std::map<std::string, std::array<Measure, 2>> measures;   // the last repetition's, the median
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    benchmark::Initialize (&argc, argv);
    source();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    folder().deleteRecursively();
    benchmark::Shutdown();
    return 0;
}
