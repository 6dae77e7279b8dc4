#pragma once

#include <JuceHeader.h>

#include <memory>

#include "media/thumbnails/FvThumbnailSuite.h"
#include "media/thumbnails/JPEGManager.h"
#include "media/thumbnails/ThumbnailFieldListener.h"
#include "shell/widgets/DragRangeSelector.h"

class MovaraComponent;

/** The grid of the thumbnail page: lists the current folder's media files (at most 2000 tiles, none
    for the recorder's "DCIM" folder itself; the first listing of a folder removes what killed
    copies and saves left there), lays them out by the slider's tile scale, keeps the
    selection (mouse, rubber band, keys), builds the drag picture, runs the cache worker and shows
    each picture as the worker reports it. Message thread, except jpegReady (worker thread under
    the message-manager lock). clear() stops the worker before any tile goes. The loading
    animation's 300 ms timer runs from each folder load until no tile is loading any more. */
class ThumbnailField : public Component,
                       public JPEGManageListener,
                       public FvThumbnailSuiteListener,
                       public KeyListener,
                       private Timer,
                       public DragRangeSelectorListener
{
public:
    ThumbnailField();
    ~ThumbnailField() override;

    void setListener (ThumbnailFieldListener* l) { listener = l; }
    /** Whether the loading animation's timer runs. */
    bool isAnimating() const { return isTimerRunning(); }
    void loadFolder();
    void clear();
    void setTileScale (Slider* slider);
    void setTileScaleValue (double scale);

    int getNumSelected() const { return selection.size(); }
    void getSelectedFiles (OwnedArray<File>& result) const;
    bool isSingleSelectionWithoutPicture() const;
    FvThumbnailSuite* getDraggedTile() const { return draggedTile; }
    void refreshSelectedFile() { notifySelectedFile(); }
    int getContentHeight() const { return contentHeight; }

    int getNumTiles() const { return tiles.size(); }
    FvThumbnailSuite* getTile (int index) const { return tiles[index]; }
    const Array<int>& getSelection() const { return selection; }
    int getAnchor() const { return anchor; }
    int getNumColumns() const { return columns; }
    int getTileWidth() const { return tileWidth; }
    int getTileHeight() const { return tileHeight; }
    JPEGManager& getWorker() { return *worker; }

    /** The cache folder of the current folder. */
    static File getThumbnailCacheFolder();

    // Selection operations on tile indexes; every changed tile repaints.
    void selectRange (int to, int from);
    void addToSelection (int index);
    void removeFromSelection (int index);
    void toggleSelection (int index);
    void clearSelection();
    void notifySelectedFile();

    void jpegReady (int fileIndex, bool ok) override;
    void thumbnailClicked (FvThumbnailSuite*, const ModifierKeys&) override;
    void thumbnailMenuRequested() override;
    void createDragImage (Image& result, Point<int>& origin) override;
    void thumbnailDragStarted (FvThumbnailSuite* tile) override { draggedTile = tile; }
    void selectedThumbnailDragged (FvThumbnailSuite*) override { ignoreNextClick = true; }
    void thumbnailReleased (FvThumbnailSuite*) override { ignoreNextClick = false; }
    bool keyPressed (const KeyPress& key, Component*) override;
    void dragRangeSelectorTimerCallback() override;

    void mouseDown (const MouseEvent& e) override;
    void mouseDrag (const MouseEvent& e) override;
    void mouseUp (const MouseEvent& e) override;
    void resized() override { layoutTiles(); }

    static constexpr int maxTiles = 2000;
    static constexpr int gap = 15;
    static constexpr int rowGap = 20;
    static constexpr int guideHeight = 36;
    /** The drag picture shows only this far around the mouse. */
    static constexpr int dragPictureReach = 400;

private:
    void layoutTiles();
    void scrollToAnchor();
    /** A click on a tile already selected: a file that is gone is reported and the page reloads;
        a tile without a picture does nothing; any other opens its file in the player. */
    void openSelectedTile (const FvThumbnailSuite& tile);
    void updateDragRange (int x, int y, bool ctrlNow);
    void timerCallback() override;
    bool isRecorderDcim() const;

    ThumbnailFieldListener* listener = nullptr;
    OwnedArray<FvThumbnailSuite> tiles;
    Array<int> selection;
    int anchor = -1;
    std::unique_ptr<MovaraComponent> movie;
    std::unique_ptr<JPEGManager> worker;
    double tileScale = 0;
    int tileWidth = 115, tileHeight = 106, columns = 0, rows = 0, contentHeight = 0;
    Array<int> fileToTile;
    FvThumbnailSuite* draggedTile = nullptr;
    bool ignoreNextClick = false;
    std::unique_ptr<DragRangeSelector> rubberBand;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThumbnailField)
};
