#include "shell/widgets/FolderModel.h"
#include "platform/files/Folders.h"

#include "shell/recorder/RecorderMovieFolders.h"
#include "shell/util/FileSorting.h"

#include <filesystem>
#include <set>

namespace FolderModel
{
XmlElement* appendNode (XmlElement& parent, const String& tag, const String& type, const String& path,
                        const String& text, const String& onRecorder)
{
    auto* node = parent.createNewChildElement (tag);
    node->setAttribute (typeAttribute, type);
    node->setAttribute (pathAttribute, path);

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

void findSubFoldersSorted (const File& folder, OwnedArray<File>& result)
{
    for (const auto& sub : Folders::findSubFolders (folder, File::FollowSymlinks::noCycles))
        result.add (new File (sub));

    sortFilesByName (result);
}
} // namespace FolderModel

namespace FolderModelWalk
{
/** The folder's path with every link resolved; its own path when that fails. */
std::string realPathOf (const File& folder)
{
    std::error_code error;
    auto real = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    return error ? folder.getFullPathName().toStdString() : real.string();
}

/** The real paths of the folders on the way down from the first one: a sub-folder that is one of
    them is a link back up and is left out. */
using Chain = std::set<std::string>;

void addBelow (XmlElement& parent, const OwnedArray<File>& folders, const String& onRecorderText, Chain& chain, int depth);

void addSubFoldersOf (XmlElement& parent, const File& folder, Chain& chain, int depth)
{
    if (depth >= FolderModel::maxFolderDepth)
        return;

    OwnedArray<File> subFolders;
    FolderModel::findSubFoldersSorted (folder, subFolders);
    addBelow (parent, subFolders, "false", chain, depth);
}

void addBelow (XmlElement& parent, const OwnedArray<File>& folders, const String& onRecorderText, Chain& chain, int depth)
{
    for (auto* sub : folders)
    {
        const auto real = realPathOf (*sub);

        if (chain.count (real) != 0)
            continue;

        const auto name = sub->getFileName();
        auto* node = FolderModel::appendNode (parent, name, "Folder", sub->getFullPathName(), name, onRecorderText);

        chain.insert (real);
        addSubFoldersOf (*node, *sub, chain, depth + 1);
        chain.erase (real);
    }
}
} // namespace FolderModelWalk

void addFolderElements (XmlElement* parent, const File& folder, bool onRecorder)
{
    if (parent == nullptr)
        return;

    FolderModelWalk::Chain chain;

    if (! onRecorder)
    {
        chain.insert (FolderModelWalk::realPathOf (folder));
        FolderModelWalk::addSubFoldersOf (*parent, folder, chain, 0);
        return;
    }

    OwnedArray<File> movieFolders;
    findRecorderMovieFolders (movieFolders);
    FolderModelWalk::addBelow (*parent, movieFolders, "true", chain, 0);
}
