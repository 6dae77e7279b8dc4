/*
 * Runs the JPEGManager worker over scratch folders with real and broken media and checks its
 * reports, its count of runtime calls, the pictures and the index file ThumbnailInfo.xml. CacheRun
 * holds the movie component the worker needs, starts the thread, waits until it has ended and
 * returns the reports by file index. Most tests run the same CacheRun again over the same cache,
 * so that a later run meets the index and pictures an earlier one left.
 */
#include <gtest/gtest.h>

#include "media/thumbnails/JPEGManager.h"
#include "media/thumbnails/ThumbnailTimeText.h"
#include "shell/l10n/JXMLDocument.h"
#include "shell/settings/ApplicationState.h"
#include "support/MalformedXml.h"
#include "support/MovieFixtureFiles.h"
#include "support/TestEnvironment.h"

#include "gui/MovieTestScreen.h"

#include <map>

namespace
{
MovieFixtures::Recipe cacheMovieRecipe()
{
    MovieFixtures::Recipe r;
    r.videoCodec = "libx264";
    r.width = 160;
    r.height = 120;
    return r;
}

MovieFixtures::Recipe cacheSoundRecipe (const std::string& container, const std::string& codec)
{
    MovieFixtures::Recipe r;
    r.container = container;
    r.audioCodec = codec;
    r.audioSeconds = 0.5;
    return r;
}

/** Runs the cache worker over folders with a real movie component on the screen. */
struct CacheRun : JPEGManageListener
{
    // The worker gets the movie component only after its control has been created, which happens
    // some time after the screen is shown.
    CacheRun()
    {
        screen.show();
        EXPECT_TRUE (MovieTest::waitFor ([this] { return screen.movie.isControlCreated(); }));
        worker.setMovaraComponent (&screen.movie);
        worker.setListener (this);
    }

    // A timeout of -1 waits as long as it takes. The thread has to end here, while the screen and
    // the report map it works with still exist.
    ~CacheRun() override { worker.stopThread (-1); }

    void jpegReady (int fileIndex, bool ok) override
    {
        reports[fileIndex] = ok;
        // A limit of 0 means no limit. The signal only asks the thread to leave, and the worker
        // stops when it next checks for it.
        if (stopAfterReports > 0 && (int) reports.size() >= stopAfterReports)
            worker.signalThreadShouldExit();
    }

    /** One run over folder into cache; the reports by file index. */
    std::map<int, bool> run (const File& folder, const File& cache)
    {
        reports.clear();
        ApplicationState::setCurrentFolder (folder);
        worker.setCacheFolder (cache);
        // The worker's counter keeps running from one run to the next, so calls holds the
        // difference: 4 before and 5 after means this run cost 1.
        const int callsBefore = worker.getRuntimeCallCount();
        worker.startThread();
        // The reports are returned only after this wait for the thread's end, so a finished run
        // never hands out a half-filled map.
        EXPECT_TRUE (MovieTest::waitFor ([this] { return ! worker.isThreadRunning(); }, 120000));
        calls = worker.getRuntimeCallCount() - callsBefore;
        return reports;
    }

    StringArray indexNames (const File& cache) const
    {
        StringArray names;
        // A missing file, text that does not parse and a document without an Info element all give
        // an empty list.
        if (auto xml = parseXML (cache.getChildFile ("ThumbnailInfo.xml")))
            if (auto* info = xml->getChildByName ("Info"))
                for (auto* e : info->getChildIterator())
                    names.add (e->getStringAttribute ("name"));
        return names;
    }

    MovieTest::Screen screen;
    JPEGManager worker;
    std::map<int, bool> reports;
    int stopAfterReports = 0;
    int calls = 0;
};

File cacheScratch (const String& name)
{
    return FerrovelTest::TestEnvironment::get().makeScratchFolder (name);
}
} // namespace

TEST (JPEGManager, RunsOverNewCurrentStaleDeletedAndFailedFiles)
{
    // The cache path lies two levels below the scratch folder and is not created here, so the
    // first run has to make the folders itself.
    const File folder = cacheScratch ("cache-media"), cache = cacheScratch ("cache-pictures").getChildFile ("Media/X");
    const File movie = FerrovelTest::movieFixture (folder, "A.MOV", cacheMovieRecipe());
    FerrovelTest::movieFixture (folder, "a.Mp3", cacheSoundRecipe ("mp3", "libmp3lame"));
    FerrovelTest::movieFixture (folder, "c.wav", cacheSoundRecipe ("wav", "pcm_s16le"));
    // The extension makes this file count as media and take index 2; only opening it shows that it
    // is no movie. The text file below gets no index at all.
    folder.getChildFile ("b.mov").replaceWithText ("not a movie");
    folder.getChildFile ("notes.txt").replaceWithText ("not media");

    CacheRun r;
    using Reports = std::map<int, bool>;

    // New: every file is made or probed; the failed movie stays out of the index.
    EXPECT_EQ ((Reports { { 0, true }, { 1, true }, { 2, false }, { 3, true } }), r.run (folder, cache));
    EXPECT_EQ (4, r.calls);
    EXPECT_EQ ((StringArray { "A.MOV", "a.Mp3", "c.wav" }), r.indexNames (cache));
    const Image picture = ImageFileFormat::loadFrom (cache.getChildFile ("A.jpg"));
    // The recipe's movie is 160 by 120, so the picture is enlarged to twice its size with its
    // proportions kept.
    EXPECT_EQ (320, picture.getWidth());
    EXPECT_EQ (240, picture.getHeight());
    EXPECT_FALSE (cache.getChildFile ("b.jpg").exists());
    const String text = cache.getChildFile ("ThumbnailInfo.xml").loadFileAsString();
    // The head of the file is compared byte for byte, including the CRLF line ends and the blank
    // line.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Thumbnail>")) << text;
    EXPECT_TRUE (text.contains ("<File name=\"A.MOV\">" + formatThumbnailTimeText (movie.getLastModificationTime()) + "</File>"));

    // Current: only the failed file costs a runtime call.
    EXPECT_EQ ((Reports { { 0, true }, { 1, true }, { 2, false }, { 3, true } }), r.run (folder, cache));
    // A failed file has no index entry that could mark it as done, so it is tried again in each
    // run.
    EXPECT_EQ (1, r.calls);

    // Stale: a new time makes a new picture and a new entry.
    const Time newTime = movie.getLastModificationTime() - RelativeTime::hours (3);
    // The new time is three hours earlier, not later: an entry is out of date when the times
    // differ, whichever is newer.
    movie.setLastModificationTime (newTime);
    // With the old picture removed, the one found after the run must be a new one.
    cache.getChildFile ("A.jpg").deleteFile();
    r.run (folder, cache);
    // One call is for the changed movie, the other for b.mov, which fails again.
    EXPECT_EQ (2, r.calls);
    EXPECT_TRUE (cache.getChildFile ("A.jpg").existsAsFile());
    EXPECT_TRUE (cache.getChildFile ("ThumbnailInfo.xml").loadFileAsString().contains (formatThumbnailTimeText (newTime)));

    // Deleted: its picture goes with the next run.
    movie.deleteFile();
    // The indexes close up after the deletion: a.Mp3 moves to 0, the failing b.mov to 1 and c.wav
    // to 2.
    EXPECT_EQ ((Reports { { 0, true }, { 1, false }, { 2, true } }), r.run (folder, cache));
    EXPECT_FALSE (cache.getChildFile ("A.jpg").exists());
    EXPECT_EQ ((StringArray { "a.Mp3", "c.wav" }), r.indexNames (cache));
}

TEST (JPEGManager, IndexEntriesThatAreNoPlainNamesDeleteNothing)
{
    const File folder = cacheScratch ("cache-evil"), cache = cacheScratch ("cache-evil-pictures").getChildFile ("c");
    cache.createDirectory();
    // Seen from the cache folder, the entry "../victim.mov" leads to exactly this picture beside
    // it.
    const File outside = cache.getSiblingFile ("victim.jpg");
    outside.replaceWithText ("keep");
    // The second entry is the counterpart: a plain name whose movie is gone, so its picture must
    // be deleted. That shows the cleaning did run and passed over only the first entry.
    cache.getChildFile ("ThumbnailInfo.xml").replaceWithText (
        "<Thumbnail><Info><File name=\"../victim.mov\">x</File><File name=\"gone.mov\">x</File></Info></Thumbnail>");
    cache.getChildFile ("gone.jpg").replaceWithText ("old");

    CacheRun r;
    EXPECT_TRUE (r.run (folder, cache).empty());   // a folder without media
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_FALSE (cache.getChildFile ("gone.jpg").exists());
    EXPECT_TRUE (r.indexNames (cache).isEmpty());
    EXPECT_TRUE (cache.getChildFile ("ThumbnailInfo.xml").loadFileAsString().contains ("<Info/>"));
}

TEST (JPEGManager, AHostileIndexReadsAsEmptyAndIsReplacedByASoundOne)
{
    const File folder = cacheScratch ("cache-hostile"), cache = cacheScratch ("cache-hostile-pictures").getChildFile ("c");
    const File sound = FerrovelTest::movieFixture (folder, "a.wav", cacheSoundRecipe ("wav", "pcm_s16le"));
    // The media file's bytes are kept to show after each round that only the index was rewritten.
    MemoryBlock soundBytes;
    ASSERT_TRUE (sound.loadFileAsData (soundBytes));
    const File index = cache.getChildFile ("ThumbnailInfo.xml");

    CacheRun r;
    r.run (folder, cache);
    ASSERT_EQ ((StringArray { "a.wav" }), r.indexNames (cache));
    r.run (folder, cache);
    ASSERT_EQ (0, r.calls);   // a sound index: nothing to probe again
    const String wellFormed = index.loadFileAsString();

    // Each round overwrites the index the round before has repaired, so the bad texts are tested
    // one at a time.
    for (const auto& hostile : MalformedXml::table (wellFormed, JXMLDocument::ownFileLimit))
    {
        SCOPED_TRACE (hostile.name);
        ASSERT_TRUE (MalformedXml::writeFile (index, hostile.bytes));

        EXPECT_EQ ((std::map<int, bool> { { 0, true } }), r.run (folder, cache));
        // One call means the wav was probed anew because no entry was taken over; 0 would mean the
        // damaged index had been believed.
        EXPECT_EQ (1, r.calls);
        EXPECT_EQ ((StringArray { "a.wav" }), r.indexNames (cache));
        EXPECT_TRUE (MalformedXml::fileHolds (sound, soundBytes));
    }
}

TEST (JPEGManager, AStopHalfWayKeepsWhatWasDone)
{
    const File folder = cacheScratch ("cache-stop"), cache = cacheScratch ("cache-stop-pictures").getChildFile ("s");
    for (auto* name : { "x.mov", "y.mov", "z.mov" })
        FerrovelTest::movieFixture (folder, name, cacheMovieRecipe());

    CacheRun r;
    r.run (folder, cache);
    ASSERT_EQ ((StringArray { "x.mov", "y.mov", "z.mov" }), r.indexNames (cache));

    // The first run had filled the cache with all three. This one ends after the report for x.mov,
    // so the index is written with that single entry, and the older pictures of y and z go along
    // with their entries.
    r.stopAfterReports = 1;
    EXPECT_EQ ((std::map<int, bool> { { 0, true } }), r.run (folder, cache));
    EXPECT_EQ (StringArray { "x.mov" }, r.indexNames (cache));
    EXPECT_TRUE (cache.getChildFile ("x.jpg").existsAsFile());
    EXPECT_FALSE (cache.getChildFile ("y.jpg").exists());
    EXPECT_FALSE (cache.getChildFile ("z.jpg").exists());
}

TEST (JPEGManager, TheFileAfterTheTwoThousandthIsLeftAlone)
{
    const File folder = cacheScratch ("cache-many"), cache = cacheScratch ("cache-many-pictures").getChildFile ("m");
    // The <= makes one file more than the limit. Padding to four digits keeps the names in numeric
    // order, so the surplus file comes last, at index maxFiles.
    for (int i = 0; i <= JPEGManager::maxFiles; ++i)
        folder.getChildFile (String::formatted ("s%04d.wav", i)).create();

    CacheRun r;
    const auto reports = r.run (folder, cache);
    EXPECT_EQ ((size_t) JPEGManager::maxFiles, reports.size());
    EXPECT_EQ (0u, reports.count (JPEGManager::maxFiles));
    // The files are empty, yet each one within the limit still costs one runtime call.
    EXPECT_EQ (JPEGManager::maxFiles, r.calls);
}
