#include "shell/l10n/JXMLDocument.h"

#include "shell/l10n/XmlInputCheck.h"
#include "shell/l10n/XmlPath.h"

#include <sys/stat.h>

namespace
{
/** Only regular files are read: a pipe would keep the reader waiting for its writer, a device
    might never end. */
bool isRegularFile (const File& file, int64& size)
{
    struct stat info;

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    size = (int64) info.st_size;
    return true;
}
} // namespace

JXMLDocument::JXMLDocument (const String& text, int64 limit)
    : documentText (text), overFile (false), sizeLimit (limit)
{
}

JXMLDocument::JXMLDocument (const File& documentFile, int64 limit)
    : file (documentFile), overFile (true), sizeLimit (limit)
{
}

JXMLDocument::~JXMLDocument() = default;

bool JXMLDocument::readText (String& text) const
{
    MemoryBlock bytes;

    if (overFile)
    {
        int64 size = 0;

        if (! isRegularFile (file, size) || size > sizeLimit)
            return false;

        FileInputStream in (file);

        // At most one byte beyond the limit: a file that grew since it was measured is refused too.
        if (! in.openedOk() || in.readIntoMemoryBlock (bytes, (ssize_t) sizeLimit + 1) > (size_t) sizeLimit)
            return false;
    }
    else
    {
        const auto size = documentText.getNumBytesAsUTF8();

        if ((int64) size > sizeLimit)
            return false;

        bytes.append (documentText.toRawUTF8(), size);
    }

    return XmlInputCheck::decode (bytes.getData(), bytes.getSize(), text) && XmlInputCheck::isReadable (text);
}

XmlElement* JXMLDocument::getRootElement()
{
    if (root == nullptr)
        root = getDocumentElement();

    return root.get();
}

XmlElement* JXMLDocument::getElementByPath (const String& path)
{
    return findElementByPath (getRootElement(), path);
}

std::unique_ptr<XmlElement> JXMLDocument::getDocumentElement()
{
    String text;

    if (! readText (text))
        return {};

    // Parsed from the checked text, never from the file again, and without a file beside it from
    // which the parser could take a document type.
    return XmlDocument (text).getDocumentElement();
}
