#pragma once

// The folder model behind the folder trees: an XmlElement per node. The tag is the folder's file
// name (or "root", "Recorder", "Desktop", "PC" for the fixed nodes the owners make); tags are item
// identifiers and are not checked as XML names, so a folder name with blanks is a tag too. The
// attributes are read by position and must be made in this order:
//   0 "type"          "Recorder", "Desktop", "PC" or "Folder"
//   1 "path"          the full path of the folder the node stands for
//   2 "isOnRecorder"  "true" or "false"; only on folders made by addFolderElements; absent is false
// then one text node with the name shown; the other children are the sub-folders in display order.

#include <JuceHeader.h>

namespace FolderModel
{
/** Attribute names, in their order. */
inline constexpr const char* typeAttribute = "type";
inline constexpr const char* pathAttribute = "path";
inline constexpr const char* onRecorderAttribute = "isOnRecorder";

/** A folder below this many levels is left out: the bound of every walk down the model. */
inline constexpr int maxFolderDepth = 64;

/** Appends a node (tag, "type", "path", "isOnRecorder" unless onRecorder is empty, then the text)
    to parent and returns it; owned by parent. */
XmlElement* appendNode (XmlElement& parent, const String& tag, const String& type, const String& path,
                        const String& text, const String& onRecorder = {});

/** The node's own text (its first text node), not its sub-folders' texts. */
String getNodeText (const XmlElement& node);

/** The sub-folders of folder (not its sub-folders' sub-folders), sorted by name ignoring case. A
    folder that cannot be listed has none. */
void findSubFoldersSorted (const File& folder, OwnedArray<File>& result);
} // namespace FolderModel

/** Fills the model below parent with the sub-folders of folder, to any depth, sorted by name
    ignoring case: each gets "type" "Folder", its "path", "isOnRecorder" and its name as text. With
    onRecorder the recorder's movie folders are taken instead of folder's (marked "true"); the
    folders below them are marked "false". A folder reached again through a link to itself or to a
    folder above it is left out, and so is everything below maxFolderDepth levels, so that a link
    loop cannot recurse without end. Message thread; reads the file system. */
void addFolderElements (XmlElement* parent, const File& folder, bool onRecorder);
