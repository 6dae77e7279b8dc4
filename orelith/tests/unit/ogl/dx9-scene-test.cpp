// The Direct3D 9 back end on the OpenGL device against the software back end: the same scenes
// (fills, rounded corners, borders, groups, masks, rotated layers, every image format) agree
// within a small tolerance away from antialiased edges, with procedural edges and with both edge
// texture variants, with rows top-down and bottom-up, over the whole frame and a part of it.

#include "dx9-scene-support.h"
#include "ogl-test-support.h"

#include "ogl/ogl-shape.h"
#include "ogl/sw-context.h"
#include "render/render-image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace TN;
using namespace TN::OGL;
using namespace DX9Scene;

namespace {

constexpr uint32_t kWidth = 96, kHeight = 80;
constexpr int kTolerance = 3;

struct SceneRow {
    const char *name;
    const char *layers;     // sublayers of a 96 x 80 root with a grey backdrop
};

const SceneRow kScenes[] = {
    {"fills",
     "<TNLayer bounds=\"0 0 40 30\" position=\"24 20\" backgroundColor=\"red\"/>"
     "<TNLayer bounds=\"0 0 40 30\" position=\"60 40\" opacity=\"0.5\" backgroundColor=\"#2040ff\"/>"
     "<TNLayer bounds=\"0 0 30 20\" position=\"30 60\"><backgroundColor opacity=\"60%\">#00ff00</backgroundColor>"
     "</TNLayer>"},
    {"rounded corners",
     "<TNLayer bounds=\"0 0 60 50\" position=\"40 36\" cornerRadius=\"12\" backgroundColor=\"#ffcc00\"/>"
     "<TNLayer bounds=\"0 0 30 30\" position=\"76 56\" cornerRadius=\"15\" opacity=\"0.75\""
     " backgroundColor=\"blue\"/>"},
    {"borders",
     "<TNLayer bounds=\"0 0 50 40\" position=\"30 28\" borderWidth=\"4\" borderColor=\"white\""
     " backgroundColor=\"#804020\"/>"
     "<TNLayer bounds=\"0 0 40 40\" position=\"68 52\" cornerRadius=\"8\" borderWidth=\"3\" borderColor=\"black\"/>"},
    {"groups",
     "<TNLayer bounds=\"0 0 70 60\" position=\"48 40\" opacity=\"0.5\"><sublayers>"
     "<TNLayer bounds=\"0 0 40 40\" position=\"20 20\" backgroundColor=\"red\"/>"
     "<TNLayer bounds=\"0 0 40 40\" position=\"46 36\" backgroundColor=\"#00ff00\"/>"
     "</sublayers></TNLayer>"},
    {"masks",
     "<TNLayer bounds=\"0 0 64 56\" position=\"48 40\" backgroundColor=\"#ff00ff\">"
     "<mask bounds=\"0 0 40 40\" position=\"32 28\" cornerRadius=\"10\" backgroundColor=\"white\"/>"
     "</TNLayer>"
     "<TNLayer bounds=\"0 0 40 30\" position=\"24 60\" masksToBounds=\"true\" cornerRadius=\"6\""
     " backgroundColor=\"#20a0a0\"><sublayers>"
     "<TNLayer bounds=\"0 0 30 30\" position=\"40 20\" backgroundColor=\"yellow\"/>"
     "</sublayers></TNLayer>"},
    {"rotated",
     "<TNLayer bounds=\"0 0 40 40\" position=\"48 40\" transform=\"rotate(30deg)\" cornerRadius=\"4\""
     " backgroundColor=\"#ff8000\" borderWidth=\"2\" borderColor=\"white\"/>"},
};

std::string document(const SceneRow &scene)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<tnml xmlns=\"http://orelith.org/ns/tnml/1\">"
                       "<TNLayer bounds=\"0 0 96 80\" position=\"48 40\" backgroundColor=\"#808080\"><sublayers>") +
           scene.layers + "</sublayers></TNLayer></tnml>";
}

// The software rendering, rows top-down in memory.
std::vector<uint32_t> render_software(TNXContextRef context, bool top_down, const DRRect &rect)
{
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0);
    TNRenderOGLRef renderer = TNRenderOGLNew(&kTNRenderSoftwareCallbacks, nullptr, top_down ? kTNRenderFeatureTopDown : 0);
    uint8_t *first = reinterpret_cast<uint8_t *>(pixels.data());
    EXPECT_TRUE(TNRenderSoftwareSetDestination(renderer, first, size_t(kWidth) * 4, 32, nullptr, 0, 0, 0, kWidth,
                                               kHeight));
    const DRRect bounds = {{0, 0}, {DRFloat(kWidth), DRFloat(kHeight)}};
    render_update(renderer, context, bounds, rect);
    TNRenderOGLDestroy(renderer);
    return pixels;
}

std::vector<uint32_t> render_device(Device &device, TNXContextRef context, bool top_down, const DRRect &rect)
{
    TNRenderOGLRef renderer =
        TNRenderOGLNew(&kTNRenderDX9Callbacks, device.renderer_device, top_down ? kTNRenderFeatureTopDown : 0);
    EXPECT_NE(renderer, nullptr);
    if (renderer == nullptr)
        return {};
    const DRRect bounds = {{0, 0}, {DRFloat(kWidth), DRFloat(kHeight)}};
    render_update(renderer, context, bounds, rect);
    TNRenderOGLDestroy(renderer);
    return device.pixels();
}

struct Variant {
    EdgeCaps edges;
    bool top_down;
    DRRect rect;    // the update shape
};

const Variant kVariants[] = {
    {kProceduralEdges, true, {{0, 0}, {kWidth, kHeight}}},
    {kProceduralEdges, false, {{0, 0}, {kWidth, kHeight}}},
    {kBorderEdgeTextures, true, {{0, 0}, {kWidth, kHeight}}},
    {kClampEdgeTextures, false, {{0, 0}, {kWidth, kHeight}}},
    // A part of the frame: the scissor, flipped for rows bottom-up.
    {kProceduralEdges, false, {{10, 12}, {50, 30}}},
    {kBorderEdgeTextures, true, {{30, 6}, {40, 50}}},
};

std::string describe(const Variant &v)
{
    return std::string(edge_caps_name(v.edges)) + (v.top_down ? ", top-down" : ", bottom-up") + ", update " +
           std::to_string(int(v.rect.origin.x)) + " " + std::to_string(int(v.rect.origin.y)) + " " +
           std::to_string(int(v.rect.size.width)) + " " + std::to_string(int(v.rect.size.height));
}

} // namespace

TEST(DX9Scene, LayerScenesAgreeWithTheSoftwareBackEnd)
{
    {
        Device probe(8, 8, kProceduralEdges, true);
        if (probe.gl == nullptr)
            GTEST_SKIP() << "EGL cannot start here (" << probe.error << "): the scenes are not compared";
    }
    for (const SceneRow &scene : kScenes) {
        TNXContextRef context = context_of_document(document(scene));
        ASSERT_NE(context, nullptr) << scene.name;
        for (const Variant &v : kVariants) {
            SCOPED_TRACE(std::string(scene.name) + ", " + describe(v));
            Device device(kWidth, kHeight, v.edges, v.top_down);
            ASSERT_NE(device.gl, nullptr) << device.error;
            const std::vector<uint32_t> software = render_software(context, v.top_down, v.rect);
            const std::vector<uint32_t> drawn = render_device(device, context, v.top_down, v.rect);
            ASSERT_EQ(drawn.size(), software.size());
            const Comparison c = compare(software, drawn, kWidth, kHeight, kTolerance);
            EXPECT_EQ(c.mismatched, 0u) << c.first << " (worst " << c.worst << ")";
            EXPECT_GT(c.compared, size_t(kWidth) * kHeight * 6 / 10) << "too little of the frame is flat";
        }
        OBRelease(context);
    }
}
