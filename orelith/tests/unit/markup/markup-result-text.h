/*
 * Turns the result of a parse into one string, so that two results made by separate parsers can be
 * compared as text instead of by pointer. described() picks the text by the value's type ID and
 * calls itself for the contents of arrays and dictionaries. Layers and animations go through their
 * own helpers, which hand their object properties back to described(), so the walk goes on down to
 * plain values. That recursion ends when it meets such plain values, so the objects must not
 * contain themselves.
 */
#ifndef ORELITH_TESTS_MARKUP_RESULT_TEXT_H
#define ORELITH_TESTS_MARKUP_RESULT_TEXT_H

// A text of a markup result, for tests that compare results of parses made apart.

#include "markup-test-support.h"

#include <Dravia/DRPath.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBDictionary.h>
#include <Obrion/OBNumber.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXFilter.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Orelith/TNXObject.h>

#include <algorithm>
#include <string>
#include <vector>

namespace markup_test {

// An OBTypeRef points to const, so the const is cast away before the cast to a reference type.
// Nothing is checked here: described() compares the type ID before each use.
template <class Ref> inline Ref as(OBTypeRef object)
{
    return static_cast<Ref>(const_cast<void *>(object));
}

// Declared ahead of its body because the layer and animation helpers call it and it calls them.
inline std::string described(OBTypeRef value);

// A space follows each item, the last one too: the items 1 and 2 between brackets give "[1 2 ]",
// and no items give "[]".
inline std::string joined(const char *open, const std::vector<std::string> &items, const char *close)
{
    std::string text = open;
    for (const std::string &item : items)
        text += item + " ";
    return text + close;
}

inline std::string described_rect(DRRect r)
{
    return std::to_string(r.origin.x) + "," + std::to_string(r.origin.y) + "," + std::to_string(r.size.width) + "," +
           std::to_string(r.size.height);
}

// Properties that are objects go through described(), so a layer without a mask reads "mask null"
// and sublayers are written out in full. Numbers have the six decimals of std::to_string: an
// opacity of 0.5 reads 0.500000, and smaller differences can be lost.
inline std::string described_layer(TNXLayerRef layer)
{
    const DRPoint position = TNXLayerGetPosition(layer);
    return "layer(" + described(TNXLayerGetName(layer)) + " " + described_rect(TNXLayerGetBounds(layer)) + " at " +
           std::to_string(position.x) + "," + std::to_string(position.y) + " " +
           std::to_string(TNXLayerGetOpacity(layer)) + " " + described(TNXLayerGetBackgroundColor(layer)) +
           " filters " + described(TNXLayerGetFilters(layer)) + " mask " + described(TNXLayerGetMask(layer)) +
           " sublayers " + described(TNXLayerGetSublayers(layer)) + ")";
}

inline std::string described_animation(TNXAnimationRef animation)
{
    return "animation(" + described(TNXAnimationGetClass(animation)) + " " +
           described(TNXAnimationGetKeyPath(animation)) + " " + std::to_string(TNXAnimationGetDuration(animation)) +
           " from " + described(TNXAnimationGetFromValue(animation)) + " to " +
           described(TNXAnimationGetToValue(animation)) + " values " + described(TNXAnimationGetValues(animation)) +
           " timing " + described(TNXAnimationGetTimingFunction(animation)) + " path " +
           described(TNXAnimationGetPath(animation)) + " members " + described(TNXAnimationGetAnimations(animation)) +
           ")";
}

// A text of a markup result, deep enough that a value dropped anywhere changes it.
inline std::string described(OBTypeRef value)
{
    // An absent property arrives here as null. Its text differs from that of an empty string,
    // which gives two quotes.
    if (!value)
        return "null";
    const OBTypeID type = OBGetTypeID(value);
    if (type == OBStringGetTypeID())
        return "'" + to_std(as<OBStringRef>(value)) + "'";
    // Numbers are read as doubles whatever they were stored as, so an integer 1 and a real 1 both
    // give 1.000000.
    if (type == OBNumberGetTypeID()) {
        double number = 0;
        OBNumberGetValue(as<OBNumberRef>(value), kOBNumberFloat64Type, &number);
        return std::to_string(number);
    }
    if (type == OBBooleanGetTypeID())
        return OBBooleanGetValue(as<OBBooleanRef>(value)) ? "true" : "false";
    if (type == OBArrayGetTypeID()) {
        std::vector<std::string> items;
        for (OBIndex i = 0; i < OBArrayGetCount(as<OBArrayRef>(value)); ++i)
            items.push_back(described(OBArrayGetValueAtIndex(as<OBArrayRef>(value), i)));
        return joined("[", items, "]");
    }
    if (type == OBDictionaryGetTypeID()) {
        // Entries in the order of their text: a dictionary's own order is its hash's.
        std::vector<std::string> entries;
        // The callback has no captures, since the dictionary takes a plain function; the list
        // travels through the context pointer.
        OBDictionaryApplyFunction(as<OBDictionaryRef>(value), [](const void *key, const void *item, void *list) {
            static_cast<std::vector<std::string> *>(list)->push_back(described(key) + ": " + described(item));
        }, &entries);
        std::sort(entries.begin(), entries.end());
        return joined("{", entries, "}");
    }
    if (type == TNXLayerGetTypeID())
        return described_layer(as<TNXLayerRef>(value));
    if (type == TNXAnimationGetTypeID())
        return described_animation(as<TNXAnimationRef>(value));
    // A filter is told by its type and its inputRadius; a filter without that value reads "null"
    // there.
    if (type == TNXFilterGetTypeID()) {
        OBStringRef radius = cf("inputRadius");
        std::string text = "filter(" + described(TNXFilterGetType(as<TNXFilterRef>(value))) + " " +
                           described(TNXilterGetValue(as<TNXFilterRef>(value), radius)) + ")";
        OBRelease(radius);
        return text;
    }
    // Paths are told apart by their number of elements, not by their points.
    if (type == DRPathGetTypeID()) {
        int elements = 0;
        DRPathApply(as<DRPathRef>(value), &elements,
                    [](void *count, const DRPathElement *) { ++*static_cast<int *>(count); });
        return "path(" + std::to_string(elements) + ")";
    }
    if (type == TNXVectorGetTypeID())
        return "vector(" + std::to_string(TNXVectorGetCount(as<TNXVectorRef>(value))) + ")";
    // Types without a case above, colours among them, give just their type ID.
    return "object(" + std::to_string(type) + ")";
}

} // namespace markup_test

#endif
