/*
 * Checks how layer objects record changes to their appearance, their display state and their
 * animations, mostly without a context. A setter marks a change group on its layer and flags the
 * layer and its parent for commit, so tests first clear the marks a new layer starts with and then
 * look at what one call adds. Display requests use separate flags, and a display pass either gives
 * a layer a store or drops its contents. Animations added to a detached layer wait on it until it
 * joins a context. Reference counts and captured stderr text show what was kept, given back or
 * warned about.
 */
#include "objects/animation-object.h"
#include "render/model/atom-names.h"
#include "objects/context-object.h"
#include "objects/interface-class.h"
#include "render/model/layer-atoms.h"
#include "objects/layer-object.h"

#include "../render/render-test-support.h"

#include <Dravia/Dravia.h>
#include <Obrion/OBArray.h>
#include <Obrion/OBNumber.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace TN;
using RenderTest::StderrCapture;

namespace {

// Makes the layer look committed, so that whatever is marked afterwards comes from the call under
// test. Only the two commit bits of flags_b are cleared: the bits that record which properties are
// present stay, and so do the display flags in flags_c.
void settle_appearance(TNXLayer *layer)
{
    layer->changes = 0;
    layer->flags_b &= uint8_t(~(kLayerNeedsCommit | kLayerDescendantNeedsCommit));
}

// The caller owns the string returned. Each call asks for a new string, which lets tests pass
// equal keys that were created separately.
OBStringRef text(const char *s)
{
    return OBStringCreateWithCString(nullptr, s, kOBStringEncodingDefault8Bit);
}

// Guards the pairing of atom constants with the static name table: an entry added or moved on one
// side only would make the constants after it resolve to the wrong names.
TEST(LayerAtoms, EveryConstantNamesItsProperty)
{
    const struct {
        TNAtom atom;
        const char *name;
    } atoms[] = {
        {kAtomBackgroundFilters, "backgroundFilters"}, {kAtomBorderColor, "borderColor"},
        {kAtomBorderWidth, "borderWidth"},             {kAtomCompositingFilter, "compositingFilter"},
        {kAtomContentsCenter, "contentsCenter"},       {kAtomContentsRect, "contentsRect"},
        {kAtomContentsTransform, "contentsTransform"}, {kAtomCornerRadius, "cornerRadius"},
        {kAtomFilters, "filters"},                     {kAtomLanczos, "lanczos"},
        {kAtomMagnificationFilter, "magnificationFilter"},
        {kAtomMinificationFilter, "minificationFilter"},
        {kAtomMinificationFilterBias, "minificationFilterBias"},
        {kAtomName, "name"},                           {kAtomShadowColor, "shadowColor"},
        {kAtomShadowOffset, "shadowOffset"},           {kAtomShadowOpacity, "shadowOpacity"},
        {kAtomShadowRadius, "shadowRadius"},           {kAtomTrilinear, "trilinear"},
    };
    for (const auto &a : atoms)
        EXPECT_STREQ(static_atom_name(a.atom), a.name);
}

// One setter call and its expected marks. The change field is the whole expected value of the
// layer's change bits, not just one bit that must be among them; has_flag_b is what flags_b must
// hold besides the commit bits, or 0 for nothing.
struct AppearanceSetterCase {
    const char *name;
    std::function<void(TNXLayerRef)> set;
    uint32_t change;
    uint8_t has_flag_b;
};

// Created once and kept for the life of the process, so callers must not release it. Each call
// returns the same pointer, which the tests rely on when they set the same contents twice or
// compare contents by address.
DRColorRef red()
{
    static DRColorRef color = DRColorCreateGenericRGB(1, 0, 0, 1);
    return color;
}

TEST(LayerAppearance, EverySetterMarksItsGroup)
{
    const DRRect half = {{0, 0}, {0.5f, 0.5f}};
    // Hidden and opacity are marked with the position group, not with appearance. Some rows pass a
    // value of an unrelated kind, such as a colour for the compositing filter, because only the
    // marking is checked.
    const AppearanceSetterCase setters[] = {
        {"contents", [](TNXLayerRef l) { TNXLayerSetContents(l, red()); }, kLayerChangeContents, 0},
        {"contentsRect", [&](TNXLayerRef l) { TNXLayerSetContentsRect(l, half); }, kLayerChangeContentsRect,
         kLayerHasContentsRect},
        {"contentsCenter", [&](TNXLayerRef l) { TNXLayerSetContentsCenter(l, half); }, kLayerChangeContentsCenter,
         kLayerHasContentsCenter},
        {"contentsGravity", [](TNXLayerRef l) { TNXLayerSetContentsGravity(l, kTNXGravityTop); },
         kLayerChangeAppearance, 0},
        {"contentsTransform",
         [](TNXLayerRef l) { TNXLayerSetContentsTransform(l, DRAffineTransformMakeScale(2, 2)); },
         kLayerChangeContentsTransform, kLayerHasContentsTransform},
        {"minificationFilter", [](TNXLayerRef l) { TNXLayerSetMinificationFilter(l, kTNXFilterNearest); },
         kLayerChangeAppearance, 0},
        {"minificationFilterBias", [](TNXLayerRef l) { TNXLayerSetMinificationFilterBias(l, 1); },
         kLayerChangeAppearance, 0},
        {"magnificationFilter", [](TNXLayerRef l) { TNXLayerSetMagnificationFilter(l, kTNXFilterNearest); },
         kLayerChangeAppearance, 0},
        {"hidden", [](TNXLayerRef l) { TNXLayerSetHidden(l, true); }, kLayerChangePosition, 0},
        {"opacity", [](TNXLayerRef l) { TNXLayerSetOpacity(l, 0.5f); }, kLayerChangePosition, 0},
        {"doubleSided", [](TNXLayerRef l) { TNXLayerSetDoubleSided(l, false); }, kLayerChangeAppearance, 0},
        {"edgeAntialiasingMask", [](TNXLayerRef l) { TNXLayerSetEdgeAntialiasingMask(l, 1); },
         kLayerChangeAppearance, 0},
        {"backgroundColor", [](TNXLayerRef l) { TNXLayerSetBackgroundColor(l, red()); }, kLayerChangeAppearance, 0},
        {"cornerRadius", [](TNXLayerRef l) { TNXLayerSetCornerRadius(l, 0); }, kLayerChangeAppearance, 0},
        {"borderWidth", [](TNXLayerRef l) { TNXLayerSetBorderWidth(l, 0); }, kLayerChangeAppearance, 0},
        {"borderColor", [](TNXLayerRef l) { TNXLayerSetBorderColor(l, red()); }, kLayerChangeAppearance, 0},
        {"shadowColor", [](TNXLayerRef l) { TNXLayerSetShadowColor(l, red()); }, kLayerChangeShadow, 0},
        {"shadowOpacity", [](TNXLayerRef l) { TNXLayerSetShadowOpacity(l, 0); }, kLayerChangeShadow, 0},
        {"shadowOffset", [](TNXLayerRef l) { TNXLayerSetShadowOffset(l, DRSize{0, -3}); }, kLayerChangeShadow, 0},
        {"shadowRadius", [](TNXLayerRef l) { TNXLayerSetShadowRadius(l, 3); }, kLayerChangeShadow, 0},
        {"name", [](TNXLayerRef l) { TNXLayerSetName(l, kTNXGravityTop); }, kLayerChangeAppearance, 0},
        {"compositingFilter", [](TNXLayerRef l) { TNXLayerSetCompositingFilter(l, red()); },
         kLayerChangeCompositingFilter, 0},
        {"filters", [](TNXLayerRef l) { TNXLayerSetFilters(l, nullptr); }, kLayerChangeFilters, 0},
        {"backgroundFilters", [](TNXLayerRef l) { TNXLayerSetBackgroundFilters(l, nullptr); },
         kLayerChangeBackgroundFilters, 0},
    };
    for (const AppearanceSetterCase &c : setters) {
        SCOPED_TRACE(c.name);
        TNXLayerRef parent = TNXLayerCreate(nullptr);
        TNXLayerRef layer = TNXLayerCreate(nullptr);
        TNXLayerInsertSublayer(parent, layer, 0);
        // Settling comes after the insertion, so that marks left by creating and joining the
        // layers can't be taken for the setter's.
        settle_appearance(parent);
        settle_appearance(layer);
        c.set(layer);
        // Compared for equality, so a setter that marks a second group fails as well as one that
        // marks none.
        EXPECT_EQ(layer->changes, c.change);
        EXPECT_EQ(layer->flags_b & ~(kLayerNeedsCommit | kLayerDescendantNeedsCommit), c.has_flag_b);
        EXPECT_TRUE(layer->flags_b & kLayerNeedsCommit);
        // The parent's flag is what tells a commit starting at the top that something below it has
        // changed.
        EXPECT_TRUE(parent->flags_b & kLayerDescendantNeedsCommit);
        OBRelease(parent);
        OBRelease(layer);
    }
}

// Each of the first seven calls passes what a new layer already holds, so each must return without
// marking. The two hints after them are stored but belong to no change group.
TEST(LayerAppearance, FixedPropertiesIgnoreTheValueHeldAndHintsMarkNothing)
{
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    settle_appearance(layer);
    TNXLayerSetHidden(layer, false);
    TNXLayerSetOpacity(layer, 1);
    TNXLayerSetDoubleSided(layer, true);
    TNXLayerSetEdgeAntialiasingMask(layer, 0x1f);   // the low four bits: 0xF, as held
    TNXLayerSetContentsGravity(layer, kTNXGravityResize);
    TNXLayerSetBackgroundColor(layer, nullptr);
    TNXLayerSetContents(layer, nullptr);
    TNXLayerSetOpaque(layer, true);
    TNXLayerSetClearsContext(layer, false);
    EXPECT_EQ(layer->changes, 0u);
    EXPECT_FALSE(layer->flags_b & kLayerNeedsCommit);
    EXPECT_TRUE(TNXLayerIsOpaque(layer));
    EXPECT_FALSE(TNXLayerGetClearsContext(layer));
    OBRelease(layer);
}

TEST(LayerAppearance, SettingTheSameContentsClearsNeedsDisplayOnly)
{
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    TNXLayerSetContents(layer, red());
    settle_appearance(layer);
    // A null rectangle asks for the whole layer to be redrawn.
    TNXLayerSetNeedsDisplay(layer, nullptr);
    ASSERT_TRUE(layer->flags_c & kLayerNeedsDisplay);
    // The same pointer again: nothing has changed for a commit, but handing over contents still
    // cancels the pending redraw.
    TNXLayerSetContents(layer, red());
    EXPECT_FALSE(layer->flags_c & kLayerNeedsDisplay);
    EXPECT_EQ(layer->changes, 0u);
    OBRelease(layer);
}

TEST(LayerAppearance, NeedsDisplayMarksAncestorsUpToTheFirstMarked)
{
    TNXLayerRef top = TNXLayerCreate(nullptr), middle = TNXLayerCreate(nullptr), bottom = TNXLayerCreate(nullptr);
    TNXLayerInsertSublayer(top, middle, 0);
    TNXLayerInsertSublayer(middle, bottom, 0);
    // Set by hand while top stays unmarked, a state that the normal calls avoid. It shows where
    // the climb ends.
    middle->flags_c |= kLayerDescendantNeedsDisplay;
    TNXLayerSetNeedsDisplay(bottom, nullptr);
    EXPECT_TRUE(bottom->flags_c & kLayerNeedsDisplay);
    // The climb from bottom stops at middle, which is already marked. That shortcut depends on a
    // rule: when a layer has this flag, its ancestors must have it too, so code that clears it on
    // one layer must not leave a marked layer under an unmarked one.
    EXPECT_FALSE(top->flags_c & kLayerDescendantNeedsDisplay);
    EXPECT_FALSE(middle->flags_c & kLayerNeedsDisplay);
    OBRelease(top);
    OBRelease(middle);
    OBRelease(bottom);
}

// Bounds that hold no whole pixel, or no number a store can be made for, get no store: the
// contents go. (A displayable size gets a store: layer-display-test.cpp.)
TEST(LayerDisplay, WithoutAStoreTheContentsGo)
{
    // In turn: 0.9 holds no whole pixel, 0 and -5 hold none either, NaN and infinity are no usable
    // size, and 3e9 is above 2147483647, the largest signed 32-bit integer.
    const float sizes[][2] = {{0.9f, 100}, {100, 0}, {-5, 10}, {NAN, 10}, {10, INFINITY}, {3e9f, 10}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        TNXLayerRef layer = TNXLayerCreate(nullptr);
        TNXLayerSetBounds(layer, DRRect{{0, 0}, {size[0], size[1]}});
        TNXLayerSetContents(layer, red());
        TNXLayerSetNeedsDisplay(layer, nullptr);
        // Clears the mark left by setting the contents, so the one checked below comes from the
        // display. The pending redraw survives, as its flag is in flags_c.
        settle_appearance(layer);
        TNXLayerDisplay(layer);
        EXPECT_EQ(TNXLayerGetContents(layer), nullptr);
        EXPECT_EQ(layer->changes, kLayerChangeContents);
        EXPECT_FALSE(layer->flags_c & kLayerNeedsDisplay);
        OBRelease(layer);
    }
}

TEST(LayerDisplay, ThePassVisitsSublayersButNotMasks)
{
    TNXLayerRef root = TNXLayerCreate(nullptr), child = TNXLayerCreate(nullptr), mask = TNXLayerCreate(nullptr);
    TNXLayerInsertSublayer(root, child, 0);
    TNXLayerSetMask(root, mask);
    for (TNXLayerRef layer : {root, child, mask}) {
        // Half a pixel each way gets no store, so displaying a layer removes its contents. That
        // makes lost contents the sign that the pass visited a layer.
        TNXLayerSetBounds(layer, DRRect{{0, 0}, {0.5f, 0.5f}});
        TNXLayerSetContents(layer, red());
        TNXLayerSetNeedsDisplay(layer, nullptr);
    }
    layer_display_pass(root);
    EXPECT_EQ(TNXLayerGetContents(root), nullptr);
    EXPECT_EQ(TNXLayerGetContents(child), nullptr);
    // The mask was just as ready to be displayed as the others, so its kept contents show that the
    // pass did not reach it.
    EXPECT_EQ(TNXLayerGetContents(mask), red());
    EXPECT_FALSE(root->flags_c & (kLayerNeedsDisplay | kLayerDescendantNeedsDisplay));
    OBRelease(root);
    OBRelease(mask);
    OBRelease(child);
}

TEST(LayerDisplay, AColourSpaceChangeConvertsImageContentsAgain)
{
    // Two rows of two pixels at 4 bytes each: 2 x 2 x 4 = 16 bytes, with 8 bytes to a row as
    // passed below. The provider gets no release callback, so this vector has to outlive the
    // image.
    std::vector<uint8_t> bytes(16);
    DRDataProviderRef provider = DRDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
    DRColorSpaceRef rgb = DRColorSpaceCreateDeviceRGB();
    DRImageRef image = DRImageCreate(2, 2, 8, 32, 8, rgb, 0x2002, provider, nullptr, true, 0);
    DRDataProviderRelease(provider);
    TNXLayerRef root = TNXLayerCreate(nullptr), child = TNXLayerCreate(nullptr), plain = TNXLayerCreate(nullptr);
    TNXLayerInsertSublayer(root, child, 0);
    TNXLayerInsertSublayer(root, plain, 1);
    TNXLayerSetContents(child, image);
    TNXLayerSetContents(plain, red());   // not an image
    // Must follow the insertions and the contents, which leave marks of their own.
    for (TNXLayerRef layer : {root, child, plain})
        settle_appearance(layer);
    // The child keeps the same image but is marked as if its contents were new, so the next commit
    // converts them for the new colour space. The colour in the other layer needs no such
    // conversion, and the root only learns that a descendant changed.
    layer_color_space_changed(root, rgb);
    EXPECT_EQ(child->changes, kLayerChangeContents);
    EXPECT_TRUE(root->flags_b & kLayerDescendantNeedsCommit);
    EXPECT_EQ(plain->changes, 0u);
    EXPECT_EQ(root->changes, 0u);
    OBRelease(root);
    OBRelease(child);
    OBRelease(plain);
    DRImageRelease(image);
    DRColorSpaceRelease(rgb);
}

TEST(LayerAnimations, DetachedLayersKeepThemByKey)
{
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    auto *a = interface_create<TNXAnimation>(InterfaceClass::Animation);
    auto *b = interface_create<TNXAnimation>(InterfaceClass::Animation);
    OBStringRef key = text("fade");
    TNXLayerAddAnimation(layer, key, a);
    TNXLayerAddAnimation(layer, key, b);   // replaces a
    // A null key is accepted and filed under kOBNull, so it is an entry of its own beside "fade".
    TNXLayerAddAnimation(layer, nullptr, a);
    // A colour passed as an animation must be ignored. Otherwise it would replace b under this
    // key, and the lookup below would find it.
    TNXLayerAddAnimation(layer, key, reinterpret_cast<TNXAnimationRef>(const_cast<DRColor *>(red())));
    ASSERT_NE(layer->pending_animations, nullptr);
    EXPECT_EQ(OBDictionaryGetCount(layer->pending_animations), 2);
    EXPECT_EQ(OBDictionaryGetValue(layer->pending_animations, key), b);
    EXPECT_EQ(OBDictionaryGetValue(layer->pending_animations, kOBNull), a);
    EXPECT_EQ(layer->changes, kLayerChangeAll);   // nothing is marked

    StderrCapture capture;
    TNXLayerRemoveAnimation(layer, key);
    TNXLayerRemoveAnimation(layer, key);
    TNXLayerRemoveAnimation(layer, nullptr);
    // Of the three removals only the second warns. The first takes out b, the second finds nothing
    // left under "fade", and the third takes out a, which was filed without a key.
    EXPECT_EQ(capture.text(), "TNXLayerRemoveAnimation: layer is not visible.\n");
    EXPECT_EQ(OBDictionaryGetCount(layer->pending_animations), 0);
    OBRelease(key);
    OBRelease(a);
    OBRelease(b);
    OBRelease(layer);
}

// A detached layer's animations match their keys by value whether one animation waits or several:
// an equal key replaces or removes, another key keeps both, and every reference is given back.
TEST(LayerAnimations, DetachedLayersMatchKeysByValue)
{
    auto *a = interface_create<TNXAnimation>(InterfaceClass::Animation);
    auto *b = interface_create<TNXAnimation>(InterfaceClass::Animation);
    // Reads the count from the runtime header at the start of the object, so it works for any
    // object of this runtime.
    auto refs = [](const void *object) { return static_cast<const OBRuntimeBase *>(object)->_references; };
    // The first two have the same characters but come from separate calls, so matching them must
    // not depend on getting the same pointer back.
    OBStringRef fade = text("fade"), same_fade = text("fade"), other = text("move");
    // The counts are those expected while the layer is still alive and include the test's own
    // reference: 1 means the layer holds nothing, 2 means it holds the animation once.
    const struct {
        const char *name;
        std::function<void(TNXLayerRef)> change;
        uint32_t a_refs, b_refs;
        const char *warning;
    } cases[] = {
        {"an equal key replaces",
         [&](TNXLayerRef layer) {
             TNXLayerAddAnimation(layer, fade, a);
             // Replacing has to release the animation that was waiting: a falls back to 1 while b
             // rises to 2.
             TNXLayerAddAnimation(layer, same_fade, b);
         },
         1, 2, ""},
        {"an equal key removes",
         [&](TNXLayerRef layer) {
             TNXLayerAddAnimation(layer, fade, a);
             TNXLayerRemoveAnimation(layer, same_fade);
         },
         1, 1, ""},
        {"another key or none removes nothing",
         [&](TNXLayerRef layer) {
             TNXLayerAddAnimation(layer, fade, a);
             // Neither this key nor the missing one matches "fade", so both calls warn and a stays
             // at 2.
             TNXLayerRemoveAnimation(layer, other);
             TNXLayerRemoveAnimation(layer, nullptr);
         },
         2, 1, "TNXLayerRemoveAnimation: layer is not visible.\nTNXLayerRemoveAnimation: layer is not visible.\n"},
        {"another key keeps both",
         [&](TNXLayerRef layer) {
             TNXLayerAddAnimation(layer, nullptr, a);
             TNXLayerAddAnimation(layer, other, b);
             // Adds a under the null key a second time, now with two animations waiting. It
             // replaces itself, so its count must end at 2, not 3.
             TNXLayerAddAnimation(layer, nullptr, a);
         },
         2, 2, ""},
        {"the first of two removed, the second kept",
         [&](TNXLayerRef layer) {
             TNXLayerAddAnimation(layer, fade, a);
             TNXLayerAddAnimation(layer, other, b);
             // Goes from two waiting animations back to one, and finds the first by an equal key.
             TNXLayerRemoveAnimation(layer, same_fade);
         },
         1, 2, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TNXLayerRef layer = TNXLayerCreate(nullptr);
        // A new capture for each case, so a warning from one can't be counted in the next.
        StderrCapture capture;
        c.change(layer);
        EXPECT_EQ(capture.text(), c.warning);
        EXPECT_EQ(refs(a), c.a_refs);
        EXPECT_EQ(refs(b), c.b_refs);
        // Released before the last two checks, which need both animations back at 1. The next case
        // starts from those counts.
        OBRelease(layer);
        EXPECT_EQ(refs(a), 1u) << "the layer gave back its references";
        EXPECT_EQ(refs(b), 1u);
    }
    OBRelease(fade);
    OBRelease(same_fade);
    OBRelease(other);
    OBRelease(a);
    OBRelease(b);
}

TEST(LayerAnimations, RemovingAllFromADetachedLayerDropsThemAndWarns)
{
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    auto *a = interface_create<TNXAnimation>(InterfaceClass::Animation);
    TNXLayerAddAnimation(layer, nullptr, a);
    // One reference is the test's and one is the waiting layer's.
    EXPECT_EQ(static_cast<const OBRuntimeBase *>(static_cast<const void *>(a))->_references, 2u);
    StderrCapture capture;
    TNXLayerRemoveAllAnimations(layer);
    // Unlike the removal of a single key, this warns on each call for a detached layer, both when
    // it dropped something and when nothing was waiting.
    TNXLayerRemoveAllAnimations(layer);
    EXPECT_EQ(capture.text(), "TNXLayerRemoveAllAnimations: layer is not visible.\n"
                              "TNXLayerRemoveAllAnimations: layer is not visible.\n");
    // A layer has two fields for waiting animations, and both must be empty afterwards.
    EXPECT_EQ(layer->pending_animations, nullptr);
    EXPECT_EQ(layer->pending_animation, nullptr);
    EXPECT_EQ(static_cast<const OBRuntimeBase *>(static_cast<const void *>(a))->_references, 1u);
    OBRelease(a);
    OBRelease(layer);
}

TEST(LayerAnimations, PendingAnimationsGoToTheContextWhenTheLayerJoinsIt)
{
    auto *context = interface_create<TNXContext>(InterfaceClass::Context);
    TNXLayerRef root = TNXLayerCreate(nullptr), child = TNXLayerCreate(nullptr);
    auto *a = interface_create<TNXAnimation>(InterfaceClass::Animation);
    // Added before the child has a context, so the animation has to wait on the child itself.
    TNXLayerAddAnimation(child, nullptr, a);
    TNXLayerInsertSublayer(root, child, 0);
    // The context takes over the test's reference to the root, so the root is released with the
    // context and not here.
    context->layer = root;
    // Joining reaches the child through the root and empties its waiting animations.
    layer_set_context(root, context);
    EXPECT_EQ(child->pending_animations, nullptr);
    EXPECT_EQ(child->pending_animation, nullptr);
    // In a context the animation calls go to the context and warn of nothing.
    StderrCapture capture;
    // The same key as before, but now nothing may be left waiting on the layer, or the animation
    // would be held in two places.
    TNXLayerAddAnimation(child, nullptr, a);
    TNXLayerRemoveAnimation(child, nullptr);
    TNXLayerRemoveAllAnimations(child);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(child->pending_animations, nullptr);
    OBRelease(a);
    OBRelease(child);
    OBRelease(context);
}

} // namespace
