/*
 * Walks an XML tree along a slash-separated path and reads or adds text there. The public look-ups
 * differ in the step finder they hand to followPath, which searches each step among the children
 * of the element found by the step before. The text and number readers build on these look-ups and
 * fall back to an empty string or the caller's default when no element is found. Returned elements
 * are plain pointers into the caller's tree and last no longer than it does.
 */
#include "shell/l10n/XmlPath.h"

#include "shell/util/SplitAtCharacter.h"

#include <charconv>
#include <cmath>

namespace
{
XmlElement* findChildByTag (XmlElement& parent, const String& tag)
{
    if (tag.isEmpty())
        return nullptr;

    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

// Null tells a missing attribute from one whose value is empty. The pointer leads into the element
// itself, so it holds only while that attribute is left alone.
const String* findAttributeValue (const XmlElement& element, const String& name)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).equalsIgnoreCase (name))
            return &element.getAttributeValue (i);

    return nullptr;
}

/** True when every well-formed condition ("name=value" naming an attribute the element has) holds. */
bool meetsConditions (const XmlElement& element, const StringArray& stepParts)
{
    // Part 0 is the tag name, so conditions start at 1: "Language,type=English" has the single
    // condition "type=English".
    for (int i = 1; i < stepParts.size(); ++i)
    {
        StringArray condition;
        splitAtCharacter ('=', stepParts[i], condition);

        if (condition.size() != 2)
            continue;

        if (const auto* value = findAttributeValue (element, condition[0]))
            if (*value != condition[1])
                return false;
    }

    return true;
}

XmlElement* findChildByStep (XmlElement& parent, const String& step)
{
    StringArray parts;
    splitAtCharacter (',', step, parts);

    if (parts[0].isEmpty())
        return nullptr;

    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (parts[0]) && meetsConditions (*child, parts))
            return child;

    return nullptr;
}

template <typename StepFinder>
XmlElement* followPath (XmlElement* start, const String& path, StepFinder&& findStep)
{
    StringArray steps;
    splitAtCharacter ('/', path, steps);

    auto* element = start;

    for (const auto& step : steps)
    {
        // A null start and a failed step both end the walk here, which lets findStep take its
        // parent by reference.
        if (element == nullptr)
            break;

        element = findStep (*element, step);
    }

    return element;
}
} // namespace

XmlElement* findElementByPath (XmlElement* start, const String& path)
{
    return followPath (start, path, findChildByTag);
}

String getTextByPath (const String& path, XmlElement* start)
{
    const auto* element = findElementByPath (start, path);
    return element != nullptr ? element->getAllSubText() : String();
}

// The default stands for a missing element only; one that is there but holds no number reads 0.
int getIntByPath (const String& path, XmlElement* start, int defaultValue)
{
    const auto* element = findElementByPath (start, path);
    return element != nullptr ? element->getAllSubText().getIntValue() : defaultValue;
}

float getFloatByPath (const String& path, XmlElement* start, float defaultValue)
{
    const auto* element = findElementByPath (start, path);
    return element != nullptr ? parseLocaleFloat (element->getAllSubText()) : defaultValue;
}

XmlElement* findElementByAttributePath (XmlElement* start, const String& path)
{
    return followPath (start, path, findChildByStep);
}

String getTextByAttributePath (const String& path, XmlElement* start)
{
    const auto* element = findElementByAttributePath (start, path);
    return element != nullptr ? element->getAllSubText() : String();
}

void addTextElement (XmlElement* parent, const String& tagName, const String& text)
{
    if (parent != nullptr)
        parent->createNewChildElement (tagName)->addTextElement (text);
}

// Every comma becomes a point, so a thousands separator ends the number early: "1,234.5" turns
// into "1.234.5" and reads 1.234.
float parseLocaleFloat (const String& text)
{
    // The separator of the number's own locale is not known, so both are taken as the decimal
    // point; the C library's locale is never consulted.
    const auto digits = text.trimStart().replaceCharacter (',', '.').toStdString();
    const char* first = digits.c_str();
    const char* last = first + digits.size();

    // std::from_chars takes a leading minus but no plus, so without this step "+2.5" would read 0.
    if (first != last && *first == '+')
        ++first;

    float value = 0.0f;
    const auto result = std::from_chars (first, last, value);

    if (result.ec == std::errc::result_out_of_range)
        return 0.0f;

    // std::from_chars reads "inf" and "nan" successfully, so success alone does not prove a usable
    // number.
    return (result.ec == std::errc() && std::isfinite (value)) ? value : 0.0f;
}
