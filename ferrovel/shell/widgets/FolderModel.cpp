/*
 * Builds the folder nodes that the tree items show. A folder is listed through a FolderReading,
 * links that lead back into the branch are dropped, the rest is sorted, and each remaining folder
 * becomes a node with one level of children. Folders are compared by FolderId and not by path,
 * since a link gives the same folder another path.
 */
#include "shell/widgets/FolderModel.h"

#include "shell/recorder/RecorderMovieFolders.h"
#include "shell/util/FileSorting.h"

#include <map>

namespace FolderModel
{
XmlElement* appendNode (XmlElement& parent, const String& tag, const String& type, const String& path,
                        const String& text, const String& onRecorder)
{
    auto* node = parent.createNewChildElement (tag);
    node->setAttribute (typeAttribute, type);
    node->setAttribute (pathAttribute, path);

    // This attribute comes last, so leaving it out does not shift the positions of the other two.
    if (onRecorder.isNotEmpty())
        node->setAttribute (onRecorderAttribute, onRecorder);

    node->addTextElement (text);
    return node;
}

String getNodeText (const XmlElement& node)
{
    for (auto* child : node.getChildIterator())
        if (child->isTextElement())
            return child->getText();

    return {};
}

Branch branchOf (const Array<File>& folders)
{
    Branch branch;

    for (const auto& folder : folders)
        if (FolderId id; FolderId::of (folder, id))
            branch.insert (id);

    return branch;
}

/** The sub-folders of folder that stay out of branch, sorted as the file lists are sorted. */
std::vector<FolderReading::SubFolder> sortedSubFoldersOutside (const File& folder, const Branch& branch, FolderReading& reading)
{
    OwnedArray<File> files;
    // The sort handles only files, so the ids are kept by path and joined to them again
    // afterwards.
    std::map<String, FolderId> ids;

    for (const auto& sub : reading.subFoldersOf (folder))
    {
        if (branch.count (sub.id) != 0)
            continue;

        files.add (new File (sub.file));
        ids[sub.file.getFullPathName()] = sub.id;
    }

    sortFilesByName (files);
    std::vector<FolderReading::SubFolder> sorted;

    for (auto* file : files)
        sorted.push_back ({ *file, ids[file->getFullPathName()] });

    return sorted;
}

XmlElement* appendFolderNode (XmlElement& parent, const File& folder, const String& onRecorder)
{
    const auto name = folder.getFileName();
    return appendNode (parent, name, "Folder", folder.getFullPathName(), name, onRecorder);
}

Array<XmlElement*> appendSubFolders (XmlElement& node, const File& folder, const Branch& branch, const String& onRecorder,
                                     FolderReading& reading)
{
    Array<XmlElement*> added;

    for (const auto& sub : sortedSubFoldersOutside (folder, branch, reading))
    {
        auto* child = appendFolderNode (node, sub.file, onRecorder);
        added.add (child);

        // One level further, so that the tree knows whether the folder can be opened.
        auto below = branch;
        // Each sub-folder extends its own copy of the branch. With branch {A} and sub-folders B
        // and C, links inside B to A or B are dropped, while a link inside C to B stays, because B
        // is not above it.
        below.insert (sub.id);

        for (const auto& grandChild : sortedSubFoldersOutside (sub.file, below, reading))
            appendFolderNode (*child, grandChild.file, "false");
    }

    return added;
}
} // namespace FolderModel

void addFolderElements (XmlElement* parent, const File& folder, bool onRecorder)
{
    if (parent == nullptr)
        return;

    FolderReading reading;
    // The folder itself starts the branch, so a link straight back to it is dropped at the first
    // level too.
    const auto branch = FolderModel::branchOf ({ folder });

    if (! onRecorder)
    {
        FolderModel::appendSubFolders (*parent, folder, branch, "false", reading);
        return;
    }

    // The movie folders are the recorder's choice of the folder's sub-folders; below them, the
    // folders are its own.
    OwnedArray<File> movieFolders;
    // Here folder only serves the loop check; its own sub-folders are not listed.
    findRecorderMovieFolders (movieFolders);

    for (auto* movieFolder : movieFolders)
    {
        auto* node = FolderModel::appendFolderNode (*parent, *movieFolder, "true");
        auto below = branch;

        // A movie folder without an id still gets its node, but adds nothing to the branch.
        if (FolderId id; FolderId::of (*movieFolder, id))
            below.insert (id);

        for (const auto& sub : FolderModel::sortedSubFoldersOutside (*movieFolder, below, reading))
            FolderModel::appendFolderNode (*node, sub.file, "false");
    }
}
