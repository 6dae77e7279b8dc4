#pragma once

#include <JuceHeader.h>

#include <memory>

#include "shell/dialogs/FVDialog.h"

class FolderLinkButton;

/** The thumbnail page's property box for one recording: its name, its folder (the path, wrapped, as
    a link that opens the folder), its creation date, the picture size of a movie and the duration.
    Built on the caller's stack; message thread only. */
class PropertyDialog : public FVDialog
{
public:
    PropertyDialog();
    ~PropertyDialog() override;

    /** Fills the box, runs it modally and returns when OK or the window's close button ended it.
        Without showResolution (a sound file) the duration takes the resolution line's place. */
    void showProperties (const File& file, int width, int height, bool showResolution, double durationSeconds);

    /** Builds the content showProperties runs (the title is returned); release deletes it again. */
    String prepare (const File& file, int width, int height, bool showResolution, double durationSeconds);
    void release();

    void paint (Graphics& g) override;

    /** "hh:mm:ss" of the whole seconds (hours not limited to two digits); 0 gives "00:00:00". */
    static String formatDuration (double seconds);

    /** Whether the file is a sound file (wav, mp3 or m4a, in any letter case): it has no picture size. */
    static bool isSoundFile (const File& file);

    /** The box's lines for tests: name, place label, place, date, resolution, duration (null when
        released). */
    enum Line { nameLine, placeLabel, place, dateLine, resolutionLine, durationLine, numLines };
    const TextLayout* getLayout (Line line) const { return layouts[line].get(); }
    const String& getLineText (Line line) const { return texts[line]; }
    const FolderLinkButton* getLink() const { return link.get(); }
    bool isResolutionShown() const { return showResolution; }

    /** The widest a place line may be next to a label of the given width. */
    static float placeLineWidth (float labelWidth) { return 393.0f - labelWidth; }

private:
    float heightOf (Line line) const;
    float widthOf (Line line) const;

    void layOut (Line line, const String& text, const Font& font, Colour colour);

    std::unique_ptr<TextLayout> layouts[numLines];
    String texts[numLines];
    std::unique_ptr<FolderLinkButton> link;
    bool showResolution = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertyDialog)
};
