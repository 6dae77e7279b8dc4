#include "media/thumbnails/JPEGManager.h"
#include "media/thumbnails/ThumbnailField.h"
#include "platform/files/FileTransfer.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"

#include <gtest/gtest.h>

namespace
{
/** Records what the field tells its page. */
struct FieldPage : ThumbnailFieldListener
{
    void thumbnailFileSelected (const String& name) override { selected.add (name); }
    void openFileInPlayer() override { ++opened; }
    void showThumbnailMenu() override { ++menus; }
    void thumbnailFilesChanged() override { ++changes; }
    void scrollToShow (int, int) override {}
    StringArray selected;
    int opened = 0, menus = 0, changes = 0;
};

/** A folder below the media folder with count movies (empty files: no picture will come) and a
    file that is no media file. */
File fieldFolderWith (int count)
{
    const File folder = File (getMediaFolderPath()).getChildFile ("Field" + String (count));
    folder.deleteRecursively();
    folder.createDirectory();
    for (int i = 0; i < count; ++i)
        folder.getChildFile (String::formatted ("m%02d.MOV", i)).create();
    folder.getChildFile ("notes.txt").create();
    return folder;
}

/** A field of seven tiles, 700 wide: five columns. */
struct SevenTiles
{
    SevenTiles()
    {
        ApplicationState::setCurrentFolder (fieldFolderWith (7));
        ApplicationState::setCurrentFileName ("");
        field.setListener (&page);
        field.setSize (700, 500);
        field.loadFolder();
    }
    // clear() must return although the worker's movie control never comes (no window here).
    ~SevenTiles() { field.clear(); }

    Array<int> selection() const { return field.getSelection(); }

    ThumbnailField field;
    FieldPage page;
};
} // namespace

TEST (ThumbnailField, LayoutAtScaleZeroAndTooNarrow)
{
    SevenTiles t;
    ASSERT_EQ (7, t.field.getNumTiles());
    EXPECT_EQ (5, t.field.getNumColumns());
    EXPECT_EQ (Rectangle<int> (32, 20, 115, 106), t.field.getTile (0)->getBounds());
    EXPECT_EQ (Rectangle<int> (32 + 130, 20 + 126, 115, 106), t.field.getTile (6)->getBounds());

    t.field.setSize (144, 500);
    EXPECT_EQ (Rectangle<int> (32, 20, 115, 106), t.field.getTile (0)->getBounds());

    t.field.setTileScaleValue (10.0);
    t.field.setSize (1000, 500);
    EXPECT_EQ (450, t.field.getTileWidth());
    EXPECT_EQ (357, t.field.getTileHeight());
    EXPECT_EQ (2, t.field.getNumColumns());
}

TEST (ThumbnailField, ClearStopsAWorkerWaitingForItsControl)
{
    SevenTiles t;
    EXPECT_TRUE (t.field.getWorker().isThreadRunning());
    t.field.clear();
    EXPECT_FALSE (t.field.getWorker().isThreadRunning());
    EXPECT_EQ (0, t.field.getNumTiles());
}

TEST (ThumbnailField, SelectsTheCurrentFileWhenLoading)
{
    ApplicationState::setCurrentFolder (fieldFolderWith (3));
    ApplicationState::setCurrentFileName ("m01.MOV");
    ThumbnailField field;
    field.setSize (700, 500);
    field.loadFolder();
    EXPECT_EQ (Array<int> { 1 }, field.getSelection());
    EXPECT_EQ (1, field.getAnchor());
    field.clear();
}

TEST (ThumbnailField, ClickRules)
{
    SevenTiles t;
    const ModifierKeys plain, shift (ModifierKeys::shiftModifier), ctrl (ModifierKeys::ctrlModifier);

    t.field.thumbnailClicked (t.field.getTile (2), plain);
    EXPECT_EQ (Array<int> { 2 }, t.selection());

    t.field.thumbnailClicked (t.field.getTile (5), shift);
    EXPECT_EQ ((Array<int> { 2, 3, 4, 5 }), t.selection());

    t.field.thumbnailClicked (t.field.getTile (0), ctrl);
    EXPECT_EQ ((Array<int> { 0, 2, 3, 4, 5 }), t.selection());

    // A Ctrl click after dragging a selected tile never adds it twice.
    t.field.selectedThumbnailDragged (t.field.getTile (0));
    t.field.thumbnailClicked (t.field.getTile (0), ctrl);
    EXPECT_EQ ((Array<int> { 0, 2, 3, 4, 5 }), t.selection());

    t.field.clearSelection();
    t.field.thumbnailClicked (t.field.getTile (4), shift);   // nothing selected: only the tile
    EXPECT_EQ (Array<int> { 4 }, t.selection());
}

TEST (ThumbnailField, ArrowTargets)
{
    SevenTiles t;
    // anchor, key, shift, expected anchor, expected selection
    const struct { int anchor; int key; bool shift; int target; Array<int> selection; } cases[] = {
        { 0, KeyPress::leftKey, false, 0, { 0 } },       // start of a row
        { 5, KeyPress::leftKey, false, 5, { 5 } },
        { 4, KeyPress::rightKey, false, 4, { 4 } },      // end of a row
        { 6, KeyPress::rightKey, false, 6, { 6 } },      // last tile
        { 3, KeyPress::rightKey, false, 4, { 4 } },
        { 1, KeyPress::downKey, false, 6, { 6 } },
        { 2, KeyPress::downKey, false, 2, { 2 } },       // no tile below
        { 6, KeyPress::upKey, false, 1, { 1 } },
        { 1, KeyPress::upKey, false, 1, { 1 } },
        { 2, KeyPress::rightKey, true, 3, { 2, 3 } },
    };
    for (const auto& c : cases)
    {
        t.field.clearSelection();
        t.field.thumbnailClicked (t.field.getTile (c.anchor), ModifierKeys());
        ASSERT_EQ (c.anchor, t.field.getAnchor());
        const ModifierKeys mods (c.shift ? ModifierKeys::shiftModifier : 0);
        EXPECT_TRUE (t.field.keyPressed (KeyPress (c.key, mods, 0), &t.field));
        EXPECT_EQ (c.target, t.field.getAnchor()) << c.anchor << " key " << c.key;
        EXPECT_EQ (c.selection, t.selection()) << c.anchor << " key " << c.key;
    }
}

TEST (ThumbnailField, NoAnchorLetsKeysTravelAndCtrlASelectsAll)
{
    SevenTiles t;
    EXPECT_EQ (-1, t.field.getAnchor());
    EXPECT_FALSE (t.field.keyPressed (KeyPress (KeyPress::rightKey), &t.field));

    t.field.thumbnailClicked (t.field.getTile (2), ModifierKeys());
    EXPECT_TRUE (t.field.keyPressed (KeyPress ('a', ModifierKeys::ctrlModifier, 'a'), &t.field));
    EXPECT_EQ (7, t.field.getNumSelected());
    EXPECT_EQ (2, t.field.getAnchor());   // the anchor stays
}

TEST (ThumbnailField, CtrlAOnAnEmptyFolderSelectsNothing)
{
    ApplicationState::setCurrentFolder (fieldFolderWith (0));
    ThumbnailField field;
    field.setSize (700, 500);
    field.loadFolder();
    EXPECT_TRUE (field.keyPressed (KeyPress ('a', ModifierKeys::ctrlModifier, 'a'), &field));
    EXPECT_EQ (0, field.getNumSelected());
    field.clear();
}

TEST (ThumbnailField, WhatAnInterruptedSaveLeavesIsNoRecording)
{
    const File folder = fieldFolderWith (2);

    // Hidden files beside the recordings: a range or effect save killed before its rename, a sound
    // save's temporary (made as the sound saves make it), and the files other systems leave.
    const File soundTemporary = TemporaryFile (folder.getChildFile ("m00.WAV"), TemporaryFile::useHiddenFile).getFile();
    const File leftovers[] = {
        folder.getChildFile (".m00~(1).MOV.4242.saving.mov"),
        soundTemporary,
        folder.getChildFile ("._m01.MOV"),
        folder.getChildFile (".hidden.mp3"),
    };
    for (const auto& f : leftovers)
    {
        ASSERT_TRUE (f.create().wasOk()) << f.getFileName();
        EXPECT_FALSE (JPEGManager::isMediaFile (f)) << f.getFileName();
    }

    ApplicationState::setCurrentFolder (folder);
    ApplicationState::setCurrentFileName ("");
    ThumbnailField field;
    field.setSize (700, 500);
    field.loadFolder();
    ASSERT_EQ (2, field.getNumTiles());
    EXPECT_EQ (String ("m00.MOV"), field.getTile (0)->getFile().getFileName());
    EXPECT_EQ (String ("m01.MOV"), field.getTile (1)->getFile().getFileName());
    field.clear();

    // A recording whose name merely holds dots is one.
    EXPECT_TRUE (JPEGManager::isMediaFile (folder.getChildFile ("trip.day.1.MOV")));
}

TEST (ThumbnailField, ShowingAFolderRemovesWhatKilledCopiesAndSavesLeftButNotTheRunningOnes)
{
    const File folder = fieldFolderWith (2);
    const File source = folder.getSiblingFile ("FieldSource.MOV");
    ASSERT_TRUE (source.replaceWithText (String::repeatedString ("m", 4096)));

    // A save and a copy of this process under way into the folder while it is shown.
    const FileTransfer::SaveTemporary saving (folder.getChildFile ("saving.MOV"));
    auto copying = FileTransfer::copyToTemporary (source, folder.getChildFile ("copying.MOV"));
    ASSERT_TRUE (saving.isValid());
    ASSERT_NE (nullptr, copying);

    // Left by a copy and a save that were killed: regular files that nobody holds.
    const File abandoned[] = { folder.getChildFile (".fvcopy-5eed0001.part"), folder.getChildFile (".fvsave-5eed0002.part") };
    for (const auto& f : abandoned)
        ASSERT_TRUE (f.replaceWithText (String::repeatedString ("x", 100000)));

    ApplicationState::setCurrentFolder (folder);
    ApplicationState::setCurrentFileName ("");
    ThumbnailField field;
    field.setSize (700, 500);
    field.loadFolder();
    EXPECT_EQ (2, field.getNumTiles());
    field.clear();

    for (const auto& f : abandoned)
        EXPECT_FALSE (f.exists()) << f.getFileName();
    EXPECT_TRUE (saving.getFile().existsAsFile());
    EXPECT_TRUE (copying->name());
    EXPECT_EQ (source.getSize(), folder.getChildFile ("copying.MOV").getSize());
}
