#include "upload/ModeUpload.h"

#include "media/thumbnails/ScrollBarEx.h"
#include "shell/settings/ThumbnailCacheFolder.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/FileOperationType.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/ApplicationState.h"
#include "upload/UploadArt.h"
#include "upload/UploadGuideSpace.h"
#include "upload/YouTubeInputInfo.h"
#include "upload/YouTubeLogin.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploadResult.h"
#include "upload/YouTubeUploader.h"

namespace ModeUploadLayout
{
constexpr float textHeight = 12.0f, markHeight = 6.0f;
constexpr float backgroundAlpha = 0.25f, logoScale = 0.7f, logoInset = 0.15f;
constexpr int logoX = 24, logoY = 41;
constexpr int tileTopOnPages = 150, tileTopOnResult = 200;
const Rectangle<int> accountLinkBounds { 70, 410, 0, 24 };
constexpr int accountLinkX = 238, accountLinkHeight = 18;
constexpr int markWidth = 24, markBoxHeight = 10;
constexpr float markOverDarkening = 0.4f, markDownDarkening = 1.3f;

struct ExplanationLine
{
    const char* path;
    Rectangle<int> bounds;
};

const ExplanationLine japaneseLines[] = {
    { "Area/Work/Upload/SiteSelect/NecessaryYouTubeAccount1", { 240, 54, 255, 18 } },
    { "Area/Work/Upload/SiteSelect/NecessaryYouTubeAccount2", { 240, 68, 240, 18 } },
};
const ExplanationLine otherLines[] = {
    { "Area/Work/Upload/SiteSelect/NecessaryYouTubeAccount1", { 240, 58, 240, 18 } },
};

// The trademark marks after the service's name; the last one sits beside the link.
const Point<int> japaneseMarks[] = { { 280, 54 }, { 280, 68 }, { 280, 82 } };
const Point<int> otherMarks[] = { { 347, 58 }, { 381, 76 } };

String message (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

bool isJapanese()
{
    return LocalizeManager::getInstance()->getLanguage() == "jp";
}

Font mainFont()
{
    return LocalizeManager::getInstance()->getFont ("Main").withHeight (textHeight);
}
} // namespace ModeUploadLayout

using namespace ModeUploadLayout;

ModeUpload::ModeUpload()
{
    setName ("ModeUpload");

    inputInfoPage = std::make_unique<YouTubeInputInfo> (this);
    loginPage = std::make_unique<YouTubeLogin> (this);
    resultPage = std::make_unique<YouTubeUploadResult>();
    for (auto* page : { static_cast<Component*> (inputInfoPage.get()), static_cast<Component*> (loginPage.get()),
                        static_cast<Component*> (resultPage.get()) })
        addChildComponent (page);

    guideSpace = std::make_unique<UploadGuideSpace>();
    guideSpace->setAlwaysOnTop (true);
    addAndMakeVisible (*guideSpace);

    scrollBar = std::make_unique<ScrollBarEx>();
    scrollBar->addListener (this);
    addAndMakeVisible (*scrollBar);

    auto linkFont = mainFont();
    linkFont.setUnderline (true);
    const auto linkText = message ("Area/Work/Upload/SiteSelect/RegisterYouTubeAccount");
    accountLink = std::make_unique<HyperlinkButton> (linkText, URL (YouTubeService::current().getAccountCreationUrl()));
    accountLink->setName ("accountLink");
    accountLink->setFont (linkFont, false, Justification::centredLeft);
    accountLink->setColour (HyperlinkButton::textColourId, Colours::white);
    accountLink->setBounds (accountLinkBounds.withWidth (linkFont.getStringWidth (linkText)));
    addAndMakeVisible (*accountLink);

    // The picture is shared through the image cache: fade a copy of its own.
    backgroundImage = UploadArt::picture ("upload_background").createCopy();
    if (backgroundImage.isValid())
        backgroundImage.multiplyAllAlphas (backgroundAlpha);
    serviceLogoImage = UploadArt::picture ("upload_logo");
}

ModeUpload::~ModeUpload()
{
    if (currentPage != nullptr)
        currentPage->hideControls (this);
    if (tile != nullptr)
    {
        tile.reset();
        FvThumbnailSuite::releaseSharedImages();
    }
    scrollBar->removeListener (this);
    removeAllChildren();
    inputInfoPage.reset();
    loginPage.reset();
    resultPage.reset();
    guideSpace.reset();
    scrollBar.reset();
    accountLink.reset();
    YouTubeUploader::deleteInstance();
}

ScrollBar& ModeUpload::getScrollBar()
{
    return *scrollBar;
}

String ModeUpload::currentMoviePath()
{
    return ApplicationState::getCurrentFolder().getChildFile (ApplicationState::getCurrentFileName()).getFullPathName();
}

int ModeUpload::tileTop (bool onResultPage, int s)
{
    return (onResultPage ? tileTopOnResult : tileTopOnPages) - s;
}

int ModeUpload::accountLinkTop (bool japanese, int s)
{
    return (japanese ? 82 : 76) - s;
}

int ModeUpload::manageFile (int, const String&)
{
    return FileOperationType::notHandled;
}

void ModeUpload::windowActivityChanged (bool isActive)
{
    inputInfoPage->windowActivityChanged (isActive);
    loginPage->windowActivityChanged (isActive);
    resultPage->windowActivityChanged (isActive);
}

UploaderUIBase* ModeUpload::pageOfMode (int mode) const
{
    switch (mode)
    {
        case ModeType::uploadInputInfo: return inputInfoPage.get();
        case ModeType::uploadLogin:     return loginPage.get();
        case ModeType::uploadResult:    return resultPage.get();
        default:                        return nullptr;
    }
}

void ModeUpload::visibilityChanged()
{
    if (isVisible())
    {
        inputInfoPage->fillCategories();
        makeTile();
        if (currentMoviePath() != lastMoviePath)
            inputInfoPage->setDefaults();
        switchToPage (inputInfoPage.get());
        return;
    }

    if (currentPage != nullptr)
        currentPage->hideControls (this);
    currentPage = nullptr;
    if (tile != nullptr)
    {
        tile.reset();
        FvThumbnailSuite::releaseSharedImages();
    }
    lastMoviePath = currentMoviePath();
}

void ModeUpload::showCurrentPage()
{
    if (auto* page = pageOfMode (ApplicationState::getCurrentMode()))
        switchToPage (page);
}

void ModeUpload::switchToPage (UploaderUIBase* page)
{
    if (currentPage != nullptr)
        currentPage->hideControls (this);
    currentPage = page;
    currentPage->showControls (this);
    accountLink->setVisible (page != resultPage.get());
    guideSpace->toFront (false);

    scrollBar->setRangeLimits (0.0, (double) page->getContentHeight(), dontSendNotification);
    scrollBar->setCurrentRange (0.0, (double) visibleHeight(), dontSendNotification);
    page->setScrollOffset (UploaderUIBase::initialScrollOffset);
    applyScroll (scrollPosition());
}

int ModeUpload::visibleHeight() const
{
    return jmax (0, getHeight() - guideHeight);
}

int ModeUpload::scrollPosition() const
{
    return (int) scrollBar->getCurrentRangeStart();
}

void ModeUpload::applyScroll (int s)
{
    if (currentPage != nullptr)
        currentPage->setScrollOffset (s + UploaderUIBase::initialScrollOffset);
    if (tile != nullptr)
        tile->setTopLeftPosition (tileX, tileTop (currentPage == resultPage.get(), s));
    repaint();
}

void ModeUpload::scrollBarMoved (ScrollBar*, double newRangeStart)
{
    applyScroll ((int) newRangeStart);
}

void ModeUpload::mouseWheelMove (const MouseEvent&, const MouseWheelDetails& wheel)
{
    scrollBar->setCurrentRangeStart (scrollBar->getCurrentRangeStart() - wheelStep * wheel.deltaY, sendNotificationSync);
}

void ModeUpload::resized()
{
    guideSpace->setBounds (0, 0, getWidth() - scrollBarWidth, guideHeight);
    scrollBar->setBounds (getWidth() - scrollBarWidth, 0, scrollBarWidth, getHeight());
    scrollBar->setCurrentRange (scrollBar->getCurrentRangeStart(), (double) visibleHeight());
}

void ModeUpload::makeTile()
{
    if (tile != nullptr)
        return;
    const auto folder = ApplicationState::getCurrentFolder();
    const auto movie = folder.getChildFile (ApplicationState::getCurrentFileName());
    const auto picture = thumbnailCacheFolderFor (folder).getChildFile (movie.getFileName()).withFileExtension ("jpg");

    FvThumbnailSuite::loadSharedImages();
    tile = std::make_unique<FvThumbnailSuite> (movie, picture, false);
    tile->setName ("uploadTile");
    tile->setListener (this);
    tile->setSelected (true);
    tile->setBounds (tileX, tileTop (false, scrollPosition()), tileWidth, tileHeight);
    addAndMakeVisible (*tile);
}

void ModeUpload::thumbnailClicked (FvThumbnailSuite* clicked, const ModifierKeys&)
{
    if (clicked->getFile().existsAsFile())
        getRequestListener().openPlayComponent();
    else
        runModalDialog (message ("Other/Dialog/ErrFileDoesNotExist"), "", "Ferrovel", okBox, nullptr, false);
}

void ModeUpload::buttonClicked (Button* button)
{
    if (inputInfoPage->isNextButton (button))
    {
        getRequestListener().requestChangeCurrentMode_fromModeUpload (ModeType::uploadLogin);
        loginPage->focusAccount();
        loginPage->updateNextButton();
    }
    else if (loginPage->isPrevButton (button))
    {
        getRequestListener().requestChangeCurrentMode_fromModeUpload (ModeType::uploadInputInfo);
        inputInfoPage->startTitleEditing();
        inputInfoPage->validate();
    }
    else if (loginPage->isMemorizeToggle (button))
    {
        loginPage->storeRememberedAccount();
    }
    else if (loginPage->isNextButton (button))
    {
        startUpload();
    }
}

void ModeUpload::startUpload()
{
    auto& client = *YouTubeUploader::getInstance();
    client.setMovieFolder (ApplicationState::getCurrentFolder());
    client.setMovieFileName (ApplicationState::getCurrentFileName());
    client.setAccount (loginPage->getAccount());
    client.setPassword (loginPage->getPassword());
    client.setTitle (inputInfoPage->getTitle());
    client.setDescription (inputInfoPage->getDescription());
    client.setKeywords (inputInfoPage->getTags());
    client.setCategory (inputInfoPage->getCategoryTerm());
    client.setPrivate (inputInfoPage->isPrivate());

    getRequestListener().setBlackComponentVisible (true);
    if (loginPage->startUpload())
    {
        getRequestListener().requestChangeCurrentMode_fromModeUpload (ModeType::uploadResult);
        if (tile != nullptr)
            tile->setTopLeftPosition (tileX, tileTopOnResult);
    }
    else if (loginPage->getErrorCode() == UploaderUIBase::movieMissing)
    {
        runModalDialog (message ("Area/Work/Upload/Dialog/FileNotExist"), "", "ERROR", okBox, nullptr, false);
    }
    else if (loginPage->getErrorCode() == UploaderUIBase::loginFailed)
    {
        runModalDialog (message ("Area/Work/Upload/Dialog/LoginMiss"), "", "ERROR", okBox, nullptr, false);
    }
    getRequestListener().setBlackComponentVisible (false);
}

void ModeUpload::paint (Graphics& g)
{
    g.fillAll (Colour (38, 38, 38));
    const int s = scrollPosition();

    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, getWidth() - backgroundImage.getWidth(), getHeight() - backgroundImage.getHeight());

    if (serviceLogoImage.isValid())
    {
        const float w = (float) serviceLogoImage.getWidth(), h = (float) serviceLogoImage.getHeight();
        g.drawImage (serviceLogoImage, Rectangle<float> (logoX + logoInset * w, (float) (logoY - s) + logoInset * h,
                                                         w * logoScale, h * logoScale));
    }

    if (currentPage == inputInfoPage.get() || currentPage == loginPage.get())
        paintAccountTexts (g, s);

    if (currentPage != nullptr)
        currentPage->paintPage (g);
}

void ModeUpload::paintAccountTexts (Graphics& g, int s)
{
    const bool japanese = isJapanese();
    g.setColour (Colours::white);
    g.setFont (mainFont().boldened());
    const auto drawLine = [&] (const ExplanationLine& line) {
        g.drawText (message (line.path), line.bounds.translated (0, -s), Justification::centredLeft, false);
    };
    if (japanese)
        for (const auto& line : japaneseLines)
            drawLine (line);
    else
        for (const auto& line : otherLines)
            drawLine (line);

    const int linkWidth = mainFont().getStringWidth (accountLink->getButtonText()) + 4;
    accountLink->setBounds (accountLinkX, accountLinkTop (japanese, s), linkWidth, accountLinkHeight);

    // The mark beside the link follows the link's mouse state.
    g.setFont (mainFont().boldened().withHeight (markHeight));
    const Point<int>* marks = japanese ? japaneseMarks : otherMarks;
    const int markCount = japanese ? (int) std::size (japaneseMarks) : (int) std::size (otherMarks);
    for (int i = 0; i < markCount; ++i)
    {
        auto colour = Colours::white;
        if (i == markCount - 1 && accountLink->isDown())
            colour = colour.darker (markDownDarkening);
        else if (i == markCount - 1 && accountLink->isOver())
            colour = colour.darker (markOverDarkening);
        g.setColour (colour);
        g.drawText ("TM", Rectangle<int> (marks[i].x, marks[i].y - s, markWidth, markBoxHeight), Justification::centredLeft, false);
    }
}
