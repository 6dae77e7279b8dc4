// What the program costs once a movie has played: the threads the movie brought along sleep until
// something changes, so an idle window does not wake them at all. Wake-ups are counted (the
// context switches of the threads, as the kernel counts them), not timed.

#include "gui/PlayerTestSupport.h"

#include <map>
#include <set>

using namespace PlayerTest;

namespace
{
/** The process's threads and how often each has been switched out so far. */
std::map<String, int64> contextSwitchesByThread()
{
    std::map<String, int64> counts;
    for (const auto& entry : RangedDirectoryIterator (File ("/proc/self/task"), false, "*", File::findDirectories))
    {
        int64 switches = 0;
        for (const auto& line : StringArray::fromLines (entry.getFile().getChildFile ("status").loadFileAsString()))
            if (line.contains ("ctxt_switches:"))
                switches += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        counts[entry.getFile().getFileName()] = switches;
    }
    return counts;
}

String threadName (const String& tid)
{
    return File ("/proc/self/task/" + tid + "/comm").loadFileAsString().trim();
}

/** Wake-ups of the given threads while the message loop runs for the given time. */
int64 wakeUpsWhileIdle (const std::set<String>& threads, int milliseconds)
{
    const auto before = contextSwitchesByThread();
    const auto end = Time::getMillisecondCounter() + (uint32) milliseconds;
    while (Time::getMillisecondCounter() < end)
        MessageManager::getInstance()->runDispatchLoopUntil ((int) (end - Time::getMillisecondCounter()));
    const auto after = contextSwitchesByThread();

    int64 total = 0;
    for (const auto& tid : threads)
        if (after.count (tid) > 0 && before.count (tid) > 0)
            total += after.at (tid) - before.at (tid);
    return total;
}
} // namespace

TEST (IdleAfterPlayback, TheMoviesThreadsSleepOnceItHasPlayedToItsEnd)
{
    std::set<String> before;
    for (const auto& [tid, switches] : contextSwitchesByThread())
        before.insert (tid);

    ViewOnScreen s (sixSecondMovie());
    ASSERT_TRUE (s.showAndLoad());
    auto& player = s.view.getPlayer();
    player.setPosition (player.getMovieDuration() - 0.2);
    ASSERT_TRUE (waitFor ([&s] { return ! s.view.isPlayingFlagSet(); }));
    ASSERT_FALSE (player.isPlaying());

    // The threads that came with the movie. The toolkit's timer thread is left out: it serves every
    // window's display refresh, movie or not.
    std::set<String> movieThreads;
    for (const auto& [tid, switches] : contextSwitchesByThread())
        if (before.count (tid) == 0 && threadName (tid) != "JUCE Timer")
            movieThreads.insert (tid);
    ASSERT_FALSE (movieThreads.empty());   // at least the picture's worker

    // Settled (the last frame shown, the decoders parked), then two seconds of nothing.
    wakeUpsWhileIdle (movieThreads, 3000);
    const auto wakeUps = wakeUpsWhileIdle (movieThreads, 2000);
    EXPECT_LE (wakeUps, 1) << movieThreads.size() << " threads of the movie woke " << wakeUps << " times in 2 s of idling";

    // Played again, they wake: the count sees them.
    player.play();
    EXPECT_GT (wakeUpsWhileIdle (movieThreads, 500), 2);
}
