// The main of a test program that holds the test files of one folder. Each file's tests run as a
// process of their own, as when every file was a program: `--test-file=<name>` (the file's name
// without folder and extension) runs only the tests defined in that file. Without it the program
// runs all its tests, as any GoogleTest program does.
//
// A file that defines no test fails the run, so that a renamed file is not passed by running nothing.
// `--test-file` chooses the tests itself: it cannot be combined with `--gtest_filter`.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char *kFileOption = "--test-file=";

// The file's name without its folder and extension.
std::string stem_of(const char *path)
{
    std::string name(path);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

// Takes `--test-file=<name>` out of the arguments; empty when it is not there.
std::string take_file_option(int &argc, char **argv)
{
    std::string file;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFileOption, std::strlen(kFileOption)) == 0)
            file = argv[i] + std::strlen(kFileOption);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return file;
}

// The filter naming every test defined in `file`; empty when there is none.
std::string filter_of_file(const std::string &file)
{
    std::string filter;
    const testing::UnitTest &all = *testing::UnitTest::GetInstance();
    for (int s = 0; s < all.total_test_suite_count(); ++s) {
        const testing::TestSuite &suite = *all.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo &test = *suite.GetTestInfo(t);
            if (stem_of(test.file()) != file)
                continue;
            if (!filter.empty())
                filter += ':';
            filter += std::string(test.test_suite_name()) + '.' + test.name();
        }
    }
    return filter;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string file = take_file_option(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (!file.empty()) {
        if (GTEST_FLAG_GET(filter) != "*") {
            std::fprintf(stderr, "%s cannot be combined with --gtest_filter\n", kFileOption);
            return 2;
        }
        const std::string filter = filter_of_file(file);
        if (filter.empty()) {
            std::fprintf(stderr, "no test is defined in a file named %s\n", file.c_str());
            return 1;
        }
        GTEST_FLAG_SET(filter, filter);
    }
    return RUN_ALL_TESTS();
}
