/*
 * Builds the form for the movie's details, keeps "next" in step with the entries and fills the
 * category box from a document that may arrive later. fillCategories uses a document fetched
 * earlier or starts a fetch, and both ways end in categoriesArrived, which parses the document and
 * selects the default. The terms and the box's items share one index, so they must be filled
 * together and in the same order. Painting also moves the controls to the current scroll offset.
 */
#include "upload/YouTubeInputInfo.h"

#include "effects/EffectLookAndFeel.h"
#include "platform/fonts/TextFont.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/l10n/UIFont.h"
#include "shell/settings/ApplicationState.h"
#include "shell/util/SplitAtCharacter.h"
#include "upload/CategoryDocument.h"
#include "upload/CategoryFetch.h"
#include "upload/UploadArt.h"
#include "upload/YouTubeUploader.h"

namespace YouTubeInputInfoLayout
{
constexpr float fontHeight = 12.0f;
constexpr int minimumTagLength = 2;
// These places are in page coordinates: at the starting scroll offset of -70 the title field at
// page height 70 is drawn at 140.
const Rectangle<int> titleBounds { 240, 70, 250, 22 };
const Rectangle<int> descriptionBounds { 240, 120, 250, 80 };
const Rectangle<int> tagsBounds { 240, 230, 250, 22 };
const Rectangle<int> categoryBounds { 240, 280, 250, 25 };
const Point<int> publicTogglePosition { 240, 310 };
constexpr int publicToggleHeight = 18;
const Point<int> nextButtonPosition { 450, 330 };
const char* const defaultDescription = "JEXA Trovik";
const char* const defaultTags = "Ferrovel";
const char* const defaultCategory = "Music";

// A fixed caption: the key of its localised message and its place on the page before scrolling.
struct PageText
{
    const char* path;
    Rectangle<int> bounds;
};

const PageText pageTexts[] = {
    { "Area/Work/Upload/YouTubeInputInfo/MovieDescription", { 24, 38, 200, 24 } },
    { "Area/Work/Upload/YouTubeInputInfo/ImportantHeader", { 50, 195, 120, 24 } },
    { "Area/Work/Upload/YouTubeInputInfo/Title", { 240, 47, 100, 24 } },
    { "Area/Work/Upload/YouTubeInputInfo/Description", { 240, 97, 100, 24 } },
    { "Area/Work/Upload/YouTubeInputInfo/Tag", { 240, 207, 100, 24 } },
    { "Area/Work/Upload/YouTubeInputInfo/Category", { 240, 257, 100, 24 } },
};

// The notice below its header: several lines, first baseline at y 230, at most 170 wide.
constexpr float importantX = 50.0f, importantBaseline = 230.0f, importantWidth = 170.0f;

String message (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}
} // namespace YouTubeInputInfoLayout

using namespace YouTubeInputInfoLayout;

YouTubeInputInfo::YouTubeInputInfo (Button::Listener* buttonListener)
{
    setName ("YouTubeInputInfo");
    contentHeight = pageContentHeight;

    nextImageNormal = UploadArt::localisedPicture ("upload_info_next", "normal");
    nextImageOver = UploadArt::localisedPicture ("upload_info_next", "over");

    const auto editorFont = getUIFont ("Main").withHeight (fontHeight);
    titleEditor = std::make_unique<NativeEditor> ("InputTitle", this, false);
    descriptionEditor = std::make_unique<NativeEditor> ("InputDescription", this, true);
    tagsEditor = std::make_unique<NativeEditor> ("InputTag", this, false);
    for (auto* editor : { titleEditor.get(), descriptionEditor.get(), tagsEditor.get() })
        editor->setFont (editorFont);

    categoryLookAndFeel = std::make_unique<EffectLookAndFeel>();
    categoryLookAndFeel->setColour (ComboBox::textColourId, Colours::white);
    categoryBox = std::make_unique<ComboBox> ("InputCategory");
    // The box does not own the look, so the destructor takes it off again before the members go.
    categoryBox->setLookAndFeel (categoryLookAndFeel.get());

    publicToggle = std::make_unique<ToggleButton> (message ("Area/Work/Upload/YouTubeInputInfo/VideoPublic"));
    publicToggle->setColour (ToggleButton::textColourId, Colours::white);
    const int textWidth = editorFont.getStringWidth (publicToggle->getButtonText());
    // Only the size is settled here. placeControls keeps it and supplies the position, so the size
    // has to be set before that call.
    publicToggle->setSize (textWidth + 4, publicToggleHeight);

    nextButton = UploadArt::makeButton ("next", nextImageNormal, nextImageOver, drawables);
    nextButton->setTooltip (message ("Area/Work/Upload/Tooltip/LoggingIn"));
    nextButton->addListener (buttonListener);

    controls.add (titleEditor.get(), descriptionEditor.get(), tagsEditor.get(), categoryBox.get(),
                  nextButton.get(), publicToggle.get());
    placeControls();
    // Comes last because it ends in validate, which needs the editors and "next". The box is still
    // empty here, so no category is selected until the document arrives.
    setDefaults();
}

YouTubeInputInfo::~YouTubeInputInfo()
{
    categoryFetch.reset();
    categoryBox->setLookAndFeel (nullptr);
}

bool YouTubeInputInfo::readCategories (const String& document, StringArray& terms, StringArray& labels)
{
    return CategoryDocument::read (document, terms, labels);
}

bool YouTubeInputInfo::fillCategories()
{
    // The check before this visit fetched the document already: it is not asked for again.
    String checked;
    const bool wasChecked = CategoryDocument::takeForPage (checked);

    if (categoryBox->getNumItems() > 0)
        return true;

    if (wasChecked)
    {
        // The document at hand takes the place of an earlier fetch, so that one is dropped.
        categoryFetch.reset();
        categoriesArrived (true, checked);
        // A checked document without usable categories gives false, and this call starts no fetch
        // in its place.
        return categoryBox->getNumItems() > 0;
    }

    // A fetch that still waits is kept, so repeated calls do not start a second one. A finished
    // fetch that left the box empty is replaced by a new one.
    if (! isWaitingForCategories())
        categoryFetch = std::make_unique<CategoryFetch> (LocalizeManager::getInstance()->getLanguage(),
                                                         [this] (bool fetched, const String& document)
                                                         { categoriesArrived (fetched, document); });
    showCategoriesWaiting (true);
    return false;
}

bool YouTubeInputInfo::isWaitingForCategories() const
{
    return categoryFetch != nullptr && categoryFetch->isWaiting();
}

void YouTubeInputInfo::categoriesArrived (bool fetched, const String& document)
{
    showCategoriesWaiting (false);

    // The waiting text is already gone here, so a failed fetch leaves a plain empty box. A box
    // with items is left alone, since adding the labels again would repeat their ids.
    if (! fetched || categoryBox->getNumItems() > 0)
        return;

    StringArray terms, labels;
    readCategories (document, terms, labels);
    categoryTerms = terms;
    // Ids start at 1 because the combo box keeps 0 for "nothing selected": the label at index 0
    // gets id 1 and belongs to the term at index 0.
    for (int i = 0; i < labels.size(); ++i)
        categoryBox->addItem (labels[i], i + 1);

    if (categoryBox->getSelectedItemIndex() < 0)
        selectCategory (defaultCategory);
}

void YouTubeInputInfo::showCategoriesWaiting (bool waiting)
{
    categoryBox->setTextWhenNothingSelected (waiting ? message ("Area/Work/Upload/YouTubeInputInfo/CategoryWaiting") : String());
    categoryBox->repaint();
}

// Selects by term, not by the label the user sees. An unknown term clears the selection, which is
// also what happens while no categories are loaded.
void YouTubeInputInfo::selectCategory (const String& term)
{
    const int index = categoryTerms.indexOf (term);
    if (index >= 0)
        categoryBox->setSelectedItemIndex (index, dontSendNotification);
    else
        categoryBox->setSelectedId (0, dontSendNotification);
}

void YouTubeInputInfo::setDefaults()
{
    titleEditor->setText (ApplicationState::getCurrentFileName());
    descriptionEditor->setText (defaultDescription);
    tagsEditor->setText (defaultTags);
    selectCategory (defaultCategory);
    publicToggle->setToggleState (false, dontSendNotification);
    // Called directly, so that "next" is right whether or not the editors report a text set by
    // code.
    validate();
}

String YouTubeInputInfo::getCategoryTerm() const
{
    // With nothing selected the index is -1, and a StringArray answers an index out of range with
    // an empty string.
    return categoryTerms[categoryBox->getSelectedItemIndex()];
}

// Title and description count as they stand, so a single space is an entry, while tags are trimmed
// before they are measured: "rock, ab" passes, "rock, a" does not.
bool YouTubeInputInfo::areEntriesAcceptable (const String& title, const String& description, const String& tags)
{
    if (title.isEmpty() || description.isEmpty() || tags.isEmpty())
        return false;

    StringArray parts;
    splitAtCharacter (',', tags, parts);
    for (const auto& part : parts)
        if (part.trim().length() < minimumTagLength)
            return false;
    return true;
}

void YouTubeInputInfo::validate()
{
    nextButton->setEnabled (areEntriesAcceptable (getTitle(), getDescription(), getTags()));
}

void YouTubeInputInfo::nativeEditorTextChanged (NativeEditor*)
{
    validate();
}

void YouTubeInputInfo::nativeEditorFocusLost (NativeEditor* editor)
{
    // Leaves no text highlighted in a field that no longer has the focus; the caret goes to where
    // the selection began.
    editor->collapseSelectionTo (editor->getHighlightedRegionStart());
}

void YouTubeInputInfo::placeControls()
{
    placeControl (*titleEditor, titleBounds);
    placeControl (*descriptionEditor, descriptionBounds);
    placeControl (*tagsEditor, tagsBounds);
    placeControl (*categoryBox, categoryBounds);
    // Takes only the size from the present bounds. The position comes from the page constant each
    // time, so repeated calls do not add up the scroll offset.
    placeControl (*publicToggle, publicToggle->getBounds().withPosition (publicTogglePosition));
    placeControl (*nextButton, nextButton->getBounds().withPosition (nextButtonPosition));
}

void YouTubeInputInfo::paintPage (Graphics& g)
{
    const auto font = LocalizeManager::getInstance()->getFont ("Main").withHeight (fontHeight).boldened();
    g.setColour (Colours::white);
    for (const auto& text : pageTexts)
    {
        g.setFont (fontForText (font, message (text.path)));
        g.drawText (message (text.path), text.bounds.translated (0, -scrollOffset), Justification::centredLeft, false);
    }

    GlyphArrangement notice;
    const auto important = message ("Area/Work/Upload/YouTubeInputInfo/Important");
    // The y given here is the first line's baseline, not a top edge: at offset -70 it lies at 300,
    // and further lines wrap below it.
    notice.addJustifiedText (fontForText (font, important), important, importantX,
                             importantBaseline - (float) scrollOffset, importantWidth, Justification::left);
    notice.draw (g);

    // setScrollOffset only stores the number, so the controls follow a scroll at the next paint.
    placeControls();
}
