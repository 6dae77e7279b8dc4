// One 1920 x 1080 frame of a 100-layer tree (solid, image, rounded-corner, translucent, bordered
// and rotated layers over a backdrop), flushed once and rendered through the renderer exports by
// the Direct3D 9 back end on the OpenGL device (Mesa's llvmpipe here) and by the software back end.
// Times are wall-clock over 100 frames: llvmpipe rasterises on threads of its own, which the main
// thread's CPU time would leave out. The device frame includes reading the back buffer back, which
// waits for the drawing to finish; the read-back alone is measured beside it. After the timed
// frames the device's last frame is compared pixel for pixel with the software back end's, and the
// OpenGL calls and draws the device made per frame are reported.
// Each back end draws one untimed frame first: llvmpipe compiles a fragment shader variant the first
// time a state combination is drawn, and both back ends fill their image and texture caches then;
// the timed frames are the steady ones an animation repeats. Beside the wall time each run reports
// the process's CPU time per frame over all its threads (`cpu_ms_all_threads`): on a shared machine
// the wall time counts waiting for a core, while the CPU time is the work each back end asks for.

#include "d3d9/gl-device.h"
#include "d3d9/pixel-projection.h"
#include "bench_temp_folder.h"
#include "ratio_reporter.h"

#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <Dravia/DRColor.h>
#include <Dravia/DRImage.h>
#include <Obrion/OBBase.h>
#include <Obrion/OBArray.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kLayers = 100, kImageSide = 256, kFrames = 100;

enum LayerKind { kSolid, kImage, kRounded, kTranslucent, kBordered, kRotated, kKindCount };

DRColorRef color_of(uint32_t seed, float alpha)
{
    return DRColorCreateGenericRGB(DRFloat(seed >> 16 & 255) / 255, DRFloat(seed >> 8 & 255) / 255,
                                   DRFloat(seed & 255) / 255, alpha);
}

// A 256 x 256 premultiplied BGRA gradient as a graphics-library image.
DRImageRef make_image(std::vector<uint32_t> *texels)
{
    texels->resize(size_t(kImageSide) * kImageSide);
    for (int y = 0; y < kImageSide; ++y)
        for (int x = 0; x < kImageSide; ++x)
            (*texels)[size_t(y) * kImageSide + size_t(x)] = 0xff000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x80;
    DRDataProviderRef provider =
        DRDataProviderCreateWithData(nullptr, texels->data(), texels->size() * 4, nullptr);
    DRColorSpaceRef space = DRColorSpaceCreateDeviceRGB();
    DRImageRef image = DRImageCreate(kImageSide, kImageSide, 8, 32, kImageSide * 4, space,
                                     kDRImageAlphaPremultipliedFirst | kDRBitmapByteOrder32Little, provider, nullptr,
                                     false, 0);
    DRColorSpaceRelease(space);
    DRDataProviderRelease(provider);
    return image;
}

// The scene, flushed into a context of its own.
struct Scene {
    std::vector<uint32_t> texels;
    TNXContextRef context = TNXContextCreate(nullptr);

    Scene()
    {
        DRImageRef image = make_image(&texels);
        TNXLayerRef root = TNXLayerCreate(kTNXLayer);
        TNXLayerSetBounds(root, DRRect{{0, 0}, {kWidth, kHeight}});
        TNXLayerSetPosition(root, DRPoint{kWidth / 2, kHeight / 2});
        DRColorRef backdrop = color_of(0x808080, 1);
        TNXLayerSetBackgroundColor(root, backdrop);
        DRColorRelease(backdrop);
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % range;
        };
        for (int i = 0; i < kLayers; ++i) {
            const LayerKind kind = LayerKind(i % kKindCount);
            TNXLayerRef layer = TNXLayerCreate(kTNXLayer);
            const DRFloat w = kind == kImage ? kImageSide : DRFloat(64 + next(320));
            const DRFloat h = kind == kImage ? kImageSide : DRFloat(64 + next(240));
            TNXLayerSetBounds(layer, DRRect{{0, 0}, {w, h}});
            TNXLayerSetPosition(layer, DRPoint{DRFloat(200 + next(kWidth - 400)), DRFloat(160 + next(kHeight - 320))});
            DRColorRef color = color_of(next(1u << 24), kind == kTranslucent ? 0.5f : 1.0f);
            if (kind == kImage)
                TNXLayerSetContents(layer, image);
            else
                TNXLayerSetBackgroundColor(layer, color);
            if (kind == kRounded)
                TNXLayerSetCornerRadius(layer, 16);
            if (kind == kBordered) {
                TNXLayerSetBorderWidth(layer, 3);
                TNXLayerSetBorderColor(layer, backdrop);
            }
            if (kind == kRotated)
                TNXLayerSetTransform(layer, TNTransform3DMakeRotation(0.3f, 0, 0, 1));
            DRColorRelease(color);
            TNXLayerInsertSublayer(root, layer, uint32_t(i));
            OBRelease(layer);
        }
        TNXContextSetLayer(context, root);
        TNXContextFlush(context);
        OBRelease(root);
        DRImageRelease(image);
    }
    ~Scene() { OBRelease(context); }

    void render(TNRenderOGLRef renderer) const
    {
        static uint8_t buffer[256 * 1024];
        const DRRect bounds = {{0, 0}, {kWidth, kHeight}};
        TNRenderUpdateRef update = TNRenderUpdateBegin(buffer, sizeof buffer, TNXContextGetLastCommitTime(context),
                                                       nullptr, 0, &bounds);
        TNRenderContextRef render_context = TNXContextGetRenderContext(context);
        TNRenderContextLock(render_context);
        TNRenderUpdateAddContext(update, render_context);
        TNRenderContextUnlock(render_context);
        TNRenderUpdateSetRect(update, &bounds);
        TNRenderOGLRender(renderer, update);
        TNRenderUpdateFinish(update);
    }
};

// A software renderer drawing into its own 32-bit frame, rows top-down.
struct SoftwareFrame {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, kTNRenderFeatureTopDown);

    SoftwareFrame()
    {
        TNRenderSoftwareSetDestination(renderer, pixels.data(), size_t(kWidth) * 4, 32, nullptr, 0, 0, 0, kWidth,
                                       kHeight);
    }
    ~SoftwareFrame() { TNRenderOGLDestroy(renderer); }
};

// CPU time of the process (all threads: llvmpipe rasterises on its own) or of the calling thread,
// in milliseconds.
double cpu_ms(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Times the frames the loop draws: wall time through the state, all threads' CPU and the calling
// thread's as counters. llvmpipe rasterises a frame on its threads only once the calling thread
// has set the whole frame up, so the calling thread's part counts in full in the wall time.
template <typename DrawFrame> void time_frames(benchmark::State &state, DrawFrame draw_frame)
{
    const double start = cpu_ms(CLOCK_PROCESS_CPUTIME_ID), start_thread = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state)
        draw_frame();
    const double frames = double(state.iterations());
    state.counters["cpu_ms_all_threads"] = (cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - start) / frames;
    state.counters["cpu_ms_calling_thread"] = (cpu_ms(CLOCK_THREAD_CPUTIME_ID) - start_thread) / frames;
    state.SetItemsProcessed(state.iterations());
}

// How the device's frame differs from the software frame: pixels with any channel apart, pixels
// more than 2 apart in some channel (antialiased edges, rounded corners), the largest distance.
void compare_frames(benchmark::State &state, const std::vector<uint32_t> &device, const std::vector<uint32_t> &software)
{
    size_t differing = 0, beyond_two = 0;
    int worst = 0;
    for (size_t i = 0; i < device.size(); ++i) {
        int distance = 0;
        for (int shift = 0; shift < 32; shift += 8)
            distance = std::max(distance, std::abs(int(device[i] >> shift & 255) - int(software[i] >> shift & 255)));
        differing += distance > 0;
        beyond_two += distance > 2;
        worst = std::max(worst, distance);
    }
    state.counters["pixels_differing"] = double(differing);
    state.counters["pixels_beyond_2"] = double(beyond_two);
    state.counters["worst_channel"] = double(worst);
}

void BM_SoftwareBackEndFrame(benchmark::State &state)
{
    Scene scene;
    SoftwareFrame frame;
    scene.render(frame.renderer);
    time_frames(state, [&] {
        scene.render(frame.renderer);
        benchmark::DoNotOptimize(frame.pixels.data());
    });
}
BENCHMARK(BM_SoftwareBackEndFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();

// The device, or null after skipping the run with the reason.
IDirect3DDevice9 *gl_device_or_skip(benchmark::State &state)
{
    std::string error;
    IDirect3DDevice9 *device = TN::D3D9::create_gl_device(kWidth, kHeight, &error);
    if (device == nullptr)
        state.SkipWithError(("EGL cannot start: " + error).c_str());
    else
        TN::D3D9::set_pixel_projection(device, kWidth, kHeight, true);
    return device;
}

void BM_Direct3D9BackEndFrame(benchmark::State &state)
{
    Scene scene;
    IDirect3DDevice9 *device = gl_device_or_skip(state);
    if (device == nullptr)
        return;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderDX9Callbacks, device, kTNRenderFeatureTopDown);
    // As a Direct3D host does: each frame drawn inside a scene.
    auto draw_frame = [&] {
        device->BeginScene();
        scene.render(renderer);
        device->EndScene();
        TN::D3D9::read_gl_device_pixels(device, pixels.data(), size_t(kWidth) * 4);
    };
    draw_frame();
    TN::D3D9::GLDeviceCalls before = {}, after = {};
    TN::D3D9::gl_device_calls(device, &before);
    time_frames(state, [&] {
        draw_frame();
        benchmark::DoNotOptimize(pixels.data());
    });
    TN::D3D9::gl_device_calls(device, &after);
    const double frames = double(state.iterations());
    state.counters["gl_calls_per_frame"] = double(after.calls - before.calls) / frames;
    state.counters["gl_draws_per_frame"] = double(after.draws - before.draws) / frames;
    SoftwareFrame software;
    scene.render(software.renderer);
    compare_frames(state, pixels, software.pixels);
    TNRenderOGLDestroy(renderer);
    device->Release();
}
BENCHMARK(BM_Direct3D9BackEndFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();

void BM_Direct3D9ReadBack(benchmark::State &state)
{
    IDirect3DDevice9 *device = gl_device_or_skip(state);
    if (device == nullptr)
        return;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        TN::D3D9::read_gl_device_pixels(device, pixels.data(), size_t(kWidth) * 4);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    device->Release();
}
BENCHMARK(BM_Direct3D9ReadBack)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // As a host drawing frame after frame with llvmpipe does (README.md, "Drawing frame after
    // frame"): the driver's memory for each frame is kept rather than faulted in again.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Mesa keeps compiled shaders below the user's home (from the password database, whatever HOME
    // says) unless told otherwise: a folder of the run's own keeps them, and goes when the run ends.
    const BenchTemp::Folder driver_cache("bench_render_backends_cache");
    if (driver_cache.path().empty())
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    else
        setenv("MESA_SHADER_CACHE_DIR", driver_cache.path().c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double sw = reporter.nanoseconds("BM_SoftwareBackEndFrame/iterations:100/real_time");
    const double d3d9 = reporter.nanoseconds("BM_Direct3D9BackEndFrame/iterations:100/real_time");
    const double read = reporter.nanoseconds("BM_Direct3D9ReadBack/iterations:100/real_time");
    const double sw_cpu = reporter.counter("BM_SoftwareBackEndFrame/iterations:100/real_time", "cpu_ms_all_threads");
    const double d3d9_cpu =
        reporter.counter("BM_Direct3D9BackEndFrame/iterations:100/real_time", "cpu_ms_all_threads");
    if (sw > 0 && d3d9 > 0)
        std::printf("\n100-layer 1080p frame: Direct3D 9 back end %.2f ms (read-back %.2f ms of it), software back end "
                    "%.2f ms, ratio %.2f (wall time over %d frames)\n",
                    d3d9 / 1e6, read / 1e6, sw / 1e6, d3d9 / sw, kFrames);
    const double gl_calls = reporter.counter("BM_Direct3D9BackEndFrame/iterations:100/real_time", "gl_calls_per_frame");
    const double gl_draws = reporter.counter("BM_Direct3D9BackEndFrame/iterations:100/real_time", "gl_draws_per_frame");
    if (gl_calls > 0)
        std::printf("OpenGL calls per Direct3D 9 frame: %.0f, draws among them %.0f\n", gl_calls, gl_draws);
    if (sw_cpu > 0 && d3d9_cpu > 0)
        std::printf("CPU time per frame, all threads: Direct3D 9 back end %.2f ms, software back end %.2f ms, ratio "
                    "%.2f\n",
                    d3d9_cpu, sw_cpu, d3d9_cpu / sw_cpu);
    benchmark::Shutdown();
    return 0;
}
