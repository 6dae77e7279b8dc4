#pragma once

#include <JuceHeader.h>

/** An XML document parsed on first use, with its document element kept for path look-ups. */
class JXMLDocument
{
public:
    explicit JXMLDocument (const String& documentText);
    explicit JXMLDocument (const File& file);
    virtual ~JXMLDocument();

    /** The document element; null when the document is not well-formed (a later call tries again). */
    XmlElement* getRootElement();

    /** findElementByPath from the document element; null when missing. */
    XmlElement* getElementByPath (const String& path);

    /** A fresh copy of the document element, owned by the caller; null on a parse error. */
    std::unique_ptr<XmlElement> getDocumentElement();

private:
    XmlDocument document;
    std::unique_ptr<XmlElement> root;

    JUCE_DECLARE_NON_COPYABLE (JXMLDocument)
};
