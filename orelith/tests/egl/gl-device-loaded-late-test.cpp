// A host that loads the device library at run time (dlopen), after it has used EGL on its threads
// itself, and whose thread ends inside a scene: the scene is still given back when the thread
// ends, though EGL's own clean-up of the ending thread may now run before the library's, so another
// thread begins a scene and the device's last Release ends it. The program does not link the
// library: it loads it from the path the build gives (ORELITH_D3D9_LIBRARY).

#include "d3d9/d3d9.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdint>
#include <thread>

namespace {

constexpr uint32_t kSide = 8;

using DeviceNew = IDirect3DDevice9 *(*)(uint32_t width, uint32_t height);

// EGL used on this thread and on another that ends, as a host would before it loads the library.
void use_egl_first()
{
    const EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_NE(display, EGL_NO_DISPLAY);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
    const EGLint attributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglChooseConfig(display, attributes, &config, 1, &count) && count == 1);
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    const EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(context, EGL_NO_CONTEXT);
    auto use = [&] {
        EXPECT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));
        EXPECT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    };
    use();
    std::thread(use).join();
    EXPECT_TRUE(eglDestroyContext(display, context));
}

struct EndingThread {
    IDirect3DDevice9 *device;
    HRESULT began_scene = E_FAIL;

    static void *begin_scene_and_return(void *argument)
    {
        auto *self = static_cast<EndingThread *>(argument);
        self->began_scene = self->device->BeginScene();
        return nullptr;
    }
};

TEST(GLDeviceLoadedLate, ASceneWhoseThreadEndsIsGivenBack)
{
    use_egl_first();
    void *library = dlopen(ORELITH_D3D9_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto device_new = reinterpret_cast<DeviceNew>(dlsym(library, "x_d3d9_gl_device_new"));
    ASSERT_NE(device_new, nullptr);
    IDirect3DDevice9 *device = device_new(kSide, kSide);
    ASSERT_NE(device, nullptr) << "no OpenGL 3.3 device through EGL (packages libegl-mesa0, libgl1-mesa-dri)";

    EndingThread ending{device};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, EndingThread::begin_scene_and_return, &ending), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_EQ(ending.began_scene, D3D_OK);
    // On this thread, which used EGL before the ending thread began (see gl-device-thread-end-test.cpp).
    EXPECT_EQ(device->BeginScene(), D3D_OK) << "a scene on another thread once the holder has ended";
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Release(), 0u) << "the device's last Release";
    EXPECT_EQ(dlclose(library), 0);
}

} // namespace
