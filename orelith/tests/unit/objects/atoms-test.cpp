/*
 * Checks the two-way mapping between names and atom numbers: 1 to 315 are built in, 316 has no
 * string, and new names take numbers from 317 upwards. The tests intern names by string object or
 * by C string, then read them back through TNAtomGetString. They share one table for the whole
 * process and nothing resets it, so a name added by one test is still there for the next. Only the
 * first test may therefore expect exact new numbers; the later ones compare with 317 as a lower
 * bound or with atoms they have just received.
 */
#include <Orelith/TNAtom.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Atom n is kBuiltIn[n - 1].
const char *const kBuiltIn[315] = {
    "DODFunction", "ROIFunction", "actions", "additive", "alignedCube", "alignedFlip", "alignmentMode",
    "alphaRange", "alphaSpeed", "anchorPoint", "anchorPointZ", "angularDrag", "animationDelegate",
    "animationDuration", "animationTimingFunction", "animations", "appliesX", "appliesY",
    "appliesScale", "appliesRotation", "array", "attachmentPointA", "attachmentPointB",
    "autoresizingMask", "autoreverses", "axial", "backToFront", "backgroundColor", "backgroundFilters",
    "beginTime", "behaviors", "birthRate", "blueRange", "blueSpeed", "borderColor", "borderWidth",
    "both", "bottom", "bottomLeft", "bottomRight", "bounds", "byValue", "calculationMode",
    "canDrawConcurrently", "center", "cheapAdditive", "circle", "clear", "clearsContext",
    "coefficientOfRestitution", "collisionInterval", "color", "colors", "commitTime",
    "completionBlock", "compositingFilter", "constraints", "contents", "contentsCenter",
    "contentsGravity", "contentsRect", "contentsTransform", "contextId", "copy", "cornerRadius",
    "cube", "cuboid", "cumulative", "damping", "delegate", "destAtop", "destIn", "destOut", "destOver",
    "disableActions", "discrete", "displayList", "doubleSided", "down", "drag", "drawableProperties",
    "duration", "edgeAntialiasingMask", "emissionLatitude", "emissionLongitude", "emissionRange",
    "emitterCells", "emitterDepth", "emitterMode", "emitterPosition", "emitterShape", "emitterSize",
    "emitterZPosition", "enabled", "end", "endAngle", "endPoint", "endProgress", "fade", "fillColor",
    "fillMode", "fillRule", "filter", "filters", "flattened", "flip", "floating", "fog", "font",
    "fontSize", "forceFields", "foregroundColor", "frameInterval", "fromBottom", "fromLeft",
    "fromRight", "fromTop", "fromValue", "function", "gaussianBlur", "geometryFlipped", "greenRange",
    "greenSpeed", "height", "hidden", "horizontal", "horizontally", "instanceAlphaOffset",
    "instanceBlueOffset", "instanceColor", "instanceCount", "instanceDelay", "instanceGreenOffset",
    "instanceRedOffset", "instanceTransform", "inputAmount", "inputAngle", "inputBias", "inputClip",
    "inputColor", "inputColor0", "inputColor1", "inputDensity", "inputPoint0", "inputPoint1",
    "inputPosition", "inputRadius", "inputScale", "inputSize", "inputTime", "justification",
    "justified", "key", "keyPath", "keyTimes", "lanczos", "layoutFlags", "layoutManager", "left",
    "levelsOfDetail", "levelsOfDetailBias", "lifetime", "lifetimeRange", "lighting", "line", "lineCap",
    "lineDashPattern", "lineDashPhase", "lineJoin", "lineWidth", "linear", "locations",
    "magnificationFilter", "margin", "mask", "masksToBounds", "mass", "meshWarp", "middle",
    "minificationFilter", "minificationFilterBias", "minimumTimeStep", "miterLimit", "momentOfInertia",
    "moveIn", "multiply", "multiplyColor", "multiplyGradient", "name", "nearest",
    "needsDisplayOnBoundsChange", "needsLayoutOnGeometryChange", "none", "oldestFirst", "oldestLast",
    "onOrderIn", "onOrderOut", "opacity", "opaque", "origin", "outline", "paced", "pageCurl", "path",
    "plusL", "point", "points", "position", "preservesDepth", "push", "radial", "rasterizationEnabled",
    "rasterizationScale", "reactsToCollisions", "rectangle", "redRange", "redSpeed", "reflection",
    "removedOnCompletion", "renderMode", "repeatCount", "repeatDuration", "resize", "resizeAspect",
    "resizeAspectFill", "restLength", "reveal", "right", "rotation", "rotationMode", "roundsToInteger",
    "scale", "scaleRange", "scaleSpeed", "scrollMode", "seed", "shadowColor", "shadowOffset",
    "shadowOpacity", "shadowRadius", "shapeTransform", "size", "sizeRequisition", "sortsSublayers",
    "sourceAtop", "sourceIn", "sourceLayer", "sourcePoints", "sourceOut", "sourceOver", "spacing",
    "speed", "sphere", "spin", "spinRange", "springs", "springScale", "start", "startAngle",
    "startPoint", "startProgress", "stiffness", "string", "strokeColor", "style", "sublayerTransform",
    "sublayers", "subtype", "superlayer", "surface", "tableColumn", "tableColumns", "tableRow",
    "tableRows", "targetSuperlayer", "tileSize", "timeOffset", "timeStep", "timingFunction",
    "timingFunctions", "toValue", "top", "topLeft", "topRight", "trackingMode", "transform",
    "transition", "transitionFlags", "translation", "trilinear", "truncationMode", "truncationString",
    "type", "unordered", "value", "valueFunction", "values", "velocity", "velocityRange", "vertical",
    "vertically", "volume", "width", "wrapped", "wrappedDirection", "wrappedOrigin", "x",
    "xAcceleration", "xor", "xy", "y", "yAcceleration", "z", "zAcceleration", "zPosition",
};

// Turns a string into something EXPECT_EQ can compare and print. A null reference becomes
// "(null)", which is this helper's own marker, whereas "<nil>" and "<unknown>" are real strings
// returned by TNAtomGetString. The string is only read, so the caller still has to release it if
// it owns it.
std::string text(OBStringRef string)
{
    char buffer[256];
    if (!string)
        return "(null)";
    return OBStringGetCString(string, buffer, sizeof buffer, kOBStringEncodingUTF8) ? buffer : "(unconvertible)";
}

// The caller owns the result and must release it. The text passes through c_str(), so it would end
// at an embedded zero byte.
OBStringRef make(const std::string &value)
{
    return OBStringCreateWithCString(nullptr, value.c_str(), kOBStringEncodingUTF8);
}

} // namespace

// Runs first: nothing before it in this program interns a new name.
TEST(Atoms, TheFirstNewNameIs317)
{
    EXPECT_EQ(text(TNAtomGetString(316)), "(null)");
    // With no dynamic name yet, 317 counts as out of range. Once the first name exists, a free
    // number nearby reads as null instead, which is what 319 shows further down.
    EXPECT_EQ(text(TNAtomGetString(317)), "<unknown>") << "beyond the first string array";
    OBStringRef name = make("aFirstDynamicName");
    // False means look up only, so a missing name gives 0. True adds the name when it is missing.
    EXPECT_EQ(TNInternAtom(name, false), 0u);
    EXPECT_EQ(text(TNAtomGetString(317)), "<unknown>") << "a failed look-up adds nothing";
    EXPECT_EQ(TNInternAtom(name, true), 317u);
    EXPECT_EQ(TNInternAtom(name, false), 317u);
    EXPECT_EQ(TNInternAtomWithCString("aSecondDynamicName"), 318u);
    EXPECT_EQ(text(TNAtomGetString(317)), "aFirstDynamicName");
    EXPECT_EQ(text(TNAtomGetString(318)), "aSecondDynamicName");
    // The same kind of unused number as 317 was at the start, but now a string array exists and
    // 319 falls on an empty slot in it, so the answer is null and not "<unknown>".
    EXPECT_EQ(text(TNAtomGetString(319)), "(null)") << "not assigned yet";
    EXPECT_EQ(text(TNAtomGetString(316)), "(null)");
    OBRelease(name);
}

TEST(Atoms, EveryBuiltInNameHasItsNumber)
{
    for (TNAtom atom = 1; atom <= 315; ++atom) {
        const char *name = kBuiltIn[atom - 1];
        OBStringRef string = make(name);
        // A built-in name must give its fixed number by all three routes. Passing true must find
        // the existing entry too, not add a second one from 317 upwards.
        EXPECT_EQ(TNInternAtom(string, false), atom) << name;
        EXPECT_EQ(TNInternAtom(string, true), atom) << name;
        EXPECT_EQ(TNInternAtomWithCString(name), atom) << name;
        EXPECT_EQ(text(TNAtomGetString(atom)), name);
        // Compares the references, not the text: two reads of one atom must return the same string
        // object.
        EXPECT_EQ(TNAtomGetString(atom), TNAtomGetString(atom)) << "one string per atom";
        OBRelease(string);
    }
    // The places where the numbering leaves byte order.
    EXPECT_EQ(TNInternAtomWithCString("appliesY"), 18u);
    // In byte order an upper-case S sorts before X and Y, yet appliesScale follows appliesY.
    // Likewise inputAmount comes after the instance names, sourcePoints before sourceOut, and
    // springScale after springs. A lookup that took the numbering to be sorted could miss such
    // names, and sorting the table would renumber them.
    EXPECT_EQ(TNInternAtomWithCString("appliesScale"), 19u);
    EXPECT_EQ(TNInternAtomWithCString("instanceTransform"), 135u);
    EXPECT_EQ(TNInternAtomWithCString("inputAmount"), 136u);
    EXPECT_EQ(TNInternAtomWithCString("sourcePoints"), 248u);
    EXPECT_EQ(TNInternAtomWithCString("springScale"), 257u);
}

TEST(Atoms, SpecialNumbers)
{
    // A null name gives 0 even when adding is allowed, so 0 can stand for "no atom". Reading 0
    // back still gives a string, "<nil>", unlike 316.
    EXPECT_EQ(TNInternAtom(nullptr, true), 0u);
    EXPECT_EQ(TNInternAtomWithCString(nullptr), 0u);
    EXPECT_EQ(text(TNAtomGetString(0)), "<nil>");
    EXPECT_EQ(text(TNAtomGetString(316)), "(null)");
    EXPECT_EQ(text(TNAtomGetString(0x7fffffff)), "<unknown>");
    // As a signed 32-bit number this would be -1, so a range check done with signed arithmetic
    // could take it for a small index.
    EXPECT_EQ(text(TNAtomGetString(0xffffffff)), "<unknown>");
}

TEST(Atoms, NamesThatAreNotBuiltIn)
{
    // The first three are near misses of "opacity": another case, one letter short, one letter
    // long. They catch a lookup that ignores case or compares only a prefix.
    const char *const names[] = {
        "Opacity",                        // case matters
        "opacit",
        "opacityX",
        "",
        "needsLayoutOnGeometryChangeX",   // 28 bytes, longer than any built-in name
        "a name of more than sixty-four bytes, which no built-in name ever is",
        "\xc3\xa9tiquette",
    };
    std::set<TNAtom> seen;
    for (const char *name : names) {
        const TNAtom atom = TNInternAtomWithCString(name);
        // The exact number depends on how many names earlier tests added, so only the lower bound
        // is fixed.
        EXPECT_GE(atom, 317u) << name;
        // The insertion fails if two different names were given the same atom.
        EXPECT_TRUE(seen.insert(atom).second) << name;
        EXPECT_EQ(text(TNAtomGetString(atom)), name);
        // A separate string object with the same text. Looking it up without adding shows that
        // names are matched by content, not by reference.
        OBStringRef string = make(name);
        EXPECT_EQ(TNInternAtom(string, false), atom) << "equal text, one atom";
        OBRelease(string);
    }
    // The bytes 0xff and 0xfe do not occur in UTF-8, so no name can be made from them and the
    // result is 0, as for a null name.
    EXPECT_EQ(TNInternAtomWithCString("\xff\xfe"), 0u) << "not valid text";
}

TEST(Atoms, InterningKeepsAnImmutableCopy)
{
    OBMutableStringRef changing = OBStringCreateMutable(nullptr, 0);
    OBStringAppend(changing, OBSTR("mutableName"));
    const TNAtom atom = TNInternAtom(changing, true);
    // If the table had merely retained the caller's string, this would turn the atom's text into
    // "mutableNameChanged", and the lookup of "mutableName" below would no longer find it.
    OBStringAppend(changing, OBSTR("Changed"));
    EXPECT_EQ(text(TNAtomGetString(atom)), "mutableName");
    EXPECT_EQ(TNInternAtomWithCString("mutableName"), atom);
    OBRelease(changing);
}

TEST(Atoms, GrowingKeepsEveryEarlierString)
{
    std::vector<std::pair<TNAtom, std::string>> made;
    for (int i = 0; i < 1500; ++i) {
        const std::string name = "grown" + std::to_string(i);
        made.emplace_back(TNInternAtomWithCString(name.c_str()), name);
    }
    // New names take consecutive numbers. This holds because none of the "grown" names was
    // interned earlier and no other thread is adding names here.
    for (size_t i = 1; i < made.size(); ++i)
        ASSERT_EQ(made[i].first, made[i - 1].first + 1);
    // Reads back only after all 1500 additions, so strings stored before the array grew are
    // checked after it has grown.
    for (const auto &entry : made)
        ASSERT_EQ(text(TNAtomGetString(entry.first)), entry.second);
    EXPECT_EQ(text(TNAtomGetString(1)), "DODFunction");
}

TEST(Atoms, ConcurrentInterningGivesOneNumberPerName)
{
    // Several threads intern overlapping names while others read strings of known atoms, so the
    // string array grows under the readers.
    const int writers = 4, readers = 2, names = 2000;
    // Sized before the threads start, and each writer fills only its own row, so the results need
    // no lock. The column is the number in the name, not the loop step, which lets the rows be
    // compared directly.
    std::vector<std::vector<TNAtom>> atoms(writers, std::vector<TNAtom>(names));
    // Interned before the threads start, so readers may expect its string at any moment. The race
    // names then take the numbers from known + 1.
    const TNAtom known = TNInternAtomWithCString("knownBeforeTheRace");
    // Starts at the full count, not at zero, so that readers cannot stop before the writers have
    // begun.
    std::atomic<int> writing{writers};
    std::atomic<int> bad_reads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < names; ++i) {
                // Writers walk the names in different orders.
                const int n = (t % 2) ? names - 1 - i : i;
                const std::string name = "race" + std::to_string(n);
                // One writer uses the string object entry point, so both ways of interning compete
                // for the same names.
                if (t == 3) {
                    OBStringRef string = make(name);
                    atoms[t][n] = TNInternAtom(string, true);
                    OBRelease(string);
                } else {
                    atoms[t][n] = TNInternAtomWithCString(name.c_str());
                }
            }
            --writing;
        });
    for (int t = 0; t < readers; ++t)
        threads.emplace_back([&] {
            unsigned probe = 0;
            // The test comes after the body, so a reader makes at least one pass even if the
            // writers finish first.
            do {
                if (text(TNAtomGetString(known)) != "knownBeforeTheRace" ||
                    text(TNAtomGetString(198)) != "opacity")
                    ++bad_reads;
                // Strings just being added: null or their text, never anything else.
                text(TNAtomGetString(known + 1 + (probe++ % (names + 10))));
            } while (writing.load() > 0);
        });
    // Joining comes before any check: it makes the writers' rows visible here and keeps the
    // captured locals alive while threads use them.
    for (auto &thread : threads)
        thread.join();

    EXPECT_EQ(bad_reads.load(), 0);
    std::set<TNAtom> distinct;
    for (int n = 0; n < names; ++n) {
        for (int t = 1; t < writers; ++t)
            ASSERT_EQ(atoms[t][n], atoms[0][n]) << n;
        ASSERT_GE(atoms[0][n], 317u);
        distinct.insert(atoms[0][n]);
        ASSERT_EQ(text(TNAtomGetString(atoms[0][n])), "race" + std::to_string(n));
    }
    // The loop showed that the writers agree on each name; 2000 distinct numbers show that no two
    // names share one.
    EXPECT_EQ(distinct.size(), size_t(names));
}

TEST(Atoms, DictionaryKeyCallbacksDescribeAtomsByTheirStrings)
{
    const OBDictionaryKeyCallBacks &callbacks = kTNAtomOBDictionaryKeyCallbacks;
    EXPECT_EQ(callbacks.version, 0);
    // Without retain, release, equal and hash functions the dictionary treats a key as a bare
    // value. That is needed here, because a key such as 198 is a number cast to a pointer and must
    // not be dereferenced.
    EXPECT_EQ(callbacks.retain, nullptr);
    EXPECT_EQ(callbacks.release, nullptr);
    EXPECT_EQ(callbacks.equal, nullptr);
    EXPECT_EQ(callbacks.hash, nullptr);
    ASSERT_NE(callbacks.copyDescription, nullptr);
    OBStringRef description = callbacks.copyDescription(reinterpret_cast<const void *>(uintptr_t(10)));
    EXPECT_EQ(text(description), "anchorPoint");
    // The description callback hands over a reference that the caller has to release.
    OBRelease(description);
    EXPECT_EQ(callbacks.copyDescription(reinterpret_cast<const void *>(uintptr_t(316))), nullptr);

    // Keys are plain numbers in a dictionary.
    OBMutableDictionaryRef dictionary = OBDictionaryCreateMutable(nullptr, 0, &callbacks, nullptr);
    OBDictionarySetValue(dictionary, reinterpret_cast<const void *>(uintptr_t(198)), OBSTR("value"));
    // Compares references, so it relies on both uses of the literal giving the same object and on
    // the dictionary storing it without a copy.
    EXPECT_EQ(OBDictionaryGetValue(dictionary, reinterpret_cast<const void *>(uintptr_t(198))), OBSTR("value"));
    EXPECT_EQ(OBDictionaryGetValue(dictionary, reinterpret_cast<const void *>(uintptr_t(199))), nullptr);
    OBRelease(dictionary);
}
