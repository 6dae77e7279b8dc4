#include "support/ScopedNoPermissionOverride.h"
#include "support/TestEnvironment.h"
#include "support/UnixSocketFile.h"
#include "media/folders/FolderPropertyDialog.h"
#include "platform/files/FolderContents.h"
#include "platform/files/FolderReading.h"
#include "platform/files/FolderRemoval.h"
#include "shell/util/FolderSize.h"
#include "shell/widgets/FVTreeViewItem.h"
#include "shell/widgets/FolderModel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// Walks over a user's folders with links of every shape in them: the folder tree reads one level
// (and a look ahead) when a folder is opened, a property box counts only the folder's own real
// tree, and a delete removes links but never what they lead to.

namespace FolderWalksTest
{
using FerrovelTest::ScopedNoPermissionOverride;

File scratch (const String& name) { return FerrovelTest::TestEnvironment::get().makeScratchFolder (name); }

void link (const File& target, const File& at)
{
    ASSERT_EQ (0, ::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8())) << at.getFullPathName();
}

void writeBytes (const File& file, size_t count)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    const std::string bytes (count, 'x');
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

/** The web of the reports: fifteen folders (a tree four levels deep below "web") holding 28 links
    that point at each other's parents. A walk that follows every link anew reads the same folders
    a great many times over. */
void makeLinkWeb (const File& web)
{
    // Folder n (1 .. 15) lies in folder n / 2; folder 1 lies in web itself.
    std::vector<File> folders (16);
    folders[1] = web.getChildFile ("n1");

    for (int n = 2; n <= 15; ++n)
        folders[(size_t) n] = folders[(size_t) n / 2].getChildFile ("n" + String (n));

    for (int n = 1; n <= 15; ++n)
        ASSERT_TRUE (folders[(size_t) n].createDirectory().wasOk());

    for (int n = 1; n <= 14; ++n)
        for (int k = 1; k <= 2; ++k)
        {
            const int other = (n * 3 + k * 5) % 15 + 1;
            link (folders[(size_t) other].getParentDirectory(), folders[(size_t) n].getChildFile ("to-parent-of-n" + String (other) + "-" + String (k)));
        }
}

StringArray childTags (const XmlElement& node)
{
    StringArray tags;
    for (auto* child : node.getChildIterator())
        if (! child->isTextElement())
            tags.add (child->getTagName());
    return tags;
}

StringArray subItemTexts (TreeViewItem& item)
{
    StringArray texts;
    for (int i = 0; i < item.getNumSubItems(); ++i)
        texts.add (static_cast<FVTreeViewItem*> (item.getSubItem (i))->getText());
    return texts;
}

FVTreeViewItem* subItemNamed (TreeViewItem& item, const String& text)
{
    for (int i = 0; i < item.getNumSubItems(); ++i)
        if (auto* sub = static_cast<FVTreeViewItem*> (item.getSubItem (i)); sub->getText() == text)
            return sub;
    return nullptr;
}

/** The media folder of a tree of the given shapes, shown in a tree as the folder panel shows it. */
struct FolderTree : public FVTreeViewItemListener
{
    explicit FolderTree (const File& mediaFolder) : media (mediaFolder)
    {
        pc = FolderModel::appendNode (root, "PC", "PC", media.getFullPathName(), "Media");
        addFolderElements (pc, media, false);
        rootItem = new FVTreeViewItem (&root, &tree, this, true, true);
        tree.setRootItem (rootItem);
        pcItem = new FVTreeViewItem (pc, &tree, this, false, true);
        rootItem->addSubItem (pcItem);
        rootItem->setOpen (true);
        pcItem->setOpen (true);
    }

    ~FolderTree() { tree.deleteRootItem(); }

    /** Opens the items along the names below the media folder's and returns the last. */
    FVTreeViewItem* open (const StringArray& names)
    {
        FVTreeViewItem* item = pcItem;
        for (const auto& name : names)
        {
            item = item != nullptr ? subItemNamed (*item, name) : nullptr;
            if (item != nullptr)
                item->setOpen (true);
        }
        return item;
    }

    void treeViewItemSelected (FVTreeViewItem*) override {}
    void treeViewItemRightClicked (FVTreeViewItem*) override {}
    void treeViewItemDoubleClicked (FVTreeViewItem*, const MouseEvent&) override {}
    void treeViewItemOpennessChanged (FVTreeViewItem*, bool) override {}

    const File media;
    XmlElement root { "root" };
    XmlElement* pc = nullptr;
    TreeView tree;
    FVTreeViewItem* rootItem = nullptr;
    FVTreeViewItem* pcItem = nullptr;
};

/** One shape of the table: what to make in the media folder (or a folder of it), the entries it
    gives in the tree, the one to open and a few folders its opening must show. */
struct Shape
{
    const char* what;
    std::function<void (const File& media, const File& elsewhere)> make;
    StringArray entries;
    const char* opens = nullptr;
    StringArray openedShows;
    bool isClosedFolder = false;
};

std::vector<Shape> linkShapes()
{
    return {
        { "a link to /", [] (const File& m, const File&) { link (File ("/"), m.getChildFile ("to-root")); },
          { "to-root" }, "to-root", { "proc", "usr" } },
        { "a link to /proc", [] (const File& m, const File&) { link (File ("/proc"), m.getChildFile ("to-proc")); },
          { "to-proc" }, "to-proc", { "self", "sys" } },
        { "a link to an ancestor", [] (const File& m, const File&) {
              ASSERT_TRUE (m.getChildFile ("deep/er").createDirectory().wasOk());
              link (m, m.getChildFile ("deep/er/up"));
              link (m.getParentDirectory(), m.getChildFile ("deep/er/above"));
          }, { "deep" }, "deep", { "er" } },
        { "a loop of two links", [] (const File& m, const File& e) {
              link (e.getChildFile ("loop-b"), m.getChildFile ("loop-a"));
              link (m.getChildFile ("loop-a"), e.getChildFile ("loop-b"));
          }, {} },
        { "two folders linked into each other", [] (const File& m, const File&) {
              ASSERT_TRUE (m.getChildFile ("x").createDirectory().wasOk() && m.getChildFile ("y").createDirectory().wasOk());
              link (m.getChildFile ("y"), m.getChildFile ("x/to-y"));
              link (m.getChildFile ("x"), m.getChildFile ("y/to-x"));
          }, { "x", "y" }, "x", { "to-y" } },
        { "a web of 28 links in 15 folders", [] (const File& m, const File&) { makeLinkWeb (m.getChildFile ("web")); },
          { "web" }, "web", { "n1" } },
        { "a dangling link", [] (const File& m, const File& e) { link (e.getChildFile ("missing"), m.getChildFile ("dangling")); }, {} },
        { "a link to a file", [] (const File& m, const File& e) {
              writeBytes (e.getChildFile ("clip.mov"), 10);
              link (e.getChildFile ("clip.mov"), m.getChildFile ("to-file"));
          }, {} },
        { "a FIFO", [] (const File& m, const File&) { ASSERT_EQ (0, ::mkfifo (m.getChildFile ("fifo").getFullPathName().toRawUTF8(), 0600)); }, {} },
        { "a socket", [] (const File& m, const File&) { ASSERT_TRUE (FerrovelTest::makeSocket (m.getChildFile ("sock"))); }, {} },
        { "a folder closed to the user", [] (const File& m, const File&) {
              ASSERT_TRUE (m.getChildFile ("closed/inner").createDirectory().wasOk());
              ASSERT_EQ (0, ::chmod (m.getChildFile ("closed").getFullPathName().toRawUTF8(), 0));
          }, { "closed" }, "closed", {}, true },
    };
}

/** Opens the closed folder of the last shape again when it goes, so that the test's folders can
    be cleaned away by any user. */
struct ReopenedAtEnd
{
    explicit ReopenedAtEnd (const File& holder) : closed (holder.getChildFile ("closed")) {}
    ~ReopenedAtEnd() { ::chmod (closed.getFullPathName().toRawUTF8(), 0700); }
    const File closed;
};

/** The levels of folders the model holds below node. */
int depthBelow (const XmlElement& node)
{
    int deepest = 0;
    for (auto* child : node.getChildIterator())
        if (! child->isTextElement())
            deepest = jmax (deepest, 1 + depthBelow (*child));
    return deepest;
}

// Whatever shape a link or an odd file in the media folder has, the tree shows the folders it
// leads to (and nothing for the others), reads only what it shows and one level below, and opens
// a linked folder when the user opens it.
TEST (FolderWalks, TheTreeReadsOneLevelAtATimeWhateverTheLinks)
{
    int n = 0;
    for (const auto& shape : linkShapes())
    {
        SCOPED_TRACE (shape.what);
        const auto media = scratch ("tree-shape-" + String (n)), elsewhere = scratch ("tree-elsewhere-" + String (n++));
        const ReopenedAtEnd reopened (media);
        shape.make (media, elsewhere);
        ScopedNoPermissionOverride asAUser;

        // The model of the media folder holds its sub-folders and one level of theirs; that look
        // reads each real folder once, however many links lead to it.
        FolderReading reading;
        XmlElement pc ("PC");
        FolderModel::appendSubFolders (pc, media, FolderModel::branchOf ({ media }), "false", reading);
        EXPECT_EQ (shape.entries, childTags (pc));
        EXPECT_LE (depthBelow (pc), 2);
        EXPECT_LE (reading.getFoldersListed(), 1 + shape.entries.size());

        FolderTree tree (media);
        EXPECT_EQ (shape.entries, subItemTexts (*tree.pcItem));

        if (shape.opens == nullptr)
            continue;

        auto* opened = tree.open ({ shape.opens });
        ASSERT_NE (nullptr, opened);
        EXPECT_EQ (! shape.openedShows.isEmpty(), opened->mightContainSubItems());
        EXPECT_LE (depthBelow (*opened->getXmlElement()), 2);
        for (const auto& name : shape.openedShows)
            EXPECT_TRUE (subItemTexts (*opened).contains (name)) << name << " not in " << subItemTexts (*opened).joinIntoString (", ");
    }
}

// However many paths and links lead to a real folder, one reading lists it once; a new reading
// reads the disk again.
TEST (FolderWalks, AReadingListsEachRealFolderOnce)
{
    const auto folder = scratch ("reading-once");
    ASSERT_TRUE (folder.getChildFile ("target/inner").createDirectory().wasOk());
    for (auto name : { "one", "two", "three" })
        link (folder.getChildFile ("target"), folder.getChildFile (name));

    FolderReading reading;
    const auto subs = reading.subFoldersOf (folder);
    ASSERT_EQ (4u, subs.size());
    for (const auto& sub : subs)
    {
        const auto below = reading.subFoldersOf (sub.file);
        ASSERT_EQ (1u, below.size());
        EXPECT_EQ (sub.file.getChildFile ("inner"), below.front().file);   // under the path asked for
        EXPECT_EQ (subs.front().id, sub.id);
    }
    EXPECT_EQ (2, reading.getFoldersListed());

    ASSERT_TRUE (folder.getChildFile ("target/later").createDirectory().wasOk());
    EXPECT_EQ (1u, reading.subFoldersOf (folder.getChildFile ("one")).size());
    EXPECT_EQ (2u, FolderReading().subFoldersOf (folder.getChildFile ("one")).size());
}

// In the web the user can open link after link (until each leads back up the branch); each
// opening reads the folder opened and one level below it, never more.
TEST (FolderWalks, TheWebOpensLinkAfterLink)
{
    const auto media = scratch ("tree-web");
    makeLinkWeb (media.getChildFile ("web"));

    FolderTree tree (media);
    EXPECT_EQ (2, depthBelow (*tree.pc));
    auto* item = tree.open ({ "web", "n1" });
    ASSERT_NE (nullptr, item);

    int linksOpened = 0;
    for (; linksOpened < 100; ++linksOpened)
    {
        FVTreeViewItem* next = nullptr;
        for (int i = 0; i < item->getNumSubItems() && next == nullptr; ++i)
            if (auto* sub = static_cast<FVTreeViewItem*> (item->getSubItem (i)); sub->getText().startsWith ("to-"))
                next = sub;
        if (next == nullptr)
            break;

        next->setOpen (true);
        EXPECT_LE (depthBelow (*next->getXmlElement()), 2);
        EXPECT_TRUE (File (next->getPath()).isSymbolicLink());
        item = next;
    }
    EXPECT_GE (linksOpened, 3);
    EXPECT_LT (linksOpened, 100);
}

// What a property box counts: the folder's own real tree, links counted as what they lead to but
// never followed, each real folder once. The bytes are those of regular files only.
TEST (FolderWalks, ContentsCountTheOwnTreeAndLinksAsOneEntry)
{
    struct Case { const char* what; int files, folders; int64 bytes; };
    const Case cases[] = {
        { "a link to /", 0, 1, 0 },
        { "a link to /proc", 0, 1, 0 },
        { "a link to an ancestor", 0, 4, 0 },                   // deep, er, up, above
        { "a loop of two links", 1, 0, 0 },                     // a link to nothing usable
        { "two folders linked into each other", 0, 4, 0 },
        { "a web of 28 links in 15 folders", 0, 1 + 15 + 28, 0 },
        { "a dangling link", 1, 0, 0 },
        { "a link to a file", 1, 0, 0 },                        // its bytes lie elsewhere
        { "a FIFO", 1, 0, 0 },
        { "a socket", 1, 0, 0 },
        { "a folder closed to the user", 0, 1, 0 },             // counted, nothing below it read
    };

    const auto shapes = linkShapes();
    ASSERT_EQ (std::size (cases), shapes.size());

    for (size_t i = 0; i < shapes.size(); ++i)
    {
        SCOPED_TRACE (shapes[i].what);
        ASSERT_EQ (String (cases[i].what), String (shapes[i].what));
        const auto media = scratch ("contents-shape-" + String ((int) i)), elsewhere = scratch ("contents-elsewhere-" + String ((int) i));
        const ReopenedAtEnd reopened (media);
        shapes[i].make (media, elsewhere);
        writeBytes (media.getChildFile ("own.mov"), 100);
        ScopedNoPermissionOverride asAUser;

        const auto contents = FolderContents::below (media, media);
        EXPECT_EQ (cases[i].files + 1, contents.files);
        EXPECT_EQ (cases[i].folders, contents.folders);
        EXPECT_EQ (cases[i].bytes + 100, contents.bytes);
        EXPECT_EQ (cases[i].bytes + 100, getFolderTotalSize (media));
    }
}

// The property box of a folder holding a link to "/" answers from that one look; a folder reached
// through a link that leads out of the media folder is not walked at all.
TEST (FolderWalks, PropertyBoxesStayInsideTheMediaFolder)
{
    const auto media = scratch ("property-media");
    const auto outside = scratch ("property-outside");
    writeBytes (media.getChildFile ("trip/a.mov"), 1000);
    writeBytes (outside.getChildFile ("far/b.mov"), 20);
    link (File ("/"), media.getChildFile ("trip/to-root"));
    link (outside, media.getChildFile ("to-outside"));
    link (media.getChildFile ("trip"), media.getChildFile ("to-trip"));

    struct Case { const char* folder; int files, folders; int64 bytes; };
    const Case cases[] = {
        { "", 1, 4, 1000 },                 // trip, to-root, to-outside, to-trip
        { "trip", 1, 1, 1000 },
        { "to-trip", 1, 1, 1000 },          // a link that stays inside is the folder it leads to
        { "to-outside", 0, 0, 0 },          // out of the media folder: not walked
        { "to-outside/far", 0, 0, 0 },
        { "trip/to-root", 0, 0, 0 },
        { "missing", 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto folder = String (c.folder).isEmpty() ? media : media.getChildFile (c.folder);
        const auto counts = FolderPropertyDialog::countContents (folder, media);
        EXPECT_EQ (c.files, counts.files) << c.folder;
        EXPECT_EQ (c.folders, counts.folders) << c.folder;
        EXPECT_EQ (c.bytes, counts.bytes) << c.folder;
    }

    // Without a tree to stay in, the folder's own real tree is counted, wherever it lies.
    EXPECT_EQ (20, FolderPropertyDialog::countContents (media.getChildFile ("to-outside")).bytes);
}

// Removing a folder removes the links in it (and a link given itself), never what they lead to;
// FIFOs and sockets go by name. A folder that cannot be emptied stays, and says so.
TEST (FolderWalks, RemovalTakesLinksAndNeverWhatTheyLeadTo)
{
    int n = 0;
    for (const auto& shape : linkShapes())
    {
        SCOPED_TRACE (shape.what);
        const auto media = scratch ("removal-shape-" + String (n)), elsewhere = scratch ("removal-elsewhere-" + String (n++));
        const auto doomed = media.getChildFile ("doomed");
        ASSERT_TRUE (doomed.createDirectory().wasOk());
        const ReopenedAtEnd reopened (doomed);
        writeBytes (elsewhere.getChildFile ("kept/kept.mov"), 5);
        link (elsewhere.getChildFile ("kept"), doomed.getChildFile ("to-kept"));
        link (elsewhere.getChildFile ("kept/kept.mov"), doomed.getChildFile ("to-kept.mov"));
        shape.make (doomed, elsewhere);

        bool removed = false;
        {
            ScopedNoPermissionOverride asAUser;
            removed = removeFolderTree (doomed);
        }

        EXPECT_EQ (! shape.isClosedFolder, removed);
        EXPECT_EQ (shape.isClosedFolder, doomed.exists());
        EXPECT_TRUE (elsewhere.getChildFile ("kept/kept.mov").existsAsFile());
        EXPECT_TRUE (File ("/proc/self").exists());

        if (shape.isClosedFolder)
        {
            // What could be removed is gone; the closed folder keeps what it holds.
            EXPECT_FALSE (doomed.getChildFile ("to-kept").isSymbolicLink());
            ::chmod (doomed.getChildFile ("closed").getFullPathName().toRawUTF8(), 0700);
            EXPECT_TRUE (doomed.getChildFile ("closed/inner").isDirectory());
            EXPECT_TRUE (removeFolderTree (doomed));
        }
    }

    // A link given itself is removed as a link.
    const auto target = scratch ("removal-target");
    writeBytes (target.getChildFile ("t.mov"), 3);
    const auto at = scratch ("removal-link").getChildFile ("linked");
    link (target, at);
    EXPECT_TRUE (removeFolderTree (at));
    EXPECT_FALSE (at.isSymbolicLink());
    EXPECT_TRUE (target.getChildFile ("t.mov").existsAsFile());
    EXPECT_TRUE (removeFolderTree (at));   // nothing there any more
}
} // namespace FolderWalksTest
