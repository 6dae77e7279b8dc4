/*
 * Checks the titled drop-down menu that takes its entries from a message file. Most tests write a
 * small file with writeEffectMessages, build an EffectPullDownMenu on it and compare the menu's
 * own answers with the ComboBox inside it. The two count differently: the menu by position from 0,
 * the box by id from 1. A menu that cannot be filled must still answer as if its first entry were
 * chosen, and leave a line in the error log.
 */
#include "effects/EffectPullDownMenu.h"
#include "shell/settings/AppFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Wraps the body in the element path under which the menus are found, Message/Area/Work/Effect.
// All files share one folder, so each needs a name of its own.
File writeEffectMessages (const String& name, const String& effectBody)
{
    const auto file = FerrovelTest::TestEnvironment::get().makeScratchFolder ("effect-menus").getChildFile (name);
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ferrovel><Message><Area><Work><Effect>"
                          + effectBody + "</Effect></Work></Area></Message></Ferrovel>\n");
    return file;
}

String effectMenuLog() { return File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log").loadFileAsString(); }

// Counts notifications, to tell a change that is announced from one that is made silently.
struct CountingListener : public ComboBox::Listener
{
    void comboBoxChanged (ComboBox*) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (EffectPullDownMenu, EntriesComeFromTheMessageFileWithIdsByPosition)
{
    // The list has an empty entry and one with nested markup; the text of the latter is joined to
    // "Hall big".
    const auto file = writeEffectMessages ("menus.xml",
        "<Reverb><Item>Off</Item><Item>Room</Item><Item></Item><Item>Hall <b>big</b></Item></Reverb>"
        "<Mastering><Item>Off</Item></Mastering>");

    EffectPullDownMenu menu ("Reverb title", file.getFullPathName(), "Reverb");
    auto& box = menu.getComboBox();
    EXPECT_EQ (box.getName(), "ComboBox");
    ASSERT_EQ (menu.getNumItems(), 4);
    EXPECT_EQ (box.getNumItems(), 4);

    const char* texts[] { "Off", "Room", "", "Hall big" };
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (menu.getItemText (i), texts[i]);
        // A ComboBox uses id 0 for "nothing selected", so ids start at 1. Dropping the empty entry
        // would shift "Hall big" from id 4 to 3.
        EXPECT_EQ (box.getItemId (i), i + 1);   // the empty entry keeps its place and id
    }
    EXPECT_EQ (menu.getItemText (4), "");
    EXPECT_EQ (menu.getItemText (-1), "");

    // Nothing has been selected here yet: the constructor itself chooses the first entry.
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (menu.getSelectedIndex(), 0);
    box.setSelectedId (4, dontSendNotification);
    EXPECT_EQ (menu.getSelectedIndex(), 3);
    EXPECT_FALSE (box.isTextEditable());

    // The box begins 20 below the top and is 25 high, 45 together. A new width changes neither.
    EXPECT_EQ (menu.getBounds(), Rectangle<int> (0, 0, 130, 45));
    EXPECT_EQ (box.getBounds(), Rectangle<int> (0, 20, 130, 25));
    menu.setMenuWidth (147);
    EXPECT_EQ (menu.getBounds(), Rectangle<int> (0, 0, 147, 45));
    EXPECT_EQ (box.getBounds(), Rectangle<int> (0, 20, 147, 25));
}

TEST (EffectPullDownMenu, AMissingMenuIsEmptyCountsAsNoEffectAndIsLogged)
{
    struct Case
    {
        const char* name;
        String text;
    };
    // The first file parses but has no Normalize element; the second never closes it, so the whole
    // file fails to parse.
    const Case cases[] {
        { "no element", "<Reverb><Item>Off</Item></Reverb>" },
        { "not well-formed", "<Normalize><Item>Off</Item>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        File (getSettingFolderPath()).getChildFile ("ErrlogFerrovel.log").deleteFile();
        const auto file = writeEffectMessages (String (c.name).replaceCharacter (' ', '-') + ".xml", c.text);
        EffectPullDownMenu menu ("Normalize", file.getFullPathName(), "Normalize");
        EXPECT_EQ (menu.getNumItems(), 0);
        EXPECT_EQ (menu.getComboBox().getNumItems(), 0);
        // With nothing selected the box's id is 0, and id minus one would be -1. The menu answers
        // 0, the place of "Off", so callers get a usable position.
        EXPECT_EQ (menu.getSelectedIndex(), 0);
        EXPECT_EQ (menu.getItemText (0), "");
        EXPECT_TRUE (effectMenuLog().contains ("no entries for \"Normalize\""));
    }

    EffectPullDownMenu missingFile ("Reverb", "/nonexistent/messages.xml", "Reverb");
    EXPECT_EQ (missingFile.getSelectedIndex(), 0);
}

TEST (EffectPullDownMenu, OnlyTheUsersChoicesReachTheListener)
{
    const auto file = writeEffectMessages ("listener.xml", "<Mastering><Item>Off</Item><Item>Loud</Item></Mastering>");
    EffectPullDownMenu menu ("Mastering", file.getFullPathName(), "Mastering");
    CountingListener listener;
    menu.setComboBoxListener (&listener);

    // The synchronous notification calls the listener before setSelectedId returns, so the count
    // can be read at once.
    menu.getComboBox().setSelectedId (2, sendNotificationSync);   // as a choice in the pop-up does
    EXPECT_EQ (listener.changes, 1);
    // Going back to the first entry changes the selection without a notification: the count stays
    // at 1.
    menu.selectFirstItem();
    EXPECT_EQ (menu.getSelectedIndex(), 0);
    EXPECT_EQ (listener.changes, 1);
}

TEST (EffectPullDownMenu, TheShippedMessageFilesFillAllThreeMenus)
{
    for (const auto* language : { "language_data_en.xml", "language_data_jp.xml" })
    {
        SCOPED_TRACE (language);
        const auto file = File (getLanguageDataFilePath()).getSiblingFile (language);
        for (const auto* name : { "Reverb", "Mastering", "Normalize" })
        {
            EffectPullDownMenu menu (name, file.getFullPathName(), name);
            EXPECT_GT (menu.getNumItems(), 1) << name;
        }
    }
}
