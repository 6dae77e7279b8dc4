// The tnml-render tool as a child program: documents rendered to PNG files, and its failures,
// which leave no file behind.

#include "../../support/png-tool.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using PngTool::scratch;
using PngTool::ToolRun;

ToolRun run_tool(std::vector<std::string> arguments)
{
    return PngTool::run_tool(TNML_RENDER_PATH, std::move(arguments));
}

bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Width and height from the PNG header, or 0 x 0 when the file is no PNG.
std::pair<unsigned, unsigned> png_size(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char *>(header), sizeof header);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in || std::memcmp(header, kSignature, 8) != 0)
        return {0, 0};
    auto be32 = [&](int at) {
        return unsigned(header[at]) << 24 | unsigned(header[at + 1]) << 16 | unsigned(header[at + 2]) << 8 | header[at + 3];
    };
    return {be32(16), be32(20)};
}

// The RGBA pixel at (x, y) of a PNG file (rows top-down), or all zeros when it cannot be read.
struct Pixel {
    unsigned r, g, b, a;
    bool operator==(const Pixel &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream &operator<<(std::ostream &out, const Pixel &p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

std::vector<unsigned char> read_rgba(const std::string &path, unsigned &width)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return pixels;
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        pixels.clear();
    width = image.width;
    return pixels;
}

Pixel pixel_at(const std::vector<unsigned char> &pixels, unsigned width, unsigned x, unsigned y)
{
    size_t at = (size_t(y) * width + x) * 4;
    if (at + 4 > pixels.size())
        return Pixel{0, 0, 0, 0};
    return Pixel{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

std::string write_document(const std::string &name, const std::string &text)
{
    const std::string path = scratch(name);
    std::ofstream(path) << text;
    return path;
}

TEST(TnmlRenderTool, RendersAnExampleAtItsRootLayersSize)
{
    const std::string out = scratch("layers.png");
    ToolRun run = run_tool({TNML_EXAMPLES "/layers.tnml", out});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(png_size(out), std::make_pair(160u, 120u));
    unsigned width = 0;
    const std::vector<unsigned char> pixels = read_rgba(out, width);
    // Grey backdrop, opaque red, blue at half opacity over the grey: exact in software.
    EXPECT_EQ(pixel_at(pixels, width, 5, 5), (Pixel{128, 128, 128, 255}));
    EXPECT_EQ(pixel_at(pixels, width, 40, 30), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(pixels, width, 120, 30), (Pixel{64, 64, 192, 255}));
    unlink(out.c_str());
}

TEST(TnmlRenderTool, TheD3D9BackEndDrawsTheExampleAsTheSoftwareOneDoes)
{
    const std::string out = scratch("layers-d3d9.png");
    ToolRun run = run_tool({"--backend", "d3d9", TNML_EXAMPLES "/layers.tnml", out});
    if (run.status == 1 && run.errors.find("no OpenGL 3.3 device") != std::string::npos)
        GTEST_FAIL() << run.errors << "(packages libegl-mesa0 and libgl1-mesa-dri)";
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(png_size(out), std::make_pair(160u, 120u));
    unsigned width = 0;
    const std::vector<unsigned char> pixels = read_rgba(out, width);
    EXPECT_EQ(pixel_at(pixels, width, 5, 5), (Pixel{128, 128, 128, 255}));
    EXPECT_EQ(pixel_at(pixels, width, 40, 30), (Pixel{255, 0, 0, 255}));
    const Pixel blend = pixel_at(pixels, width, 120, 30);     // blue at half opacity over the grey
    EXPECT_NEAR(int(blend.r), 64, 1);
    EXPECT_NEAR(int(blend.b), 192, 1);
    unlink(out.c_str());
}

struct FrameRow {
    const char *time;
    unsigned x_inside, x_outside;
    Pixel inside;
};

TEST(TnmlRenderTool, TheAnimatedExampleMovesAndFadesInBetweenTwoTimes)
{
    // The square slides from x 20 to 140 in 2 s and fades from 0.25 to 1: at 0.5 s it spans x 30 to
    // 70 at opacity 0.4375, at 1.5 s x 90 to 130 at opacity 0.8125 (yellow over black).
    const FrameRow rows[] = {{"0.5", 31, 29, Pixel{112, 112, 0, 255}}, {"1.5", 110, 50, Pixel{207, 207, 0, 255}}};
    for (const FrameRow &row : rows) {
        const std::string out = scratch(std::string("frame-") + row.time + ".png");
        ToolRun run = run_tool({"--time", row.time, TNML_EXAMPLES "/animated.tnml", out});
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        unsigned width = 0;
        const std::vector<unsigned char> pixels = read_rgba(out, width);
        EXPECT_EQ(pixel_at(pixels, width, row.x_inside, 60), row.inside) << row.time;
        EXPECT_EQ(pixel_at(pixels, width, row.x_outside, 60), (Pixel{0, 0, 0, 255})) << row.time;
        unlink(out.c_str());
    }
}

TEST(TnmlRenderTool, RendersTheAnimatedExampleAtTwoTimesAndAGivenSize)
{
    for (const char *time : {"0.5", "1.5"}) {
        const std::string out = scratch(std::string("animated-") + time + ".png");
        ToolRun run = run_tool({"--backend", "software", "--time", time, "--size", "80x60", TNML_EXAMPLES "/animated.tnml", out});
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(png_size(out), std::make_pair(80u, 60u));
        unlink(out.c_str());
    }
}

struct FailureRow {
    std::vector<std::string> options;
    const char *document;   // null: no document file
    int status;
    const char *message;
};

TEST(TnmlRenderTool, FailuresExitNonZeroAndWriteNoFile)
{
    const std::string bad = write_document("bad.tnml", "<x/>");
    const std::string not_layer = write_document("string.tnml", "<tnml><string>hi</string></tnml>");
    const std::string empty = write_document("empty.tnml", "<tnml/>");
    const std::string missing_image = write_document(
        "missing-image.tnml", "<tnml><TNLayer bounds=\"0 0 8 8\"><contents><DRImage src=\"nowhere-at-all.png\"/>"
                              "</contents></TNLayer></tnml>");
    const std::string odd_colour = write_document(
        "odd-colour.tnml", "<tnml><TNLayer bounds=\"0 0 8 8\" backgroundColor=\"greenish\"/></tnml>");
    const std::string no_text = write_document("no-text.tnml", "");
    const std::string blank = write_document("blank.tnml", "\n  \n");
    const std::string cut_short = write_document("cut-short.tnml", "<tnml>\n<TNLayer bounds=\"0 0 8 8\">\n");
    const std::string cut_in_tag = write_document("cut-in-tag.tnml", "<tnml><TNLayer bounds=\"0 0 8");
    const std::string trailing = write_document("trailing.tnml", "<tnml><TNLayer bounds=\"0 0 8 8\"/></tnml>x");
    const std::string huge = write_document("huge.tnml", "<tnml><TNLayer bounds=\"0 0 1e30 8\"/></tnml>");
    const std::string huge_negative =
        write_document("huge-negative.tnml", "<tnml><TNLayer bounds=\"0 0 8 -1e30\"/></tnml>");
    // Past the largest float: infinite bounds.
    const std::string infinite = write_document("infinite.tnml", "<tnml><TNLayer bounds=\"0 0 1e40 8\"/></tnml>");
    const std::string minus_infinite =
        write_document("minus-infinite.tnml", "<tnml><TNLayer bounds=\"0 0 8 -1e40\"/></tnml>");
    const std::string good = TNML_EXAMPLES "/layers.tnml";
    const FailureRow rows[] = {
        {{}, empty.c_str(), 1, "the document is empty"},
        {{}, no_text.c_str(), 1, "the document is empty"},
        {{}, blank.c_str(), 1, "the document is empty"},
        {{}, cut_short.c_str(), 1, "the document is cut short: it ends at line 2, column 26"},
        {{}, cut_in_tag.c_str(), 1, "the document is cut short: it ends at line 1, column 28"},
        {{}, trailing.c_str(), 1, "Extra content at the end of the document"},   // complete, not cut short
        {{}, huge.c_str(), 1, "the root layer has no usable size"},
        {{}, huge_negative.c_str(), 1, "the root layer has no usable size"},
        {{}, infinite.c_str(), 1, "the root layer has no usable size"},
        {{}, minus_infinite.c_str(), 1, "the root layer has no usable size"},
        {{"--size", "99999999999x5"}, good.c_str(), 2, "--size needs WxH"},
        {{"--size", "5x-5"}, good.c_str(), 2, "--size needs WxH"},
        {{"--size", "5x5 "}, good.c_str(), 2, "--size needs WxH"},
        {{}, missing_image.c_str(), 1, "Failed to load image file://"},
        {{}, missing_image.c_str(), 1, "nowhere-at-all.png: No such file or directory"},
        {{}, odd_colour.c_str(), 1, "Unknown color name: greenish"},
        {{"--time", "nan"}, good.c_str(), 2, "--time needs a finite number"},
        {{"--time", "inf"}, good.c_str(), 2, "--time needs a finite number"},
        {{"--time", "-infinity"}, good.c_str(), 2, "--time needs a finite number"},
        {{"--time", ""}, good.c_str(), 2, "--time needs a number"},
        {{}, bad.c_str(), 1, "Root element must be `tnml'"},
        {{}, not_layer.c_str(), 1, "the document's value is not a layer"},
        {{}, "/nonexistent/document.tnml", 1, "cannot be read"},
        {{"--backend", "opengl"}, good.c_str(), 2, "--backend is software or d3d9"},
        {{"--size", "0x5"}, good.c_str(), 2, "--size needs WxH"},
        {{"--time"}, nullptr, 2, "missing value"},
    };
    for (const FailureRow &row : rows) {
        const std::string out = scratch("failure.png");
        std::vector<std::string> arguments = row.options;
        if (row.document) {
            arguments.push_back(row.document);
            arguments.push_back(out);
        }
        ToolRun run = run_tool(arguments);
        EXPECT_EQ(run.status, row.status) << run.errors;
        EXPECT_NE(run.errors.find(row.message), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("runtime error"), std::string::npos) << run.errors;   // a sanitizer's report
        EXPECT_FALSE(exists(out)) << row.message;
        unlink(out.c_str());
    }
    for (const std::string &path : {bad, not_layer, empty, missing_image, odd_colour, no_text, blank, cut_short,
                                    cut_in_tag, trailing, huge, huge_negative, infinite, minus_infinite})
        unlink(path.c_str());
}

} // namespace
