// The tnml-render tool as a child program: documents rendered to PNG files, and its failures,
// which leave no file behind; how it writes its picture: through a temporary of a name nobody can
// foresee, removed when the write fails or a signal stops the tool, also beside an output whose name
// is as long as a name may be; the picture keeps the mode (and owner) of the one it replaces.

#include "../../support/png-tool.h"

#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>
#include <grp.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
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

// --- How the picture is written -------------------------------------------------------------------

// What the child sets up for itself before it runs the tool.
struct ChildSetup {
    mode_t umask_value = 022;
    rlim_t file_size_limit = RLIM_INFINITY;
    int ignored_signal = 0;   // started with this signal ignored, as nohup does; 0: none
    uid_t user = 0;           // run as this user and its own group alone (the test is root); 0: as the test
};

// Gives up root for the user and a group of the same number, with no other group: false when that
// fails.
bool become(uid_t user)
{
    return setgroups(0, nullptr) == 0 && setgid(gid_t(user)) == 0 && setuid(user) == 0;
}

// Whether the user can run the tool on the example and write beside out (a child asks as that
// user).
bool reachable_as(uid_t user, const std::string &out)
{
    const std::string folder = out.substr(0, out.rfind('/'));
    const pid_t child = fork();
    if (child == 0)
        _exit(become(user) && access(TNML_RENDER_PATH, X_OK) == 0 &&
                      access(TNML_EXAMPLES "/layers.tnml", R_OK) == 0 && access(folder.c_str(), W_OK | X_OK) == 0
                  ? 0
                  : 1);
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The tool started as a child that waits, before it runs the program, until release(): the test
// knows its process id first and can lay things at names made from it.
class HeldTool {
public:
    HeldTool(const char *program, std::vector<std::string> arguments, const ChildSetup &setup)
        : _errors(scratch("held-stderr.txt"))
    {
        arguments.insert(arguments.begin(), program);
        std::vector<char *> argv;
        for (std::string &a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int go[2];
        if (pipe(go) != 0)
            return;
        _pid = fork();
        if (_pid == 0) {
            close(go[1]);
            char byte;
            if (read(go[0], &byte, 1) != 1 || !freopen(_errors.c_str(), "w", stderr))
                _exit(127);
            umask(setup.umask_value);
            const rlimit limit{setup.file_size_limit, setup.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
            if (setup.ignored_signal)
                signal(setup.ignored_signal, SIG_IGN);
            if (setup.user && !become(setup.user))
                _exit(127);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(go[0]);
        _go = go[1];
    }

    ~HeldTool()
    {
        if (_go >= 0)
            close(_go);
        if (_pid > 0 && !_reaped) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        unlink(_errors.c_str());
    }

    pid_t pid() const { return _pid; }

    void release()
    {
        if (write(_go, "g", 1) != 1)
            ADD_FAILURE() << "the child is gone";
        close(_go);
        _go = -1;
    }

    // Waits until the child exits or is stopped: false when it does neither within a generous bound
    // (it hangs; it is then killed).
    bool wait(int &status)
    {
        for (int waited = 0; waited < 60 * 100; ++waited) {
            const pid_t got = waitpid(_pid, &status, WNOHANG | WUNTRACED);
            if (got == _pid) {
                _reaped = !WIFSTOPPED(status);
                return true;
            }
            usleep(10 * 1000);
        }
        return false;
    }

    std::string errors() const
    {
        std::ifstream in(_errors);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    std::string _errors;
    pid_t _pid = -1;
    int _go = -1;
    bool _reaped = false;
};

// A fresh folder of the test's own; removed with what it holds.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string &name) : _path(scratch(name))
    {
        remove_all();
        mkdir(_path.c_str(), 0755);
    }
    ~ScratchFolder() { remove_all(); }

    std::string operator/(const std::string &name) const { return _path + "/" + name; }

    std::set<std::string> names() const
    {
        std::set<std::string> found;
        if (DIR *dir = opendir(_path.c_str())) {
            while (const dirent *entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    found.insert(entry->d_name);
            closedir(dir);
        }
        return found;
    }

private:
    void remove_all() const
    {
        for (const std::string &name : names()) {
            const std::string path = *this / name;
            if (unlink(path.c_str()) != 0)
                rmdir(path.c_str());
        }
        rmdir(_path.c_str());
    }

    std::string _path;
};

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The example's picture: red where the red layer lies.
void expect_layers_picture(const std::string &path)
{
    unsigned width = 0;
    const std::vector<unsigned char> pixels = read_rgba(path, width);
    EXPECT_EQ(png_size(path), std::make_pair(160u, 120u));
    EXPECT_EQ(pixel_at(pixels, width, 40, 30), (Pixel{255, 0, 0, 255}));
}

struct TrapRow {
    const char *kind;
    bool (*lay)(const std::string &at, const std::string &victim);   // lays the thing at the name
    bool (*still_there)(const std::string &at);
};

bool is_link(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool is_fifo(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

TEST(TnmlRenderTool, ALinkOrAFifoAtAForeseeableTemporaryNameIsLeftAlone)
{
    // What another user could lay beside the output, at the name the tool would once have used for
    // its temporary (the output's name, ".tmp" and the process id): a link to a file of theirs
    // would have been followed and that file overwritten, a FIFO would have held the tool forever.
    const TrapRow rows[] = {
        {"symbolic link", [](const std::string &at, const std::string &victim) {
             return symlink(victim.c_str(), at.c_str()) == 0;
         }, is_link},
        {"FIFO", [](const std::string &at, const std::string &) { return mkfifo(at.c_str(), 0666) == 0; }, is_fifo},
    };
    for (const TrapRow &row : rows) {
        SCOPED_TRACE(row.kind);
        ScratchFolder folder("trap");
        const std::string out = folder / "picture.png", victim = folder / "victim.txt";
        write_text(victim, "not the tool's");
        HeldTool tool(TNML_RENDER_PATH, {TNML_EXAMPLES "/layers.tnml", out}, ChildSetup{});
        const std::string trap = out + ".tmp" + std::to_string(tool.pid());
        ASSERT_TRUE(row.lay(trap, victim)) << std::strerror(errno);
        tool.release();
        int status = 0;
        ASSERT_TRUE(tool.wait(status)) << "the tool hangs";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tool.errors();
        EXPECT_TRUE(file_text(victim) == "not the tool's") << "the file a link led to was overwritten";
        EXPECT_TRUE(row.still_there(trap));
        EXPECT_FALSE(is_link(out));
        expect_layers_picture(out);
        EXPECT_EQ(folder.names(), (std::set<std::string>{"picture.png", "victim.txt", trap.substr(trap.rfind('/') + 1)}));
    }
}

struct SignalRow {
    int signal;
    const char *name;
};

TEST(TnmlRenderTool, ASignalWhileThePictureIsWrittenLeavesTheOldPictureAndNoTemporary)
{
    // The tool built to stop itself half-way through writing its rows; signalled there, it removes
    // its temporary and ends by the signal.
    const SignalRow rows[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const SignalRow &row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder folder("signal");
        const std::string out = folder / "picture.png";
        write_text(out, "the old picture");
        HeldTool tool(TNML_RENDER_STOPPING_PATH, {"--size", "64x64", TNML_EXAMPLES "/layers.tnml", out}, ChildSetup{});
        tool.release();
        int status = 0;
        ASSERT_TRUE(tool.wait(status)) << "the tool hangs";
        ASSERT_TRUE(WIFSTOPPED(status)) << tool.errors();
        EXPECT_EQ(folder.names().size(), 2u) << "the temporary is being written beside the picture";
        kill(tool.pid(), row.signal);
        kill(tool.pid(), SIGCONT);
        ASSERT_TRUE(tool.wait(status)) << "the tool hangs";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal) << tool.errors();
        EXPECT_EQ(folder.names(), std::set<std::string>{"picture.png"});
        EXPECT_EQ(file_text(out), "the old picture");
    }
}

TEST(TnmlRenderTool, ASignalIgnoredAtTheStartStaysIgnored)
{
    // As under nohup: the hang-up that comes while the picture is written does not stop the tool.
    ScratchFolder folder("nohup");
    const std::string out = folder / "picture.png";
    ChildSetup setup;
    setup.ignored_signal = SIGHUP;
    HeldTool tool(TNML_RENDER_STOPPING_PATH, {TNML_EXAMPLES "/layers.tnml", out}, setup);
    tool.release();
    int status = 0;
    ASSERT_TRUE(tool.wait(status) && WIFSTOPPED(status)) << tool.errors();
    kill(tool.pid(), SIGHUP);
    kill(tool.pid(), SIGCONT);
    ASSERT_TRUE(tool.wait(status)) << "the tool hangs";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tool.errors();
    EXPECT_EQ(folder.names(), std::set<std::string>{"picture.png"});
    expect_layers_picture(out);
}

struct WriteFailureRow {
    const char *what;
    const char *output;     // below the folder
    bool output_is_folder;  // the output's name is taken by a folder
    rlim_t file_size_limit;
    const char *message;
};

TEST(TnmlRenderTool, AFailedWriteLeavesNothingAndTheOldPictureAsItWas)
{
    const WriteFailureRow rows[] = {
        {"past the file-size limit", "picture.png", false, 200, "picture.png: cannot be written: File too large"},
        {"onto a folder", "picture.png", true, RLIM_INFINITY, "picture.png: cannot be written: Is a directory"},
        {"into a missing folder", "missing/picture.png", false, RLIM_INFINITY,
         "picture.png: cannot be written: No such file or directory"},
    };
    for (const WriteFailureRow &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder folder("write-failure");
        const std::string out = folder / row.output;
        if (row.output_is_folder)
            mkdir(out.c_str(), 0755);
        else if (std::strchr(row.output, '/') == nullptr)
            write_text(out, "the old picture");
        const std::set<std::string> before = folder.names();
        ChildSetup setup;
        setup.file_size_limit = row.file_size_limit;
        HeldTool tool(TNML_RENDER_PATH, {TNML_EXAMPLES "/layers.tnml", out}, setup);
        tool.release();
        int status = 0;
        ASSERT_TRUE(tool.wait(status)) << "the tool hangs";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << tool.errors();
        EXPECT_NE(tool.errors().find(row.message), std::string::npos) << tool.errors();
        EXPECT_EQ(folder.names(), before);
        if (!row.output_is_folder && before.count(row.output))
            EXPECT_EQ(file_text(out), "the old picture");
    }
}

struct ModeRow {
    mode_t umask_value, mode;
};

// Runs the tool on the example into out as setup says: true when it ends well.
bool render_example(const std::string &out, const ChildSetup &setup)
{
    HeldTool tool(TNML_RENDER_PATH, {TNML_EXAMPLES "/layers.tnml", out}, setup);
    tool.release();
    int status = 0;
    const bool ok = tool.wait(status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(ok) << tool.errors();
    return ok;
}

struct stat status_of(const std::string &path)
{
    struct stat info;
    std::memset(&info, 0, sizeof info);
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(TnmlRenderTool, ANewPictureHasTheModeOfANewFile)
{
    // Readable and writable by whom the umask lets, as any new file (not only by its owner, as a
    // temporary is made).
    const ModeRow rows[] = {{022, 0644}, {002, 0664}, {077, 0600}};
    for (const ModeRow &row : rows) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << row.umask_value);
        ScratchFolder folder("mode");
        const std::string out = folder / "picture.png";
        ChildSetup setup;
        setup.umask_value = row.umask_value;
        ASSERT_TRUE(render_example(out, setup));
        EXPECT_EQ(status_of(out).st_mode & 07777, row.mode);
    }
}

struct ReplacedModeRow {
    mode_t old_mode, umask_value, mode;
};

TEST(TnmlRenderTool, APictureThatReplacesAnotherKeepsItsMode)
{
    // Whatever the umask says; a set-id bit means nothing on a picture and is not kept.
    const ReplacedModeRow rows[] = {
        {0600, 022, 0600}, {0640, 077, 0640}, {0644, 077, 0644}, {04644, 022, 0644}};
    for (const ReplacedModeRow &row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << row.old_mode);
        ScratchFolder folder("replaced-mode");
        const std::string out = folder / "picture.png";
        write_text(out, "the old picture");
        ASSERT_EQ(chmod(out.c_str(), row.old_mode), 0);
        ChildSetup setup;
        setup.umask_value = row.umask_value;
        ASSERT_TRUE(render_example(out, setup));
        EXPECT_EQ(status_of(out).st_mode & 07777, row.mode);
        expect_layers_picture(out);
        EXPECT_EQ(folder.names(), std::set<std::string>{"picture.png"});
    }
}

struct OwnerRow {
    const char *what;
    uid_t old_owner;
    gid_t old_group;
    mode_t old_mode;
    uid_t user;             // the tool runs as this user (0: root, as the test)
    uid_t owner;            // what the picture then has
    gid_t group;
    mode_t mode;
};

TEST(TnmlRenderTool, APictureThatReplacesAnotherKeepsItsOwnerWhereTheToolMay)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can lay a picture of another owner beside the tool";
    constexpr uid_t kNobody = 65534;
    const OwnerRow rows[] = {
        // Root gives the picture back to whom it belonged.
        {"as root", 4242, 4343, 0640, 0, 4242, 4343, 0640},
        // Another user cannot: the picture is theirs, and the group they could not keep gets no more
        // than everyone had (nothing, then read).
        {"as a user, nothing for others", 0, 0, 0640, kNobody, kNobody, kNobody, 0600},
        {"as a user, others may read", 0, 0, 0664, kNobody, kNobody, kNobody, 0644},
    };
    for (const OwnerRow &row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder folder("owner");
        ASSERT_EQ(chmod((folder / "").c_str(), 0777), 0);
        const std::string out = folder / "picture.png";
        if (row.user && !reachable_as(row.user, out)) {
            std::cout << "skipped " << row.what << ": the tool or the folder is out of the user's reach\n";
            continue;
        }
        write_text(out, "the old picture");
        ASSERT_EQ(chown(out.c_str(), row.old_owner, row.old_group), 0);
        ASSERT_EQ(chmod(out.c_str(), row.old_mode), 0);
        ChildSetup setup;
        setup.user = row.user;
        ASSERT_TRUE(render_example(out, setup));
        const struct stat info = status_of(out);
        EXPECT_EQ(info.st_uid, row.owner);
        EXPECT_EQ(info.st_gid, row.group);
        EXPECT_EQ(info.st_mode & 07777, row.mode);
        expect_layers_picture(out);
    }
}

TEST(TnmlRenderTool, AnOutputNameAsLongAsTheFileSystemAllowsIsWritten)
{
    // The temporary beside it has a short name of its own, whatever the output's length.
    for (const size_t length : {size_t(245), size_t(246), size_t(NAME_MAX)}) {
        SCOPED_TRACE(length);
        ScratchFolder folder("long-name");
        const std::string name = std::string(length - 4, 'p') + ".png";
        const std::string out = folder / name;
        write_text(out, "the old picture");
        ASSERT_TRUE(render_example(out, ChildSetup{}));
        expect_layers_picture(out);
        EXPECT_EQ(folder.names(), std::set<std::string>{name});
    }
}

} // namespace
