/*
 * Reads category XML into two parallel lists, and holds one document in a static string from the
 * check that fetched it until the page takes it, which empties the string.
 */
#include "upload/CategoryDocument.h"

#include "shell/l10n/JXMLDocument.h"

namespace
{
String& keptDocument()
{
    static String kept;
    return kept;
}
} // namespace

// Appends without clearing, so a caller who wants only this document's categories passes empty
// lists.
bool CategoryDocument::read (const String& document, StringArray& terms, StringArray& labels)
{
    JXMLDocument xml (document, JXMLDocument::ownFileLimit);
    auto* root = xml.getRootElement();
    if (root == nullptr)
        return false;

    for (auto* category : root->getChildIterator())
    {
        if (category->getChildByName ("yt:assignable") == nullptr || category->getNumAttributes() < 2)
            continue;
        // The box drops an empty label: such a category goes from both lists, so that they stay aligned.
        const auto label = category->getAttributeValue (1);
        if (label.isEmpty())
            continue;
        terms.add (category->getAttributeValue (0));
        labels.add (label);
    }
    return true;
}

bool CategoryDocument::hasCategories (const String& document)
{
    StringArray terms, labels;
    // read is also true for XML without a usable category, hence the second test.
    return read (document, terms, labels) && ! terms.isEmpty();
}

void CategoryDocument::keepForPage (const String& document)
{
    JUCE_ASSERT_MESSAGE_THREAD
    keptDocument() = document;
}

bool CategoryDocument::takeForPage (String& document)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (keptDocument().isEmpty())
        return false;
    document = std::exchange (keptDocument(), String());
    return true;
}
