#pragma once

#include <JuceHeader.h>

// Path look-ups in XML trees, shared by every XML file the application reads. A path is a list of
// child tag names separated by "/", compared ignoring case; an empty step never matches, so an
// empty path, "a//b" and "a/" find nothing.

/** The element reached from start by following the path's steps, each to the first child with
    that tag name; null as soon as a step finds nothing (or start is null). */
XmlElement* findElementByPath (XmlElement* start, const String& path);

/** All text inside the element at path, or empty. */
String getTextByPath (const String& path, XmlElement* start);

/** The integer text of the element at path; defaultValue when the element is missing. */
int getIntByPath (const String& path, XmlElement* start, int defaultValue);

/** The decimal text of the element at path (parseLocaleFloat); defaultValue when missing. */
float getFloatByPath (const String& path, XmlElement* start, float defaultValue);

/** Like findElementByPath, but each step may add conditions "attribute=value" after commas, as in
    "Language,type=English/MessageFile": the first child with the tag for which every condition
    holds is taken. Attribute names compare ignoring case, values exactly; a condition without
    exactly one "=" or naming an attribute the child does not have is ignored. */
XmlElement* findElementByAttributePath (XmlElement* start, const String& path);

/** All text inside the element at the attribute path, or empty. */
String getTextByAttributePath (const String& path, XmlElement* start);

/** Appends to parent a child element tagName holding text. */
void addTextElement (XmlElement* parent, const String& tagName, const String& text);

/** A decimal number written with "." or "," as its decimal separator, whatever the process locale:
    "0.75" and "0,75" both read 0.75. Leading blanks are skipped and reading stops at the first
    character that cannot continue the number; text that starts with no number (or an infinite or
    undefined value) reads 0. */
float parseLocaleFloat (const String& text);
