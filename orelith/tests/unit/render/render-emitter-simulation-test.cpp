/*
 * Steps a particle emitter to chosen times and checks what it holds afterwards: births, ages,
 * deaths, slot memory, extents and random seed. A Simulation builds and commits an emitter with
 * one cell; a test may then change either, calls update with a time in seconds, and reads the cell
 * state or the particles that live() collects. The sequence of times matters, because an update
 * continues from the state the previous one left. Seeds are fixed, so the random draws repeat from
 * run to run. The random generator and the sine and cosine approximations are also checked without
 * an emitter.
 */
#include "render/model/atom-names.h"
#include "render/model/array.h"
#include "render/layers/emitter-cell.h"
#include "render/layers/emitter.h"
#include "render/layers/emitter-random.h"
#include "render/layers/emitter-state.h"
#include "render/model/timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace TN::Render;

namespace {

// The tolerance absorbs float rounding when a coordinate is compared with a face of a shape:
// 90.0005 counts as 90, 90.002 does not.
bool n(float a, float b)
{
    return std::fabs(a - b) < 1e-3f;
}

TNAtom atom(const char *name)
{
    return TN::static_atom_lookup(name, std::strlen(name));
}

// The caller keeps its own reference to the cell and also owns the returned array, so it releases
// both separately.
Array *one_cell_array(EmitterCell *cell)
{
    Object *slot = cell;
    return Array::new_array(1, &slot, true);
}

// An emitter with unit multipliers and one cell, committed under its own identifier so no
// other test's state is shared.
struct Simulation {
    // With the defaults a particle is born once a second and lives 10 s, which keeps the expected
    // times whole numbers. Tests change the emitter and the cell after this constructor has
    // committed, and the next update works with the changed values.
    explicit Simulation(uint32_t identifier, float rate = 1, float lifetime = 10, uint32_t seed = 1234)
    {
        emitter = new EmitterLayer;
        emitter->set_identifier(identifier);
        emitter->set_seed(seed);
        const float ones[] = {1};
        for (const char *name : {"birthRate", "lifetime", "velocity", "scale"}) {
            const uint32_t component = atom(name);
            emitter->set_float_values(1, &component, 0, 1, ones);
        }
        cell = new EmitterCell;
        cell->set_value(EmitterCell::kBirthRate, rate);
        cell->set_value(EmitterCell::kLifetime, lifetime);
        cell->set_value(EmitterCell::kScale, 1);
        const float white[4] = {1, 1, 1, 1};
        cell->set_color(white);
        Array *cells = one_cell_array(cell);
        emitter->set_emitter_cells(cells);
        // The emitter holds the array from here on, so the local reference can go. The reference
        // to the cell is kept, because tests go on changing the cell through it.
        Object::unref(cells);
        emitter->commit(nullptr, nullptr, nullptr);
    }
    ~Simulation()
    {
        Object::unref(cell);
        Object::unref(emitter);
    }
    const EmitterCellState &cell_state(uint32_t i = 0) const { return *emitter->state()->cells().entries[i]; }
    // Slots with a lifetime of 0 are free. The scan covers the whole capacity instead of trusting
    // live_count, so the two can be checked against each other. The pointers lead into the slot
    // memory, which an update may resize or release, so collect them again after each update.
    std::vector<const EmitterParticle *> live(const EmitterCellState &s) const
    {
        std::vector<const EmitterParticle *> result;
        for (uint32_t i = 0; i < s.capacity; ++i)
            if (s.particles[i].lifetime != 0)
                result.push_back(&s.particles[i]);
        return result;
    }
    EmitterLayer *emitter;
    EmitterCell *cell;
};

TEST(RenderEmitterRandom, SequenceAndRangedDraws)
{
    // The expected states follow state * 214013 + 2531011 modulo 2^32. From 0 that gives 2531011,
    // whose upper 16 bits are 38, hence the first value of 38 / 65535.
    uint32_t state = 0;
    EmitterRandom random(state);
    EXPECT_EQ(random.next(), 38.0f / 65535.0f);
    EXPECT_EQ(state, 2531011u);
    random.next();
    EXPECT_EQ(state, 505908858u);
    random.next();
    EXPECT_EQ(state, 3539360597u);
    // A range of 0 returns the base value without stepping the state. EmissionShapes relies on
    // this: a cell without ranges uses up only the draws its shape needs.
    EXPECT_EQ(random.ranged(5, 0), 5);
    EXPECT_EQ(state, 3539360597u);   // no value drawn
    // The generator steps the variable it was given, so the expected value is drawn from a copy;
    // drawing it from state itself would move the sequence on before the call under test. A range
    // of 2 around 5 is centred and gives values from 4 to 6.
    uint32_t copy = state;
    const float expected = 5 + 2 * (EmitterRandom(copy).next() - 0.5f);
    EXPECT_EQ(random.ranged(5, 2), expected);
}

TEST(RenderEmitterRandom, PolynomialSineAndCosineStayClose)
{
    // The loop covers one full turn, from -pi to pi. On a radius of 10 the sine's allowance of
    // 0.007 becomes 0.07, which is why the round shapes in EmissionShapes are matched with a slack
    // of 0.1 or more.
    for (float x = -3.14159265f; x <= 3.14159265f; x += 0.05f) {
        EXPECT_NEAR(emitter_fast_sin(x), std::sin(x), 0.007f) << x;
        EXPECT_NEAR(emitter_fast_cos(x), std::cos(x), 0.002f) << x;
    }
}

TEST(RenderEmitterSimulation, FirstUpdateRestartsOneFrameAgoAndResynchronisesBirths)
{
    // A rate of 1 puts births 1 s apart. The first update at 5 therefore finds one particle born
    // at 4 and aged 1, with the next birth due at 5.
    Simulation s(9001);
    EXPECT_TRUE(s.emitter->update(nullptr, 5));
    const auto live = s.live(s.cell_state());
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->birth_time, 4);
    EXPECT_EQ(live[0]->age, 1);
    EXPECT_EQ(live[0]->lifetime, 10);
    // The birth due at 5 is not made by the update to 5, as the live count of 1 shows; a birth
    // falling exactly on the update time is left for a later step.
    EXPECT_EQ(s.cell_state().next_birth_time, 5);
    EXPECT_EQ(s.emitter->state()->cells().live_count, 1u);
    EXPECT_EQ(s.emitter->state()->last_time(), 5);
    EXPECT_EQ(s.cell_state().capacity, 16u);
    // The same time again runs nothing.
    EXPECT_TRUE(s.emitter->update(nullptr, 5));
    EXPECT_EQ(s.live(s.cell_state()).size(), 1u);
}

TEST(RenderEmitterSimulation, ACellBeginningLaterSpawnsNothingBefore)
{
    Simulation s(9002);
    auto *timing = new Timing;
    // The cell's first birth falls on its begin time and not on the emitter's update times:
    // nothing exists at 1.5, and at 2.5 the one particle was born at 2 and is 0.5 s old.
    timing->set_begin_time(2);
    s.cell->set_timing(timing);
    Object::unref(timing);
    s.emitter->update(nullptr, 1.5);
    EXPECT_EQ(s.emitter->state()->cells().live_count, 0u);
    s.emitter->update(nullptr, 2.5);
    const auto live = s.live(s.cell_state());
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->birth_time, 2);
    EXPECT_EQ(live[0]->age, 0.5f);
}

TEST(RenderEmitterSimulation, RunningBackwardsRetiresParticlesBeforeTheirBirth)
{
    Simulation s(9003);
    s.emitter->update(nullptr, 5);
    ASSERT_EQ(s.emitter->state()->cells().live_count, 1u);
    // 3.99 lies just before the only birth at 4, so the particle has to go. The next birth time is
    // pulled back to 3.99 as well; left at 5, it would keep the cell idle until then.
    EXPECT_TRUE(s.emitter->update(nullptr, 3.99));
    EXPECT_EQ(s.emitter->state()->cells().live_count, 0u);
    EXPECT_EQ(s.cell_state().capacity, 0u);   // no live particle, no memory
    EXPECT_EQ(s.cell_state().next_birth_time, 3.99);
}

TEST(RenderEmitterSimulation, SubParticlesKeepTheirDeadAgedParentAlive)
{
    // Sparks live 2 s and the embers they emit live 5 s, so embers outlast their spark. The
    // spark's slot must stay in use until its embers are gone, because their state hangs off the
    // particle.
    Simulation s(9004, 1, 2);
    auto *ember = new EmitterCell;
    ember->set_value(EmitterCell::kBirthRate, 10);
    ember->set_value(EmitterCell::kLifetime, 5);
    Array *subcells = one_cell_array(ember);
    s.cell->set_emitter_cells(subcells);
    Object::unref(subcells);
    Object::unref(ember);

    s.emitter->update(nullptr, 5);   // the spark is born at 4 and is 1 s old
    // Without this, sparks would also be born at 5 and later, and the checks for exactly one live
    // particle would fail.
    s.cell->set_value(EmitterCell::kBirthRate, 0);   // and no other spark follows
    auto live = s.live(s.cell_state());
    ASSERT_EQ(live.size(), 1u);
    const uint32_t embers = live[0]->cells.live_count;
    // One second at 10 births a second gives about ten embers. The loose bound leaves room for
    // rounding at the edges of the interval.
    EXPECT_GT(embers, 5u);
    // A parent at rest gives its sub-particles the base direction, not NaN.
    const EmitterParticle &first_ember = live[0]->cells.entries[0]->particles[0];
    EXPECT_FALSE(std::isnan(first_ember.position[0]));

    s.emitter->update(nullptr, 6.5);   // the spark is 2.5 s old, past its lifetime of 2
    live = s.live(s.cell_state());
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->age, 2.5f);
    EXPECT_EQ(live[0]->cells.live_count, embers);   // its sub-cells stopped spawning

    // The embers were born by 5, so they are at least 7 s old here and are removed. The spark is
    // still counted in this update and disappears in the next one, at 12.05.
    s.emitter->update(nullptr, 12);   // every ember is older than 5 s
    live = s.live(s.cell_state());
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]->cells.live_count, 0u);
    s.emitter->update(nullptr, 12.05);
    EXPECT_EQ(s.emitter->state()->cells().live_count, 0u);
}

TEST(RenderEmitterSimulation, HugeRatesEndTheBirthWalk)
{
    // Births 1e-30 s apart cannot advance a double near 1e9, where neighbouring values are about
    // 1.2e-7 apart. A walk that ended only on reaching the current time would never finish, so the
    // test also fails by hanging.
    Simulation s(9005, 1e30f, 10);
    s.emitter->update(nullptr, 1e9);
    EXPECT_LE(s.emitter->state()->cells().live_count, EmitterState::kMaxParticleSlots);
}

TEST(RenderEmitterSimulation, SlotsDoubleAndHalveBack)
{
    // Births come 1 ms apart and live 20 ms, so at most about 20 particles overlap; the bound of
    // 21 below allows for one on the edge. More than 16 live particles need the doubling from 16
    // to 32 slots.
    Simulation s(9006, 1000, 0.02f);
    s.emitter->update(nullptr, 5);   // one birth, one interval before
    EXPECT_EQ(s.cell_state().live_count, 1u);
    EXPECT_EQ(s.cell_state().capacity, 16u);
    s.emitter->update(nullptr, 5.05);   // 50 births, each living 20 ms
    const uint32_t many = s.cell_state().live_count;
    EXPECT_GT(many, 16u);
    EXPECT_LE(many, 21u);
    EXPECT_EQ(s.cell_state().capacity, 32u);
    s.cell->set_value(EmitterCell::kBirthRate, 0);
    // Births ran up to about 5.05, and those from before 5.038 are now dead, which leaves about
    // 12. They fit in 16 slots but not in 8, so the capacity stops at 16.
    s.emitter->update(nullptr, 5.058);   // about 12 left: halved once, kept at 16 slots
    const uint32_t left = s.cell_state().live_count;
    EXPECT_GE(left, 8u);
    EXPECT_LT(left, 16u);
    EXPECT_EQ(s.cell_state().capacity, 16u);
    EXPECT_EQ(s.live(s.cell_state()).size(), left);   // moved to the front, none lost
    // Halving drops the upper slots, so survivors must first be moved down. The first slots, as
    // many as there are live particles, must all be in use.
    for (uint32_t i = 0; i < left; ++i)
        EXPECT_NE(s.cell_state().particles[i].lifetime, 0) << i;
    s.emitter->update(nullptr, 5.1);
    EXPECT_EQ(s.cell_state().capacity, 0u);
    EXPECT_EQ(s.cell_state().particles, nullptr);
}

TEST(RenderEmitterSimulation, FlattenedUnlessDepthIsPreserved)
{
    // Both passes use the same seed and differ only in the flag. Their identifiers differ so that
    // the second emitter does not pick up the first one's state.
    for (bool preserve : {false, true}) {
        Simulation s(preserve ? 9008 : 9007, 600, 10);
        s.emitter->set_emitter_shape(atom("sphere"));
        s.emitter->set_emitter_mode(atom("surface"));
        const uint32_t size = atom("emitterSize");
        const float ten[2] = {10, 10};
        s.emitter->set_float_values(1, &size, 0, 2, ten);
        s.emitter->set_preserves_depth(preserve);
        s.emitter->update(nullptr, 5);
        s.emitter->update(nullptr, 5.05);   // 30 more births
        // The box holds the smallest x, y and z, then the largest x, y and z. Indices 2 and 5 are
        // therefore the depth range, and the width is box[3] - box[0].
        float box[6];
        ASSERT_TRUE(s.emitter->get_box(nullptr, box));
        if (preserve) {
            EXPECT_LT(box[2], -1);
            EXPECT_GT(box[5], 1);
        } else {
            EXPECT_EQ(box[2], 0);
            EXPECT_EQ(box[5], 0);
        }
        DRRect rect;
        ASSERT_TRUE(s.emitter->get_bounds(nullptr, &rect));
        EXPECT_EQ(rect.origin.x, box[0]);
        EXPECT_EQ(rect.size.width, box[3] - box[0]);
    }
}

// Per shape and mode: where one still particle of a cell without ranges lands (emitter centre
// (100, 50), z 0, size 20 x 10, depth 6) and how many random values its birth draws.
TEST(RenderEmitterSimulation, EmissionShapes)
{
    // The draws member is the exact number of random values one birth may use, and on_shape tells
    // whether a position belongs to the shape. The predicates capture nothing, so they convert to
    // plain function pointers.
    struct Case {
        const char *shape, *mode;
        uint32_t draws;
        bool (*on_shape)(float x, float y, float z);
    };
    const Case cases[] = {
        {"point", "points", 0, [](float x, float y, float z) { return x == 100 && y == 50 && z == 0; }},
        {"circle", "points", 0, [](float x, float y, float z) { return x == 100 && y == 50 && z == 0; }},
        {"circle", "outline", 1,
         [](float x, float y, float z) { return std::fabs(std::hypot(x - 100, y - 50) - 10) < 0.1f && z == 0; }},
        {"circle", "volume", 2, [](float x, float y, float) { return std::hypot(x - 100, y - 50) <= 10.1f; }},
        {"cuboid", "points", 3,
         [](float x, float y, float z) {
             return (n(x, 90) || n(x, 110)) && (n(y, 45) || n(y, 55)) && (n(z, -3) || n(z, 3));
         }},
        {"cuboid", "outline", 1,
         [](float x, float y, float z) {
             // An edge of the cuboid is where two faces meet, so at least two coordinates must be
             // at their limits: (110, 55, 1.2) counts 2 and passes, a corner counts 3, and the
             // middle of a face counts 1 and fails.
             return int(n(std::fabs(x - 100), 10)) + int(n(std::fabs(y - 50), 5)) + int(n(std::fabs(z), 3)) >= 2;
         }},
        {"cuboid", "surface", 2,
         [](float x, float y, float z) {
             return n(std::fabs(x - 100), 10) || n(std::fabs(y - 50), 5) || n(std::fabs(z), 3);
         }},
        {"cuboid", "volume", 3,
         [](float x, float y, float z) { return std::fabs(x - 100) <= 10 && std::fabs(y - 50) <= 5 && std::fabs(z) <= 3; }},
        {"line", "points", 1, [](float x, float y, float) { return (n(x, 90) || n(x, 110)) && y == 50; }},
        {"line", "volume", 1, [](float x, float y, float) { return std::fabs(x - 100) <= 10 && y == 50; }},
        {"rectangle", "points", 2, [](float x, float y, float) { return (n(x, 90) || n(x, 110)) && (n(y, 45) || n(y, 55)); }},
        {"rectangle", "outline", 1,
         [](float x, float y, float) {
             // A point on the outline has one coordinate at its limit and the other within the
             // side: x at 90 or 110 with y from 45 to 55, or y at 45 or 55 with x from 90 to 110.
             return (n(std::fabs(x - 100), 10) && std::fabs(y - 50) <= 5) ||
                    (n(std::fabs(y - 50), 5) && std::fabs(x - 100) <= 10);
         }},
        {"rectangle", "surface", 2, [](float x, float y, float) { return std::fabs(x - 100) <= 10 && std::fabs(y - 50) <= 5; }},
        {"sphere", "points", 0, [](float x, float y, float z) { return x == 100 && y == 50 && z == 0; }},
        {"sphere", "surface", 2,
         [](float x, float y, float z) { return std::fabs(std::sqrt((x - 100) * (x - 100) + (y - 50) * (y - 50) + z * z) - 10) < 0.15f; }},
        {"sphere", "volume", 3,
         [](float x, float y, float z) { return std::sqrt((x - 100) * (x - 100) + (y - 50) * (y - 50) + z * z) <= 10.1f; }},
    };
    // Each of the 48 runs, 16 cases with three seeds, gets a fresh identifier from 9100 to 9147,
    // clear of those used by the other tests.
    uint32_t identifier = 9100;
    for (const Case &c : cases) {
        for (uint32_t seed : {1234u, 99u, 7u}) {
            Simulation s(identifier++, 1, 10, seed);
            // The particle is already 1 s old when it is examined. Only without velocity is it
            // still at the place where it was born.
            s.cell->set_value(EmitterCell::kVelocity, 0);
            s.emitter->set_emitter_shape(atom(c.shape));
            s.emitter->set_emitter_mode(atom(c.mode));
            const uint32_t position = atom("emitterPosition"), size = atom("emitterSize"), depth = atom("emitterDepth");
            const float centre[2] = {100, 50}, extent[2] = {20, 10}, six = 6;
            s.emitter->set_float_values(1, &position, 0, 2, centre);
            s.emitter->set_float_values(1, &size, 0, 2, extent);
            s.emitter->set_float_values(1, &depth, 0, 1, &six);
            // Without this the depth would be flattened to 0, and the z checks of the cuboid and
            // the sphere would not see the emitted position.
            s.emitter->set_preserves_depth(true);
            s.emitter->update(nullptr, 5);
            const auto live = s.live(s.cell_state());
            ASSERT_EQ(live.size(), 1u) << c.shape << " " << c.mode;
            const float *p = live[0]->position;
            EXPECT_TRUE(c.on_shape(p[0], p[1], p[2])) << c.shape << " " << c.mode << " at " << p[0] << ", " << p[1]
                                                      << ", " << p[2];
            // Steps a copy of the starting seed by the expected number of draws and compares it
            // with the emitter's seed. One draw too many or too few gives a different state, even
            // if the particle landed on the shape.
            uint32_t expected_seed = seed;
            EmitterRandom random(expected_seed);
            for (uint32_t i = 0; i < c.draws; ++i)
                random.next();
            EXPECT_EQ(s.emitter->state()->seed(), expected_seed) << c.shape << " " << c.mode;
        }
    }
}

} // namespace
