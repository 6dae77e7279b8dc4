// For tests that run tnml-render as a child program and read the PNG files it writes.
#ifndef ORELITH_TESTS_PNG_TOOL_H
#define ORELITH_TESTS_PNG_TOOL_H

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace PngTool {

struct ToolRun {
    int status;             // exit status, -1 when the child did not exit
    std::string errors;     // what it wrote to the standard error stream
};

// A file name in TMPDIR private to this process.
inline std::string scratch(const std::string &name)
{
    const char *tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/tnml-render-" + std::to_string(getpid()) + "-" + name;
}

// Runs program with the arguments and waits for it.
inline ToolRun run_tool(const char *program, std::vector<std::string> arguments)
{
    const std::string errors = scratch("stderr.txt");
    arguments.insert(arguments.begin(), program);
    std::vector<char *> argv;
    for (std::string &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (!freopen(errors.c_str(), "w", stderr))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    waitpid(child, &status, 0);
    std::ifstream in(errors);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(errors.c_str());
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Straight RGBA, rows top-down; empty when the file cannot be read.
struct Picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;

    const unsigned char *at(unsigned x, unsigned y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

inline Picture read_png(const std::string &path)
{
    Picture p;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return p;
    image.format = PNG_FORMAT_RGBA;
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr)) {
        p.rgba.clear();
        return p;
    }
    p.width = image.width;
    p.height = image.height;
    return p;
}

inline bool write_png(const std::string &path, const Picture &p)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = p.width;
    image.height = p.height;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr) != 0;
}

} // namespace PngTool

#endif
