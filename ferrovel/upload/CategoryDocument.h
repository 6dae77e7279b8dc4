#pragma once

#include <JuceHeader.h>

/** The service's category document: what the upload details page's category box is filled from.

    Its assignable categories are the root's child elements that have a "yt:assignable" child and a
    non-empty label: the first attribute is the category's term, the second its label (taken by
    position, not by name). A document with none of them (an error page, garbage, an empty answer, a
    document of no categories) cannot fill the box and is no answer of the service.

    The check made before the upload mode shows (ModeBase::checkInternetConnection) fetches the
    document; it keeps a usable one here, and the details page takes it instead of fetching it a
    second time in the same visit. Message thread for keep and take. */
namespace CategoryDocument
{
/** The assignable categories in order, terms and labels aligned. False when the text is not an XML
    document (the lists are then left as they were). */
bool read (const String& document, StringArray& terms, StringArray& labels);

/** Whether the text is an XML document with at least one assignable category. */
bool hasCategories (const String& document);

/** Keeps the document just fetched for the page of this visit (an empty one keeps nothing). */
void keepForPage (const String& document);

/** The document kept for this visit, handed over once: false when none is kept. */
bool takeForPage (String& document);
} // namespace CategoryDocument
