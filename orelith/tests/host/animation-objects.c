/* Animations, filters, timing functions, value functions and vectors as a host uses them: public
   headers, liborelith, plain C. */
#define _GNU_SOURCE
#include <Orelith/TNAtom.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXAnimation.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXFilter.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>
#include <Dravia/DRColor.h>
#include <Dravia/DRPath.h>
#include <Dravia/DRRegion.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>

#include <math.h>
#include <stdbool.h>
#include <string.h>

#include "host-capture.h"
#include "host-check.h"

#include <Orelith/TNRender.h>

/* Sets and reads back the public animation, timing, value function, vector and filter objects,
   then plays an opacity animation through a layer, a context and render updates at chosen times.
   The object tests each make and release what they need and use no context. Strings from text
   belong to the caller; being separate from the exported constants, they show that names are
   matched by content. In the last test the order matters: layer changes reach the render side by a
   flush, and each update looks at the state committed so far. */
static OBStringRef text(const char *s)
{
    return OBStringCreateWithCString(NULL, s, kOBStringEncodingDefault8Bit);
}

/* Covers the defaults of a new animation, the refusal of a name that is not an animation class,
   and a property whose setter depends on the class. */
static void new_animations(void)
{
    TNXAnimationRef a = TNXAnimationCreate(kTNXBasicAnimation);
    CHECK(a != NULL);
    CHECK(TNXAnimationIsEnabled(a) && TNXAnimationIsRemovedOnCompletion(a));
    CHECK(!TNXAnimationIsAdditive(a) && !TNXAnimationIsCumulative(a));
    CHECK(TNXAnimationGetEndProgress(a) == 1.0f);
    /* A duration that was not set reads as HUGE_VAL, not as zero. */
    CHECK(TNXAnimationGetDuration(a) == HUGE_VAL);
    CHECK(TNXAnimationGetSpeed(a) == 1.0f);
    TNXAnimationSetRoundsToInteger(a, true);
    CHECK(TNXAnimationGetRoundsToInteger(a));
    OBRelease(a);

    OBStringRef layer_class = text("kTNXLayer");
    /* The refused name gives null, so there is no animation to release. */
    CHECK(TNXAnimationCreate(layer_class) == NULL);
    OBRelease(layer_class);

    /* An equal string gives the exported constant back. */
    OBStringRef keyframe_name = text("kTNXKeyframeAnimation");
    TNXAnimationRef k = TNXAnimationCreate(keyframe_name);
    /* This compares pointers, so a string with merely the same characters would not pass. */
    CHECK(k != NULL && TNXAnimationGetClass(k) == kTNXKeyframeAnimation);
    TNXAnimationSetRoundsToInteger(k, true);
    /* The same setter worked on the basic animation above; a keyframe animation ignores it and
       still reads false. */
    CHECK(!TNXAnimationGetRoundsToInteger(k));
    OBRelease(keyframe_name);
    OBRelease(k);
}

/* Puts every property on one transition, including a key path, a calculation mode and keyframe
   values, so these are stored whatever the class. The numbers differ from one another, so a getter
   that read the wrong field would be noticed. */
static void properties_round_trip(void)
{
    TNXAnimationRef a = TNXAnimationCreate(kTNXTransition);
    TNXAnimationSetBeginTime(a, 1.5);
    TNXAnimationSetDuration(a, 2.5);
    TNXAnimationSetSpeed(a, 0.5f);
    TNXAnimationSetTimeOffset(a, 0.25);
    TNXAnimationSetRepeatCount(a, 3);
    TNXAnimationSetRepeatDuration(a, 7);
    TNXAnimationSetAutoreverses(a, true);
    TNXAnimationSetFrameInterval(a, 0.125);
    TNXAnimationSetStartAngle(a, 0.75f);
    TNXAnimationSetEndAngle(a, -0.75f);
    TNXAnimationSetStartProgress(a, 0.2f);
    TNXAnimationSetEndProgress(a, 0.8f);
    CHECK(TNXAnimationGetBeginTime(a) == 1.5 && TNXAnimationGetDuration(a) == 2.5);
    CHECK(TNXAnimationGetSpeed(a) == 0.5f && TNXAnimationGetTimeOffset(a) == 0.25);
    CHECK(TNXAnimationGetRepeatCount(a) == 3 && TNXAnimationGetRepeatDuration(a) == 7);
    CHECK(TNXAnimationGetAutoreverses(a) && TNXAnimationGetFrameInterval(a) == 0.125);
    CHECK(TNXAnimationGetStartAngle(a) == 0.75f && TNXAnimationGetEndAngle(a) == -0.75f);
    CHECK(TNXAnimationGetStartProgress(a) == 0.2f && TNXAnimationGetEndProgress(a) == 0.8f);

    OBStringRef strings[6];
    const char *names[6] = {"forwards", "opacity", "paced", "rotateAuto", "push", "fromTop"};
    for (int i = 0; i < 6; ++i)
        strings[i] = text(names[i]);
    TNXAnimationSetFillMode(a, strings[0]);
    TNXAnimationSetKeyPath(a, strings[1]);
    TNXAnimationSetCalculationMode(a, strings[2]);
    TNXAnimationSetRotationMode(a, strings[3]);
    TNXAnimationSetType(a, strings[4]);
    TNXAnimationSetSubtype(a, strings[5]);
    /* The getters stand in the same order as names and the setter calls above; the loop pairs them
       by index, so a new entry has to be added in all three places. */
    OBStringRef (*getters[6])(TNXAnimationRef) = {TNXAnimationGetFillMode, TNXAnimationGetKeyPath,
                                                  TNXAnimationGetCalculationMode, TNXAnimationGetRotationMode,
                                                  TNXAnimationGetType, TNXAnimationGetSubtype};
    for (int i = 0; i < 6; ++i) {
        /* Strings are compared by content, so the test does not demand that the animation keep the
           very object it was given. */
        CHECK(getters[i](a) && OBEqual(getters[i](a), strings[i]));
        OBRelease(strings[i]);
    }

    TNXTimingFunctionRef ease = TNXTimingFunctionGetFunctionWithName(kTNXTimingFunctionEaseIn);
    TNXAnimationSetTimingFunction(a, ease);
    /* Here the pointer itself must come back. The function came from a Get call, so the test holds
       no reference of its own to release. */
    CHECK(TNXAnimationGetTimingFunction(a) == ease);
    TNXValueFunctionRef scale = TNXValueFunctionGetFunctionWithName(kTNXValueFunctionScale);
    TNXAnimationSetValueFunction(a, scale);
    CHECK(TNXAnimationGetValueFunction(a) == scale);
    const float one = 1, two[2] = {1, 2};
    TNXVectorRef from = TNXVectorCreate(1, &one), to = TNXVectorCreate(2, two);
    TNXAnimationSetFromValue(a, from);
    TNXAnimationSetToValue(a, to);
    TNXAnimationSetByValue(a, from);
    /* The values must be the same objects, not equal copies. One vector serves as both the from
       and the by value. */
    CHECK(TNXAnimationGetFromValue(a) == from && TNXAnimationGetToValue(a) == to && TNXAnimationGetByValue(a) == from);
    DRMutablePathRef path = DRPathCreateMutable();
    TNXAnimationSetPath(a, path);
    CHECK(TNXAnimationGetPath(a) == path);
    TNXFilterRef filter = TNXFilterCreate(kTNXTransitionFade);
    TNXAnimationSetFilter(a, filter);
    CHECK(TNXAnimationGetFilter(a) == filter);

    /* Copied arrays ignore the host's later changes. */
    OBMutableArrayRef values = OBArrayCreateMutable(NULL, 0, &kOBTypeArrayCallBacks);
    /* The same array of one vector goes to all four setters, even those for key times and timing
       functions, because only its count is looked at later. */
    OBArrayAppendValue(values, from);
    TNXAnimationSetValues(a, values);
    TNXAnimationSetKeyTimes(a, values);
    TNXAnimationSetTimingFunctions(a, values);
    TNXAnimationSetAnimations(a, values);
    /* The host's array now holds two values, while each array read back below must still hold one. */
    OBArrayAppendValue(values, to);
    OBArrayRef (*arrays[4])(TNXAnimationRef) = {TNXAnimationGetValues, TNXAnimationGetKeyTimes,
                                                TNXAnimationGetTimingFunctions, TNXAnimationGetAnimations};
    for (int i = 0; i < 4; ++i)
        CHECK(arrays[i](a) && OBArrayGetCount(arrays[i](a)) == 1);
    OBRelease(values);
    OBRelease(from);
    OBRelease(to);
    DRPathRelease(path);
    OBRelease(filter);
    OBRelease(a);
}

/* Looks functions up by constant, by equal string and by unknown name, and compares a looked-up
   function with one made from the same control points. */
static void timing_and_value_functions(void)
{
    TNXTimingFunctionRef ease = TNXTimingFunctionGetFunctionWithName(kTNXTimingFunctionEaseIn);
    OBStringRef name = text("easeIn");
    CHECK(ease != NULL && TNXTimingFunctionGetFunctionWithName(name) == ease);
    OBRelease(name);
    /* The coordinates are indexed in the order x1, y1, x2, y2, here 0.42, 0, 1, 1. Index 4 is past
       the end and reads as 0. */
    CHECK(TNXTimingFunctionGetControlPoint(ease, 0) == 0.42f);
    CHECK(TNXTimingFunctionGetControlPoint(ease, 3) == 1.0f);
    CHECK(TNXTimingFunctionGetControlPoint(ease, 4) == 0.0f);
    OBStringRef unknown = text("bounce");
    /* An unknown name gives null for both kinds of function; no default takes its place. */
    CHECK(TNXTimingFunctionGetFunctionWithName(unknown) == NULL);
    CHECK(TNXValueFunctionGetFunctionWithName(unknown) == NULL);
    OBRelease(unknown);
    TNXTimingFunctionRef made = TNXTimingFunctionCreate(0.42f, 0, 1, 1);
    /* A function built by hand is equal by content, which OBEqual shows; unlike the shared named
       one, it must be released. */
    CHECK(OBEqual(made, ease));
    OBRelease(made);

    OBStringRef scale_y = text("scaleY");
    TNXValueFunctionRef f = TNXValueFunctionGetFunctionWithName(scale_y);
    CHECK(f != NULL && f == TNXValueFunctionGetFunctionWithName(kTNXValueFunctionScaleY));
    CHECK(TNXValueFunctionGetName(f) && OBEqual(TNXValueFunctionGetName(f), scale_y));
    OBRelease(scale_y);
}

static void vectors(void)
{
    const float two[2] = {3, 4};
    TNXVectorRef v = TNXVectorCreate(2, two);
    /* Index 2 is one past the last value and reads as 0. */
    CHECK(TNXVectorGetCount(v) == 2 && TNXVectorGetValue(v, 1) == 4 && TNXVectorGetValue(v, 2) == 0);
    /* The nines make the filling visible: asking for five values of a vector of two must overwrite
       the last three with zeros. */
    float five[5] = {9, 9, 9, 9, 9};
    TNXVectorCopyValues(v, 5, five);
    CHECK(five[0] == 3 && five[1] == 4 && five[2] == 0 && five[3] == 0 && five[4] == 0);
    OBRelease(v);
    TNXVectorRef r = TNXVectorCreateRect(DRRectMake(10, 20, 30, 40));
    CHECK(TNXVectorGetValue(r, 0) == 10 && TNXVectorGetValue(r, 1) == 20);
    /* A rectangle is stored as two corners, not as origin and size: 10 + 30 = 40 and 20 + 40 = 60.
       TNXVectorGetRect turns them back into a size. */
    CHECK(TNXVectorGetValue(r, 2) == 40 && TNXVectorGetValue(r, 3) == 60);
    DRRect back = TNXVectorGetRect(r);
    CHECK(back.origin.x == 10 && back.origin.y == 20 && back.size.width == 30 && back.size.height == 40);
    OBRelease(r);
    /* A count without values is refused, but a count of zero needs no values and gives a real,
       empty vector. */
    CHECK(TNXVectorCreate(3, NULL) == NULL);
    TNXVectorRef empty = TNXVectorCreate(0, NULL);
    CHECK(empty != NULL && TNXVectorGetCount(empty) == 0);
    OBRelease(empty);
}

static void filters(void)
{
    OBStringRef type = text("gaussianBlur");
    TNXFilterRef f = TNXFilterCreate(type);
    CHECK(TNXFilterIsEnabled(f));
    CHECK(TNXFilterGetType(f) && OBEqual(TNXFilterGetType(f), type));
    OBStringRef never = text("aKeyNobodyEverUsedBefore");
    CHECK(TNXilterGetValue(f, never) == NULL);
    /* Reading a value under an unknown key must not register that key as an atom, so this lookup
       still finds none. The string must therefore not be used as a key earlier in the program. */
    CHECK(TNInternAtom(never, false) == 0);
    OBStringRef key = text("inputRadius");
    const float radius = 4;
    TNXVectorRef value = TNXVectorCreate(1, &radius);
    TNXFilterSetValue(f, key, value);
    CHECK(TNXilterGetValue(f, key) == value);
    OBStringRef name = text("blur");
    TNXFilterSetName(f, name);
    /* The argument is the string the filter holds at that moment; a setter that let go of the old
       name before taking the new one could be left with a dead string. */
    TNXFilterSetName(f, TNXFilterGetName(f)); /* its own name again */
    CHECK(TNXFilterGetName(f) && OBEqual(TNXFilterGetName(f), name));
    TNXFilterSetEnabled(f, false);
    CHECK(!TNXFilterIsEnabled(f));
    OBRelease(name);
    OBRelease(value);
    OBRelease(key);
    OBRelease(never);
    OBRelease(type);
    OBRelease(f);
}

/* An opacity animation of a layer in a context: the next time and damage at a mid time. */
static void animated_layer_in_a_context(void)
{
    const DRRect view = {{0, 0}, {200, 200}};
    TNXContextRef context = TNXContextCreate(NULL);
    TNRenderContextRef render = TNXContextGetRenderContext(context);
    TNXLayerRef root = TNXLayerCreate(NULL);
    TNXLayerSetBounds(root, DRRectMake(0, 0, 200, 200));
    TNXLayerSetPosition(root, DRPointMake(100, 100));
    TNXLayerRef box = TNXLayerCreate(NULL);
    TNXLayerSetBounds(box, DRRectMake(0, 0, 20, 20));
    TNXLayerSetPosition(box, DRPointMake(60, 60));
    DRColorRef red = DRColorCreateGenericRGB(1, 0, 0, 1);
    TNXLayerSetBackgroundColor(box, red);
    DRColorRelease(red);
    TNXLayerInsertSublayer(root, box, 0);
    TNXContextSetLayer(context, root);
    TNXContextFlush(context);
    /* This first update takes up the damage of the initial commit. Without it, the region checked
       at time 12 could cover the whole tree instead of just the animated box. */
    TNRenderUpdateRef update = TNRenderUpdateBegin(NULL, 0, 0, NULL, 0, &view);
    TNRenderUpdateAddContext(update, render);
    TNRenderUpdateFinish(update);

    TNXAnimationRef fade = TNXAnimationCreate(kTNXBasicAnimation);
    OBStringRef opacity = text("opacity");
    TNXAnimationSetKeyPath(fade, opacity);
    const float zero = 0, full = 1;
    TNXVectorRef from = TNXVectorCreate(1, &zero), to = TNXVectorCreate(1, &full);
    TNXAnimationSetFromValue(fade, from);
    TNXAnimationSetToValue(fade, to);
    /* The animation runs from 10 to 14, and the updates below look before, during and after that
       span. */
    TNXAnimationSetBeginTime(fade, 10);
    TNXAnimationSetDuration(fade, 4);
    /* The string opacity serves twice, as the key path set above and as the key under which the
       layer keeps the animation. */
    TNXLayerAddAnimation(box, opacity, fade);
    TNXAnimationSetDuration(fade, 100); /* too late: the added animation keeps its 4 s */
    TNXContextFlush(context);

    update = TNRenderUpdateBegin(NULL, 0, 5, NULL, 0, &view);
    TNRenderUpdateAddContext(update, render);
    /* At time 5 nothing moves yet, so the next time of interest is the start of the animation. */
    CHECK(TNRenderUpdateGetNextTime(update) == 10);
    TNRenderUpdateFinish(update);
    update = TNRenderUpdateBegin(NULL, 0, 12, NULL, 0, &view);
    TNRenderUpdateAddContext(update, render);
    /* While the animation runs, the next time equals the update's own time: another frame is
       wanted at once. */
    CHECK(TNRenderUpdateGetNextTime(update) == 12);
    DRSRegionRef damage = TNRenderUpdateCopyRegion(update);
    /* The box is 20 by 20 and centred on (60, 60), so it covers 50 to 70 on both axes. A change of
       opacity damages that area and no more. */
    DRRect area = {{50, 50}, {20, 20}};
    DRSRegionRef expected = DRSNewRegionWithRect(&area);
    CHECK(damage && DRSEqualRegions(damage, expected));
    DRSReleaseRegion(expected);
    DRSReleaseRegion(damage);
    TNRenderUpdateFinish(update);
    /* The committed layer shows the animation as it was added, not as changed since. */
    capture_begin();
    /* The point (60, 60) is the centre of the box, so the hit test leads to the box and its
       animations are in the text. */
    TNRenderShow(TNRenderContextHitTest(render, 60, 60, 0));
    const char *shown = capture_end();
    CHECK(strstr(shown, "(duration 4)") != NULL);
    CHECK(strstr(shown, "(duration 100)") == NULL);
    /* After its 4 s the animation is gone (removed on completion). */
    update = TNRenderUpdateBegin(NULL, 0, 15, NULL, 0, &view);
    TNRenderUpdateAddContext(update, render);
    /* Time 15 is past the end at 14, and HUGE_VAL says that no later update is needed. */
    CHECK(TNRenderUpdateGetNextTime(update) == HUGE_VAL);
    TNRenderUpdateFinish(update);
    /* Added again under its key, the animation is converted anew and replaces the old one. */
    TNXAnimationSetBeginTime(fade, 20);
    /* The same object now carries the duration of 100 set earlier, so it runs from 20 to 120 and
       is active at 21. Adding it twice under one key must still leave one animation. */
    TNXLayerAddAnimation(box, opacity, fade);
    TNXLayerAddAnimation(box, opacity, fade);
    TNXContextFlush(context);
    update = TNRenderUpdateBegin(NULL, 0, 21, NULL, 0, &view);
    TNRenderUpdateAddContext(update, render);
    TNRenderUpdateFinish(update);
    capture_begin();
    TNRenderShow(TNRenderContextHitTest(render, 60, 60, 0));
    shown = capture_end();
    CHECK(strstr(shown, "(duration 100)") != NULL);
    const char *first = strstr(shown, "basic-animation");
    /* The second search starts one character after the first match, so finding nothing proves that
       the name occurs exactly once. */
    CHECK(first != NULL && strstr(first + 1, "basic-animation") == NULL);

    OBRelease(from);
    OBRelease(to);
    OBRelease(opacity);
    OBRelease(fade);
    OBRelease(box);
    OBRelease(root);
    TNXContextInvalidate(context);
    OBRelease(context);
}

int main(void)
{
    new_animations();
    properties_round_trip();
    timing_and_value_functions();
    vectors();
    filters();
    animated_layer_in_a_context();
    return host_check_status();
}
