// Reference pictures: each case is a small markup document in cases/, drawn by tnml-render with
// both back ends. Two checks per drawing:
// - pixels worked out by hand from the document (the overlap of a group, the first shadow column,
//   a corner), each with its own tolerance;
// - the whole picture against expected/<case>.png, checked by eye when it was made. Tolerance:
//   kFlatTolerance per channel, or kEdgeTolerance on antialiased edges (a pixel whose 3 x 3
//   neighbourhood in the reference spans more than kEdgeSpan in some channel), where the back ends
//   may cover a pixel differently.
// A failing drawing leaves <case>-<backend>.png and <case>-<backend>-difference.png (channel
// differences x 4; pure red where beyond tolerance) in REFERENCE_OUT.

#include "../support/png-tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kFlatTolerance = 3;
constexpr int kEdgeTolerance = 96;
constexpr int kEdgeSpan = 32;

struct Expect {
    unsigned x, y;
    unsigned char rgba[4];
    int tolerance;
};

struct Case {
    const char *name;       // the picture's name: what it shows
    const char *document;   // in cases/, without .tnml
    const char *time;       // --time, seconds after the commit
    std::vector<Expect> pixels;
};

const char *const kBackends[] = {"software", "d3d9"};

bool is_edge(const PngTool::Picture &p, unsigned x, unsigned y)
{
    for (int c = 0; c < 4; ++c) {
        int lo = 255, hi = 0;
        for (unsigned yy = y ? y - 1 : 0; yy <= std::min(y + 1, p.height - 1); ++yy)
            for (unsigned xx = x ? x - 1 : 0; xx <= std::min(x + 1, p.width - 1); ++xx) {
                lo = std::min(lo, int(p.at(xx, yy)[c]));
                hi = std::max(hi, int(p.at(xx, yy)[c]));
            }
        if (hi - lo > kEdgeSpan)
            return true;
    }
    return false;
}

// Pixels beyond tolerance; writes the difference picture when there are any.
size_t compare(const PngTool::Picture &got, const PngTool::Picture &want, const std::string &difference)
{
    PngTool::Picture d;
    d.width = want.width;
    d.height = want.height;
    d.rgba.assign(want.rgba.size(), 0);
    size_t bad = 0;
    for (unsigned y = 0; y < want.height; ++y)
        for (unsigned x = 0; x < want.width; ++x) {
            const int tolerance = is_edge(want, x, y) ? kEdgeTolerance : kFlatTolerance;
            unsigned char *out = &d.rgba[(size_t(y) * d.width + x) * 4];
            bool beyond = false;
            for (int c = 0; c < 4; ++c) {
                const int delta = std::abs(int(got.at(x, y)[c]) - int(want.at(x, y)[c]));
                beyond = beyond || delta > tolerance;
                if (c < 3)
                    out[c] = (unsigned char)std::min(255, delta * 4);
            }
            out[3] = 255;
            if (beyond) {
                ++bad;
                out[0] = 255;
                out[1] = out[2] = 0;
            }
        }
    if (bad)
        PngTool::write_png(difference, d);
    return bad;
}

class Reference : public ::testing::TestWithParam<Case> {};

TEST_P(Reference, BothBackEndsDrawTheWorkedPixelsAndTheReferencePicture)
{
    const Case &k = GetParam();
    mkdir(REFERENCE_OUT, 0755);
    const PngTool::Picture want = PngTool::read_png(std::string(REFERENCE_DIR "/expected/") + k.name + ".png");
    ASSERT_FALSE(want.rgba.empty()) << "no reference picture for " << k.name;
    for (const char *backend : kBackends) {
        const std::string stem = std::string(REFERENCE_OUT "/") + k.name + "-" + backend;
        const std::string out = stem + ".png";
        unlink(out.c_str());
        const PngTool::ToolRun run = PngTool::run_tool(
            TNML_RENDER_PATH, {"--backend", backend, "--time", k.time,
                               std::string(REFERENCE_DIR "/cases/") + k.document + ".tnml", out});
        ASSERT_EQ(run.status, 0) << backend << ": " << run.errors;
        const PngTool::Picture got = PngTool::read_png(out);
        ASSERT_EQ(got.width, want.width) << backend;
        ASSERT_EQ(got.height, want.height) << backend;
        bool ok = true;
        for (const Expect &e : k.pixels) {
            const unsigned char *p = got.at(e.x, e.y);
            for (int c = 0; c < 4; ++c) {
                const bool near = std::abs(int(p[c]) - int(e.rgba[c])) <= e.tolerance;
                ok = ok && near;
                EXPECT_TRUE(near) << backend << " (" << e.x << ", " << e.y << ") channel " << c << ": "
                                  << int(p[c]) << ", worked out " << int(e.rgba[c]) << " +- " << e.tolerance;
            }
        }
        const size_t bad = compare(got, want, stem + "-difference.png");
        EXPECT_EQ(bad, 0u) << backend << ": pixels beyond tolerance, see " << stem << "-difference.png";
        if (ok && bad == 0)
            unlink(out.c_str());
    }
}

// Premultiplied arithmetic by hand, colours as straight RGBA bytes. "Over" of a over b (both
// opaque background b): a * alpha + b * (1 - alpha), rounded as the renderers do within 1 or 2.
const Case kCases[] = {
    // A blue layer (x 20-100, y 30-90, corner radius 20) with a hard black shadow moved 10 right:
    // its rounded top-right corner shows the shadow's square-ish corner behind, not the white page.
    {"shadow-fills-the-rounded-corner", "shadow-rounded-corner", "0",
     {{95, 33, {0, 0, 0, 255}, 2},          // outside the layer's arc, inside the shadow's
      {105, 60, {0, 0, 0, 255}, 2},         // the shadow beside the layer
      {60, 60, {0, 0, 255, 255}, 2},        // the layer
      {115, 60, {255, 255, 255, 255}, 2}}}, // beyond the shadow
    // A blue 50 x 40 layer (x 25-75) with a hard shadow moved 6 right: the shadow covers x 75-80,
    // its first column touching the layer's last.
    {"hard-shadow-touches-the-layer", "shadow-hard-edge", "0",
     {{74, 60, {0, 0, 255, 255}, 2},
      {75, 60, {0, 0, 0, 255}, 2},
      {80, 60, {0, 0, 0, 255}, 2},
      {81, 60, {255, 255, 255, 255}, 2}}},
    // A blue background of alpha 0.3 (x 25-75) over its shadow moved 4 right, on a transparent
    // page. The shadow takes the layer's alpha, 0.3, in black. Over it: alpha 0.3 + 0.3 x 0.7 =
    // 0.51 (130), blue 0.3 x 255 / 0.51 = 150 straight. Left of the shadow (x 25-29) the layer
    // alone; right of the layer (x 75-79) the shadow alone.
    {"shadow-under-a-translucent-background", "shadow-translucent", "0",
     {{50, 60, {0, 0, 150, 130}, 2},
      {27, 60, {0, 0, 255, 77}, 2},
      {77, 60, {0, 0, 0, 77}, 2},
      {81, 60, {0, 0, 0, 0}, 0}}},
    // Opacity 0.5 over two opaque overlapping sublayers: one group, blue wins the overlap, then
    // half over white.
    {"group-opacity-over-sublayers", "group-opacity", "0",
     {{70, 60, {127, 127, 255, 255}, 2},    // the overlap: blue alone at half over white
      {30, 60, {255, 127, 127, 255}, 2},
      {110, 60, {127, 127, 255, 255}, 2},
      {5, 5, {255, 255, 255, 255}, 0}}},
    // An image whose top half is red and bottom half blue, as the layer's contents: its first row
    // is at the top of the picture.
    {"image-right-way-up", "image-orientation", "0",
     {{80, 35, {255, 0, 0, 255}, 2},
      {80, 85, {0, 0, 255, 255}, 2}}},
    // Contents animated from the red-over-blue image to the green one: half way, each pixel is the
    // mean of the two.
    {"contents-cross-fade-half-way", "contents-cross-fade", "0.5",
     {{80, 35, {128, 128, 0, 255}, 3},
      {80, 85, {0, 128, 128, 255}, 3}}},
    // The same from an 8 x 8 image to a 16 x 16 one, which are not drawn on one quad: mixed through
    // a surface, the same pixels.
    {"contents-cross-fade-of-two-sizes-half-way", "contents-cross-fade-of-two-sizes", "0.5",
     {{80, 35, {128, 128, 0, 255}, 3},
      {80, 85, {0, 128, 128, 255}, 3}}},
    // The same a quarter of the way: three quarters of the first image, a quarter of the green.
    {"contents-cross-fade-a-quarter-way", "contents-cross-fade", "0.25",
     {{80, 35, {191, 64, 0, 255}, 3},
      {80, 85, {0, 64, 191, 255}, 3}}},
    // An opaque 40 x 40 yellow image into an opaque 80 x 80 cyan one, both centred in the layer
    // (x 40-120, y 20-100). In the middle both show: (127, 127, 0) + (0, 128, 128). In the ring
    // only the cyan image, at its share 128 / 256 over the white page behind it, which must be
    // drawn: (0, 128, 128) at alpha 128 plus 255 x (256 - 128) >> 8 = 127, opaque.
    {"contents-cross-fade-into-a-larger-image-half-way", "contents-cross-fade-into-a-larger-image", "0.5",
     {{80, 60, {127, 255, 128, 255}, 2},
      {60, 40, {127, 255, 128, 255}, 2},    // the small image's first pixel
      {59, 40, {127, 255, 255, 255}, 2},    // the ring beside it
      {40, 20, {127, 255, 255, 255}, 2},    // the ring's corners
      {119, 99, {127, 255, 255, 255}, 2},
      {100, 60, {127, 255, 255, 255}, 2},
      {39, 60, {255, 255, 255, 255}, 0},
      {120, 60, {255, 255, 255, 255}, 0}}},
    // The cyan image alone (x 0-40, y 20-100 on the page), the yellow one wholly off the page: cyan
    // at its share over the white page, (127, 255, 255), opaque.
    {"contents-cross-fade-of-a-lone-side-half-way", "contents-cross-fade-of-a-lone-side", "0.5",
     {{0, 20, {127, 255, 255, 255}, 2},
      {20, 60, {127, 255, 255, 255}, 2},
      {39, 99, {127, 255, 255, 255}, 2},
      {40, 60, {255, 255, 255, 255}, 0},
      {20, 19, {255, 255, 255, 255}, 0}}},
    // Half way the mix is (127, 128, 0) above and (0, 128, 127) below: 255 x (w + 1) >> 8 of the
    // green and 255 x (256 - w) >> 8 of the first image, w = 128. A filter colours the mix once.
    // Under a gradient from white at x 40 to black at x 120, the mix times 1 - f with
    // f = (x + 0.5 - 40) / 80 (0.019 at x 41, 0.506 at 80, 0.994 at 119); the page beside stays
    // white.
    {"contents-cross-fade-under-a-gradient-half-way", "contents-cross-fade-under-a-gradient", "0.5",
     {{41, 35, {125, 126, 0, 255}, 2},      // 127 x 0.981, 128 x 0.981
      {60, 35, {94, 95, 0, 255}, 2},        // f = 0.256
      {80, 35, {63, 63, 0, 255}, 2},
      {119, 35, {1, 1, 0, 255}, 2},
      {41, 85, {0, 126, 125, 255}, 2},
      {80, 85, {0, 63, 63, 255}, 2},
      {119, 85, {0, 1, 1, 255}, 2},
      {39, 35, {255, 255, 255, 255}, 0},
      {120, 35, {255, 255, 255, 255}, 0}}},
    // The same fade at opacity 0.5: the ramp's colours at 0.5 carry it into the mix, which is then
    // premultiplied by alpha 128, and the white page gains 255 (1 - 128 / 255) = 127 in every
    // channel: 127 x (1 - f) x 128 / 255 + 127 and 128 x (1 - f) x 128 / 255 + 127.
    {"contents-cross-fade-of-a-translucent-layer-under-a-gradient-half-way",
     "contents-cross-fade-of-a-translucent-layer-under-a-gradient", "0.5",
     {{41, 35, {190, 190, 127, 255}, 2},    // 62.5 + 127, 63.0 + 127
      {60, 35, {174, 175, 127, 255}, 2},    // f = 0.256: 47.4 + 127, 47.8 + 127
      {80, 35, {158, 159, 127, 255}, 2},    // f = 0.506: 31.5 + 127, 31.7 + 127
      {119, 35, {127, 127, 127, 255}, 2},
      {41, 85, {127, 190, 190, 255}, 2},
      {80, 85, {127, 159, 158, 255}, 2},
      {119, 85, {127, 127, 127, 255}, 2},
      {39, 35, {255, 255, 255, 255}, 0},
      {120, 35, {255, 255, 255, 255}, 0}}},
    // The yellow image into the cyan one, both stretched over an 80 x 80 layer turned 30 degrees
    // about (80, 60), under a gradient from white at the layer's left edge (u = 0) to black at its
    // right (u = 80): the mix (127, 255, 128) times 1 - u / 80, where the pixel centre p lies at
    // u = 40 + (p - (80, 60)) . (cos 30, sin 30). The ramp runs along the turned layer: pixels of
    // one u (the centre and two along the layer's v axis) share a colour. The picture is the still
    // layer's showing the mixed colour under the same filter.
    {"contents-cross-fade-of-a-turned-layer-under-a-gradient-half-way",
     "contents-cross-fade-of-a-turned-layer-under-a-gradient", "0.5",
     {{53, 44, {112, 225, 113, 255}, 3},    // u = 9.3
      {72, 25, {101, 203, 102, 255}, 3},    // u = 16.3
      {80, 60, {62, 125, 63, 255}, 3},      // u = 40.7
      {95, 34, {62, 125, 63, 255}, 3},      // u = 40.7, v = 10.2
      {65, 86, {62, 125, 63, 255}, 3},      // u = 40.7, v = 70.2
      {88, 95, {24, 47, 24, 255}, 3},       // u = 65.1
      {106, 75, {15, 30, 15, 255}, 3},      // u = 70.7
      {5, 5, {255, 255, 255, 255}, 0}}},
    // The same fade on an 80 x 80 layer at (80, 60) turned 50 degrees about the y axis in a
    // perspective of 300: the mix (127, 255, 128) times 1 - u / 80 at the layer point (u, v) that the
    // pixel shows. From the layer's centre, the point (x, y) = (u - 40, v - 40) lies at
    // (80 + x cos 50 / w, 60 + y / w) on the page with w = 1 + x sin 50 / 300: the left edge, nearer
    // the eye, spans x 51.4 and y 15.5-104.5, the right edge x 103.3 and y 23.7-96.3. A pixel
    // centre (X, Y) from (80, 60) therefore shows x = X / (cos 50 - X sin 50 / 300), y = Y w.
    // Pixels of one column show one u and share a colour from top to bottom. The picture is the
    // still layer's showing the mixed colour under the same filter.
    {"contents-cross-fade-of-a-foreshortened-layer-under-a-gradient-half-way",
     "contents-cross-fade-of-a-foreshortened-layer-under-a-gradient", "0.5",
     {{52, 60, {125, 250, 126, 255}, 3},    // u = 1.4, v = 40.5
      {60, 60, {108, 217, 109, 255}, 3},    // u = 11.8
      {79, 60, {65, 130, 65, 255}, 3},      // u = 39.2, v = 40.5
      {79, 25, {65, 130, 65, 255}, 3},      // u = 39.2, v = 5.6
      {79, 95, {65, 130, 65, 255}, 3},      // u = 39.2, v = 75.4
      {90, 60, {36, 73, 37, 255}, 3},       // u = 57.0
      {102, 60, {3, 5, 3, 255}, 3},         // u = 78.4
      {50, 60, {255, 255, 255, 255}, 0},    // left of the near edge
      {104, 60, {255, 255, 255, 255}, 0},   // right of the far edge (u = 82.2)
      {100, 20, {255, 255, 255, 255}, 0}}}, // above the far side, which spans y 23.3-96.7 there
    // Under the colour (128, 192, 255): (127 x 0.5, 128 x 0.75, 0) above, (0, 96, 127) below.
    {"contents-cross-fade-under-a-colour-half-way", "contents-cross-fade-under-a-colour", "0.5",
     {{41, 35, {64, 96, 0, 255}, 2},
      {80, 35, {64, 96, 0, 255}, 2},
      {119, 85, {0, 96, 127, 255}, 2},
      {39, 35, {255, 255, 255, 255}, 0}}},
    // The green image alone (x 0-30, y 28-92 on the page) at its share of 128 / 256, over the
    // white page: colour c at alpha 128 plus the page's 255 x (256 - 128) >> 8 = 127. The other
    // image, wholly off the page, leaves no trace.
    // Under a gradient from white at x -34 to black at x 46, c = 128 (1 - f) in green with
    // f = (x + 0.5 + 34) / 80: 72.8 at x 0, 48.8 at 15, 26.4 at 29.
    {"contents-cross-fade-of-a-lone-side-under-a-gradient-half-way",
     "contents-cross-fade-of-a-lone-side-under-a-gradient", "0.5",
     {{0, 60, {127, 200, 127, 255}, 2},
      {15, 60, {127, 176, 127, 255}, 2},
      {29, 60, {127, 153, 127, 255}, 2},
      {0, 28, {127, 200, 127, 255}, 2},     // the image's top row
      {0, 91, {127, 200, 127, 255}, 2},     // its bottom row
      {0, 27, {255, 255, 255, 255}, 0},
      {30, 60, {255, 255, 255, 255}, 0}}},
    // Under the colour (128, 192, 255): c = 192 x 129 >> 8 = 96 in green.
    {"contents-cross-fade-of-a-lone-side-under-a-colour-half-way",
     "contents-cross-fade-of-a-lone-side-under-a-colour", "0.5",
     {{0, 60, {127, 223, 127, 255}, 2},
      {29, 60, {127, 223, 127, 255}, 2},
      {30, 60, {255, 255, 255, 255}, 0}}},
    // A white layer (x 16-144, y 20-100) coloured by a multiplyGradient filter from red at its left
    // edge to blue at its right: at pixel column x the fraction is (x + 0.5 - 16) / 128 of the way,
    // red 255 x (1 - f), blue 255 x f, the same from top to bottom; the page beside it stays white.
    {"gradient-from-red-to-blue", "gradient", "0",
     {{16, 60, {254, 0, 1, 255}, 2},       // f = 0.004
      {48, 60, {190, 0, 65, 255}, 2},      // f = 0.254
      {80, 21, {127, 0, 128, 255}, 2},     // f = 0.504, top row
      {80, 98, {127, 0, 128, 255}, 2},     // bottom row
      {143, 60, {1, 0, 254, 255}, 2},      // f = 0.996
      {15, 60, {255, 255, 255, 255}, 0},
      {144, 60, {255, 255, 255, 255}, 0}}},
    // A yellow 80 x 80 layer (x 40-120, y 20-100) with a cyan border 4 wide (x 40-44 and 116-120,
    // y 20-24 and 96-100) under the ramp from red to blue, f = (x + 0.5 - 40) / 80: yellow times
    // the ramp keeps its red, 255 (1 - f); cyan times it keeps its blue, 255 f. The ramp alone
    // (blue at the right, a purple middle) would mean the parts' own colours were lost.
    {"gradient-on-a-coloured-layer-with-a-border", "gradient-on-a-coloured-layer-with-a-border", "0",
     {{42, 60, {0, 0, 8, 255}, 2},          // border, f = 0.031
      {46, 60, {234, 0, 0, 255}, 2},        // f = 0.081
      {80, 60, {126, 0, 0, 255}, 2},        // f = 0.506
      {114, 60, {18, 0, 0, 255}, 2},        // f = 0.931
      {118, 60, {0, 0, 250, 255}, 2},       // border, f = 0.981
      {80, 21, {0, 0, 129, 255}, 2},        // border, f = 0.506
      {80, 98, {0, 0, 129, 255}, 2},
      {39, 60, {255, 255, 255, 255}, 0},
      {120, 60, {255, 255, 255, 255}, 0}}},
    // The white 80 x 80 layer (x 40-120, y 20-100) at opacity 0.5 under a gradient from red at its
    // left edge to blue at its right: the ramp's colours at 0.5, premultiplied, red 128 (1 - f) and
    // blue 128 f with alpha 128, f = (x + 0.5 - 40) / 80; over the white page each channel gains
    // 255 (1 - 128 / 255) = 127. Opaque (125, 0, 129) in the middle would mean the opacity was lost.
    {"gradient-on-a-translucent-layer", "gradient-on-a-translucent-layer", "0",
     {{41, 60, {253, 127, 129, 255}, 2},    // f = 0.019: 125.6 + 127, 2.4 + 127
      {60, 60, {222, 127, 160, 255}, 2},    // f = 0.256
      {80, 60, {190, 127, 192, 255}, 2},    // f = 0.506: 63.2 + 127, 64.8 + 127
      {80, 20, {190, 127, 192, 255}, 2},    // top row
      {80, 99, {190, 127, 192, 255}, 2},    // bottom row
      {100, 60, {158, 127, 224, 255}, 2},   // f = 0.756
      {118, 60, {129, 127, 253, 255}, 2},   // f = 0.981
      {39, 60, {255, 255, 255, 255}, 0},
      {120, 60, {255, 255, 255, 255}, 0}}},
    // The same layer with a white border 4 wide: two parts at half opacity are drawn together, then
    // faded as one, so the border (x 40-44, y 20-24) shows the same colours as the middle, neither
    // drawn twice over it nor left out. The worked colours are those of the case above.
    {"gradient-on-a-translucent-layer-with-a-border", "gradient-on-a-translucent-layer-with-a-border", "0",
     {{42, 60, {251, 127, 131, 255}, 2},    // border, f = 0.031: 124 + 127, 4 + 127
      {80, 21, {190, 127, 192, 255}, 2},    // border, f = 0.506
      {80, 60, {190, 127, 192, 255}, 2},
      {60, 60, {222, 127, 160, 255}, 2},
      {100, 60, {158, 127, 224, 255}, 2},
      {118, 60, {129, 127, 253, 255}, 2},
      {39, 60, {255, 255, 255, 255}, 0},
      {80, 100, {255, 255, 255, 255}, 0}}},
    // An 80 x 80 layer (x 40-120, y 20-100) without a background, under the same gradient, over two
    // white 80 x 40 sublayers: the upper (y 20-60) at opacity 0.5 shows the colours of the cases
    // above; the lower (y 60-100), opaque, shows the ramp itself, red 255 (1 - f), blue 255 f.
    {"gradient-over-a-translucent-sublayer", "gradient-over-a-translucent-sublayer", "0",
     {{41, 40, {253, 127, 129, 255}, 2},
      {80, 40, {190, 127, 192, 255}, 2},
      {80, 59, {190, 127, 192, 255}, 2},
      {118, 40, {129, 127, 253, 255}, 2},
      {41, 80, {250, 0, 5, 255}, 2},        // f = 0.019
      {80, 60, {126, 0, 129, 255}, 2},      // f = 0.506
      {80, 99, {126, 0, 129, 255}, 2},
      {118, 80, {5, 0, 250, 255}, 2},       // f = 0.981
      {39, 40, {255, 255, 255, 255}, 0},
      {80, 19, {255, 255, 255, 255}, 0}}},
    // The upper sublayer of the case above with a white border 4 wide (x 40-44, y 20-24): its parts
    // are drawn together under the superlayer's ramp and faded as one, so the border shows the
    // colours of the middle, coloured once by the ramp (not again by its middle colour) and at half
    // opacity. The worked colours are those of the cases above.
    {"gradient-over-a-translucent-sublayer-with-a-border", "gradient-over-a-translucent-sublayer-with-a-border", "0",
     {{42, 40, {251, 127, 131, 255}, 2},    // border, f = 0.031
      {80, 21, {190, 127, 192, 255}, 2},    // border, f = 0.506
      {41, 50, {253, 127, 129, 255}, 2},    // border, f = 0.019
      {80, 40, {190, 127, 192, 255}, 2},
      {118, 40, {129, 127, 253, 255}, 2},
      {80, 80, {126, 0, 129, 255}, 2},      // the opaque sublayer
      {39, 40, {255, 255, 255, 255}, 0}}},
    // The upper sublayer of gradient-over-a-translucent-sublayer opaque, under a multiplyColor
    // filter of white at alpha 0.5 (premultiplied 128 in every channel), which multiplies the ramp
    // it takes from its superlayer as the opacity of 0.5 does: the colours of that case.
    {"gradient-over-a-sublayer-with-a-colour-filter", "gradient-over-a-sublayer-with-a-colour-filter", "0",
     {{41, 40, {253, 127, 129, 255}, 2},
      {80, 40, {190, 127, 192, 255}, 2},
      {80, 59, {190, 127, 192, 255}, 2},
      {118, 40, {129, 127, 253, 255}, 2},
      {80, 80, {126, 0, 129, 255}, 2},
      {39, 40, {255, 255, 255, 255}, 0}}},
    // The white 80 x 80 layer of the fade above, in the same perspective, under a gradient from red
    // at its left edge (u = 0) to blue at its right (u = 80): red 255 (1 - u / 80), blue 255 u / 80
    // at the layer point each pixel shows, worked as above. The near half is wider on the page than
    // the far half, so the colour changes more slowly on the left; the middle colour lies right of
    // the layer's middle on the page, at x 80.
    {"gradient-on-a-foreshortened-layer-from-red-to-blue", "gradient-on-a-foreshortened-layer", "0",
     {{52, 60, {250, 0, 5, 255}, 3},        // u = 1.4, v = 40.5
      {60, 60, {217, 0, 38, 255}, 3},       // u = 11.8
      {79, 60, {130, 0, 125, 255}, 3},      // u = 39.2, v = 40.5
      {79, 25, {130, 0, 125, 255}, 3},      // u = 39.2, v = 5.6
      {79, 95, {130, 0, 125, 255}, 3},      // u = 39.2, v = 75.4
      {90, 60, {73, 0, 182, 255}, 3},       // u = 57.0
      {102, 60, {5, 0, 250, 255}, 3},       // u = 78.4
      {50, 60, {255, 255, 255, 255}, 0},
      {104, 60, {255, 255, 255, 255}, 0},
      {100, 20, {255, 255, 255, 255}, 0}}},
    // The same turned layer as a white sublayer of an 80 x 80 layer (x 40-120) under that ramp: the
    // superlayer's ramp colours it where it lies on the superlayer's plane, x - 40 there. At the
    // sublayer's corners, its left edge (u = 0) at x 51.36 and its right edge (u = 80) at x 103.33,
    // the ramp's byte steps are 36 and 203 of 256: (219, 0, 35) and (52, 0, 202). The colours run
    // between them along the sublayer, at u / 80 of the way (so within 8 of the ramp at x - 40 in
    // the middle, where u = 39.2 lies at x 79.5, the ramp's 129).
    {"gradient-over-a-foreshortened-sublayer", "gradient-over-a-foreshortened-sublayer", "0",
     {{55, 60, {208, 0, 46, 255}, 3},       // u = 5.3
      {60, 60, {194, 0, 60, 255}, 3},       // u = 11.8
      {79, 60, {137, 0, 117, 255}, 3},      // u = 39.2
      {79, 25, {137, 0, 117, 255}, 3},
      {79, 95, {137, 0, 117, 255}, 3},
      {90, 60, {100, 0, 154, 255}, 3},      // u = 57.0
      {102, 60, {55, 0, 199, 255}, 3},      // u = 78.4
      {50, 60, {255, 255, 255, 255}, 0},
      {105, 60, {255, 255, 255, 255}, 0}}},
    // The same sublayer blurred by a radius of 1, which leaves its middle as it is but for a unit
    // or so where the colours bend (the tolerance is one more). The back ends' blurs differ by up
    // to 4 at its soft top and bottom edges; the picture is the mean of the two.
    {"gradient-over-a-blurred-foreshortened-sublayer", "gradient-over-a-blurred-foreshortened-sublayer", "0",
     {{60, 60, {194, 0, 60, 255}, 4},
      {79, 60, {137, 0, 117, 255}, 4},
      {79, 30, {137, 0, 117, 255}, 4},
      {79, 90, {137, 0, 117, 255}, 4},
      {90, 60, {100, 0, 154, 255}, 4},
      {45, 60, {255, 255, 255, 255}, 0},
      {110, 60, {255, 255, 255, 255}, 0}}},
    // The same layer with a hard black shadow moved (6, 6) in its own plane: the shadow covers the
    // layer points u 6-86, v 6-86, worked the same way, so it shows right of the far edge and below
    // the bottom edge, and the layer over it keeps its colours. At x 105 (u = 84.1, w = 1.113) the
    // shadow spans y 29.4-101.3; at x 60 (u = 11.8, w = 0.928) the layer ends at y 103.1 and its
    // shadow at 109.6; at x 79 (w = 0.998) at 100.1 and 106.1. Right of u = 86 (x 108) the page.
    {"gradient-on-a-foreshortened-layer-with-a-shadow", "gradient-on-a-foreshortened-layer-with-a-shadow", "0",
     {{52, 60, {250, 0, 5, 255}, 3},
      {79, 60, {130, 0, 125, 255}, 3},
      {102, 60, {5, 0, 250, 255}, 3},
      {60, 101, {217, 0, 38, 255}, 3},      // the layer's last rows
      {60, 106, {0, 0, 0, 255}, 2},         // its shadow below it
      {60, 111, {255, 255, 255, 255}, 0},
      {79, 103, {0, 0, 0, 255}, 2},
      {79, 108, {255, 255, 255, 255}, 0},
      {105, 60, {0, 0, 0, 255}, 2},         // the shadow right of the far edge
      {105, 95, {0, 0, 0, 255}, 2},
      {105, 25, {255, 255, 255, 255}, 0},   // above it
      {108, 60, {255, 255, 255, 255}, 0},
      {50, 60, {255, 255, 255, 255}, 0}}},
    // Two white 80 x 80 layers turned 50 degrees about y without perspective, under the same ramp:
    // the layer point (u, v) lies at (cx + (u - 40) cos 50, 60 + v - 40), so each spans 51.4 pixels
    // across and y 20-100; a pixel at x shows u = 40 + (x + 0.5 - cx) / cos 50. The first (cx 70,
    // x 44.3-95.7) has a hard shadow moved (6, 6) in its plane: u 6-86 (x 48.1-99.6), y 26-106. The
    // second (cx 170, x 144.3-195.7) is blurred by 1, which leaves its middle as it is. Both show
    // whole, from their red edge to their blue one.
    {"gradient-turned-about-y-with-a-shadow-and-a-blur", "gradient-turned-about-y-with-a-shadow-and-a-blur", "0",
     {{47, 60, {239, 0, 16, 255}, 3},       // u = 5.0
      {70, 60, {125, 0, 130, 255}, 3},      // u = 40.8
      {94, 60, {6, 0, 249, 255}, 3},        // u = 78.1
      {97, 60, {0, 0, 0, 255}, 2},          // the shadow right of the layer, u = 82.8
      {97, 103, {0, 0, 0, 255}, 2},
      {60, 103, {0, 0, 0, 255}, 2},         // below it, u = 25.2
      {97, 23, {255, 255, 255, 255}, 0},
      {100, 60, {255, 255, 255, 255}, 0},   // u = 87.5
      {60, 108, {255, 255, 255, 255}, 0},
      {45, 104, {255, 255, 255, 255}, 0},   // u = 1.9: below the layer, left of the shadow
      {150, 60, {224, 0, 31, 255}, 3},      // u = 9.7
      {170, 60, {125, 0, 130, 255}, 3},
      {170, 25, {125, 0, 130, 255}, 3},
      {170, 95, {125, 0, 130, 255}, 3},
      {190, 60, {26, 0, 229, 255}, 3},      // u = 71.9
      {140, 60, {255, 255, 255, 255}, 0},
      {200, 60, {255, 255, 255, 255}, 0}}},
    // A 20 x 10 bar turned 90 degrees about its centre (20, 20) in a 40 x 40 layer that is scaled
    // by 2 about its own centre, placed at (40, 30): in the layer the bar spans x 15-25, y 10-30;
    // scaled, x 30-50 and y 10-50.
    {"nested-transforms", "nested-transforms", "0",
     {{40, 30, {255, 0, 0, 255}, 0},
      {31, 11, {255, 0, 0, 255}, 0},
      {49, 49, {255, 0, 0, 255}, 0},
      {29, 30, {255, 255, 255, 255}, 0},
      {50, 30, {255, 255, 255, 255}, 0},
      {40, 50, {255, 255, 255, 255}, 0}}},
    // An 80 x 80 square turned 60 degrees about y under a perspective of 1/300: half as wide
    // (cos 60), its nearer edge taller than the other; its centre stays at (80, 60).
    {"square-turned-in-depth", "square-turned-in-depth", "0",
     {{80, 60, {0, 128, 0, 255}, 2},
      {80, 21, {0, 128, 0, 255}, 2},
      {30, 60, {255, 255, 255, 255}, 0},
      {130, 60, {255, 255, 255, 255}, 0}}},
    // A red layer (x 40-120, y 20-100) masked by a circle of radius 40 at its centre: red inside,
    // the page in its corners (44, 24 lies 51 from the centre).
    {"mask-by-a-circle", "mask", "0",
     {{80, 60, {255, 0, 0, 255}, 0},
      {80, 22, {255, 0, 0, 255}, 2},
      {44, 24, {255, 255, 255, 255}, 0},
      {116, 96, {255, 255, 255, 255}, 0}}},
    // A 6-pixel black border inside a yellow layer (x 40-120, y 30-90) with corner radius 10: the
    // border at x 40-46, yellow inside, the page at the bounds' corner outside the arc.
    {"border-with-rounded-corners", "border", "0",
     {{42, 60, {0, 0, 0, 255}, 2},
      {60, 60, {255, 255, 0, 255}, 2},
      {40, 30, {255, 255, 255, 255}, 2},
      {100, 87, {0, 0, 0, 255}, 2}}},
    // A Gaussian blur of radius 4 over a black 40 x 40 square (x 60-100) on white: a solid middle,
    // half grey on the square's edge, white well beyond the blur's reach.
    {"gaussian-blur", "blur", "0",
     {{80, 60, {0, 0, 0, 255}, 3},
      {60, 60, {128, 128, 128, 255}, 24},
      {45, 60, {255, 255, 255, 255}, 3},
      {5, 5, {255, 255, 255, 255}, 0}}},
    // A key-frame animation of the position: x 20, 80, 140 at 0, 1, 2 s (linear); the square is
    // 20 wide, so at 0.5 s it spans x 40-60, at 1 s 70-90, at 1.5 s 100-120.
    {"keyframes-at-half-a-second", "keyframes", "0.5",
     {{50, 60, {255, 0, 0, 255}, 0}, {80, 60, {255, 255, 255, 255}, 0}, {39, 60, {255, 255, 255, 255}, 0}}},
    {"keyframes-at-one-second", "keyframes", "1",
     {{80, 60, {255, 0, 0, 255}, 0}, {50, 60, {255, 255, 255, 255}, 0}, {69, 60, {255, 255, 255, 255}, 0}}},
    {"keyframes-at-one-and-a-half-seconds", "keyframes", "1.5",
     {{110, 60, {255, 0, 0, 255}, 0}, {80, 60, {255, 255, 255, 255}, 0}, {120, 60, {255, 255, 255, 255}, 0}}},
};

std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Pictures, Reference, ::testing::ValuesIn(kCases), case_name);

// Sets an environment variable for the tools this test runs, until it goes out of scope.
struct ScopedEnvironment {
    const char *name;
    ScopedEnvironment(const char *n, const char *value) : name(n) { setenv(name, value, 1); }
    ~ScopedEnvironment() { unsetenv(name); }
};

// Two sides on the same quad are faded in one pass, without an offscreen surface; images of two
// sizes are mixed in one first. TN_COLOR_OFFSCREEN tints what went through a surface, so on both
// back ends the tint shows over the second document only.
TEST(ReferenceCrossFade, OnlyImagesOfTwoSizesAreMixedThroughASurface)
{
    const struct {
        const char *document;
        bool through_a_surface;
    } rows[] = {{"contents-cross-fade", false}, {"contents-cross-fade-of-two-sizes", true}};
    const ScopedEnvironment tint("TN_COLOR_OFFSCREEN", "1");
    for (const auto &row : rows)
        for (const char *backend : kBackends) {
            SCOPED_TRACE(std::string(row.document) + " " + backend);
            const std::string out = PngTool::scratch(std::string(row.document) + "-" + backend + ".png");
            const PngTool::ToolRun run = PngTool::run_tool(
                TNML_RENDER_PATH, {"--backend", backend, "--time", "0.5",
                                   std::string(REFERENCE_DIR "/cases/") + row.document + ".tnml", out});
            ASSERT_EQ(run.status, 0) << run.errors;
            const PngTool::Picture got = PngTool::read_png(out);
            unlink(out.c_str());
            ASSERT_EQ(got.width, 160u);
            ASSERT_EQ(got.height, 120u);
            // Half way from red to green: (128, 128, 0) untinted.
            const unsigned char *p = got.at(80, 35);
            const bool untinted = std::abs(p[0] - 128) <= 3 && std::abs(p[1] - 128) <= 3 && p[2] <= 3;
            EXPECT_EQ(untinted, !row.through_a_surface)
                << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ", " << int(p[3]);
        }
}

// Half way, a cross-fade under a gradient filter looks as the still layer does that shows the mixed
// colour under the same filter, whatever the layer's transform: turned, turned and scaled, turned in
// perspective. Both documents are drawn on each back end and compared with each other.
TEST(ReferenceCrossFade, HalfWayUnderAGradientLooksAsTheStillLayerOfTheMixedColour)
{
    const std::string fading = "contents-cross-fade-of-transformed-layers-under-a-gradient";
    const std::string still = "mixed-colour-on-transformed-layers-under-a-gradient";
    mkdir(REFERENCE_OUT, 0755);
    for (const char *backend : kBackends) {
        SCOPED_TRACE(backend);
        PngTool::Picture drawn[2];
        const std::string *documents[2] = {&fading, &still};
        for (int i = 0; i < 2; ++i) {
            const std::string out = PngTool::scratch(*documents[i] + "-" + backend + ".png");
            const PngTool::ToolRun run = PngTool::run_tool(
                TNML_RENDER_PATH,
                {"--backend", backend, "--time", "0.5", std::string(REFERENCE_DIR "/cases/") + *documents[i] + ".tnml",
                 out});
            ASSERT_EQ(run.status, 0) << run.errors;
            drawn[i] = PngTool::read_png(out);
            unlink(out.c_str());
        }
        ASSERT_EQ(drawn[0].width, 270u);
        ASSERT_EQ(drawn[0].height, 100u);
        ASSERT_EQ(drawn[1].width, drawn[0].width);
        ASSERT_EQ(drawn[1].height, drawn[0].height);
        const std::string difference = std::string(REFERENCE_OUT "/") + fading + "-" + backend + "-difference.png";
        EXPECT_EQ(compare(drawn[0], drawn[1], difference), 0u) << "see " << difference;
    }
}

} // namespace
