#ifndef ORELITH_TNXANIMATION_H
#define ORELITH_TNXANIMATION_H

/* Animations of the object interface: the host's description of a basic animation (from, to and by
   values), a keyframe animation (values, key times, a path), a transition, or a group. A passive
   record: it takes effect when added to a layer (TNXLayerAddAnimation), which converts it as it is
   then; later changes do not reach an animation already added. */

#include <Orelith/TNBase.h>
#include <Orelith/TNXObject.h>
#include <Dravia/DRPath.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBString.h>

TN_EXTERN_C_BEGIN

/* The four classes; TNXAnimationCreate compares its argument with them by value. */
TN_EXTERN const OBStringRef kTNXBasicAnimation;
TN_EXTERN const OBStringRef kTNXKeyframeAnimation;
TN_EXTERN const OBStringRef kTNXTransition;
TN_EXTERN const OBStringRef kTNXAnimationGroup;

/* Calculation modes, rotation modes, transition types and subtypes. */
TN_EXTERN const OBStringRef kTNXAnimationLinear;
TN_EXTERN const OBStringRef kTNXAnimationDiscrete;
TN_EXTERN const OBStringRef kTNXAnimationPaced;
TN_EXTERN const OBStringRef kTNXAnimationRotateAuto;
TN_EXTERN const OBStringRef kTNXAnimationRotateAutoReverse;
TN_EXTERN const OBStringRef kTNXTransitionFade;
TN_EXTERN const OBStringRef kTNXTransitionMoveIn;
TN_EXTERN const OBStringRef kTNXTransitionPush;
TN_EXTERN const OBStringRef kTNXTransitionReveal;
TN_EXTERN const OBStringRef kTNXTransitionFromRight;
TN_EXTERN const OBStringRef kTNXTransitionFromLeft;
TN_EXTERN const OBStringRef kTNXTransitionFromTop;
TN_EXTERN const OBStringRef kTNXTransitionFromBottom;

/* A new animation of a class above (enabled and removed on completion); null for any other string. */
TN_EXPORT TNXAnimationRef TNXAnimationCreate(OBStringRef animationClass);
/* The class constant of the animation. */
TN_EXPORT OBStringRef TNXAnimationGetClass(TNXAnimationRef animation);

TN_EXPORT bool TNXAnimationIsEnabled(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetEnabled(TNXAnimationRef animation, bool enabled);
TN_EXPORT bool TNXAnimationIsAdditive(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetAdditive(TNXAnimationRef animation, bool additive);
TN_EXPORT bool TNXAnimationIsCumulative(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetCumulative(TNXAnimationRef animation, bool cumulative);
TN_EXPORT bool TNXAnimationIsRemovedOnCompletion(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetRemovedOnCompletion(TNXAnimationRef animation, bool removed);
/* Basic animations only: others ignore the setter and read false. */
TN_EXPORT bool TNXAnimationGetRoundsToInteger(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetRoundsToInteger(TNXAnimationRef animation, bool rounds);

/* Properties; each can be set on every class, the conversion reads those of the animation's class.
   Getters return the default while unset: duration HUGE_VAL, speed 1, end progress 1, else 0, false
   or null. Strings and arrays are kept as immutable copies, other objects retained. */
TN_EXPORT double TNXAnimationGetBeginTime(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetBeginTime(TNXAnimationRef animation, double value);
TN_EXPORT double TNXAnimationGetDuration(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetDuration(TNXAnimationRef animation, double value);
TN_EXPORT float TNXAnimationGetSpeed(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetSpeed(TNXAnimationRef animation, float value);
TN_EXPORT double TNXAnimationGetTimeOffset(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetTimeOffset(TNXAnimationRef animation, double value);
TN_EXPORT float TNXAnimationGetRepeatCount(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetRepeatCount(TNXAnimationRef animation, float value);
TN_EXPORT double TNXAnimationGetRepeatDuration(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetRepeatDuration(TNXAnimationRef animation, double value);
TN_EXPORT bool TNXAnimationGetAutoreverses(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetAutoreverses(TNXAnimationRef animation, bool value);
TN_EXPORT OBStringRef TNXAnimationGetFillMode(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetFillMode(TNXAnimationRef animation, OBStringRef value);
TN_EXPORT TNXTimingFunctionRef TNXAnimationGetTimingFunction(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetTimingFunction(TNXAnimationRef animation, TNXTimingFunctionRef value);
TN_EXPORT double TNXAnimationGetFrameInterval(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetFrameInterval(TNXAnimationRef animation, double value);
TN_EXPORT OBStringRef TNXAnimationGetKeyPath(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetKeyPath(TNXAnimationRef animation, OBStringRef value);
TN_EXPORT TNXValueFunctionRef TNXAnimationGetValueFunction(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetValueFunction(TNXAnimationRef animation, TNXValueFunctionRef value);
TN_EXPORT OBTypeRef TNXAnimationGetFromValue(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetFromValue(TNXAnimationRef animation, OBTypeRef value);
TN_EXPORT OBTypeRef TNXAnimationGetToValue(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetToValue(TNXAnimationRef animation, OBTypeRef value);
TN_EXPORT OBTypeRef TNXAnimationGetByValue(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetByValue(TNXAnimationRef animation, OBTypeRef value);
TN_EXPORT float TNXAnimationGetStartAngle(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetStartAngle(TNXAnimationRef animation, float value);
TN_EXPORT float TNXAnimationGetEndAngle(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetEndAngle(TNXAnimationRef animation, float value);
TN_EXPORT OBArrayRef TNXAnimationGetValues(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetValues(TNXAnimationRef animation, OBArrayRef value);
TN_EXPORT DRPathRef TNXAnimationGetPath(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetPath(TNXAnimationRef animation, DRPathRef value);
TN_EXPORT OBArrayRef TNXAnimationGetKeyTimes(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetKeyTimes(TNXAnimationRef animation, OBArrayRef value);
TN_EXPORT OBArrayRef TNXAnimationGetTimingFunctions(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetTimingFunctions(TNXAnimationRef animation, OBArrayRef value);
TN_EXPORT OBStringRef TNXAnimationGetCalculationMode(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetCalculationMode(TNXAnimationRef animation, OBStringRef value);
TN_EXPORT OBStringRef TNXAnimationGetRotationMode(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetRotationMode(TNXAnimationRef animation, OBStringRef value);
TN_EXPORT OBStringRef TNXAnimationGetType(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetType(TNXAnimationRef animation, OBStringRef value);
TN_EXPORT OBStringRef TNXAnimationGetSubtype(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetSubtype(TNXAnimationRef animation, OBStringRef value);
TN_EXPORT float TNXAnimationGetStartProgress(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetStartProgress(TNXAnimationRef animation, float value);
TN_EXPORT float TNXAnimationGetEndProgress(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetEndProgress(TNXAnimationRef animation, float value);
TN_EXPORT OBTypeRef TNXAnimationGetFilter(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetFilter(TNXAnimationRef animation, OBTypeRef value);
TN_EXPORT OBArrayRef TNXAnimationGetAnimations(TNXAnimationRef animation);
TN_EXPORT void TNXAnimationSetAnimations(TNXAnimationRef animation, OBArrayRef value);

/* The animation as a render animation (release it with TNRenderRelease) with every property its
   class reads, or null when memory is short. */
TN_EXPORT void *TNXAnimationCopyRenderAnimation(TNXAnimationRef animation);

TN_EXTERN_C_END

#endif
