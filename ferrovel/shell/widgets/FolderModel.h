#pragma once

// The folder model behind the folder trees: an XmlElement per node. The tag is the folder's file
// name (or "root", "Recorder", "Desktop", "PC" for the fixed nodes the owners make); tags are item
// identifiers and are not checked as XML names, so a folder name with blanks is a tag too. The
// attributes are read by position and must be made in this order:
//   0 "type"          "Recorder", "Desktop", "PC" or "Folder"
//   1 "path"          the full path of the folder the node stands for
//   2 "isOnRecorder"  "true" or "false"; only on folders made by addFolderElements; absent is false
// then one text node with the name shown; the other children are the sub-folders in display order.
// The model holds the folders read so far: those of every opened folder and one level below them.

#include "platform/files/FolderReading.h"

#include <JuceHeader.h>

#include <set>

namespace FolderModel
{
/** Attribute names, in their order. */
inline constexpr const char* typeAttribute = "type";
inline constexpr const char* pathAttribute = "path";
inline constexpr const char* onRecorderAttribute = "isOnRecorder";

/** Appends a node (tag, "type", "path", "isOnRecorder" unless onRecorder is empty, then the text)
    to parent and returns it; owned by parent. */
XmlElement* appendNode (XmlElement& parent, const String& tag, const String& type, const String& path,
                        const String& text, const String& onRecorder = {});

/** The node's own text (its first text node), not its sub-folders' texts. */
String getNodeText (const XmlElement& node);

/** The real folders of one branch of a tree, from its top entry down to the folder being filled.
    A sub-folder that leads back to one of them (a link to the folder itself or to one above it)
    is left out of the model: opening it would only show the same folders again, without end. */
using Branch = std::set<FolderId>;

/** The real folders of the given paths (those that lead to none are left out). */
Branch branchOf (const Array<File>& folders);

/** Appends to node the sub-folders of folder that do not lead back into branch (which holds
    folder's own real folder), sorted by name ignoring case, each a "Folder" node with its path,
    its name as text and onRecorder (none when empty); and, one level further, each one's own
    sub-folders in the same way, without sub-folders of their own yet: that level only tells the
    tree which folders can be opened. Every folder is read from the disk through reading, so each
    real folder is listed at most once however many links lead to it. A folder that cannot be
    listed has no sub-folders. Returns the nodes of the first level. */
Array<XmlElement*> appendSubFolders (XmlElement& node, const File& folder, const Branch& branch, const String& onRecorder,
                                     FolderReading& reading);
} // namespace FolderModel

/** Fills the model below parent with the sub-folders of folder, and one level further with
    theirs (see FolderModel::appendSubFolders), sorted by name ignoring case: each gets "type"
    "Folder", its "path", "isOnRecorder" and its name as text. With onRecorder the recorder's movie
    folders are taken instead of folder's sub-folders (marked "true"); the folders below them are
    marked "false". Deeper folders are read when their items are opened (FVTreeViewItem), so a link
    to a large or endless tree costs one level of it at a time. Message thread; reads the disk. */
void addFolderElements (XmlElement* parent, const File& folder, bool onRecorder);
