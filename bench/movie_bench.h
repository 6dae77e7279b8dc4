// What the movie benchmark programs share: a movie opened from its file by a data reference, and
// Google Benchmark started with its repetitions interleaved at random.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/movie/DataReference.h"
#include "platform/movie/RuntimeHandle.h"
#include "platform/movie/RuntimeMovie.h"
#include "platform/movie/RuntimeString.h"

namespace MovieBench
{
/** The movie of the file at the full path, made from a data reference to it; null when it cannot be opened. */
inline Movara::Movie openMovie (const std::string& path)
{
    Movara::RuntimeString fullPath = Movara::newStringFromUtf8 (path.c_str());
    Movara::Handle ref = nullptr;
    Movara::OSType type = 0;
    Movara::Movie movie = nullptr;
    Movara::newDataReferenceFromFullPath (fullPath, Movara::nativePathStyle, 0, ref, type);
    Movara::newMovieFromDataReference (movie, ref, type);
    Movara::disposeHandle (ref);
    Movara::releaseString (fullPath);
    return movie;
}

/** Initialises Google Benchmark with the repetitions of all benchmarks interleaved in random order,
    as a shared machine makes single runs noisy; flags given on the command line still win. */
inline void initialiseInterleaved (int argc, char** argv)
{
    // Kept for the whole run, as the command line itself is.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> args;
    args.assign (argv, argv + argc);
    args.insert (args.begin() + 1, interleave);
    int count = int (args.size());
    benchmark::Initialize (&count, args.data());
}
} // namespace MovieBench
