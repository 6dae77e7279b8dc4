#ifndef ORELITH_SW_TEST_SUPPORT_H
#define ORELITH_SW_TEST_SUPPORT_H

// A software renderer drawing into a small 32-bit buffer, with a frame's state set up so that the
// primitives can be called directly.

#include "ogl-test-support.h"
#include "ogl/software/context.h"

#include <Orelith/TNRenderOGL.h>

#include <memory>
#include <vector>

namespace SWTest {

struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels;
    TNRenderOGLRef renderer;
    TN::OGL::SWContext *c;
    TN::Shape *clip;
    std::unique_ptr<OglTest::FrameSetup> frame;

    Canvas(int w, int h, uint32_t flags = 0x1)
        : width(w), height(h), pixels(size_t(w) * size_t(h), 0),
          renderer(TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, flags)),
          c(static_cast<TN::OGL::SWContext *>(reinterpret_cast<TN::OGL::Context *>(renderer))),
          clip(TN::shape_new_rect({0, 0, w, h}))
    {
        TNRenderSoftwareSetDestination(renderer, pixels.data(), size_t(w) * 4, 32, nullptr, 0, 0, 0, w, h);
        frame = std::make_unique<OglTest::FrameSetup>(c, clip);
    }
    ~Canvas()
    {
        frame.reset();
        TNRenderOGLDestroy(renderer);
        TN::shape_release(clip);
    }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    int covered() const
    {
        int n = 0;
        for (uint32_t p : pixels)
            n += p != 0;
        return n;
    }
    // Draws a polygon of 3 or 4 vertices given as (x, y) with the state colour (vertex colours
    // byte order) and w 1.
    void fill(std::initializer_list<std::pair<float, float>> corners, uint32_t color = 0xffffffff)
    {
        std::vector<TN::OGL::Vertex> v;
        for (const auto &p : corners) {
            TN::OGL::Vertex x{};
            x.x = p.first;
            x.y = p.second;
            x.w = 1;
            x.color = color;
            v.push_back(x);
        }
        c->draw_primitives(v.size() == 4 ? TN::OGL::kPrimitiveQuads : TN::OGL::kPrimitiveTriangles, uint32_t(v.size()),
                           nullptr, v.data(), 0, uint32_t(v.size()));
    }
};

} // namespace SWTest

#endif
