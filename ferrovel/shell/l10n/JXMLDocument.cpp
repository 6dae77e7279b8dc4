#include "shell/l10n/JXMLDocument.h"

#include "shell/l10n/XmlPath.h"

JXMLDocument::JXMLDocument (const String& documentText) : document (documentText) {}

JXMLDocument::JXMLDocument (const File& file) : document (file) {}

JXMLDocument::~JXMLDocument() = default;

XmlElement* JXMLDocument::getRootElement()
{
    if (root == nullptr)
        root = document.getDocumentElement();

    return root.get();
}

XmlElement* JXMLDocument::getElementByPath (const String& path)
{
    return findElementByPath (getRootElement(), path);
}

std::unique_ptr<XmlElement> JXMLDocument::getDocumentElement()
{
    return document.getDocumentElement();
}
