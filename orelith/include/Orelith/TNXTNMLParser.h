#ifndef ORELITH_TNXTNMLPARSER_H
#define ORELITH_TNXTNMLPARSER_H

/* The markup loader: builds layers, animations, filters and plain values from a TNML document.

   A host creates a parser, feeds it one document in one or more pieces (ParseData, ParseBytes,
   ParseString, ParseContentsOfURL) and asks for the result, the value of the one value element inside
   the root element "tnml". Feeding in one piece or in any number of pieces gives the same result.

   Elements carry the markup namespace kTNXTNMLNamespaceURI or no namespace at all; elements of any
   other namespace are refused with their content.

   Errors: each feeding call clears the recorded error first and keeps the first error it meets (an
   OBError of domain "TNML", code 1, whose user info holds the text under "message"). Errors never stop
   the document: everything after them is still built. Warnings go to the standard error stream as
   "TNML warning:<line>: <message>" and are never kept. External entities are never read.
   Memory that runs out while a document is read ends that document: the feeding call returns false
   with the error "Out of memory" (made with the parser, so that it can always be given; it takes the
   place of an error the call recorded before, which the lack of memory may have caused), later
   pieces of it are not read, and GetResult gives null with that error, since some part of the value
   would be missing. libxml2's own allocations count too, in whichever of its parts they fail; only
   one that libxml2 turned into a syntax error without reporting the lack of memory would be given as
   that error, the document going on as after any other. Where libxml2 cannot make its own parser
   for lack of memory, it writes its own lines to the standard error stream ("parser error : Memory
   allocation failed : creating parser"), beside the error above.

   Ownership: Create returns one reference; GetBaseURL, GetError, GetResult and GetObject return
   without adding one (the objects live as long as the parser, or until the next document replaces
   them). Ids are global to the parser: they survive GetResult and are seen by later documents.

   Threads: a parser is used by one thread at a time; any number of parsers may be made and used on
   different threads at once. The parser calls no function of the host. */

#include <Orelith/TNBase.h>
#include <Obrion/OBBase.h>
#include <Obrion/OBData.h>
#include <Obrion/OBError.h>
#include <Obrion/OBString.h>
#include <Obrion/OBURL.h>

#include <stdbool.h>
#include <stdint.h>

TN_EXTERN_C_BEGIN

/* The one namespace URI of the markup. */
#define kTNXTNMLNamespaceURI "http://orelith.org/ns/tnml/1"

typedef struct TNXTNMLParser *TNXTNMLParserRef;

TN_EXPORT OBTypeID TNXTNMLParserGetTypeID(void);
/* A new parser, or null when memory runs out. */
TN_EXPORT TNXTNMLParserRef TNXTNMLParserCreate(void);
/* Relative URLs of the documents (images, PDF documents, "TBURL" values) resolve against it. */
TN_EXPORT void TNXTNMLParserSetBaseURL(TNXTNMLParserRef parser, OBURLRef url);
TN_EXPORT OBURLRef TNXTNMLParserGetBaseURL(TNXTNMLParserRef parser);
/* Reads the whole resource and feeds it; without a base URL the resource's folder serves as one for
   this call. False when the resource cannot be read, else as ParseData. The document is not finished:
   call GetResult. */
TN_EXPORT bool TNXTNMLParserParseContentsOfURL(TNXTNMLParserRef parser, OBURLRef url);
/* Feed a piece of the document; true when this call recorded no error. */
TN_EXPORT bool TNXTNMLParserParseData(TNXTNMLParserRef parser, OBDataRef data);
TN_EXPORT bool TNXTNMLParserParseBytes(TNXTNMLParserRef parser, const void *bytes, uint32_t length);
/* Feeds the string as UTF-8; true when no piece recorded an error. */
TN_EXPORT bool TNXTNMLParserParseString(TNXTNMLParserRef parser, OBStringRef string);
/* The error recorded by the last feeding call (or by GetResult), or null. */
TN_EXPORT OBErrorRef TNXTNMLParserGetError(TNXTNMLParserRef parser);
/* Finishes the document being read, if any, and returns its value (null when there is none). Asking
   again returns the same object; feeding again starts a new document. */
TN_EXPORT OBTypeRef TNXTNMLParserGetResult(TNXTNMLParserRef parser);
/* The object registered under the id by any document read so far, or null. */
TN_EXPORT OBTypeRef TNXTNMLParserGetObject(TNXTNMLParserRef parser, OBStringRef identifier);

TN_EXTERN_C_END

#endif
