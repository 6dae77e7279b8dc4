#ifndef DRAVIA_DRPDFDOCUMENT_H
#define DRAVIA_DRPDFDOCUMENT_H

/* PDF documents read through a URL. */

#include <Dravia/DRBase.h>
#include <Obrion/OBURL.h>

DR_EXTERN_C_BEGIN

typedef struct DRPDFDocument *DRPDFDocumentRef;

DR_EXPORT DRTypeID DRPDFDocumentGetTypeID(void);
/* Null when the resource cannot be read or is not a PDF file (no "%PDF-" header or no "%%EOF" marker
 * near its end). Documents are kept for their data; nothing draws them. */
DR_EXPORT DRPDFDocumentRef DRPDFDocumentCreateWithURL(OBURLRef url);
DR_EXPORT DRPDFDocumentRef DRPDFDocumentRetain(DRPDFDocumentRef document);
DR_EXPORT void DRPDFDocumentRelease(DRPDFDocumentRef document);

DR_EXTERN_C_END

#endif
