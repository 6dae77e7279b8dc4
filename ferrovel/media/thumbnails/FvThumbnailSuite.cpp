/*
 * Draws a thumbnail tile and turns its mouse events into calls on a listener. What is drawn hangs
 * on one pointer, shownPicture, which aims either at a member of a process-wide picture set or at
 * the tile's own picture; paint draws nothing while it is null or its image is invalid. A tile
 * made as loading shows the loading picture until setPictureResult picks the final one. Press,
 * drag and release share the flags dragStarted and selectedOnPress, which mouseUp clears for the
 * next gesture.
 */
#include "media/thumbnails/FvThumbnailSuite.h"

#include <BinaryData.h>

#include "platform/fonts/TextFont.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/ApplicationState.h"
#include "shell/util/DateTimeText.h"

namespace
{
/** The pictures every tile shares, loaded once by the field. */
struct SharedTilePictures
{
    Image mp3, wav, m4a, loading, noPicture, playMark;
    Image frames[FvThumbnailSuite::loadingFrameCount];
    /** One scratch picture for all tiles: painting happens on the message thread only. */
    Image scratch;
    int users = 0;
};

// Tiles keep pointers into this one object, so it must stay at a fixed address. A release empties
// the images in place: the pointers remain valid, but their images are then null and paint skips
// them.
SharedTilePictures& shared()
{
    static SharedTilePictures pictures;
    return pictures;
}

Image art (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    return data != nullptr ? ImageCache::getFromMemory (data, size) : Image();
}

const float playMarkScale = 0.7f;
const float nameFontHeight = 12.0f;
const float loadingMarkScale = 0.2f;
const Colour selectionColour (247, 205, 12);
constexpr int thumbnailModeNumber = 1;

bool onThumbnailPage()
{
    return ApplicationState::getCurrentMode() == thumbnailModeNumber;
}

String tileMessage (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}
} // namespace

void FvThumbnailSuite::loadSharedImages()
{
    auto& s = shared();
    if (s.users++ > 0)
        return;
    s.mp3 = art ("thumb_mp3_png");
    s.wav = art ("thumb_wav_png");
    s.m4a = art ("thumb_m4a_png");
    s.loading = art ("thumb_loading_png");
    s.noPicture = art ("thumb_nopicture_png");
    s.playMark = art ("thumb_play_png");
    for (int i = 0; i < loadingFrameCount; ++i)
        s.frames[i] = art (String::formatted ("thumb_loading_%02d_png", i).toRawUTF8());
    s.scratch = Image (Image::ARGB, scratchWidth, scratchHeight, true);
}

void FvThumbnailSuite::releaseSharedImages()
{
    auto& s = shared();
    // With two users, the first release only lowers the count to 1 and the second clears
    // everything; a release without a load is ignored.
    if (s.users == 0 || --s.users > 0)
        return;
    s = SharedTilePictures();
}

FvThumbnailSuite::FvThumbnailSuite (const File& media, const File& picture, bool isLoading)
    : mediaFile (media), pictureFile (picture), loading (isLoading)
{
    if (loading)
    {
        shownPicture = &shared().loading;
        animationFrame = Random::getSystemRandom().nextInt (11);
    }
    else
    {
        loadOwnPicture();
    }
}

FvThumbnailSuite::~FvThumbnailSuite() = default;

void FvThumbnailSuite::loadOwnPicture()
{
    const Image picture = ImageFileFormat::loadFrom (pictureFile);
    // An unreadable file leaves both pointers null, so paint draws nothing for this tile, not even
    // its name.
    ownPicture = picture.isValid() ? std::make_unique<Image> (picture) : nullptr;
    shownPicture = ownPicture.get();
}

void FvThumbnailSuite::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

bool FvThumbnailSuite::hasNoPicture() const
{
    // Compares addresses, not pixels; a tile whose own picture failed to load has a null pointer
    // and answers false here.
    return shownPicture == &shared().noPicture;
}

void FvThumbnailSuite::advanceAnimation()
{
    animationFrame = (animationFrame + 1) % loadingFrameCount;
    repaint();
}

void FvThumbnailSuite::setPictureResult (bool ok)
{
    static const std::pair<const char*, Image SharedTilePictures::*> soundPictures[] = {
        { "mp3", &SharedTilePictures::mp3 }, { "wav", &SharedTilePictures::wav }, { "m4a", &SharedTilePictures::m4a } };

    // substring (1) drops the dot, so ".MP3" becomes "mp3". With ok true, an extension that is
    // neither "mov" nor in the table leaves shownPicture as it was.
    const String extension = mediaFile.getFileExtension().substring (1).toLowerCase();
    if (! ok)
        shownPicture = &shared().noPicture;
    else if (extension == "mov")
        loadOwnPicture();
    else
        for (const auto& [name, picture] : soundPictures)
            if (extension == name)
                shownPicture = &(shared().*picture);

    loading = false;
    repaint();
}

String FvThumbnailSuite::makeTooltipText (const FvThumbnailSuite& tile)
{
    return tileMessage ("Area/Work/Thumbnail/Tooltip/FileName") + ": " + tile.mediaFile.getFileName() + "\n"
           + tileMessage ("Area/Work/Thumbnail/Tooltip/CreationDate") + ": "
           + formatDateTime (tile.mediaFile.getCreationTime());
}

// Draws the picture into scratch at the same coordinates it will have in g, then fills a rounded
// rectangle with scratch as an untransformed image brush, which is what cuts the corners. The
// caller must clear scratch beforehand and keep area inside it; g is left with the image fill set.
void FvThumbnailSuite::drawRoundedPicture (Graphics& g, const Image& picture, Rectangle<int> area, Image& scratch)
{
    {
        Graphics sg (scratch);
        sg.setImageResamplingQuality (Graphics::mediumResamplingQuality);
        sg.drawImage (picture, area.toFloat(), RectanglePlacement::stretchToFit);
    }
    g.setFillType (FillType (scratch, AffineTransform()));
    g.fillRoundedRectangle (area.toFloat(), 10.0f);
}

void FvThumbnailSuite::paint (Graphics& g)
{
    if (shownPicture == nullptr || ! shownPicture->isValid())
        return;

    auto& s = shared();
    const int w = getWidth(), h = getHeight();
    // Height of the picture at full tile width, keeping its proportions: 320 by 180 on a tile 160
    // wide gives 90. With a tile height of 140, top is (140 - 90 - 20) / 2 = 15.
    const int d = (int) ((double) shownPicture->getHeight() / shownPicture->getWidth() * w);
    const int top = (h - d - nameHeight) / 2;

    // Pixels left by the previous tile would otherwise show through transparent parts of this one.
    s.scratch.clear (s.scratch.getBounds());
    drawRoundedPicture (g, *shownPicture, { 0, top, w, d }, s.scratch);
    g.setFillType (FillType());

    if (selected)
    {
        if (mouseOver && ! hasNoPicture())
        {
            const int ow = (int) (w * playMarkScale), oh = (int) ((h - nameHeight) * playMarkScale);
            g.drawImage (s.playMark, (w - ow) / 2, (d - oh) / 2 + top, ow, oh,
                         0, 0, s.playMark.getWidth(), s.playMark.getHeight());
        }
        if (onThumbnailPage())
        {
            g.setColour (selectionColour);
            g.drawRoundedRectangle (Rectangle<int> (1, top + 1, w - 2, d - 2).toFloat(), 8.0f, 3.0f);
        }
    }
    else if (mouseOver)
    {
        g.setColour (Colours::black.withAlpha (0.2f));
        g.fillRoundedRectangle (Rectangle<int> (1, top + 1, w - 2, d - 2).toFloat(), 8.0f);
    }

    if (loading)
    {
        // The mark sits at two fifths of the free height above the name: with h 140 and m 32, (108
        // * 2 - 40) / 5 = 35.
        const int m = (int) (w * loadingMarkScale);
        const Image& frame = s.frames[animationFrame];
        g.drawImage (frame, (w - m) / 2, ((h - m) * 2 - 40) / 5, m, m, 0, 0, frame.getWidth(), frame.getHeight());
    }

    // The name's box is as tall as the font, descenders included, at the tile's bottom: a box
    // lower than the font would cut off underscores and the tails of p, y and g.
    const auto nameFont = fontForText (LocalizeManager::getInstance()->getFont ("Area/Work/Thumbnail/Guide"),
                                       mediaFile.getFileName()).withHeight (nameFontHeight);
    const int nameBoxHeight = (int) std::ceil (nameFont.getHeight());
    g.setColour (Colours::white);
    g.setFont (nameFont);
    g.drawFittedText (mediaFile.getFileName(), 0, h - nameBoxHeight, w, nameBoxHeight, Justification::centred, 1);
}

void FvThumbnailSuite::mouseEnter (const MouseEvent&)
{
    mouseOver = true;
    repaint();
}

void FvThumbnailSuite::mouseExit (const MouseEvent&)
{
    mouseOver = false;
    repaint();
}

void FvThumbnailSuite::mouseDown (const MouseEvent& e)
{
    if (! onThumbnailPage() || listener == nullptr)
        return;

    if (e.mods.isRightButtonDown())
    {
        // An unselected tile is reported as clicked before the menu is requested; on a selected
        // tile the selection is left alone.
        if (! selected)
            listener->thumbnailClicked (this, e.mods);
        listener->thumbnailMenuRequested();
    }
    else if (e.mods.isLeftButtonDown() && ! selected && ! e.mods.isShiftDown() && ! e.mods.isCtrlDown())
    {
        listener->thumbnailClicked (this, e.mods);
        // Tells mouseUp that this press has already been reported, so the release does not click
        // again.
        selectedOnPress = true;
    }
}

void FvThumbnailSuite::mouseDrag (const MouseEvent& e)
{
    if (! onThumbnailPage() || e.mods.isRightButtonDown() || dragStarted || listener == nullptr)
        return;

    auto* container = DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;

    Point<int> origin;
    dragPicture = Image();
    listener->createDragImage (dragPicture, origin);
    listener->thumbnailDragStarted (this);

    auto* field = getParentComponent();
    // Offset of the picture from the pointer in field coordinates: origin (100, 50) with the
    // pointer at (130, 70) gives (-30, -20), so the picture starts at origin and does not jump to
    // the pointer.
    const Point<int> offset = origin - e.getEventRelativeTo (field).getPosition();
    container->startDragging ("DragFromThumbnailToFolderCtl", field, ScaledImage (dragPicture), false,
                              dragPicture.isValid() ? &offset : nullptr);
    dragStarted = true;
    if (selected)
        listener->selectedThumbnailDragged (this);
}

void FvThumbnailSuite::mouseUp (const MouseEvent& e)
{
    // The flags are copied and reset before the listener is tested or called, so the next gesture
    // starts clean even without a listener.
    const bool pressSelected = selectedOnPress;
    dragStarted = false;
    selectedOnPress = false;
    if (listener == nullptr)
        return;

    if (! getLocalBounds().contains (e.getPosition()) || e.mods.isRightButtonDown() || pressSelected)
        listener->thumbnailReleased (this);
    else
        listener->thumbnailClicked (this, e.mods);
}
