// What the OpenGL device's hand-over of its EGL context between threads costs a call, with Mesa's
// llvmpipe. Outside a scene each call of <d3d9/gl-device-c.h> that draws or reads makes the device's
// context current on the calling thread and lets it go when it returns, so that the next call may
// come from another thread; between BeginScene and EndScene the context stays current and a call
// pays nothing for it. The call timed is a clear of an empty rectangle, which takes the context and
// draws nothing, so that the difference is the hand-over alone; beside it, on a context of the
// run's own, the EGL calls of a hand-over: making a context current and releasing it, and asking
// which context is current.
// Times are the calling thread's CPU time, which the hand-over adds to (the driver rasterises on
// threads of its own, and wall time on a shared machine counts waiting for a core). The program
// raises glibc's heap trim threshold first, as a host drawing with llvmpipe may (README.md):
// otherwise the driver's allocations at each state change, trimmed and faulted in again, would
// swamp the figures. It uses only the public C interface and EGL, so it builds against any build
// of the device library. Mesa's compiled shaders go to a folder of the run's own, not to the user's
// home.

#include "d3d9/d3d9.h"
#include "d3d9/gl-device-c.h"
#include "bench_temp_folder.h"
#include "ratio_reporter.h"

#define EGL_EGLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kSide = 64;
const x_d3d9_rect kEmpty = {1, 1, 1, 1};

void BM_ClearOutsideAScene(benchmark::State &state)
{
    IDirect3DDevice9 *device = x_d3d9_gl_device_new(kSide, kSide);
    if (device == nullptr) {
        state.SkipWithError("no OpenGL device through EGL");
        return;
    }
    uint32_t color = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(x_d3d9_gl_device_clear(device, 1, &kEmpty, 0xff000000u | ++color));
    state.SetItemsProcessed(state.iterations());
    x_d3d9_gl_device_release(device);
}
BENCHMARK(BM_ClearOutsideAScene)->Unit(benchmark::kMicrosecond);

void BM_ClearInsideAScene(benchmark::State &state)
{
    IDirect3DDevice9 *device = x_d3d9_gl_device_new(kSide, kSide);
    if (device == nullptr) {
        state.SkipWithError("no OpenGL device through EGL");
        return;
    }
    device->BeginScene();
    uint32_t color = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(x_d3d9_gl_device_clear(device, 1, &kEmpty, 0xff000000u | ++color));
    state.SetItemsProcessed(state.iterations());
    device->EndScene();
    x_d3d9_gl_device_release(device);
}
BENCHMARK(BM_ClearInsideAScene)->Unit(benchmark::kMicrosecond);

// A surfaceless OpenGL context of the run's own, or EGL_NO_CONTEXT.
struct OwnContext {
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLContext context = EGL_NO_CONTEXT;
    OwnContext()
    {
        const EGLint config_attributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API) ||
            !eglChooseConfig(display, config_attributes, &config, 1, &count) || count == 0)
            return;
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    }
    ~OwnContext()
    {
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext(display, context);
    }
};

void BM_EglMakeCurrentAndRelease(benchmark::State &state)
{
    OwnContext own;
    if (own.context == EGL_NO_CONTEXT) {
        state.SkipWithError("no OpenGL context through EGL");
        return;
    }
    for (auto _ : state) {
        eglMakeCurrent(own.display, EGL_NO_SURFACE, EGL_NO_SURFACE, own.context);
        eglMakeCurrent(own.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EglMakeCurrentAndRelease)->Unit(benchmark::kMicrosecond);

void BM_EglGetCurrentContext(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(eglGetCurrentContext());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EglGetCurrentContext)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // Mesa keeps compiled shaders below the user's home (from the password database, whatever HOME
    // says) unless told otherwise: a folder of the run's own keeps them, and goes when the run ends.
    const BenchTemp::Folder driver_cache("bench_d3d9_handover_cache");
    if (driver_cache.path().empty())
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    else
        setenv("MESA_SHADER_CACHE_DIR", driver_cache.path().c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double outside = reporter.nanoseconds("BM_ClearOutsideAScene");
    const double inside = reporter.nanoseconds("BM_ClearInsideAScene");
    const double pair = reporter.nanoseconds("BM_EglMakeCurrentAndRelease");
    const double ask = reporter.nanoseconds("BM_EglGetCurrentContext");
    if (outside > 0 && inside > 0)
        std::printf("\nA call that takes the context: %.2f us outside a scene, %.2f us inside one: %.2f us for "
                    "the hand-over (eglMakeCurrent and release %.2f us, eglGetCurrentContext %.2f us)\n",
                    outside / 1e3, inside / 1e3, (outside - inside) / 1e3, pair / 1e3, ask / 1e3);
    benchmark::Shutdown();
    return 0;
}
