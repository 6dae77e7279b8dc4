/*
 * Lays out the thumbnail page and carries out what its children ask for. Scrolling moves the whole
 * field: it is as tall as its content, and its top slides up beneath the guide strip by the scroll
 * bar's start, so a change of content height calls for fitScrollBarAndField. Menu commands pass
 * through checkMenuCommand in runMenuCommand, then go to the copy, delete and property steps or to
 * a mode request. canChangeMode and the property box share the probe member, a movie component
 * that lives only for one check.
 */
#include "media/thumbnails/ModeThumbnail.h"

#include <BinaryData.h>

#include "media/movie/MovaraComponent.h"
#include "media/thumbnails/PropertyDialog.h"
#include "media/thumbnails/ThumCopyThread.h"
#include "shell/settings/ThumbnailCacheFolder.h"
#include "media/thumbnails/ThumbnailMenuRules.h"
#include "shell/dialogs/FvFolderSelectDialogCopy.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/FileOperationType.h"
#include "shell/settings/AppFolders.h"
#include "shell/settings/ApplicationState.h"
#include "shell/settings/ErrorLog.h"

namespace
{
String thumbnailMessage (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

std::unique_ptr<Drawable> menuPicture (const void* data, int size)
{
    return Drawable::createFromImageData (data, (size_t) size);
}

/** The menu's rows: identifier, text path, and whether a separator comes first. */
struct MenuRow
{
    ThumbnailMenuItem item;
    const char* textPath;
    bool separatorBefore;
};

// Rows appear in this order. Each item's number doubles as the popup's result, where 0 means
// dismissed, so an item may not be 0.
const MenuRow menuRows[] = {
    { ThumbnailMenuItem::edit, "Area/Work/Thumbnail/Menu/Edit", false },
    { ThumbnailMenuItem::effect, "Area/Work/Thumbnail/Menu/Effect", false },
    { ThumbnailMenuItem::upload, "Area/Work/Thumbnail/Menu/Upload", false },
    { ThumbnailMenuItem::copy, "Area/Work/Thumbnail/Menu/Copy", true },
    { ThumbnailMenuItem::remove, "Area/Work/Thumbnail/Menu/Delete", false },
    { ThumbnailMenuItem::property, "Area/Work/Thumbnail/Menu/Property", true },
};

/** The mode each of the first three menu items leads to: edit, effect, upload. */
int modeOfMenuItem (ThumbnailMenuItem item)
{
    switch (item)
    {
        case ThumbnailMenuItem::edit:   return 5;
        case ThumbnailMenuItem::effect: return 4;
        case ThumbnailMenuItem::upload: return 3;
        // 0 marks an item that stays on this page; runMenuCommand relies on it to go on to delete,
        // property and copy.
        default:                        return 0;
    }
}

// Must match the number modeOfMenuItem gives for upload, or canChangeMode would skip the network
// and limit checks.
constexpr int uploadModeNumber = 3;
} // namespace

ModeThumbnail::ModeThumbnail()
    : guide (std::make_unique<GuideSpace>()),
      sliderSpace (std::make_unique<SliderSpace>()),
      menuNormal (menuPicture (BinaryData::thumb_menu_normal_png, BinaryData::thumb_menu_normal_pngSize)),
      menuOver (menuPicture (BinaryData::thumb_menu_over_png, BinaryData::thumb_menu_over_pngSize)),
      menuButton (std::make_unique<DrawableButton> ("MenuButton", DrawableButton::ImageRaw)),
      field (std::make_unique<ThumbnailField>()),
      scrollBar (std::make_unique<ScrollBarEx>())
{
    setName ("ModeThumbnail");
    menuButton->setImages (menuNormal.get(), menuOver.get());
    menuButton->setSize (35, 20);

    for (Component* c : { (Component*) guide.get(), (Component*) sliderSpace.get(), (Component*) menuButton.get() })
    {
        addAndMakeVisible (c);
        // The field slides up under these when scrolled, so they have to stay in front of it.
        c->setAlwaysOnTop (true);
    }
    addAndMakeVisible (*field);
    addAndMakeVisible (*scrollBar);
    setLookAndFeel (&lookAndFeel);

    sliderSpace->getSlider().addListener (this);
    menuButton->addListener (this);
    field->setListener (this);
    scrollBar->addListener (this);
    startTimer (hoverIntervalMs);
}

ModeThumbnail::~ModeThumbnail()
{
    stopTimer();
    field->clear();
    // The component lets go of lookAndFeel before that object is destroyed along with the page.
    setLookAndFeel (nullptr);
}

int ModeThumbnail::manageFile (int fileOperationType, const String&)
{
    if (! FileOperationType::isKnown (fileOperationType))
        writeErrorLog ("ModeThumbnail::manageFile() : ERROR FileOperationType");

    return FileOperationType::notHandled;
}

void ModeThumbnail::paint (Graphics& g)
{
    g.fillAll (Colour (38, 38, 38));
}

void ModeThumbnail::resized()
{
    const int w = getWidth(), h = getHeight();
    guide->setBounds (0, 0, w - scrollBarWidth, guideHeight);
    // The slider is placed from the button's left edge, so the button comes first. At w 800 and a
    // button width of 35 it starts at 800 - 35 - 30 = 735.
    menuButton->setBounds (w - menuButton->getWidth() - 30, (guideHeight - menuButton->getHeight()) / 2, 35, 20);
    sliderSpace->setBounds (menuButton->getX() - SliderSpace::width, (guideHeight - SliderSpace::height) / 2 + 3,
                            SliderSpace::width, SliderSpace::height);
    field->setBounds (0, guideHeight, w - scrollBarWidth, h - guideHeight);
    scrollBar->setBounds (w - scrollBarWidth, 0, scrollBarWidth, h);
    scrollBar->setRangeLimits (0, field->getContentHeight());
    scrollBar->setCurrentRange (scrollBar->getCurrentRangeStart(), h - guideHeight);
}

// The range start is read back after the new limits are set, because shorter content can push it
// back; the field's position then follows the corrected value. With a start of 120 the field's top
// lies 120 pixels above the guide's lower edge.
void ModeThumbnail::fitScrollBarAndField()
{
    scrollBar->setRangeLimits (0, field->getContentHeight());
    scrollBar->setCurrentRange (scrollBar->getCurrentRangeStart(), getHeight() - guideHeight);
    field->setBounds (0, guideHeight - (int) scrollBar->getCurrentRangeStart(), getWidth() - scrollBarWidth,
                      field->getContentHeight());
}

void ModeThumbnail::reloadField()
{
    field->clear();
    field->loadFolder();
    fitScrollBarAndField();
}

void ModeThumbnail::visibilityChanged()
{
    // Tiles are built on showing and dropped on hiding, so each return to the page reads the
    // folder anew.
    if (isVisible())
    {
        getTempFolderPath (true);
        ApplicationState::clearCurrentFileInTempFolder();
        field->loadFolder();
        fitScrollBarAndField();
    }
    else
    {
        field->clear();
    }
}

void ModeThumbnail::mouseWheelMove (const MouseEvent&, const MouseWheelDetails& wheel)
{
    scrollBar->setCurrentRangeStart (scrollBar->getCurrentRangeStart() - wheel.deltaY * wheelStep);
}

bool ModeThumbnail::keyPressed (const KeyPress& key)
{
    static const int scrollKeys[] = { KeyPress::upKey, KeyPress::downKey, KeyPress::pageUpKey,
                                      KeyPress::pageDownKey, KeyPress::homeKey, KeyPress::endKey };
    if (! scrollBar->isVisible())
        return false;
    for (int code : scrollKeys)
        if (key.isKeyCode (code))
            return scrollBar->keyPressed (key);
    return false;
}

void ModeThumbnail::playComponentClosed()
{
    field->refreshSelectedFile();
}

void ModeThumbnail::buttonClicked (Button* button)
{
    if (button == menuButton.get())
        showThumbnailMenu();
}

void ModeThumbnail::sliderValueChanged (Slider* slider)
{
    field->setTileScale (slider);
    fitScrollBarAndField();
}

void ModeThumbnail::scrollBarMoved (ScrollBar*, double newRangeStart)
{
    field->setBounds (0, guideHeight - (int) newRangeStart, getWidth() - scrollBarWidth, field->getContentHeight());
}

void ModeThumbnail::timerCallback()
{
    // The pointer is tested against the whole page, so moving onto a child does not count as
    // leaving. The slider's visibility stands for the menu button's too, so the two must be
    // switched together.
    const bool inside = isShowing() && getLocalBounds().contains (getMouseXYRelative());
    if (inside != sliderSpace->isVisible())
    {
        sliderSpace->setVisible (inside);
        menuButton->setVisible (inside);
        repaint();
    }
    if (pointerWatch.pointerHasRested())
        stopTimer();
}

void ModeThumbnail::thumbnailFileSelected (const String& fileName)
{
    getRequestListener().requestChangeCurrentFile (fileName);
}

void ModeThumbnail::openFileInPlayer()
{
    getRequestListener().openPlayComponent();
}

void ModeThumbnail::thumbnailFilesChanged()
{
    reloadField();
    getRequestListener().requestChangeCurrentFile ("");
}

// Moves by the least amount that brings the span into view. With start 100 and size 400, a span of
// 450 to 600 gives start 200, one of 40 to 190 gives 40, and one already visible changes nothing.
// When a span is taller than the view and ends below it, the bottom edge wins.
void ModeThumbnail::scrollToShow (int top, int bottom)
{
    const int s = (int) scrollBar->getCurrentRangeStart();
    const int v = (int) scrollBar->getCurrentRangeSize();
    if (s + v < bottom)
        scrollBar->setCurrentRangeStart (bottom - v);
    else if (s > top)
        scrollBar->setCurrentRangeStart (top);
}

void ModeThumbnail::scrollKeyPressed (const KeyPress& key)
{
    scrollBar->keyPressed (key);
}

void ModeThumbnail::deleteKeyPressed()
{
    deleteSelectedFiles();
}

void ModeThumbnail::scrollBy (int delta)
{
    // A positive delta moves toward the top: a start of 300 with a delta of 40 becomes 260.
    scrollBar->setCurrentRangeStart (scrollBar->getCurrentRangeStart() - delta);
}

void ModeThumbnail::showMessage (const String& path)
{
    runModalDialog (thumbnailMessage (path), "", "Ferrovel", okBox, nullptr, false);
}

// Runs on the probe that canChangeMode has created, so it must not be called without one. The
// checks go from opening to limits to picture, and a failed one ends the method with false, so no
// picture is made for a refused movie.
bool ModeThumbnail::canUpload (const File& movie, const File& picture)
{
    // The load's own result decides: a file the runtime cannot open is refused, never waited for.
    if (! probe->loadMovie (movie, false) || ! probe->isMovieOpen())
    {
        writeErrorLog ("ModeThumbnail::canChangeMode() : ERROR cannot open " + movie.getFullPathName());
        return false;
    }

    switch (checkUploadLimits (probe->getMovieDuration(), movie.getSize(), getUploadDurationLimit(), getUploadSizeLimit()))
    {
        case UploadLimitResult::tooLong: showMessage ("Other/Dialog/CanYouTubeUploadLimitDuration"); return false;
        case UploadLimitResult::tooBig:  showMessage ("Other/Dialog/CanYouTubeUploadLimitSize"); return false;
        case UploadLimitResult::allowed: break;
    }
    if (picture.existsAsFile())
        return true;

    // The picture is made only inside the thumbnail cache, whose folder the cache worker may not
    // have made yet.
    const File cacheFolder = picture.getParentDirectory();
    if (! isUsableThumbnailCacheFolder (cacheFolder) || ! cacheFolder.createDirectory())
    {
        writeErrorLog ("ModeThumbnail::canChangeMode() : ERROR no thumbnail cache for " + movie.getFullPathName());
        return false;
    }
    // The same fraction and width as JPEGManager's pictureFraction and pictureWidth, so this
    // picture matches the ones the worker makes.
    return probe->saveFrameAsJpeg (picture.getFullPathName(), false, 0.5f, false, 320);
}

bool ModeThumbnail::canChangeMode (int mode)
{
    if (! ApplicationState::currentFileExists())
    {
        showMessage ("Other/Dialog/ErrFileDoesNotExist");
        thumbnailFilesChanged();
        return false;
    }

    const File folder = ApplicationState::getCurrentFolder();
    const File movie = folder.getChildFile (ApplicationState::getCurrentFileName());
    // Asked before the probe exists, so an offline upload costs no movie load.
    if (mode == uploadModeNumber && ! checkInternetConnection())
        return false;

    probe = std::make_unique<MovaraComponent>();
    addAndMakeVisible (*probe);
    bool result;
    if (mode == uploadModeNumber)
        result = canUpload (movie, ThumbnailField::getThumbnailCacheFolder()
                                       .getChildFile (ApplicationState::getCurrentFileName()).withFileExtension ("jpg"));
    else
        result = probe->canOpenFile (movie);   // asked before the probe goes

    // The result is already stored by now. The probe is taken off the page and destroyed whether
    // the check passed or not, so the next check starts with a fresh one.
    removeChildComponent (probe.get());
    probe.reset();
    return result;
}

bool ModeThumbnail::isMenuItemEnabled (int itemId) const
{
    OwnedArray<File> files;
    field->getSelectedFiles (files);
    // A file is passed only for a single selection; with none or several selected, the rule gets
    // an empty File.
    return isThumbnailMenuItemEnabled ((ThumbnailMenuItem) itemId, field->getNumSelected(),
                                       field->isSingleSelectionWithoutPicture(),
                                       files.size() == 1 ? *files[0] : File());
}

void ModeThumbnail::showThumbnailMenu()
{
    PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    for (const auto& row : menuRows)
    {
        if (row.separatorBefore)
            menu.addSeparator();
        menu.addItem ((int) row.item, thumbnailMessage (row.textPath), isMenuItemEnabled ((int) row.item));
    }
    // showMenu blocks until a choice is made and returns 0 when dismissed, which checkMenuCommand
    // turns away.
    runMenuCommand (menu.showMenu (PopupMenu::Options().withMousePosition()));
}

bool ModeThumbnail::checkMenuCommand (int itemId)
{
    if (itemId <= 0)
        return false;

    OwnedArray<File> files;
    field->getSelectedFiles (files);
    const auto item = (ThumbnailMenuItem) itemId;
    // Files can disappear while the menu is open. One missing file cancels the command for the
    // whole selection and reloads the field. The mode items are left out here; canChangeMode makes
    // its own check of the current file.
    const bool needsFiles = item == ThumbnailMenuItem::copy || item == ThumbnailMenuItem::remove
                            || item == ThumbnailMenuItem::property;
    if (needsFiles)
        for (auto* f : files)
            if (! f->existsAsFile())
            {
                showMessage ("Other/Dialog/ErrFileDoesNotExist");
                reloadField();
                return false;
            }
    return true;
}

void ModeThumbnail::runMenuCommand (int itemId)
{
    if (! checkMenuCommand (itemId))
        return;

    const auto item = (ThumbnailMenuItem) itemId;
    if (const int mode = modeOfMenuItem (item); mode != 0)
        getRequestListener().requestChangeCurrentMode_fromModeThumbnail (mode);
    else if (item == ThumbnailMenuItem::remove)
        deleteSelectedFiles();
    else if (item == ThumbnailMenuItem::property)
        showSelectedFileProperties();
    else if (item == ThumbnailMenuItem::copy)
        copySelectedFiles();
}

void ModeThumbnail::copySelectedFiles()
{
    FvFolderSelectDialogCopy dialog;
    if (! dialog.showDialog())
        return;

    OwnedArray<File> sources;
    field->getSelectedFiles (sources);
    if (sources.isEmpty())
        return;
    StringArray extensions;
    // Kept in the order of sources: entry i is the extension of source i, and the paths that come
    // back are used in the same order.
    for (auto* source : sources)
        extensions.add (source->getFileExtension());

    // One free destination per file, or no copy at all.
    StringArray paths;
    if (! dialog.getDestinationPaths (paths, sources.size(), extensions, sources) || paths.size() != sources.size())
    {
        showMessage ("Other/Dialog/ErrFolderFull");
        return;
    }

    OwnedArray<File> destinations;
    for (auto& path : paths)
        destinations.add (new File (path));
    ThumCopyThread::runCopy (sources, destinations);

    // Copies into the shown folder appear at once.
    if (destinations[0]->getParentDirectory() == sources[0]->getParentDirectory())
        reloadField();
}

void ModeThumbnail::showSelectedFileProperties()
{
    OwnedArray<File> files;
    field->getSelectedFiles (files);
    if (files.size() != 1)
        return;
    const File file = *files[0];

    // The natural size and duration come from a movie component of its own; a file the runtime
    // cannot open gets the box without picture size and with no length, never a wait.
    probe = std::make_unique<MovaraComponent>();
    addAndMakeVisible (*probe);
    int width = 0, height = 0;
    double duration = 0.0;
    const bool opened = probe->loadMovie (file, false) && probe->isMovieOpen();
    if (opened)
    {
        probe->getMovieNormalSize (width, height);
        duration = probe->getMovieDuration();
    }

    PropertyDialog dialog;
    dialog.showProperties (file, width, height, opened && ! PropertyDialog::isSoundFile (file), duration);
    removeChildComponent (probe.get());
    probe.reset();
}

void ModeThumbnail::deleteSelectedFiles()
{
    if (field->getNumSelected() == 0)
        return;

    OwnedArray<File> files;
    field->getSelectedFiles (files);
    // One file is named in the title; otherwise the folder's name stands in.
    const String title = files.size() == 1 ? files[0]->getFileName() : ApplicationState::getCurrentFolder().getFileName();
    if (runModalDialog (thumbnailMessage ("Area/Work/Thumbnail/DeleteDialog/Message"), "", title, okCancelBox, nullptr, false) != 1)
        return;

    bool anyDeleted = false;
    // deleteFile stands left of the || so that it runs for each file; the other way round, the
    // first success would skip the rest. It also returns true for a file already gone, so that
    // case reloads the field as well.
    for (auto* f : files)
        anyDeleted = f->deleteFile() || anyDeleted;
    if (anyDeleted)
        thumbnailFilesChanged();
}
