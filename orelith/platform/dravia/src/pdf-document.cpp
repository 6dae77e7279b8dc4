// PDF documents: the file's bytes, accepted when they look like a whole PDF file.
#include "dr-object.h"

#include <Dravia/DRPDFDocument.h>
#include <Obrion/OBData.h>

#include <cstring>

namespace dr {

namespace {

// Loads a PDF file's bytes from a URL and keeps them in a reference-counted document once a light
// check of header and end marker passes. The contents are not parsed. The loaded data belongs to
// the creating function until it is stored here, so each failure after loading releases it, and
// from then on the finalizer does.
struct DocumentBody
{
    OBDataRef data;
};

void document_finalize(const void *object)
{
    OBRelease(body<DocumentBody>(object)->data);
    destroy<DocumentBody>(object);
}

const Class document_class = {"DRPDFDocument", document_finalize, nullptr, nullptr};

bool looks_like_pdf(const uint8_t *bytes, size_t size)
{
    // Eight bytes is the length of a header such as %PDF-1.4. Testing the size first also keeps
    // the comparison inside the buffer.
    if (size < 8 || std::memcmp(bytes, "%PDF-", 5) != 0)
        return false;
    // The end-of-file marker sits in the last kilobyte (trailing blank lines and garbage are common).
    const size_t tail = size < 1024 ? size : 1024;
    const uint8_t *start = bytes + size - tail;
    // The bound keeps all five compared bytes inside the tail: with 1024 bytes the last start is
    // 1019.
    for (size_t i = 0; i + 5 <= tail; ++i)
        if (std::memcmp(start + i, "%%EOF", 5) == 0)
            return true;
    return false;
}

} // namespace

} // namespace dr

using namespace dr;

extern "C" {

DR_EXPORT DRTypeID DRPDFDocumentGetTypeID(void)
{
    return type_id(document_class);
}

DR_EXPORT DRPDFDocumentRef DRPDFDocumentCreateWithURL(OBURLRef url)
{
    if (url == nullptr)
        return nullptr;
    OBDataRef data = nullptr;
    int32_t error = 0;
    if (!OBURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &error) || data == nullptr)
        return nullptr;
    if (!looks_like_pdf(OBDataGetBytePtr(data), size_t(OBDataGetLength(data)))) {
        OBRelease(data);
        return nullptr;
    }
    auto document = create<DRPDFDocumentRef, DocumentBody>(document_class);
    if (document == nullptr) {
        OBRelease(data);
        return nullptr;
    }
    body<DocumentBody>(document)->data = data;
    return document;
}

DR_EXPORT DRPDFDocumentRef DRPDFDocumentRetain(DRPDFDocumentRef document)
{
    return static_cast<DRPDFDocumentRef>(const_cast<void *>(retain(document)));
}

DR_EXPORT void DRPDFDocumentRelease(DRPDFDocumentRef document)
{
    release(document);
}

}
