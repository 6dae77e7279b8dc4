/*
 * Exercises the layer tree by calling the TNXLayer setters and tree functions, then reading the
 * layers' fields, flag bytes and reference counts directly. Setters leave change groups and commit
 * marks on a layer and marks on its superlayers; the layout and commit passes walk down those
 * marks and clear them. Tests that look for one mark first call settle, because a new layer
 * already carries every change group. Tree tests count stderr warnings for refused joins and check
 * which superlayer, context or removed set holds each layer. Each created layer carries one
 * reference that the test must release or hand to a context.
 */
#include "objects/context-object.h"
#include "objects/interface-class.h"
#include "objects/layer-object.h"

#include "../render/render-test-support.h"

#include <Obrion/OBArray.h>
#include <Obrion/OBSet.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace TN;

namespace {

// Reads the count straight from the object's runtime header, so the act of checking adds no
// reference. A layer held by its creator and by one superlayer reads 2.
uint32_t references(OBTypeRef object)
{
    return static_cast<const OBRuntimeBase *>(object)->_references;
}

// Forgets every mark, as a commit leaves a layer.
void settle(TNXLayer *layer)
{
    // Only the change groups and the two commit bits go. Other bits of flags_b, such as the
    // has-flags, stay, so a test can still see what earlier setters stored.
    layer->changes = 0;
    layer->flags_b &= uint8_t(~(kLayerNeedsCommit | kLayerDescendantNeedsCommit));
}

// An array that holds no references of its own, so the layers' counts show only the tree's.
OBArrayRef array_of(std::initializer_list<const void *> layers)
{
    std::vector<const void *> values(layers);
    return OBArrayCreate(nullptr, values.data(), OBIndex(values.size()), nullptr);
}

// Copies the pointers in array order without retaining them, so the result is valid only while the
// layers live. It passes the sublayers field on unchecked, and collect_tree calls it for layers
// that have none, so it depends on a count of 0 there.
std::vector<TNXLayer *> sublayers_of(TNXLayer *layer)
{
    std::vector<TNXLayer *> result;
    for (OBIndex i = 0; i < OBArrayGetCount(layer->sublayers); ++i)
        result.push_back(static_cast<TNXLayer *>(const_cast<void *>(OBArrayGetValueAtIndex(layer->sublayers, i))));
    return result;
}

// Counts newline characters, which stands for the number of warnings as long as each warning ends
// its own line. A last line without a newline is not counted: "a\nb" gives 1.
int count_lines(const std::string &text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// One row of the setter table: a call that must mark the layer, and the exact marks it must leave.
struct SetterCase {
    const char *name;
    std::function<void(TNXLayerRef)> set;
    // Compared for equality with the layer's changes, so a setter that marks a second group fails
    // as well.
    uint32_t change;
    // The bits expected in flags_b beside the commit marks. The transform row has 0 because its
    // has-flag lives in flags_a, which has a test of its own.
    uint8_t has_flag_b;
};

const TNTransform3D kScale = TNTransform3DMakeScale(2, 2, 1);

// Values of plain fields must differ from those of a new layer, since setting an equal value marks
// nothing. That is why sortsSublayers is set to false while geometryFlipped is set to true. The
// timing rows would mark with any value.
const SetterCase kSetters[] = {
    {"bounds", [](TNXLayerRef l) { TNXLayerSetBounds(l, DRRect{{0, 0}, {4, 3}}); }, kLayerChangeGeometry, 0},
    {"position", [](TNXLayerRef l) { TNXLayerSetPosition(l, DRPoint{1, 2}); }, kLayerChangePosition, 0},
    {"zPosition", [](TNXLayerRef l) { TNXLayerSetZPosition(l, 3); }, kLayerChangePosition, 0},
    {"anchorPoint", [](TNXLayerRef l) { TNXLayerSetAnchorPoint(l, DRPoint{0, 1}); }, kLayerChangeGeometry,
     kLayerHasAnchorPoint},
    {"anchorPointZ", [](TNXLayerRef l) { TNXLayerSetAnchorPointZ(l, 5); }, kLayerChangeGeometry, kLayerHasAnchorPoint},
    {"transform", [](TNXLayerRef l) { TNXLayerSetTransform(l, kScale); }, kLayerChangeTransform, 0},
    {"sublayerTransform", [](TNXLayerRef l) { TNXLayerSetSublayerTransform(l, kScale); },
     kLayerChangeSublayerTransform, kLayerHasSublayerTransform},
    {"geometryFlipped", [](TNXLayerRef l) { TNXLayerSetGeometryFlipped(l, true); }, kLayerChangeGeometry, 0},
    {"masksToBounds", [](TNXLayerRef l) { TNXLayerSetMasksToBounds(l, true); }, kLayerChangeGeometry, 0},
    {"sortsSublayers", [](TNXLayerRef l) { TNXLayerSetSortsSublayers(l, false); }, kLayerChangeGeometry, 0},
    {"beginTime", [](TNXLayerRef l) { TNXLayerSetBeginTime(l, 1); }, kLayerChangeTiming, kLayerHasTiming},
    {"duration", [](TNXLayerRef l) { TNXLayerSetDuration(l, 2); }, kLayerChangeTiming, kLayerHasTiming},
    {"speed", [](TNXLayerRef l) { TNXLayerSetSpeed(l, 2); }, kLayerChangeTiming, kLayerHasTiming},
    {"timeOffset", [](TNXLayerRef l) { TNXLayerSetTimeOffset(l, 1); }, kLayerChangeTiming, kLayerHasTiming},
    {"repeatCount", [](TNXLayerRef l) { TNXLayerSetRepeatCount(l, 3); }, kLayerChangeTiming, kLayerHasTiming},
    {"repeatDuration", [](TNXLayerRef l) { TNXLayerSetRepeatDuration(l, 3); }, kLayerChangeTiming, kLayerHasTiming},
    {"autoreverses", [](TNXLayerRef l) { TNXLayerSetAutoreverses(l, true); }, kLayerChangeTiming, kLayerHasTiming},
    {"fillMode", [](TNXLayerRef l) { TNXLayerSetFillMode(l, kTNXFillModeBoth); }, kLayerChangeTiming,
     kLayerHasTiming},
};

// Runs each row on a fresh pair of layers, so no flag from one setter leaks into the next row's
// exact comparisons.
TEST(Layer, EverySetterMarksItsGroup)
{
    for (const SetterCase &c : kSetters) {
        SCOPED_TRACE(c.name);
        TNXLayerRef parent = TNXLayerCreate(nullptr);
        TNXLayerRef layer = TNXLayerCreate(nullptr);
        TNXLayerInsertSublayer(parent, layer, 0);
        // Both layers need settling after the insertion: the insertion marks the parent, and a new
        // layer's changes hold every group, which would hide the one group under test.
        settle(parent);
        settle(layer);
        c.set(layer);
        EXPECT_EQ(layer->changes, c.change);
        // Masking out the commit bits leaves the has-flags, so this also fails if a setter raises
        // a flag that belongs to another attribute.
        EXPECT_EQ(layer->flags_b & ~(kLayerNeedsCommit | kLayerDescendantNeedsCommit), c.has_flag_b);
        EXPECT_TRUE(layer->flags_b & kLayerNeedsCommit);
        EXPECT_EQ(parent->flags_b & (kLayerNeedsCommit | kLayerDescendantNeedsCommit),
                  kLayerNeedsCommit | kLayerDescendantNeedsCommit);
        // The parent is marked only so that a commit finds its way down to the layer. It has no
        // change of its own to carry.
        EXPECT_EQ(parent->changes, 0u);
        OBRelease(parent);
        OBRelease(layer);
    }
}

// The whole first flag byte is compared before the call, so the has-transform bit seen afterwards
// must come from the setter.
TEST(Layer, ATransformSetsItsHasFlagInTheFirstFlagByte)
{
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    EXPECT_EQ(layer->flags_a, kLayerInitialFlagsA);
    TNXLayerSetTransform(layer, kScale);
    EXPECT_TRUE(layer->flags_a & kLayerHasTransform);
    OBRelease(layer);
}

// Covers the two ways of storing a value: plain fields are compared with the held value first,
// while attributes such as the speed are stored and marked without a comparison.
TEST(Layer, AnEqualFixedValueDoesNotMarkButAnAttributeAlwaysDoes)
{
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    // These are the values a new layer already holds. The negative zero belongs here because -0.0f
    // == 0.0f, so a comparison by value finds no change where a comparison of bits would.
    const std::function<void(TNXLayerRef)> unchanged[] = {
        [](TNXLayerRef l) { TNXLayerSetBounds(l, DRRectZero); },
        [](TNXLayerRef l) { TNXLayerSetPosition(l, DRPointZero); },
        [](TNXLayerRef l) { TNXLayerSetZPosition(l, -0.0f); },
        [](TNXLayerRef l) { TNXLayerSetSortsSublayers(l, true); },
        [](TNXLayerRef l) { TNXLayerSetGeometryFlipped(l, false); },
    };
    for (const auto &set : unchanged) {
        set(layer);
        // Looks at the commit bit, not at changes: a new layer has every change group set while
        // its commit bit is still clear.
        EXPECT_FALSE(layer->flags_b & kLayerNeedsCommit);
    }
    EXPECT_EQ(layer->changes, kLayerChangeAll) << "a new layer carries every group to its first commit";

    settle(layer);
    TNXLayerSetSpeed(layer, 1.0f);   // the default, stored all the same
    EXPECT_EQ(layer->changes, kLayerChangeTiming);
    settle(layer);
    TNXLayerSetZPosition(layer, NAN);
    EXPECT_TRUE(layer->flags_b & kLayerNeedsCommit);
    // Clears the mark left by the first NaN, so that the mark checked next can only come from
    // storing NaN over NaN.
    settle(layer);
    TNXLayerSetZPosition(layer, NAN);
    EXPECT_TRUE(layer->flags_b & kLayerNeedsCommit) << "a NaN never equals the held value";
    OBRelease(layer);
}

// Sets up by hand a mix of marks that makes the end of the upward walk visible in the flags.
TEST(Layer, MarkingStopsAtTheFirstAncestorAlreadyMarked)
{
    TNXLayerRef top = TNXLayerCreate(nullptr);
    TNXLayerRef middle = TNXLayerCreate(nullptr);
    TNXLayerRef bottom = TNXLayerCreate(nullptr);
    TNXLayerInsertSublayer(top, middle, 0);
    TNXLayerInsertSublayer(middle, bottom, 0);
    for (TNXLayer *l : {top, middle, bottom})
        settle(l);
    // Only the descendant bit is set on top. If the walk went on to top it would set the commit
    // bit too, so that bit staying clear shows where the walk ended.
    top->flags_b |= kLayerDescendantNeedsCommit;

    TNXLayerSetPosition(bottom, DRPoint{1, 1});
    EXPECT_TRUE(bottom->flags_b & kLayerNeedsCommit);
    EXPECT_EQ(middle->flags_b & (kLayerNeedsCommit | kLayerDescendantNeedsCommit),
              kLayerNeedsCommit | kLayerDescendantNeedsCommit);
    EXPECT_FALSE(top->flags_b & kLayerNeedsCommit) << "the walk stopped at the marked ancestor";

    // Bottom is still marked from the first call. With middle's bit taken away by hand, a second
    // walk would put it back, so its absence shows that the setter went no further than bottom.
    middle->flags_b &= uint8_t(~kLayerDescendantNeedsCommit);
    TNXLayerSetPosition(bottom, DRPoint{2, 2});
    EXPECT_FALSE(middle->flags_b & kLayerDescendantNeedsCommit) << "an already marked layer stops at once";
    for (TNXLayer *l : {top, middle, bottom})
        OBRelease(l);
}

// Checks the order of callbacks, the repeat when a callback marks layers again during the pass,
// and that a layer nobody marked is left alone.
TEST(Layer, LayoutRunsSuperlayersFirstAndRepeatsWhileCallbacksAskForMore)
{
    // The callbacks capture nothing, so they reach the log and the parent through statics. The log
    // outlives one run of the test and is therefore cleared at the start.
    static std::vector<std::string> calls;
    static TNXLayerRef parent_layer;
    calls.clear();
    TNXLayerRef parent = TNXLayerCreate(nullptr);
    TNXLayerRef child = TNXLayerCreate(nullptr);
    TNXLayerRef quiet = TNXLayerCreate(nullptr);
    parent_layer = parent;
    TNXLayerInsertSublayer(parent, child, 0);
    TNXLayerInsertSublayer(parent, quiet, 1);
    TNXLayerSetLayoutCallback(parent, [](TNXLayerRef) -> int32_t {
        calls.push_back("parent");
        return 7;
    });
    TNXLayerSetLayoutCallback(child, [](TNXLayerRef self) -> int32_t {
        calls.push_back("child");
        // The size is read after the push. The first child call sees 2 and marks both layers
        // again; the second sees 3 and marks nothing, which lets the pass come to an end.
        if (calls.size() < 3) {
            TNXLayerSetNeedsLayout(self);          // once more for itself
            TNXLayerSetNeedsLayout(parent_layer);  // and for its superlayer
        }
        return 0;
    });
    TNXLayerSetLayoutCallback(quiet, [](TNXLayerRef) -> int32_t {
        calls.push_back("quiet");
        return 0;
    });
    // The child is marked first, and this is what gives the parent its descendant bit. The quiet
    // layer is never marked, so its name must not appear in the log.
    TNXLayerSetNeedsLayout(child);
    TNXLayerSetNeedsLayout(parent);
    EXPECT_TRUE(parent->flags_c & kLayerDescendantNeedsLayout);
    layer_layout_pass(parent);
    // The parent runs, then the child, which marks itself and the parent. The child's repeat comes
    // before the pass returns to the parent, hence the parent's second call at the end.
    EXPECT_EQ(calls, (std::vector<std::string>{"parent", "child", "child", "parent"}));
    EXPECT_EQ(parent->flags_c & (kLayerNeedsLayout | kLayerDescendantNeedsLayout), 0);
    // A direct call hands back the callback's own result, 7 here. The child can be called again
    // without new marks because the log already has more than three entries, and a layer without a
    // callback gives 0.
    EXPECT_EQ(TNXLayerLayoutSublayers(parent), 7);
    EXPECT_EQ(TNXLayerLayoutSublayers(child), 0);
    TNXLayerRef plain = TNXLayerCreate(nullptr);
    EXPECT_EQ(TNXLayerLayoutSublayers(plain), 0);
    for (TNXLayer *l : {plain, parent, child, quiet})
        OBRelease(l);
}

// One call of the commit callback, holding a plain pointer, so the layer must outlive the record.
struct Committed {
    TNXLayer *layer;
    uint32_t changes;
};

// The context must be the address of a vector of Committed, since the cast back from void * is not
// checked.
void record_commit(TNXLayer *layer, uint32_t changes, void *context)
{
    static_cast<std::vector<Committed> *>(context)->push_back({layer, changes});
}

// Builds a tree with a nested sublayer, a mask and an unmarked layer, commits it twice, and
// compares the recorded calls with the expected order and groups.
TEST(Layer, TheCommitConvertsSublayersAndTheMaskBeforeTheirLayerAndSkipsWhatDidNotChange)
{
    TNXLayerRef root = TNXLayerCreate(nullptr);
    TNXLayerRef a = TNXLayerCreate(nullptr), a1 = TNXLayerCreate(nullptr), b = TNXLayerCreate(nullptr);
    TNXLayerRef untouched = TNXLayerCreate(nullptr), mask = TNXLayerCreate(nullptr);
    TNXLayerInsertSublayer(root, a, 0);
    TNXLayerInsertSublayer(a, a1, 0);
    TNXLayerInsertSublayer(root, b, 1);
    // Inserting a layer marks the layer it goes under, not the inserted one. This one therefore
    // stays unmarked although its changes hold every group, and the pass goes by the mark.
    TNXLayerInsertSublayer(root, untouched, 2);
    TNXLayerSetMask(root, mask);
    TNXLayerSetPosition(a1, DRPoint{1, 0});
    TNXLayerSetZPosition(b, 1);
    TNXLayerSetBounds(mask, DRRect{{0, 0}, {1, 1}});

    std::vector<Committed> order;
    layer_commit_pass(root, record_commit, &order);
    ASSERT_EQ(order.size(), 5u);
    // A layer comes after everything below it: a1 before a, then b in array order, then the mask,
    // and root last. Nothing was set on a itself, but receiving a1 marked it.
    const TNXLayer *expected[] = {a1, a, b, mask, root};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(order[i].layer, expected[i]) << i;
    // Only the position of a1 was set, yet all groups arrive, because a new layer starts with them
    // all and nothing has cleared them.
    EXPECT_EQ(order[0].changes, kLayerChangeAll) << "a first commit carries every group";
    for (TNXLayer *l : {root, a, a1, b, mask}) {
        EXPECT_EQ(l->changes, 0u);
        EXPECT_EQ(l->flags_b & (kLayerNeedsCommit | kLayerDescendantNeedsCommit), 0);
        EXPECT_TRUE(TNXLayerHasBeenCommitted(l));
    }
    EXPECT_FALSE(TNXLayerHasBeenCommitted(untouched)) << "a layer on which nothing was set is not converted";

    order.clear();
    // The first commit left b clean, so this single change shows that later commits carry only the
    // groups set since. Siblings a and the mask are not visited again.
    TNXLayerSetZPosition(b, 2);
    layer_commit_pass(root, record_commit, &order);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0].layer, b);
    EXPECT_EQ(order[0].changes, kLayerChangePosition);
    EXPECT_EQ(order[1].layer, root);
    // The root is still converted because it lies on the path to b, but with no group of its own.
    EXPECT_EQ(order[1].changes, 0u);
    OBRelease(root);
    for (TNXLayer *l : {a, a1, b, untouched, mask})
        OBRelease(l);
}

TEST(Layer, LayersInAContextCarryTheContextBitIntoTheirCommit)
{
    auto *context = interface_create<TNXContext>(InterfaceClass::Context);
    TNXLayerRef root = TNXLayerCreate(nullptr);
    // The creation reference goes to the context with this assignment. The test releases only the
    // context, so an extra release of root here would be one too many.
    context->layer = root;
    layer_set_context(root, context);
    TNXLayerSetZPosition(root, 1);
    std::vector<Committed> order;
    layer_commit_pass(root, record_commit, &order);
    ASSERT_EQ(order.size(), 1u);
    // Tests the single bit instead of the whole value, as a first commit also carries every change
    // group.
    EXPECT_TRUE(order[0].changes & kLayerChangeInContext);
    OBRelease(context);
}

// Follows a two-layer subtree out of a context and back in, checking that context, commit state
// and removal records change for the whole subtree and not just for the layer that was moved.
TEST(Layer, ALayerLeavingAContextIsRecordedAndTakenBackWhenItReturnsBeforeTheFlush)
{
    auto *context = interface_create<TNXContext>(InterfaceClass::Context);
    TNXLayerRef root = TNXLayerCreate(nullptr);
    TNXLayerRef child = TNXLayerCreate(nullptr);
    TNXLayerRef grandchild = TNXLayerCreate(nullptr);
    TNXLayerInsertSublayer(child, grandchild, 0);
    TNXLayerInsertSublayer(root, child, 0);
    context->layer = root;
    layer_set_context(root, context);
    EXPECT_EQ(TNXLayerGetContext(grandchild), context);
    std::vector<Committed> order;
    // The child has to be committed once first; otherwise its uncommitted state after the removal
    // would prove nothing.
    layer_commit_pass(root, record_commit, &order);
    EXPECT_TRUE(TNXLayerHasBeenCommitted(child));

    TNXLayerRemoveFromSuperlayer(child);
    EXPECT_EQ(TNXLayerGetContext(child), nullptr);
    EXPECT_EQ(TNXLayerGetContext(grandchild), nullptr);
    // Two entries: the removed child and the grandchild that went with it.
    EXPECT_EQ(OBSetGetCount(context->removed_layers), 2);
    EXPECT_FALSE(TNXLayerHasBeenCommitted(child));
    // Leaving resets the layer to the state of a new one, so if it joins a context again its next
    // commit carries every group and not just later changes.
    EXPECT_EQ(child->changes, kLayerChangeAll);
    EXPECT_TRUE(child->flags_b & kLayerNeedsCommit);

    // Coming back must empty the removal record as well as restore the context. A layer that
    // stayed in it would count as removed while it is in the tree.
    TNXLayerInsertSublayer(root, child, 0);
    EXPECT_EQ(OBSetGetCount(context->removed_layers), 0) << "it came back before the flush";
    EXPECT_EQ(TNXLayerGetContext(grandchild), context);
    EXPECT_TRUE(root->flags_b & kLayerDescendantNeedsCommit);
    OBRelease(child);
    OBRelease(grandchild);
    OBRelease(context);
}

// Tries each refused kind of join through all three tree calls, and then checks that a refusal
// left the existing links and references as they were.
TEST(Layer, TheTreeRefusesCyclesAndForeignLayersWithOneWarningEach)
{
    TNXLayerRef root = TNXLayerCreate(nullptr);
    TNXLayerRef child = TNXLayerCreate(nullptr);
    TNXLayerRef other_parent = TNXLayerCreate(nullptr);
    TNXLayerRef foreign = TNXLayerCreate(nullptr);
    TNXLayerRef fresh = TNXLayerCreate(nullptr);
    TNXLayerRef mask = TNXLayerCreate(nullptr);
    TNXLayerInsertSublayer(root, child, 0);
    TNXLayerInsertSublayer(other_parent, foreign, 0);
    TNXLayerSetMask(child, mask);

    RenderTest::StderrCapture capture;
    // Five single calls, each refused with one warning: root under its own child, root under
    // itself, root as its own mask, root as the mask of its child, and a layer that already sits
    // under another parent.
    TNXLayerInsertSublayer(child, root, 0);
    TNXLayerInsertSublayer(root, root, 0);
    TNXLayerSetMask(root, root);
    TNXLayerSetMask(child, root);
    TNXLayerSetMask(root, foreign);
    // Only the first entry can be taken. The other six are an ancestor, the target itself, a
    // repeat of fresh, a layer with another parent, the target's own mask, and an object that is
    // no layer. With the five calls above this makes 11 warnings.
    OBArrayRef given = array_of({fresh, root, child, fresh, foreign, mask, kTNXLayer});
    TNXLayerSetSublayers(child, given);
    const std::string warnings = capture.text();
    OBRelease(given);

    EXPECT_EQ(count_lines(warnings), 11) << warnings;
    EXPECT_NE(warnings.find("TNXLayerInsertSublayer: "), std::string::npos);
    EXPECT_NE(warnings.find("TNXLayerSetMask: the mask already has a superlayer"), std::string::npos);
    EXPECT_NE(warnings.find("TNXLayerSetSublayers: skipped a layer given twice"), std::string::npos);
    EXPECT_NE(warnings.find("TNXLayerSetSublayers: skipped a layer that has another superlayer"), std::string::npos);
    EXPECT_NE(warnings.find("TNXLayerSetSublayers: skipped an object that is not a layer"), std::string::npos);
    EXPECT_EQ(root->superlayer, nullptr);
    EXPECT_EQ(root->mask, nullptr);
    // A refused replacement must not drop the mask that was there before.
    EXPECT_EQ(child->mask, mask);
    EXPECT_EQ(foreign->superlayer, other_parent);
    EXPECT_EQ(sublayers_of(child), std::vector<TNXLayer *>{fresh});
    EXPECT_EQ(fresh->superlayer, child);
    // One reference from creation and one from child. The repeated entry added none, and the array
    // from array_of never held any.
    EXPECT_EQ(references(fresh), 2u);
    for (TNXLayer *l : {root, other_parent, foreign, fresh, mask, child})
        OBRelease(l);
}

// A tree built from the top puts each new layer under the deepest one: joining it must not walk up
// the chain. The chain's top claims a superlayer that cannot be read, so any walk past the first
// marked ancestor faults.
TEST(Layer, ALeafJoinsADeepLayerWithoutWalkingItsAncestors)
{
    // A page mapped without access rights: following the pointer is harmless until something reads
    // through it, and then the test stops with a fault.
    void *unreadable = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    std::vector<TNXLayer *> chain{TNXLayerCreate(nullptr)};
    for (int i = 0; i < 4; ++i) {
        chain.push_back(TNXLayerCreate(nullptr));
        TNXLayerInsertSublayer(chain[chain.size() - 2], chain.back(), 0);
    }
    // Set only once the chain is built. The marks those insertions left are deliberately not
    // settled, because they are what ends a marking walk before it reaches the top.
    chain.front()->superlayer = static_cast<TNXLayer *>(unreadable);
    TNXLayer *deepest = chain.back();
    TNXLayerRef leaf = TNXLayerCreate(nullptr), mask = TNXLayerCreate(nullptr);
    TNXLayerRef first = TNXLayerCreate(nullptr), second = TNXLayerCreate(nullptr);

    TNXLayerInsertSublayer(deepest, leaf, 0);
    TNXLayerSetBounds(leaf, DRRect{{0, 0}, {2, 2}});
    TNXLayerSetMask(deepest, mask);
    OBArrayRef given = array_of({leaf, first, second});
    // The leaf is already a sublayer and must be kept, while the other two are attached. This
    // takes one call through both the comparison with the old array and the check of new layers.
    TNXLayerSetSublayers(deepest, given);
    OBRelease(given);

    // The link must be cleared before the page is unmapped and before the layers are released, so
    // that nothing later can follow it.
    chain.front()->superlayer = nullptr;
    munmap(unreadable, 4096);
    EXPECT_EQ(sublayers_of(deepest), (std::vector<TNXLayer *>{leaf, first, second}));
    EXPECT_EQ(deepest->mask, mask);
    EXPECT_EQ(second->superlayer, deepest);
    EXPECT_TRUE(leaf->flags_b & kLayerNeedsCommit);
    EXPECT_TRUE(deepest->flags_b & kLayerDescendantNeedsCommit);
    for (TNXLayer *l : {leaf, mask, first, second})
        OBRelease(l);
    OBRelease(chain.front());
    for (size_t i = 1; i < chain.size(); ++i)
        OBRelease(chain[i]);
}

// Whatever has sublayers or a mask is still looked for among the new superlayer's ancestors.
TEST(Layer, NoLayerGoesUnderItselfOrUnderItsOwnSublayersOrMask)
{
    TNXLayerRef leaf = TNXLayerCreate(nullptr);
    TNXLayerRef masked = TNXLayerCreate(nullptr), its_mask = TNXLayerCreate(nullptr);
    TNXLayerRef top = TNXLayerCreate(nullptr), middle = TNXLayerCreate(nullptr), bottom = TNXLayerCreate(nullptr);
    // Gives one case where the loop would close through a mask link, so a search that followed
    // sublayers alone would miss it. The three-layer chain gives a loop through two sublayer
    // links.
    TNXLayerSetMask(masked, its_mask);
    TNXLayerInsertSublayer(top, middle, 0);
    TNXLayerInsertSublayer(middle, bottom, 0);

    RenderTest::StderrCapture capture;
    TNXLayerInsertSublayer(leaf, leaf, 0);
    TNXLayerSetMask(leaf, leaf);
    TNXLayerInsertSublayer(its_mask, masked, 0);
    TNXLayerInsertSublayer(bottom, top, 0);
    OBArrayRef given = array_of({masked});
    TNXLayerSetSublayers(its_mask, given);
    OBRelease(given);
    const std::string warnings = capture.text();

    // One warning for each refused call: leaf twice, masked under its mask by insertion and by
    // array, and top under its grandchild.
    EXPECT_EQ(count_lines(warnings), 5) << warnings;
    EXPECT_EQ(leaf->superlayer, nullptr);
    EXPECT_EQ(leaf->sublayers, nullptr);
    EXPECT_EQ(leaf->mask, nullptr);
    EXPECT_EQ(masked->superlayer, nullptr);
    EXPECT_EQ(its_mask->sublayers, nullptr);
    EXPECT_EQ(top->superlayer, nullptr);
    EXPECT_EQ(sublayers_of(bottom), std::vector<TNXLayer *>{});
    for (TNXLayer *l : {leaf, masked, its_mask, top, middle, bottom})
        OBRelease(l);
}

// A layer that brings a few layers of its own (a label, an icon, a mask) put under the deepest
// layer of a long chain, by each tree call: the check walks up no further than the layers it
// brings. The chain's top claims a superlayer that cannot be read, further up than any of these
// subtrees is large.
TEST(Layer, ASmallSubtreeJoinsADeepLayerWithoutWalkingItsAncestors)
{
    // A named way to build a subtree. The returned layer carries one reference for the caller; the
    // layers inside it are released during building and live only through the tree.
    struct Shape {
        const char *name;
        std::function<TNXLayerRef()> make;
    };
    const Shape shapes[] = {
        {"a layer with a label",
         [] {
             TNXLayerRef layer = TNXLayerCreate(nullptr), label = TNXLayerCreate(nullptr);
             TNXLayerInsertSublayer(layer, label, 0);
             OBRelease(label);
             return layer;
         }},
        {"a masked layer",
         [] {
             TNXLayerRef layer = TNXLayerCreate(nullptr), mask = TNXLayerCreate(nullptr);
             TNXLayerSetMask(layer, mask);
             OBRelease(mask);
             return layer;
         }},
        {"a layer with a label, an icon and a masked badge on the icon",
         [] {
             TNXLayerRef layer = TNXLayerCreate(nullptr), label = TNXLayerCreate(nullptr);
             TNXLayerRef icon = TNXLayerCreate(nullptr), badge = TNXLayerCreate(nullptr);
             TNXLayerRef badge_mask = TNXLayerCreate(nullptr);
             TNXLayerSetMask(badge, badge_mask);
             TNXLayerInsertSublayer(icon, badge, 0);
             TNXLayerInsertSublayer(layer, label, 0);
             TNXLayerInsertSublayer(layer, icon, 1);
             for (TNXLayerRef l : {label, icon, badge, badge_mask})
                 OBRelease(l);
             return layer;
         }},
    };
    // A named way to put a layer under another. Three shapes times three joins gives nine rounds
    // on the same chain.
    struct Join {
        const char *how;
        std::function<void(TNXLayerRef, TNXLayerRef)> join;
    };
    const Join joins[] = {
        {"inserted", [](TNXLayerRef deep, TNXLayerRef layer) { TNXLayerInsertSublayer(deep, layer, 0); }},
        {"as the mask", [](TNXLayerRef deep, TNXLayerRef layer) { TNXLayerSetMask(deep, layer); }},
        {"in a sublayer array",
         [](TNXLayerRef deep, TNXLayerRef layer) {
             OBArrayRef given = array_of({layer});
             TNXLayerSetSublayers(deep, given);
             OBRelease(given);
         }},
    };

    void *unreadable = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    std::vector<TNXLayer *> chain{TNXLayerCreate(nullptr)};
    // Makes 17 levels, while the largest shape has five layers. A check bounded by the size of the
    // joining subtree ends well below the unreadable link.
    for (int i = 0; i < 16; ++i) {
        chain.push_back(TNXLayerCreate(nullptr));
        TNXLayerInsertSublayer(chain[chain.size() - 2], chain.back(), 0);
    }
    TNXLayer *deepest = chain.back();
    // Failures are gathered as names and reported after the chain is repaired, each one telling
    // which shape and which join went wrong.
    std::vector<std::string> not_joined;
    chain.front()->superlayer = static_cast<TNXLayer *>(unreadable);
    for (const Shape &shape : shapes)
        for (const Join &join : joins) {
            TNXLayerRef layer = shape.make();
            join.join(deepest, layer);
            if (layer->superlayer != deepest)
                not_joined.push_back(std::string(shape.name) + " " + join.how);
            // Each round has to leave the deepest layer as it found it, or an earlier layer would
            // take part in the next join. The release after it then drops the last reference the
            // test holds.
            TNXLayerRemoveFromSuperlayer(layer);
            OBRelease(layer);
        }
    chain.front()->superlayer = nullptr;
    munmap(unreadable, 4096);

    EXPECT_EQ(not_joined, std::vector<std::string>{});
    OBRelease(chain.front());
    for (size_t i = 1; i < chain.size(); ++i)
        OBRelease(chain[i]);
}

// The layers of top's tree, top first, found by following sublayer arrays and masks down.
void collect_tree(TNXLayer *top, std::vector<TNXLayer *> &found)
{
    // The top counts as part of its own tree, so the comparison below also expects layer_is_within
    // to be true for a layer and itself. The recursion takes a frame per level, which is fine for
    // the small forests it is used on.
    found.push_back(top);
    for (TNXLayer *sublayer : sublayers_of(top))
        collect_tree(sublayer, found);
    if (top->mask)
        collect_tree(top->mask, found);
}

// Forests of every shape the tree calls make (wide layers, chains, masks with sublayers, masks of
// masks): for every pair of layers, the check finds the one within the other's tree exactly when
// the other's tree, followed down, holds it.
TEST(Layer, TheCycleCheckFindsEveryLayerWithinATreeAndNoOther)
{
    // With 48 layers, each seed compares all 2304 ordered pairs, including each layer with itself.
    constexpr int kLayers = 48;
    for (uint32_t seed : {1u, 7u, 1234u, 99991u}) {
        std::vector<TNXLayer *> layers;
        uint32_t state = seed;
        // A linear congruential generator that relies on unsigned wraparound, so a seed gives the
        // same forest on each run. The low eight bits are dropped because they repeat with short
        // periods. From seed 1 the first state is 1015568748, the shift gives 3967065, and
        // random(10) answers 5.
        auto random = [&state](uint32_t below) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % below;
        };
        for (int i = 0; i < kLayers; ++i) {
            TNXLayer *layer = TNXLayerCreate(nullptr);
            if (!layers.empty()) {
                // Half the time under the newest layer, so that chains grow as well as wide layers.
                const uint32_t choice = random(10);
                // Choices 0 to 4 take the newest layer and 5 to 9 any earlier one. Of the latter,
                // 9 makes a new root, 7 and 8 make a mask if the place is free, and the rest
                // become sublayers. The index of 0 to 3 is drawn without regard to how many
                // sublayers there are.
                TNXLayer *above = choice < 5 ? layers.back() : layers[random(uint32_t(layers.size()))];
                if (choice == 9)
                    ;   // a new root
                else if (choice >= 7 && !above->mask)
                    TNXLayerSetMask(above, layer);
                else
                    TNXLayerInsertSublayer(above, layer, random(4));
            }
            layers.push_back(layer);
        }
        int mismatches = 0, deepest = 0;
        for (TNXLayer *layer : layers) {
            int depth = 0;
            // Counts the links up to the root. A mask's superlayer is the layer it masks, so mask
            // links add to the depth too.
            for (TNXLayer *above = layer->superlayer; above; above = above->superlayer)
                ++depth;
            deepest = std::max(deepest, depth);
        }
        // The walk down through arrays and masks serves as an independent answer to compare with
        // the check under test.
        for (TNXLayer *top : layers) {
            std::vector<TNXLayer *> tree;
            collect_tree(top, tree);
            for (TNXLayer *layer : layers) {
                const bool expected = std::find(tree.begin(), tree.end(), layer) != tree.end();
                if (layer_is_within(layer, top) != expected) {
                    ++mismatches;
                    ADD_FAILURE() << "seed " << seed << ": layer " << (std::find(layers.begin(), layers.end(), layer) - layers.begin())
                                  << (expected ? " is" : " is not") << " within the tree of layer "
                                  << (std::find(layers.begin(), layers.end(), top) - layers.begin());
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Guards the test itself: a flat forest would pass easily without trying longer climbs, so
        // at least one layer must lie six links below its root.
        EXPECT_GE(deepest, 6) << "the forest of seed " << seed << " has chains";
        for (TNXLayer *layer : layers)
            OBRelease(layer);
    }
}

// Runs body on a thread with a 256 KB stack and waits for it; false when no thread can be made.
bool run_on_small_stack(const std::function<void()> &body)
{
    // The stack size has to be set in the attributes before the thread is created: 256 << 10 is
    // 262144 bytes.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size_t(256) << 10);
    pthread_t thread;
    // The lambda must capture nothing to convert to the plain function pointer that pthread_create
    // takes, so the body travels through the void * argument.
    auto entry = [](void *b) -> void * {
        (*static_cast<const std::function<void()> *>(b))();
        return nullptr;
    };
    // The body is passed by address, not copied. This holds because the function joins the thread
    // before it returns, so the caller's object outlives its use.
    const bool made = pthread_create(&thread, &attributes, entry, const_cast<std::function<void()> *>(&body)) == 0;
    pthread_attr_destroy(&attributes);
    if (made)
        pthread_join(thread, nullptr);
    return made;
}

// Two chains tens of thousands of levels deep: putting one under the other, and the cycle its
// bottom would close, both walk the whole depth down as well as up. On a thread with a small stack
// neither walk may take a frame per level.
TEST(Layer, DeepTreesAreCheckedWithoutAStackFramePerLevel)
{
    // A stack of 262144 bytes over 50000 levels leaves about five bytes per level, less than a
    // single return address, so recursion down the chain cannot fit.
    constexpr int kDepth = 50000;
    // Builds from the bottom up, so each insertion goes into a layer without ancestors and never
    // has a long chain above it. The result is an owned top and a borrowed bottom that lives as
    // long as the chain does.
    auto chain = [] {
        std::vector<TNXLayerRef> levels{TNXLayerCreate(nullptr)};
        for (int i = 0; i < kDepth; ++i) {
            TNXLayerRef above = TNXLayerCreate(nullptr);
            TNXLayerInsertSublayer(above, levels.back(), 0);
            // From here the layer above holds the only reference, which lets one release of the
            // top free the whole chain.
            OBRelease(levels.back());
            levels.push_back(above);
        }
        return std::make_pair(levels.back(), levels.front());   // top and bottom
    };
    const std::pair<TNXLayerRef, TNXLayerRef> a = chain(), b = chain();
    TNXLayerRef top_a = a.first, bottom_a = a.second, top_b = b.first, bottom_b = b.second;
    TNXLayerRef closing = nullptr;
    RenderTest::StderrCapture capture;
    ASSERT_TRUE(run_on_small_stack([&] {
        // The first call is allowed and hangs chain a under chain b. After it, top_b is an
        // ancestor of bottom_a, so the second call would close a loop and must be refused.
        TNXLayerInsertSublayer(bottom_b, top_a, 0);
        TNXLayerSetMask(bottom_a, top_b);
        closing = TNXLayerGetMask(bottom_a);
    }));
    const std::string warnings = capture.text();

    EXPECT_EQ(top_a->superlayer, bottom_b);
    EXPECT_EQ(closing, nullptr);
    EXPECT_EQ(top_b->superlayer, nullptr);
    EXPECT_NE(warnings.find("TNXLayerSetMask: a layer cannot become the mask of itself"), std::string::npos)
        << warnings;
    // This drops only the creation reference, as bottom_b still holds top_a. The next release
    // frees the joined chains, on the test's own thread and not on the small stack.
    OBRelease(top_a);
    OBRelease(top_b);
}

// Replaces one parent's sublayers step by step, with an equal, a reordered, a partly different and
// an empty array, and follows references, contexts and removal records through each step.
TEST(Layer, SetSublayersAttachesAndDetachesOnlyTheDifferences)
{
    auto *context = interface_create<TNXContext>(InterfaceClass::Context);
    TNXLayerRef parent = TNXLayerCreate(nullptr);
    context->layer = parent;
    layer_set_context(parent, context);
    std::vector<TNXLayerRef> layers;
    for (int i = 0; i < 5; ++i)
        layers.push_back(TNXLayerCreate(nullptr));
    OBArrayRef first = array_of({layers[0], layers[1], layers[2]});
    TNXLayerSetSublayers(parent, first);
    // Kept to show later that an equal array leaves the parent's own array object in place instead
    // of building a new one.
    OBMutableArrayRef own = parent->sublayers;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(references(layers[i]), 2u);

    settle(parent);
    OBArrayRef equal = array_of({layers[0], layers[1], layers[2]});
    TNXLayerSetSublayers(parent, equal);
    // Passing the parent its own array must work too, although the argument and the list being
    // replaced are the same object.
    TNXLayerSetSublayers(parent, parent->sublayers);
    EXPECT_EQ(parent->changes, 0u) << "an equal array changes nothing";
    EXPECT_EQ(parent->sublayers, own);

    OBArrayRef reordered = array_of({layers[2], layers[0], layers[1]});
    // Detaching a layer would set all of its change groups again. With the layers settled first,
    // changes that stay 0 show that none was detached and attached anew.
    for (int i = 0; i < 3; ++i)
        settle(layers[i]);
    TNXLayerSetSublayers(parent, reordered);
    EXPECT_EQ(parent->changes, kLayerChangeSublayers);
    EXPECT_EQ(sublayers_of(parent), (std::vector<TNXLayer *>{layers[2], layers[0], layers[1]}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(references(layers[i]), 2u);
        EXPECT_EQ(layers[i]->changes, 0u) << "reordering detaches nothing";
        EXPECT_EQ(layers[i]->context, context);
    }
    EXPECT_EQ(OBSetGetCount(context->removed_layers), 0);

    // Layers 0 and 2 leave, 1 stays, and 3 and 4 join, so one call has to detach, keep and attach.
    OBArrayRef swapped = array_of({layers[3], layers[1], layers[4]});
    TNXLayerSetSublayers(parent, swapped);
    EXPECT_EQ(sublayers_of(parent), (std::vector<TNXLayer *>{layers[3], layers[1], layers[4]}));
    EXPECT_EQ(layers[0]->superlayer, nullptr);
    EXPECT_EQ(layers[2]->superlayer, nullptr);
    // The parent's reference is gone, but the context's removed set took one, so the count is
    // still 2: creation plus the set.
    EXPECT_EQ(references(layers[0]), 2u) << "held by the context's removed layers only";
    EXPECT_EQ(references(layers[1]), 2u);
    EXPECT_EQ(references(layers[3]), 2u);
    EXPECT_EQ(layers[4]->superlayer, parent);
    EXPECT_EQ(OBSetGetCount(context->removed_layers), 2) << "the two that left";

    TNXLayerSetSublayers(parent, nullptr);
    EXPECT_EQ(parent->sublayers, nullptr);
    // The three remaining layers join the two recorded earlier.
    EXPECT_EQ(OBSetGetCount(context->removed_layers), 5);
    // Emptying the set drops its references, leaving just the creation reference of each layer. A
    // higher count would show one that the parent failed to give up.
    OBSetRemoveAllValues(context->removed_layers);
    for (TNXLayerRef l : layers)
        EXPECT_EQ(references(l), 1u);
    settle(parent);
    TNXLayerSetSublayers(parent, nullptr);
    EXPECT_EQ(parent->changes, 0u) << "nothing for nothing";

    for (OBArrayRef array : {first, equal, reordered, swapped})
        OBRelease(array);
    for (TNXLayerRef l : layers)
        OBRelease(l);
    OBRelease(context);
}

// Runs the same replacement on a list far longer than in the other tests: 1000 layers go in, then
// the first 500 leave while the last 500 stay.
TEST(Layer, LargeSublayerArraysAreMergedOnTheHeap)
{
    TNXLayerRef parent = TNXLayerCreate(nullptr);
    std::vector<const void *> layers;
    for (int i = 0; i < 1000; ++i)
        layers.push_back(TNXLayerCreate(nullptr));
    // Unlike array_of, these callbacks make the array retain its layers, so both arrays must be
    // released as well before the layers can go.
    OBArrayRef all = OBArrayCreate(nullptr, layers.data(), OBIndex(layers.size()), &kOBTypeArrayCallBacks);
    TNXLayerSetSublayers(parent, all);
    OBArrayRef half = OBArrayCreate(nullptr, layers.data() + 500, 500, &kOBTypeArrayCallBacks);
    TNXLayerSetSublayers(parent, half);
    EXPECT_EQ(OBArrayGetCount(parent->sublayers), 500);
    EXPECT_EQ(static_cast<const TNXLayer *>(layers[0])->superlayer, nullptr);
    EXPECT_EQ(static_cast<const TNXLayer *>(layers[999])->superlayer, parent);
    OBRelease(all);
    OBRelease(half);
    OBRelease(parent);
    for (const void *l : layers)
        OBRelease(l);
}

// The child and the mask outlive the root here, so their superlayer links must be cleared when it
// goes, or they would point at freed memory.
TEST(Layer, FinalizingALayerReleasesItsTreeAndProperties)
{
    TNXLayerRef root = TNXLayerCreate(kTNXTransformLayer);
    TNXLayerRef child = TNXLayerCreate(nullptr);
    TNXLayerRef mask = TNXLayerCreate(nullptr);
    TNXLayerInsertSublayer(root, child, 0);
    TNXLayerSetMask(root, mask);
    EXPECT_EQ(references(child), 2u);
    TNXLayerSetTransform(root, kScale);
    TNXLayerSetFillMode(root, kTNXFillModeForwards);
    TNXLayerSetAnchorPoint(child, DRPoint{0, 0});
    int destroyed = 0;
    // The layer takes ownership of this object. It is put in after the fill mode is set, because a
    // timing setter drops the cached timing and would destroy it before the release under test.
    root->timing = new RenderTest::TestObject(Render::kTypeTiming, &destroyed);
    OBRelease(root);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(child->superlayer, nullptr);
    EXPECT_EQ(mask->superlayer, nullptr);
    EXPECT_EQ(references(child), 1u);
    EXPECT_EQ(references(mask), 1u);
    OBRelease(child);
    OBRelease(mask);
}

// The cached object would no longer match the changed timing, so the setter must destroy it and
// clear the pointer. A pointer left behind would be released a second time when the layer goes.
TEST(Layer, TimingSettersDropTheCachedTiming)
{
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    int destroyed = 0;
    layer->timing = new RenderTest::TestObject(Render::kTypeTiming, &destroyed);
    TNXLayerSetRepeatCount(layer, 2);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(layer->timing, nullptr);
    OBRelease(layer);
}

// Both layers are alive at the same time, so the comparison covers ids held at once and not the
// reuse of an id after a release.
TEST(Layer, IdsAreNeverZeroAndDiffer)
{
    TNXLayerRef a = TNXLayerCreate(nullptr), b = TNXLayerCreate(nullptr);
    EXPECT_NE(a->id, 0u);
    EXPECT_NE(a->id, b->id);
    OBRelease(a);
    OBRelease(b);
}

} // namespace
