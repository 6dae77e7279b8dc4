// A folder of one benchmark run's own under the system's temporary folder, for the run's fixtures
// and outputs: two runs never share files, and the folder goes with everything in it when the
// program ends (also when it ends early, through exit).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace BenchTemp
{
class Folder
{
public:
    explicit Folder (const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = pattern;
    }

    ~Folder()
    {
        std::error_code ignored;
        if (! folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

    Folder (const Folder&) = delete;
    Folder& operator= (const Folder&) = delete;

    /** The folder's path; empty when it could not be made. */
    const std::string& path() const { return folder; }
    /** The path of a file inside the folder. */
    std::string file (const std::string& name) const { return folder + "/" + name; }

private:
    std::string folder;
};

/** The run's one folder, made on first use, with the given prefix (the first caller's counts). */
inline const Folder& runFolder (const std::string& prefix)
{
    static const Folder folder (prefix);
    return folder;
}
} // namespace BenchTemp
