/*
 * Shows the media files of the current folder as a grid of tiles and keeps their selection.
 * loadFolder builds the tiles and starts the worker, whose reports come back through jpegReady;
 * clear stops the worker and deletes the tiles, and must run before another load because
 * loadFolder appends. Clicks, arrow keys and the rubber band change the same selection list, whose
 * order matters, and the anchor, the tile that keys start from. The listener is then given the
 * name of the single selected file, or an empty name.
 */
#include "media/thumbnails/ThumbnailField.h"

#include "media/movie/MovaraComponent.h"
#include "platform/files/FileTransfer.h"
#include "shell/settings/ThumbnailCacheFolder.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/recorder/RecorderDetection.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/util/FileSorting.h"

#include <set>

namespace
{
constexpr int animationIntervalMs = 300;
const float dragPictureOpacity = 0.3f;
constexpr int dragPictureClearRadius = 150;
const float dragPictureNoise = 0.008f;

/** Removes what killed copies and saves left in folder, the first time this program shows it: a
    copy or save of this process never leaves its temporary behind, so later showings would find
    nothing new. Those of copies and saves under way stay. */
void removeLeftoversOnFirstShowing (const File& folder)
{
    static std::set<String> swept;   // message thread only

    // insert reports true only for a path not yet in the set, so a folder is swept once per run of
    // the program.
    if (swept.insert (folder.getFullPathName()).second)
        FileTransfer::removeAbandonedCopies (folder);
}
} // namespace

ThumbnailField::ThumbnailField()
    : movie (std::make_unique<MovaraComponent>()), worker (std::make_unique<JPEGManager>())
{
    addAndMakeVisible (*movie);
    worker->setMovaraComponent (movie.get());
    worker->setListener (this);
    addKeyListener (this);
    setWantsKeyboardFocus (true);
    FvThumbnailSuite::loadSharedImages();
}

// The worker holds pointers to the movie component and to this field, so its thread is stopped and
// it is deleted while both still exist. The shared images go last, after clear has deleted the
// tiles.
ThumbnailField::~ThumbnailField()
{
    clear();
    worker->stopThread (-1);
    worker.reset();
    removeKeyListener (this);
    FvThumbnailSuite::releaseSharedImages();
}

File ThumbnailField::getThumbnailCacheFolder()
{
    return thumbnailCacheFolderFor (ApplicationState::getCurrentFolder());
}

bool ThumbnailField::isRecorderDcim() const
{
    return TargetDriveAcquire::getInstance()->isConnected()
           && ApplicationState::getCurrentFolder() == File (getRecorderDcimPath());
}

void ThumbnailField::loadFolder()
{
    const File cacheFolder = getThumbnailCacheFolder();
    const File folder = ApplicationState::getCurrentFolder();
    const bool usableCache = isUsableThumbnailCacheFolder (cacheFolder);

    Array<File> files;
    // The recorder's own folder and an empty path leave the list empty: the page then shows no
    // tiles and the worker is not started.
    if (! isRecorderDcim() && folder.getFullPathName().isNotEmpty())
    {
        removeLeftoversOnFirstShowing (folder);
        OwnedArray<File> found;
        findChildFilesSorted ("*", File::findFiles, found, folder);
        for (auto* f : found)
            if (JPEGManager::isMediaFile (*f))
                files.add (*f);
        if (usableCache)
            cacheFolder.createDirectory();
    }

    // Both hold tile indices, which mean nothing for the new set of tiles.
    selection.clear();
    anchor = -1;

    const String currentName = ApplicationState::getCurrentFileName();
    for (const auto& file : files)
    {
        // Files beyond the limit get neither a tile nor an entry in fileToTile, so jpegReady drops
        // reports about them at its range check.
        if (tiles.size() >= maxTiles)
            break;
        // Taken before the tile is added, so the size is the index the new tile is about to get.
        fileToTile.add (tiles.size());
        auto* tile = tiles.add (new FvThumbnailSuite (file, cacheFolder.getChildFile (file.getFileName()).withFileExtension ("jpg"), true));
        tile->setListener (this);
        tile->setTooltip (FvThumbnailSuite::makeTooltipText (*tile));
        // The current file's tile is selected again after a reload, without a call to the
        // listener, since the name is already the current one.
        if (file.getFileName() == currentName)
        {
            tile->setSelected (true);
            selection.add (tiles.size() - 1);
            anchor = tiles.size() - 1;
        }
    }

    for (auto* tile : tiles)
        addAndMakeVisible (tile);
    layoutTiles();
    startTimer (animationIntervalMs);

    // A folder whose cache would lie outside the thumbnail root gets no cache run.
    if (folder.getFullPathName().isNotEmpty() && ! isRecorderDcim() && usableCache)
    {
        // Started last: jpegReady looks its reports up in tiles and fileToTile, which have to be
        // complete by then.
        worker->setCacheFolder (cacheFolder);
        worker->startThread();
    }
}

void ThumbnailField::clear()
{
    stopTimer();
    // Waits without a time limit. The tiles may be deleted only once the worker has ended, because
    // its reports lead to them.
    worker->stopThread (-1);
    rubberBand.reset();
    draggedTile = nullptr;
    for (auto* tile : tiles)
        removeChildComponent (tile);
    tiles.clear();
    fileToTile.clear();
    selection.clear();
    anchor = -1;
}

void ThumbnailField::setTileScale (Slider* slider)
{
    setTileScaleValue (slider->getValue());
}

void ThumbnailField::setTileScaleValue (double scale)
{
    tileScale = scale;
    layoutTiles();
}

void ThumbnailField::layoutTiles()
{
    // Scale 0 gives tiles of 115 x 106 and scale 10 gives 450 x 357; fractions are cut off, so
    // scale 5 gives 282 x 231.
    tileWidth = (int) (tileScale * 33.5 + 115);
    tileHeight = (int) (tileScale * 25.1 + 106);
    const int width = getWidth();
    // One gap is set aside for the edge, then each column takes a tile and a gap.
    const int newColumns = (width - gap) / (tileWidth + gap);
    if (newColumns < 1)
        return;   // too narrow: the tiles keep their bounds

    columns = newColumns;
    // Centres a full row: the width that the tiles and the gaps between them leave over is split
    // between both sides.
    const int left = (width - (tileWidth + gap) * (columns - 1) - tileWidth) / 2;
    // With 3 columns, tile 7 lands in column 1 (7 % 3) of row 2 (7 / 3), both counted from 0.
    for (int i = 0; i < tiles.size(); ++i)
        tiles[i]->setBounds (left + (i % columns) * (tileWidth + gap), (i / columns) * (tileHeight + rowGap) + rowGap,
                             tileWidth, tileHeight);

    // Rounds up, so a partly filled last row counts: 7 tiles in 3 columns give 9 / 3 = 3 rows.
    rows = (tiles.size() + columns - 1) / columns;
    const int parentHeight = getParentComponent() != nullptr ? getParentHeight() : 0;
    // With few or no tiles the height still fills the page below the guide strip.
    contentHeight = jmax (rows * (tileHeight + rowGap) + rowGap, parentHeight - guideHeight);
}

void ThumbnailField::getSelectedFiles (OwnedArray<File>& result) const
{
    // The selection is kept in the order of picking, which Shift ranges depend on, so a copy is
    // sorted to hand the files out in tile order. The new File objects belong to result.
    Array<int> sorted (selection);
    sorted.sort();
    for (int i : sorted)
        result.add (new File (tiles[i]->getFile()));
}

bool ThumbnailField::isSingleSelectionWithoutPicture() const
{
    return selection.size() == 1 && tiles[selection[0]]->hasNoPicture();
}

// Replaces the selection with the tiles between from and to, starting at from: selectRange (2, 5)
// stores 5, 4, 3, 2. selection[0] is therefore the fixed end that later Shift ranges start from.
// An index out of range changes nothing, which covers Ctrl+A on an empty field (to is -1). The
// anchor is left to the caller.
void ThumbnailField::selectRange (int to, int from)
{
    if (! isPositiveAndBelow (to, tiles.size()) || ! isPositiveAndBelow (from, tiles.size()))
        return;

    selection.clear();
    const int step = to >= from ? 1 : -1;
    for (int i = from;; i += step)
    {
        selection.add (i);
        if (i == to)
            break;
    }
    for (int i = 0; i < tiles.size(); ++i)
        tiles[i]->setSelected (selection.contains (i));
}

void ThumbnailField::addToSelection (int index)
{
    if (! isPositiveAndBelow (index, tiles.size()) || selection.contains (index))
        return;
    tiles[index]->setSelected (true);
    selection.add (index);
    anchor = index;
}

// The anchor falls back to the tile added last among those still selected, or to -1 when none is
// left.
void ThumbnailField::removeFromSelection (int index)
{
    if (! isPositiveAndBelow (index, tiles.size()))
        return;
    tiles[index]->setSelected (false);
    selection.removeFirstMatchingValue (index);
    anchor = selection.isEmpty() ? -1 : selection.getLast();
}

void ThumbnailField::toggleSelection (int index)
{
    if (selection.contains (index))
        removeFromSelection (index);
    else
        addToSelection (index);
}

// Tells the listener itself, unlike the other selection methods, which leave that to their
// callers.
void ThumbnailField::clearSelection()
{
    for (auto* tile : tiles)
        tile->setSelected (false);
    selection.clear();
    anchor = -1;
    if (listener != nullptr)
        listener->thumbnailFileSelected ("");
}

// A name is passed on only for exactly one selected tile that is not marked as having no picture;
// no selection, several tiles or a tile so marked give an empty name.
void ThumbnailField::notifySelectedFile()
{
    if (listener == nullptr)
        return;
    if (selection.size() == 1 && ! tiles[selection[0]]->hasNoPicture())
        listener->thumbnailFileSelected (tiles[selection[0]]->getFile().getFileName());
    else
        listener->thumbnailFileSelected ("");
}

void ThumbnailField::scrollToAnchor()
{
    if (listener == nullptr || anchor < 0 || columns < 1)
        return;
    // The range runs from the top of the anchor's row to the end of the gap below it, in the
    // field's own coordinates.
    const int top = (anchor / columns) * (tileHeight + rowGap) + rowGap;
    listener->scrollToShow (top, top + tileHeight + rowGap);
}

void ThumbnailField::thumbnailClicked (FvThumbnailSuite* tile, const ModifierKeys& mods)
{
    const int i = tiles.indexOf (tile);
    if (i < 0)
        return;

    // One-shot flag: it lets a click on an already selected tile pass as a plain selection instead
    // of opening the file.
    if (ignoreNextClick)
    {
        ignoreNextClick = false;
    }
    else if (selection.contains (i))
    {
        openSelectedTile (*tile);
        return;
    }

    // Shift keeps selection[0] as the fixed end: with 4 selected, a click on 1 selects 4 to 1, and
    // a later one on 6 selects 4 to 6. A Ctrl click puts its tile at the front, making it the
    // fixed end of the next Shift range.
    if (mods.isRightButtonDown())
        selectRange (i, i);
    else if (mods.isShiftDown())
        selectRange (i, selection.isEmpty() ? i : selection[0]);
    else if (mods.isCtrlDown())
    {
        // Never twice: a Ctrl click on a selected tile was handled above.
        if (! selection.contains (i))
            selection.insert (0, i);
        tile->setSelected (true);
    }
    else
        selectRange (i, i);

    // Set for each kind of click, and before scrollToAnchor, which reads it.
    anchor = i;
    notifySelectedFile();
    scrollToAnchor();
}

void ThumbnailField::openSelectedTile (const FvThumbnailSuite& tile)
{
    // The tile's own file: a tile without a picture is never made the current file, so the
    // current file says nothing about it.
    if (! tile.getFile().existsAsFile())
    {
        runModalDialog (LocalizeManager::getInstance()->getMessage ("Other/Dialog/ErrFileDoesNotExist"), "", "Ferrovel", okBox,
                        nullptr, false);
        // The listener may rebuild the tiles here, so the tile must not be used after this call.
        if (listener != nullptr)
            listener->thumbnailFilesChanged();
        return;
    }

    if (tile.hasNoPicture() || listener == nullptr)
        return;

    // Has to come first, because openFileInPlayer is not told which file to open.
    listener->thumbnailFileSelected (tile.getFile().getFileName());
    listener->openFileInPlayer();
}

void ThumbnailField::thumbnailMenuRequested()
{
    if (listener != nullptr)
        listener->showThumbnailMenu();
}

bool ThumbnailField::keyPressed (const KeyPress& key, Component*)
{
    // Character and key code are both tested, as holding Ctrl can turn the typed letter into a
    // control character.
    if (key.getModifiers().isCtrlDown() && (key.getTextCharacter() == 'a' || key.getTextCharacter() == 'A'
                                            || key.getKeyCode() == 'A' || key.getKeyCode() == 'a'))
    {
        selectRange (tiles.size() - 1, 0);
        return true;
    }
    // Without an anchor there is no tile to move from, and the key is left for others to handle.
    // The test also keeps columns from being 0 in the divisions below.
    if (anchor < 0 || columns < 1)
        return false;

    if (key.isKeyCode (KeyPress::pageUpKey) || key.isKeyCode (KeyPress::pageDownKey))
    {
        if (listener != nullptr)
            listener->scrollKeyPressed (key);
        return true;
    }
    if (key.isKeyCode (KeyPress::deleteKey))
    {
        if (listener != nullptr)
            listener->deleteKeyPressed();
        return true;
    }

    // A negative target means no move. With 7 tiles in 3 columns and the anchor at 4, up gives 1,
    // left 3 and right 5, while down would be 7 and is refused. Left and right stop at the row's
    // ends instead of wrapping.
    int target = -1;
    if (key.isKeyCode (KeyPress::upKey))
        target = anchor - columns;
    else if (key.isKeyCode (KeyPress::downKey))
        target = anchor + columns < tiles.size() ? anchor + columns : -1;
    else if (key.isKeyCode (KeyPress::leftKey))
        target = anchor % columns == 0 ? -1 : anchor - 1;
    else if (key.isKeyCode (KeyPress::rightKey))
        target = (anchor + 1) % columns == 0 || anchor + 1 >= tiles.size() ? -1 : anchor + 1;

    if (target >= 0)
    {
        if (key.getModifiers().isShiftDown())
            selectRange (target, selection.isEmpty() ? 0 : selection[0]);
        else
            selectRange (target, target);
        anchor = target;
        notifySelectedFile();
        scrollToAnchor();
    }
    // With an anchor set, keys that do nothing here are reported as handled too.
    return true;
}

void ThumbnailField::mouseDown (const MouseEvent& e)
{
    // The band remembers the modifiers held at the press; updateDragRange gets the state of Ctrl
    // at each move separately.
    rubberBand = std::make_unique<DragRangeSelector> (e.x, e.y, e.mods.isCtrlDown(), e.mods.isShiftDown());
    addAndMakeVisible (*rubberBand);
    rubberBand->setListener (this);
}

void ThumbnailField::mouseDrag (const MouseEvent& e)
{
    updateDragRange (e.x, e.y, e.mods.isCtrlDown());
}

void ThumbnailField::updateDragRange (int x, int y, bool ctrlNow)
{
    if (rubberBand == nullptr)
        return;
    // Runs before setDragged, so a plain drag empties the old selection once, at its first move,
    // and a drag begun with Ctrl or Shift adds to it.
    if (! rubberBand->isDragged() && ! rubberBand->isCtrlDown() && ! rubberBand->isShiftDown())
        clearSelection();
    rubberBand->setDragged();
    rubberBand->setEndPoint (x, y);

    // The band's index list records which tiles it covers, so a tile changes only when the band
    // reaches or leaves it, not at each move. With Ctrl held, a tile selected before is deselected
    // on entering and selected again on leaving.
    for (int i = 0; i < tiles.size(); ++i)
    {
        const auto b = tiles[i]->getBounds();
        const bool meets = rubberBand->intersects (b.getX(), b.getY(), b.getWidth(), b.getHeight());
        if (meets && ! rubberBand->containsIndex (i))
        {
            ctrlNow ? toggleSelection (i) : addToSelection (i);
            rubberBand->addIndex (i);
        }
        else if (! meets && rubberBand->containsIndex (i))
        {
            ctrlNow ? toggleSelection (i) : removeFromSelection (i);
            rubberBand->removeIndex (i);
        }
    }
    notifySelectedFile();
}

void ThumbnailField::mouseUp (const MouseEvent& e)
{
    if (rubberBand == nullptr)
        return;
    // A press and release without a drag counts as a click on the empty area and clears the
    // selection, provided the mouse is still inside the field.
    if (! rubberBand->isDragged() && getLocalBounds().contains (e.getPosition()))
        clearSelection();
    notifySelectedFile();
    rubberBand.reset();
}

void ThumbnailField::dragRangeSelectorTimerCallback()
{
    auto* page = getParentComponent();
    if (page == nullptr || listener == nullptr)
        return;
    // Measured against the page, not the field, which moves as it scrolls. On a page 600 high, y =
    // -20 scrolls by 20 and y = 630 by -30, so the step grows with the distance from the edge.
    const int y = page->getMouseXYRelative().y;
    if (y < 0)
        listener->scrollBy (-y);
    else if (y > page->getHeight())
        listener->scrollBy (page->getHeight() - y);
}

void ThumbnailField::createDragImage (Image& result, Point<int>& origin)
{
    // Only the area within reach of the mouse can show: the picture covers that, not the field.
    const auto mouse = getMouseXYRelative();
    // Clamped to the field so that the area stays near its edge when the mouse is outside.
    const Point<int> m (jlimit (0, getWidth(), mouse.x), jlimit (0, getHeight(), mouse.y));
    const auto area = Rectangle<int> (m.x - dragPictureReach, m.y - dragPictureReach,
                                      dragPictureReach * 2, dragPictureReach * 2)
                          .getIntersection (getLocalBounds());
    origin = area.getPosition();
    if (area.isEmpty())
    {
        result = Image();
        return;
    }

    result = Image (Image::ARGB, area.getWidth(), area.getHeight(), true);
    Image scratch (Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        Graphics g (result);
        for (int index : selection)
        {
            const auto* tile = tiles[index];
            const Image* picture = tile->getImage();
            if (picture == nullptr || ! picture->isValid())
                continue;   // nothing to show for it
            // The picture's height when scaled to the tile's width: 320 x 240 in a tile 115 wide
            // gives 0.75 * 115, cut to 86. The box sits directly above the name at the tile's
            // foot.
            const int d = (int) ((double) picture->getHeight() / picture->getWidth() * tile->getWidth());
            const Rectangle<int> box (tile->getX(), tile->getY() + tile->getHeight() - d - FvThumbnailSuite::nameHeight,
                                      tile->getWidth(), d);
            if (! box.intersects (area))
                continue;
            // Moves the box from field coordinates into those of the result, whose top left corner
            // is origin.
            FvThumbnailSuite::drawRoundedPicture (g, *picture, box - origin, scratch);
        }
    }
    // Applied to the whole picture first; the loop below only lowers the opacity further.
    result.multiplyAllAlphas (dragPictureOpacity);

    auto& random = Random::getSystemRandom();
    const Image::BitmapData pixels (result, Image::BitmapData::readWrite);
    for (int y = 0; y < result.getHeight(); ++y)
        for (int x = 0; x < result.getWidth(); ++x)
        {
            // Adding origin turns the pixel's place into field coordinates, in which m is given.
            const int dist = roundToInt (m.getDistanceFrom (Point<int> (x, y) + origin));
            if (dist <= dragPictureClearRadius)
                continue;
            // Fades towards the edge of the reach: 50 pixels inside it the factor is 50 / 250 =
            // 0.2 plus a random part below 0.008, and beyond it 0. Values above 1 are limited
            // below.
            const float factor = dist > dragPictureReach ? 0.0f
                                                          : random.nextFloat() * dragPictureNoise + (float) (dragPictureReach - dist) / 250.0f;
            auto colour = pixels.getPixelColour (x, y);
            pixels.setPixelColour (x, y, colour.withMultipliedAlpha (jlimit (0.0f, 1.0f, factor)));
        }
}

void ThumbnailField::jpegReady (int fileIndex, bool ok)
{
    // The worker lists the folder itself: act only when the report names this tile's file.
    if (! isPositiveAndBelow (fileIndex, fileToTile.size()))
        return;
    const int tileIndex = fileToTile[fileIndex];
    auto* tile = tiles[tileIndex];
    // Files added or removed since loadFolder shift the worker's numbering, so a report for
    // another file is ignored rather than put on the wrong tile.
    if (tile == nullptr || worker->getListedFile (fileIndex) != tile->getFile())
        return;

    tile->setPictureResult (ok);
    // The failed tile may have been announced as the selected file while it was still loading; the
    // empty name takes that back.
    if (! ok && selection.size() == 1 && selection[0] == tileIndex && listener != nullptr)
        listener->thumbnailFileSelected ("");
}

void ThumbnailField::timerCallback()
{
    // The loop has no early exit, because each tile has to be advanced even after a loading one is
    // found. An empty field stops the timer at its first tick.
    bool anyLoading = false;
    for (auto* tile : tiles)
    {
        tile->advanceAnimation();
        anyLoading = anyLoading || tile->isLoading();
    }

    // Only loading tiles show the frames: once every picture has come, the repaints of an idle
    // page would show nothing new. The next folder load starts the timer again.
    if (! anyLoading)
        stopTimer();
}
