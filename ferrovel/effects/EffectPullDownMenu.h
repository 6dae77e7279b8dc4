#pragma once

#include <JuceHeader.h>

#include "effects/EffectLookAndFeel.h"

/** One of the effect mode's three menus: a title above a combo box whose entries are the child
    elements of Message/Area/Work/Effect/<name> in the message file, which the menu parses itself.
    Entry i (0-based) has the item id i + 1, also when its text is empty; entry 0 means no effect.
    A message file without the menu's element gives an empty menu (an error-log line says so), which
    counts as no effect: the selected index is never below 0. Changes made by code (selectFirstItem)
    do not notify the listener; the user's choices do. Message thread only. */
class EffectPullDownMenu : public Component
{
public:
    static constexpr int titleHeightPixels = 20;
    static constexpr int comboBoxHeight = 25;
    static constexpr int defaultMenuWidth = 130;

    EffectPullDownMenu (const String& title, const String& messageFilePath, const String& name);
    ~EffectPullDownMenu() override;

    /** All text of entry index; empty when there is none. */
    String getItemText (int index) const;
    int getNumItems() const;

    /** Stores the listener and lets it hear the combo box. */
    void setComboBoxListener (ComboBox::Listener* newListener);

    /** The selected item id - 1, never below 0. */
    int getSelectedIndex() const;
    void selectFirstItem();

    /** Combo box (width, 25), the menu (width, title height + 25). */
    void setMenuWidth (int width);

    ComboBox& getComboBox() const { return *comboBox; }
    const String& getTitle() const { return title; }

    void paint (Graphics& g) override;

private:
    std::unique_ptr<XmlElement> messageRoot;
    XmlElement* itemsElement = nullptr;
    String title;
    String messageFilePath;
    String name;
    int titleHeight = titleHeightPixels;
    std::unique_ptr<ComboBox> comboBox;
    std::unique_ptr<EffectLookAndFeel> lookAndFeel;
    ComboBox::Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPullDownMenu)
};
