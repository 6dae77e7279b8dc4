#pragma once

#include <JuceHeader.h>

#include <memory>

class FvThumbnailSuite;

/** Receives a tile's mouse actions; message thread. */
class FvThumbnailSuiteListener
{
public:
    virtual ~FvThumbnailSuiteListener() = default;
    virtual void thumbnailClicked (FvThumbnailSuite*, const ModifierKeys&) = 0;
    virtual void thumbnailMenuRequested() {}
    /** Fills result with the picture to drag, placed at origin in the tile's parent (the field). */
    virtual void createDragImage (Image& /*result*/, Point<int>& /*origin*/) {}
    virtual void thumbnailDragStarted (FvThumbnailSuite*) {}
    virtual void selectedThumbnailDragged (FvThumbnailSuite*) {}
    virtual void thumbnailReleased (FvThumbnailSuite*) {}
};

/** One tile of the thumbnail page: a picture with rounded corners, the file name below it, hover and
    selection marks and a loading animation. A plain left press on an unselected tile reports a
    click at once; presses on a selected tile, and any with Shift or Ctrl, report at the release, so
    that dragging a multiple selection does not first reduce it. Presses and drags act only on the
    thumbnail page (mode 1). Message thread only; the shared pictures must be loaded first. */
class FvThumbnailSuite : public Component, public SettableTooltipClient
{
public:
    FvThumbnailSuite (const File& mediaFile, const File& pictureFile, bool loading);
    ~FvThumbnailSuite() override;

    static void loadSharedImages();
    static void releaseSharedImages();

    void setListener (FvThumbnailSuiteListener* l) { listener = l; }
    const File& getFile() const { return mediaFile; }
    /** The picture drawn: a shared picture or the tile's own; null when there is nothing to draw. */
    const Image* getImage() const { return shownPicture; }
    void setSelected (bool shouldBeSelected);
    bool isSelected() const { return selected; }
    bool hasNoPicture() const;
    bool isLoading() const { return loading; }
    void advanceAnimation();

    /** The check result of the file: sound files show their format's picture, movies their own
        picture read from the cache, a failure the no-picture picture. Ends loading. */
    void setPictureResult (bool ok);

    static String makeTooltipText (const FvThumbnailSuite& tile);

    void paint (Graphics& g) override;
    void mouseEnter (const MouseEvent&) override;
    void mouseExit (const MouseEvent&) override;
    void mouseDown (const MouseEvent& e) override;
    void mouseDrag (const MouseEvent& e) override;
    void mouseUp (const MouseEvent& e) override;

    static constexpr int loadingFrameCount = 12;
    static constexpr int nameHeight = 20;
    /** The widest tile: the scratch picture's size. */
    static constexpr int scratchWidth = 450, scratchHeight = 337;

    /** The tile's picture drawn with rounded corners into g at area (through the shared scratch
        picture); used for tiles and for the drag picture. */
    static void drawRoundedPicture (Graphics& g, const Image& picture, Rectangle<int> area, Image& scratch);

private:
    void loadOwnPicture();

    FvThumbnailSuiteListener* listener = nullptr;
    File mediaFile, pictureFile;
    bool loading;
    const Image* shownPicture = nullptr;
    int animationFrame = 0;
    std::unique_ptr<Image> ownPicture;
    Image dragPicture;
    bool mouseOver = false, dragStarted = false, selectedOnPress = false, selected = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FvThumbnailSuite)
};
