#pragma once

#include <JuceHeader.h>

#include <memory>

#include "shell/dialogs/FVDialog.h"

class FolderLinkButton;

/** The folder tree's property box for one folder: where it is (the path, wrapped, as a link that
    opens the folder), how many files and folders lie below it at any depth (hidden ones included;
    the temporaries of copies and saves left out) and how many bytes they take. The counts are
    taken once when the box opens. A folder that does not exist reads 0, 0 and 0 bytes. Built on
    the caller's stack; message thread only. */
class FolderPropertyDialog : public FVDialog
{
public:
    FolderPropertyDialog();
    ~FolderPropertyDialog() override;

    /** Fills the box for folder, titled with name, runs it modally and returns when it is closed.
        The counts stay inside within's tree when within is given (see countContents). */
    void show (const File& folder, const String& name, const File& within = {});

    /** Builds the content show runs (the title is returned); release deletes it again. */
    String prepare (const File& folder, const String& name, const File& within = {});
    void release();

    void paint (Graphics& g) override;

    /** The size text: below 1,000 "999B"; below 1,000,000 "1KB (1,000B)"; above, whole millions with
        separators, "1,234MB (1,234,567,890B)"; B is the byte text given. */
    static String makeSizeText (int64 size, const String& byteText);

    /** Files and folders below folder at any depth, hidden ones included, walking folder's own
        real folders only: a link counts as one folder or file, by what it leads to, and is not
        followed (a link to "/" costs one look). A folder reached through a link that leads out of
        within's tree (when within is given) is not walked and reads 0, 0 and 0 bytes. The
        temporaries of copies and saves, under way or left by killed ones, are no files of the
        user's: neither counted nor in the size. See FolderContents. */
    struct Counts { int files = 0; int folders = 0; int64 bytes = 0; };
    static Counts countContents (const File& folder, const File& within = {});

    /** Lines of the box for tests: label, location, files, folders, size (null when released). */
    const TextLayout* getLayout (int index) const;
    /** The texts of those lines, in the same order. */
    String getLineText (int index) const { return texts[index]; }
    const FolderLinkButton* getLink() const { return link.get(); }

    /** The widest a location line may be next to a label of the given width. */
    static float locationLineWidth (float labelWidth) { return 393.0f - labelWidth; }

private:
    std::unique_ptr<TextLayout> label, location, filesLine, foldersLine, sizeLine;
    std::unique_ptr<FolderLinkButton> link;
    StringArray texts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FolderPropertyDialog)
};
