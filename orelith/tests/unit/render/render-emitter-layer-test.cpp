/*
 * Tests emitter layers in three respects: the simulation state gained on commit, what a copy
 * shares or duplicates, and how properties are reached by key path. A commit looks up or creates
 * an EmitterState for the pair of context and identifier, so layers that agree on both share one.
 * Paths are arrays of atoms that descend through emitterCells, then a cell name or index, to a
 * property; numbers go through the float calls and contents through the object calls. Value tests
 * need no context, while state tests use a fixture with two.
 */
#include "render/model/atom-names.h"
#include "render/model/layer-atoms.h"
#include "render/model/array.h"
#include "render/context/context.h"
#include "render/layers/emitter-cell.h"
#include "render/layers/emitter.h"
#include "render/layers/emitter-state.h"
#include "render/model/key-path.h"
#include "render/model/vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace TN::Render;

namespace {

// Serves property names found in the static atom table; cell names such as "spark" are interned
// instead.
TNAtom atom(const char *name)
{
    return TN::static_atom_lookup(name, std::strlen(name));
}

// An emitter holding one cell "spark", which holds one sub-cell "ember".
struct EmitterWithCells {
    EmitterWithCells()
    {
        emitter = new EmitterLayer;
        spark = new EmitterCell;
        spark->set_name(TNInternAtomWithCString("spark"));
        ember = new EmitterCell;
        ember->set_name(TNInternAtomWithCString("ember"));
        Object *sub = ember;
        // The struct keeps its own references to both cells until its destructor, so the tests can
        // inspect a cell directly while the arrays hold it too.
        Array *subcells = Array::new_array(1, &sub, true);
        spark->set_emitter_cells(subcells);
        Object::unref(subcells);
        Object *top = spark;
        Array *cells = Array::new_array(1, &top, true);
        emitter->set_emitter_cells(cells);
        Object::unref(cells);
    }
    ~EmitterWithCells()
    {
        Object::unref(ember);
        Object::unref(spark);
        Object::unref(emitter);
    }
    std::vector<float> read(std::vector<uint32_t> path)
    {
        // Eight slots are ample, since the longest property read here, a colour, has four values.
        // A path that leads nowhere returns a count of 0 and so an empty vector.
        float out[8];
        const uint32_t n = emitter->get_float_values(uint32_t(path.size()), path.data(), 8, out, nullptr);
        return std::vector<float>(out, out + n);
    }
    void write(std::vector<uint32_t> path, std::vector<float> values)
    {
        emitter->set_float_values(uint32_t(path.size()), path.data(), 0, uint32_t(values.size()), values.data());
    }
    EmitterLayer *emitter;
    EmitterCell *spark;
    EmitterCell *ember;
    TNAtom cells_atom = atom("emitterCells");
    TNAtom spark_atom = TNInternAtomWithCString("spark");
    TNAtom ember_atom = TNInternAtomWithCString("ember");
};

class RenderEmitterLayer : public testing::Test {
protected:
    void SetUp() override
    {
        first = Context::new_context(nullptr);
        second = Context::new_context(nullptr);
    }
    void TearDown() override
    {
        Context::destroy(first);
        Context::destroy(second);
    }
    Context *first;
    Context *second;
};

TEST_F(RenderEmitterLayer, StatesAreSharedPerContextAndIdentifier)
{
    // The list of states is shared by the whole process, so counts are compared with this starting
    // value.
    const uint32_t states_before = EmitterState::list_count();
    auto *a = new EmitterLayer;
    auto *b = new EmitterLayer;
    auto *c = new EmitterLayer;
    auto *d = new EmitterLayer;
    a->set_identifier(5);
    b->set_identifier(5);
    c->set_identifier(5);
    d->set_identifier(6);
    a->set_seed(77);
    // The first commit creates the state, which takes the seed 77 from a; b then joins it under
    // the same context and identifier.
    a->commit(first, nullptr, nullptr);
    b->commit(first, nullptr, nullptr);
    c->commit(second, nullptr, nullptr);
    d->commit(first, nullptr, nullptr);
    ASSERT_NE(a->state(), nullptr);
    EXPECT_EQ(a->state(), b->state());
    EXPECT_NE(a->state(), c->state());
    EXPECT_NE(a->state(), d->state());
    EXPECT_EQ(a->state()->seed(), 77u);
    EXPECT_EQ(a->state()->last_time(), -1);
    EXPECT_EQ(a->state()->identifier(), 5u);
    EXPECT_EQ(a->state()->context(), first);
    // One reference each for a and b. The list itself holds none, which is why a state can leave
    // it when its last layer goes.
    EXPECT_EQ(Object::ref_count(a->state()), 2u);
    // Four layers make three states: identifier 5 in first, 5 in second, and 6 in first.
    EXPECT_EQ(EmitterState::list_count(), states_before + 3);

    // A second commit keeps the state it has.
    EmitterState *kept = a->state();
    a->commit(second, nullptr, nullptr);
    EXPECT_EQ(a->state(), kept);

    // The last reference takes a state off the list.
    Object::unref(a);
    // b still holds the state that a let go, so nothing leaves the list until b is released too.
    EXPECT_EQ(EmitterState::list_count(), states_before + 3);
    Object::unref(b);
    EXPECT_EQ(EmitterState::list_count(), states_before + 2);
    Object::unref(c);
    Object::unref(d);
    EXPECT_EQ(EmitterState::list_count(), states_before);
}

TEST_F(RenderEmitterLayer, AnUncommittedEmitterNeitherSimulatesNorReportsAnExtent)
{
    auto *emitter = new EmitterLayer;
    float box[6];
    DRRect rect;
    // Before a commit there is no state, and each query must cope with that by returning false.
    EXPECT_FALSE(emitter->update(nullptr, 1));
    EXPECT_FALSE(emitter->get_box(nullptr, box));
    EXPECT_FALSE(emitter->get_bounds(nullptr, &rect));
    emitter->commit(first, nullptr, nullptr);
    EXPECT_FALSE(emitter->get_box(nullptr, box));   // committed, nothing live yet
    Object::unref(emitter);
}

TEST_F(RenderEmitterLayer, ACopySharesTheStateAndOwnsCopiesOfTheCells)
{
    EmitterWithCells e;
    e.emitter->set_identifier(3);
    e.emitter->set_preserves_depth(true);
    e.write({atom("velocity")}, {7});
    e.emitter->commit(first, nullptr, nullptr);
    // Set directly on the cell, so the copy must pick up the cell's current values and not only
    // those of the layer.
    e.spark->set_value(EmitterCell::kLifetime, 4);

    auto *copy = static_cast<EmitterLayer *>(e.emitter->copy());
    EXPECT_EQ(copy->state(), e.emitter->state());
    EXPECT_EQ(copy->identifier(), 3u);
    EXPECT_TRUE(copy->preserves_depth());
    EXPECT_EQ(copy->velocity(), 7);
    ASSERT_NE(copy->emitter_cells(), nullptr);
    // A shared array would let a write through one layer show in the other.
    ASSERT_NE(copy->emitter_cells(), e.emitter->emitter_cells());
    auto *spark_copy = static_cast<EmitterCell *>(copy->emitter_cells()->get(0));
    EXPECT_NE(spark_copy, e.spark);
    EXPECT_EQ(spark_copy->name(), e.spark_atom);
    EXPECT_EQ(spark_copy->value(EmitterCell::kLifetime), 4);
    ASSERT_NE(spark_copy->emitter_cells(), nullptr);
    // The copy goes down through the levels: the sub-cell is a new object as well.
    EXPECT_NE(spark_copy->emitter_cells()->get(0), e.ember);

    // Writing the copy's cell leaves the original's alone.
    const std::vector<uint32_t> path = {e.cells_atom, e.spark_atom, atom("lifetime")};
    const float nine = 9;
    // The name "spark" is resolved within the copy's own cells, so the write lands on spark_copy.
    copy->set_float_values(3, path.data(), 0, 1, &nine);
    EXPECT_EQ(spark_copy->value(EmitterCell::kLifetime), 9);
    EXPECT_EQ(e.spark->value(EmitterCell::kLifetime), 4);
    Object::unref(copy);
}

TEST(RenderEmitterLayerValues, ColourIsStoredPremultipliedAndReadBack)
{
    EmitterWithCells e;
    const std::vector<uint32_t> color = {e.cells_atom, e.spark_atom, atom("color")};
    e.write(color, {1, 0, 0, 0.5f});
    // Red 1 times alpha 0.5 is stored as 0.5; reading divides by alpha again and gives back 1.
    EXPECT_EQ(e.spark->value(EmitterCell::kRed), 0.5f);
    EXPECT_EQ(e.spark->value(EmitterCell::kAlpha), 0.5f);
    EXPECT_EQ(e.read(color), (std::vector<float>{1, 0, 0, 0.5f}));
    e.write(color, {1, 1, 1});   // fewer than four values write nothing
    EXPECT_EQ(e.read(color), (std::vector<float>{1, 0, 0, 0.5f}));
    // Zero alpha turns each stored component into 0, so the white cannot be recovered and the
    // colour reads as all zeros.
    e.write(color, {1, 1, 1, 0});
    EXPECT_EQ(e.read(color), (std::vector<float>{0, 0, 0, 0}));   // no division by a zero alpha
}

TEST(RenderEmitterLayerValues, FloatPaths)
{
    EmitterWithCells e;
    const TNAtom size = atom("emitterSize"), position = atom("emitterPosition");
    e.write({size}, {4, 6});
    // Writes one component only, so reading the whole position gives 0 3, with x untouched.
    e.write({position, TN::kAtomY}, {3});
    e.write({atom("birthRate")}, {2});
    e.write({e.cells_atom, e.spark_atom, e.cells_atom, e.ember_atom, atom("scaleSpeed")}, {0.25f});
    // Addresses a cell by position instead of name. Index 0 is spark, and the value is read back
    // below through its name.
    e.write({e.cells_atom, TN::Render::KeyPath::kIndexComponent | 0, atom("alphaSpeed")}, {-1});
    // An empty result is expected where a component, cell name or property is not known to the
    // float path, such as a missing cell or a depth of a size.
    struct Case {
        std::vector<uint32_t> path;
        std::vector<float> expected;
    } cases[] = {
        {{size}, {4, 6}},
        {{size, TN::kAtomWidth}, {4}},
        {{size, TN::kAtomHeight}, {6}},
        {{size, atom("depth")}, {}},
        {{position}, {0, 3}},
        {{position, TN::kAtomX}, {0}},
        {{atom("birthRate")}, {2}},
        {{e.cells_atom, e.spark_atom, e.cells_atom, e.ember_atom, atom("scaleSpeed")}, {0.25f}},
        {{e.cells_atom, e.spark_atom, atom("alphaSpeed")}, {-1}},
        {{e.cells_atom, TNInternAtomWithCString("nothing"), atom("alphaSpeed")}, {}},
        {{e.cells_atom, e.spark_atom, atom("opacity")}, {}},
        {{atom("seed")}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(e.read(c.path), c.expected) << "path of " << c.path.size() << " starting " << c.path[0];
    // Read from the cell itself, which shows that the nested write reached ember and not a copy of
    // it.
    EXPECT_EQ(e.ember->value(EmitterCell::kScaleSpeed), 0.25f);
}

TEST(RenderEmitterLayerValues, CellContentsByObjectPath)
{
    EmitterWithCells e;
    const float one = 1;
    // Contents accept a plain render object, so a one-element vector is enough to check identity
    // and reference count.
    Vector *image = Vector::new_vector(1, &one);
    const std::vector<uint32_t> path = {e.cells_atom, e.spark_atom, e.cells_atom, e.ember_atom, TN::kAtomContents};
    // The path exists although its value is still null: has_key_path tells whether the path
    // resolves, not whether anything is set.
    EXPECT_TRUE(e.emitter->has_key_path(5, path.data()));
    EXPECT_EQ(e.emitter->value_for_key_path(5, path.data()), nullptr);
    e.emitter->set_value_for_key_path(image, 5, path.data());
    EXPECT_EQ(e.ember->contents(), image);
    EXPECT_EQ(e.emitter->value_for_key_path(5, path.data()), image);
    // One reference is the test's and one is ember's, so value_for_key_path hands back its result
    // without adding a reference.
    EXPECT_EQ(Object::ref_count(image), 2u);
    // ember sits inside spark, and names are looked up only among the direct cells of each level,
    // so this shorter path fails.
    const std::vector<uint32_t> wrong = {e.cells_atom, e.ember_atom, TN::kAtomContents};
    EXPECT_FALSE(e.emitter->has_key_path(3, wrong.data()));
    // The cell array alone, with no cell and property after it, is not a valid path either.
    EXPECT_FALSE(e.emitter->has_key_path(1, &e.cells_atom));
    Object::unref(image);
}

// The emitter's accept calls the visitor's emitter operation with itself.
TEST(RenderEmitterLayerValues, AcceptVisitsTheEmitter)
{
    struct Visitor : LayerSubclassVisitor {
        // Counts calls to the wrong operation, so a misrouted accept shows up as a nonzero number.
        void visit_gradient_layer(GradientLayer *) override { ++gradients; }
        void visit_emitter_layer(EmitterLayer *layer) override { seen = layer; }
        int gradients = 0;
        EmitterLayer *seen = nullptr;
    } visitor;
    auto *emitter = new EmitterLayer;
    emitter->accept(visitor);
    EXPECT_EQ(visitor.seen, emitter);
    EXPECT_EQ(visitor.gradients, 0);
    Object::unref(emitter);
}

} // namespace
