// Uploading a 500 MB movie through the video service client (the steps the upload thread runs:
// login, request, prefix, 102,400-byte chunks read from disk, trailer, answer) against the curl
// program streaming the same file to the same loopback server in the same run. The server runs in
// a process of its own and discards the body. The client's peak resident memory growth over an
// upload is reported beside its throughput: the movie must stream, never be loaded whole.

#include <benchmark/benchmark.h>

#include <JuceHeader.h>

#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr long long movieBytes = 500LL * 1000 * 1000;

// Google Benchmark hands its functions nothing but the state, so the set-up steps leave their
// results here: makeMovie sets the two paths, startServerProcess the port and the process id. Both
// must run before the first benchmark.
std::string benchFolder;
std::string moviePath;
int serverPort = 0;
pid_t serverPid = -1;

// The discarding server: one connection at a time; a login gets a token, anything else has its
// Content-Length bytes read and thrown away, then a short answer.
void serveForever (int listener)
{
    std::vector<char> buffer (1 << 20);
    for (;;)
    {
        const int connection = ::accept (listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        std::string head;
        ssize_t got = 0;
        size_t headEnd = std::string::npos;
        // The blank line ending the headers may be split between two reads, so the whole head is
        // searched again after each one. The last read may also bring the first bytes of the body.
        while (headEnd == std::string::npos && (got = ::recv (connection, buffer.data(), buffer.size(), 0)) > 0)
        {
            head.append (buffer.data(), (size_t) got);
            headEnd = head.find ("\r\n\r\n");
        }
        // The peer closed, or the read failed, before the headers were complete: there is nothing
        // to answer.
        if (headEnd == std::string::npos)
        {
            ::close (connection);
            continue;
        }
        long long length = 0;
        // The two clients may spell the header differently. With neither spelling found the length
        // stays 0 and no body is waited for.
        for (const char* name : { "Content-Length: ", "content-length: " })
            if (const auto at = head.find (name); at != std::string::npos)
                length = std::atoll (head.c_str() + at + std::strlen (name));
        // Body bytes that came with the headers are already consumed. With 5,000 bytes in head and
        // the blank line at 300, 4,696 of them are body (4 being the blank line itself), so a body
        // of 500,000,000 leaves 499,995,304 to read.
        long long remaining = length - (long long) (head.size() - headEnd - 4);
        while (remaining > 0 && (got = ::recv (connection, buffer.data(), buffer.size(), 0)) > 0)
            remaining -= got;

        const bool login = head.find ("ClientLogin") != std::string::npos;
        const std::string body = login ? "Auth=benchtoken\nYouTubeUser=bench\n" : "<entry/>";
        const std::string answer = std::string (login ? "HTTP/1.1 200 OK" : "HTTP/1.1 201 Created")
                                   + "\r\nContent-Length: " + std::to_string (body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send (connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown (connection, SHUT_WR);
        // Reads until the client closes its side. Closing with unread bytes pending could reset
        // the connection and lose the answer before the client has read it.
        while (::recv (connection, buffer.data(), buffer.size(), 0) > 0) {}
        ::close (connection);
    }
}

// Listens before forking, so that connections made before the child reaches accept wait in the
// queue instead of being refused.
void startServerProcess()
{
    const int listener = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // The address is zeroed, so port 0 is asked for and the system picks a free one; getsockname
    // then fills in the port chosen.
    socklen_t size = sizeof (address);
    ::bind (listener, reinterpret_cast<sockaddr*> (&address), size);
    ::listen (listener, 8);
    ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &size);
    serverPort = ntohs (address.sin_port);

    serverPid = ::fork();
    if (serverPid == 0)
    {
        // Does not return: the process runs until main sends it SIGTERM.
        serveForever (listener);
        _exit (0);
    }
    ::close (listener);
}

void makeMovie()
{
    char pattern[] = "/tmp/bench_upload_XXXXXX";
    const char* tmp = std::getenv ("TMPDIR");
    std::string base = (tmp != nullptr && *tmp != 0) ? std::string (tmp) + "/bench_upload_XXXXXX" : pattern;
    // mkdtemp writes the final name over the X characters, so it needs a writable copy ending in a
    // null.
    std::vector<char> name (base.begin(), base.end());
    name.push_back (0);
    benchFolder = ::mkdtemp (name.data());
    moviePath = benchFolder + "/movie.mov";

    std::ofstream out (moviePath, std::ios::binary);
    std::vector<char> block (1 << 20);
    // The fixed seed gives the same bytes in every run.
    juce::Random random (42);
    for (auto& c : block)
        c = (char) random.nextInt (256);
    // Repeats one block: 476 whole ones make 499,122,176 bytes, and the 477th write is cut to the
    // remaining 877,824.
    for (long long written = 0; written < movieBytes; written += (long long) block.size())
        out.write (block.data(), (std::streamsize) std::min ((long long) block.size(), movieBytes - written));
}

// The field is given with its colon and must start the line. From "VmRSS:   40960 kB" atoll skips
// the blanks and stops at the unit, giving 40960; a field that is not found gives 0.
long long statusKilobytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::atoll (line.c_str() + std::strlen (field));
    return 0;
}

void resetPeakResident()
{
    // On Linux this sets VmHWM back to the present resident size. The temporary stream is closed,
    // and so flushed, at the end of the statement.
    std::ofstream ("/proc/self/clear_refs") << "5";
}

/** The steps of the upload thread, without its closing pause; false at the first failure. */
bool clientUpload()
{
    const juce::File movie (moviePath);
    auto& client = *YouTubeUploader::getInstance();
    client.setAccount ("bench@example.test");
    client.setPassword ("secret");
    client.setMovieFolder (movie.getParentDirectory());
    client.setMovieFileName (movie.getFileName());
    client.setTitle ("Bench");
    client.setDescription ("Throughput");
    client.setKeywords ("bench, upload");
    client.setCategory ("Music");

    bool ok = client.login();
    if (ok)
    {
        client.makeUploadUrl();
        ok = client.openRequest();
    }
    if (ok)
    {
        client.makeMovieFile();
        client.escapeTexts();
        client.buildRequestPrefix();
        client.buildRequestTrailer();
        client.addRequestHeaders();
        ok = client.sendRequestHeaders() && client.writeRequestPrefix();
        // One chunk each turn; a failed write ends the loop and, through ok, skips the trailer.
        while (ok && ! client.isMovieSent())
            ok = client.writeNextMovieChunk();
        ok = ok && client.writeRequestTrailer() && client.endRequest();
        if (ok)
            client.readResponse();
    }
    // Done after a failure too, since the next repetition uses the same single instance.
    client.closeConnection();
    client.reset();
    return ok;
}

// The baseline is taken and the peak reset before each upload; otherwise VmHWM would still hold
// the highest value of an earlier one. From 40,960 kB to a peak of 43,008 kB the counter shows
// 2.0.
void ferrovelClient (benchmark::State& state)
{
    long long peakGrowthKb = 0;
    for (auto _ : state)
    {
        const long long before = statusKilobytes ("VmRSS:");
        resetPeakResident();
        if (! clientUpload())
        {
            state.SkipWithError ("upload failed");
            return;
        }
        peakGrowthKb = std::max (peakGrowthKb, statusKilobytes ("VmHWM:") - before);
    }
    state.SetBytesProcessed (state.iterations() * movieBytes);
    state.counters["peak_rss_growth_MB"] = (double) peakGrowthKb / 1024.0;
}

// The empty Expect header stops curl from waiting for a "100 Continue", which this server does not
// send.
void curlProgram (benchmark::State& state)
{
    // -T streams the file (with its length announced); -X POST makes it the same kind of request.
    const std::string command = "curl -s -S -o /dev/null -H 'Expect:' -H 'Content-Type: video/movara' -X POST -T '"
                                + moviePath + "' http://127.0.0.1:" + std::to_string (serverPort) + "/feeds/api/users/bench/uploads";
    for (auto _ : state)
        if (std::system (command.c_str()) != 0)
        {
            state.SkipWithError ("curl failed");
            return;
        }
    state.SetBytesProcessed (state.iterations() * movieBytes);
}

// Keeps the median throughput under the bare function name, without the suffixes for iterations
// and repetitions, so that main can look it up.
class ThroughputReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (! run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                if (auto it = run.counters.find ("bytes_per_second"); it != run.counters.end())
                    throughput[run.run_name.function_name] = it->second.value;
        ConsoleReporter::ReportRuns (runs);
    }
    std::map<std::string, double> throughput;
};
} // namespace

// Wall-clock time is needed for a fair rate: curl's work is done in another process, whose
// processor time is not counted here.
BENCHMARK (ferrovelClient)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1)->Repetitions (5)->ReportAggregatesOnly();
BENCHMARK (curlProgram)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (1)->Repetitions (5)->ReportAggregatesOnly();

int main (int argc, char** argv)
{
    // The server is forked before any thread of the toolkit exists.
    startServerProcess();
    makeMovie();
    ::setenv ("HOME", benchFolder.c_str(), 1);  // the client's answer log goes there

    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args (argv, argv + argc);
    // Placed before the user's own flags, so that one given on the command line comes later and
    // wins.
    args.insert (args.begin() + 1, interleave);
    int count = (int) args.size();
    benchmark::Initialize (&count, args.data());

    auto service = YouTubeService::makeDefault();
    const juce::String base = "http://127.0.0.1:" + juce::String (serverPort);
    // The server recognises a login by "ClientLogin" in the request, so this path must keep that
    // word.
    service.loginUrl = base + "/youtube/accounts/ClientLogin";
    service.uploadUrlBase = base;
    service.uploadHost = "uploads.example.test";
    service.categoriesUrl = base + "/schemas/2007/categories.cat";
    YouTubeService::setCurrent (service);

    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    // A benchmark that was filtered out or failed reads as 0 here, and the comparison is then not
    // printed.
    const double client = reporter.throughput["ferrovelClient"], curl = reporter.throughput["curlProgram"];
    if (client > 0 && curl > 0)
        std::printf ("client / curl throughput, medians: %.3f (%.0f MB/s vs %.0f MB/s)\n", client / curl, client / 1e6, curl / 1e6);

    YouTubeUploader::deleteInstance();
    ::kill (serverPid, SIGTERM);
    ::waitpid (serverPid, nullptr, 0);
    juce::File (benchFolder).deleteRecursively();
    benchmark::Shutdown();
    return 0;
}
