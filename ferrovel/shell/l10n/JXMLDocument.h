#pragma once

#include <JuceHeader.h>

/** An XML document parsed on first use, with its document element kept for path look-ups.

    Every XML document of the application is read through this class, which reads it safely: a
    document larger than the limit its reader gives, or one that the check of XmlInputCheck
    refuses (nested too deep, not Unicode text, a document type, markup the toolkit's parser would
    read in ways of its own), is treated as a document that is not well-formed: it has no document
    element. A file that is not a regular file (a pipe, a device, a folder) is not read at all.
    Readers added later (the thumbnail index, the category document from the network, the folder
    model) read through this class too, with the limit of their kind, and so inherit the check.

    A document object is used from one thread at a time; the file is read anew at each parse. */
class JXMLDocument
{
public:
    // Size limits by kind of document, far above what the application writes or ships.

    /** The settings file, the thumbnail index, documents from the network. */
    static constexpr int64 ownFileLimit = 4 * 1024 * 1024;

    /** Data files shipped with the program: message files, effect presets. */
    static constexpr int64 dataFileLimit = 32 * 1024 * 1024;

    /** A document over a text; sizeLimit counts its UTF-8 bytes. */
    JXMLDocument (const String& documentText, int64 sizeLimit);

    /** A document over a file, read when it is first parsed; sizeLimit counts the file's bytes. */
    JXMLDocument (const File& file, int64 sizeLimit);

    virtual ~JXMLDocument();

    /** The document element; null when the document is not well-formed (a later call tries again). */
    XmlElement* getRootElement();

    /** findElementByPath from the document element; null when missing. */
    XmlElement* getElementByPath (const String& path);

    /** A fresh copy of the document element, owned by the caller; null on a parse error. */
    std::unique_ptr<XmlElement> getDocumentElement();

private:
    /** The document's text when it may be parsed. */
    bool readText (String& text) const;

    const File file;
    const String documentText;
    const bool overFile;
    const int64 sizeLimit;
    std::unique_ptr<XmlElement> root;

    JUCE_DECLARE_NON_COPYABLE (JXMLDocument)
};
