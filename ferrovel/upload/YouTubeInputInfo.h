#pragma once

#include "shell/widgets/NativeEditor.h"
#include "upload/UploaderUIBase.h"

#include <memory>

class CategoryFetch;
class EffectLookAndFeel;

/** The upload wizard's first page (ModeType 6): title, description, tags, category and the public
    switch of the movie. Its "next" is enabled only while the entries are acceptable (validate);
    the press itself is handled by the mode, which is the buttons' listener. Message thread only. */
class YouTubeInputInfo : public UploaderUIBase,
                         public NativeEditorListener
{
public:
    explicit YouTubeInputInfo (Button::Listener* buttonListener);
    ~YouTubeInputInfo() override;

    /** Fills the category box from the service's category document, once. True when the box has
        items already. Otherwise the document is fetched on a thread of its own (unless that fetch
        runs already) and false is returned: meanwhile the box says that it waits and the window
        stays responsive; when the document comes the box is filled (an unparsable or missing one
        leaves it empty, and the next showing tries again). When the check made before this visit
        has fetched the document (CategoryDocument), the box is filled from it at once and nothing
        is fetched again. A first fill selects "Music" when nothing is selected yet. Message thread. */
    bool fillCategories();

    /** Whether a fetch of the category document is under way. */
    bool isWaitingForCategories() const;

    /** The current file name as title, "JEXA Trovik", "Ferrovel", the "Music" category, private. */
    void setDefaults();

    /** Enables "next" exactly when title, description and tags are non-empty and every
        comma-separated tag, trimmed, has at least 2 characters. */
    void validate();

    /** Whether the entries would enable "next". */
    static bool areEntriesAcceptable (const String& title, const String& description, const String& tags);

    /** The category document's assignable categories, in order: terms (first attribute) and
        labels (second attribute), aligned. False when the text is not an XML document. */
    static bool readCategories (const String& document, StringArray& terms, StringArray& labels);

    String getTitle() const { return titleEditor->getText(); }
    String getDescription() const { return descriptionEditor->getText(); }
    String getTags() const { return tagsEditor->getText(); }
    String getCategoryTerm() const;
    bool isPrivate() const { return ! publicToggle->getToggleState(); }

    void startTitleEditing() { titleEditor->startEditing(); }
    bool isNextButton (Button* b) const { return b == nextButton.get(); }

    NativeEditor& getTitleEditor() { return *titleEditor; }
    NativeEditor& getDescriptionEditor() { return *descriptionEditor; }
    NativeEditor& getTagsEditor() { return *tagsEditor; }
    ComboBox& getCategoryBox() { return *categoryBox; }
    ToggleButton& getPublicToggle() { return *publicToggle; }
    DrawableButton& getNextButton() { return *nextButton; }
    const StringArray& getCategoryTerms() const { return categoryTerms; }

    void paintPage (Graphics& g) override;
    void windowActivityChanged (bool) override {}

private:
    void nativeEditorTextChanged (NativeEditor*) override;
    void nativeEditorReturnKeyPressed (NativeEditor*) override {}
    void nativeEditorEscapeKeyPressed (NativeEditor*) override {}
    void nativeEditorFocusLost (NativeEditor*) override;
    void placeControls();
    void selectCategory (const String& term);
    void categoriesArrived (bool fetched, const String& document);
    void showCategoriesWaiting (bool waiting);

    Image nextImageNormal, nextImageOver;
    OwnedArray<Drawable> drawables;
    std::unique_ptr<EffectLookAndFeel> categoryLookAndFeel;  // outlives the box
    std::unique_ptr<NativeEditor> titleEditor, descriptionEditor, tagsEditor;
    std::unique_ptr<ComboBox> categoryBox;
    std::unique_ptr<ToggleButton> publicToggle;
    std::unique_ptr<DrawableButton> nextButton;
    StringArray categoryTerms;
    std::unique_ptr<CategoryFetch> categoryFetch;  // goes first: it calls back into this page

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YouTubeInputInfo)
};
