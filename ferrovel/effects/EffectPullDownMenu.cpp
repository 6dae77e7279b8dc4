/*
 * Shows a title above a combo box whose entries come from an XML message file. The constructor
 * loads the file, finds the element called name and turns each of its children into a menu entry;
 * later calls read or reset the selection. Entry index i has ID i + 1 throughout, because the
 * toolkit reserves ID 0 for no selection.
 */
#include "effects/EffectPullDownMenu.h"

#include "platform/fonts/TextFont.h"
#include "shell/l10n/JXMLDocument.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/ErrorLog.h"

namespace EffectPullDownMenuParts
{
// The path from the message file's document element to the menus' elements.
const char* const itemsPath[] { "Message", "Area", "Work", "Effect" };

XmlElement* findItemsElement (XmlElement* root, const String& name)
{
    // Once a step is missing, the null is passed on through the remaining steps, so an incomplete
    // path gives null.
    auto* element = root;
    for (const auto* tag : itemsPath)
        element = element != nullptr ? element->getChildByName (tag) : nullptr;
    return element != nullptr ? element->getChildByName (name) : nullptr;
}
} // namespace EffectPullDownMenuParts

EffectPullDownMenu::EffectPullDownMenu (const String& menuTitle, const String& filePath, const String& menuName)
    : title (menuTitle), messageFilePath (filePath), name (menuName)
{
    JXMLDocument document (File (messageFilePath), JXMLDocument::dataFileLimit);
    messageRoot = document.getDocumentElement();
    // Points into the tree held by messageRoot, which has to stay alive as long as entries are
    // read.
    itemsElement = EffectPullDownMenuParts::findItemsElement (messageRoot.get(), name);

    if (itemsElement == nullptr)
        writeErrorLog ("EffectPullDownMenu : no entries for \"" + name + "\" in \"" + messageFilePath + "\"");

    lookAndFeel = std::make_unique<EffectLookAndFeel>();
    lookAndFeel->setColour (ComboBox::textColourId, Colours::white);

    comboBox = std::make_unique<ComboBox> ("ComboBox");
    addAndMakeVisible (*comboBox);

    // Added to the menu directly: the combo box would drop an entry with empty text, and with it
    // the ids of the entries after it.
    for (int i = 0; i < getNumItems(); ++i)
        comboBox->getRootMenu()->addItem (PopupMenu::Item (getItemText (i)).setID (i + 1));

    comboBox->setSelectedId (1, dontSendNotification);
    comboBox->setEditableText (false);
    comboBox->setBounds (0, titleHeight, defaultMenuWidth, comboBoxHeight);
    setBounds (0, 0, defaultMenuWidth, titleHeight + comboBoxHeight);
    comboBox->setLookAndFeel (lookAndFeel.get());
}

EffectPullDownMenu::~EffectPullDownMenu()
{
    // The combo box does not own the look, so it must let go of it before the look is deleted.
    comboBox->setLookAndFeel (nullptr);
}

int EffectPullDownMenu::getNumItems() const
{
    return itemsElement != nullptr ? itemsElement->getNumChildElements() : 0;
}

String EffectPullDownMenu::getItemText (int index) const
{
    const auto* item = itemsElement != nullptr && index >= 0 ? itemsElement->getChildElement (index) : nullptr;
    return item != nullptr ? item->getAllSubText() : String();
}

void EffectPullDownMenu::setComboBoxListener (ComboBox::Listener* newListener)
{
    // The old listener goes first, so a replacement does not leave both attached; passing null
    // just detaches.
    if (listener != nullptr)
        comboBox->removeListener (listener);
    listener = newListener;
    if (listener != nullptr)
        comboBox->addListener (listener);
}

int EffectPullDownMenu::getSelectedIndex() const
{
    // ID 3 gives index 2. With nothing selected the ID is 0 and the resulting -1 is raised to 0,
    // the same answer as for the first entry.
    return jmax (0, comboBox->getSelectedId() - 1);
}

void EffectPullDownMenu::selectFirstItem()
{
    // Sent without notification, so the listener is not called for this reset.
    comboBox->setSelectedId (1, dontSendNotification);
}

void EffectPullDownMenu::setMenuWidth (int width)
{
    comboBox->setSize (width, comboBoxHeight);
    setSize (width, titleHeight + comboBoxHeight);
}

void EffectPullDownMenu::paint (Graphics& g)
{
    g.setFont (fontForText (LocalizeManager::getInstance()->getFont ("Main").withHeight (12.0f), title));
    g.setColour (Colours::white);
    g.drawText (title, 0, 0, getWidth(), titleHeight, Justification::centredLeft, false);
}
