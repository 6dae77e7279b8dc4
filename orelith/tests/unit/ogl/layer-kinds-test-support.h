#ifndef ORELITH_LAYER_KINDS_TEST_SUPPORT_H
#define ORELITH_LAYER_KINDS_TEST_SUPPORT_H

// Layers of the drawn kinds for renderer tests: an emitter whose state holds exactly the particles
// a test places, and gradients of given stops and points.

#include "layer-test-support.h"
#include "render/model/atom-names.h"
#include "render/model/array.h"
#include "render/layers/emitter-cell.h"
#include "render/layers/emitter.h"
#include "render/layers/emitter-state.h"
#include "render/layers/gradient.h"
#include "render/images/image.h"
#include "render/update/layer-node.h"
#include "render/layers/layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace KindsTest {

using namespace TN;

inline TNAtom atom(const char *name)
{
    return static_atom_lookup(name, std::strlen(name));
}

inline Render::LayerNode *kinds_node(float w, float h, Render::LayerSubclass *kind)
{
    Render::LayerNode *n = LayerTest::layer_node(0, 0, w, h);
    n->layer->set_subclass(kind);
    return n;
}

// A solid image of w x h premultiplied 32-bit pixels.
struct SolidImage {
    std::vector<uint32_t> data;
    Render::Image *image;
    SolidImage(uint32_t w, uint32_t h, uint32_t value) : data(size_t(w) * h, value)
    {
        const uint32_t row = w * 4;
        image = Render::Image::new_image(nullptr, 0, w, h, 1, data.data(), &row, nullptr, nullptr);
    }
    ~SolidImage() { Render::Object::unref(image); }
};

struct Particle {
    float x, y, z;
    double birth;
    float color[4];
    float rotation = 0;
};

// An emitter whose one enabled cell shows a white image of w x h; its state holds exactly the
// given particles (lifetime 10, age 1, scale 1) in slots 0, 1, ...
struct ParticleScene {
    ParticleScene(uint32_t identifier, const char *mode, const std::vector<Particle> &particles, uint32_t w = 2,
                  uint32_t h = 2)
        : image(w, h, 0xffffffff)
    {
        emitter = new Render::EmitterLayer;
        emitter->set_identifier(identifier);
        emitter->set_render_mode(atom(mode));
        const float ones[] = {1};
        for (const char *name : {"birthRate", "lifetime", "velocity", "scale"}) {
            const uint32_t component = atom(name);
            emitter->set_float_values(1, &component, 0, 1, ones);
        }
        cell = new Render::EmitterCell;
        Render::Object::set_flags(cell, 0x1);
        cell->set_contents(image.image);
        // Enough births in the first second for every slot the test fills.
        cell->set_value(Render::EmitterCell::kBirthRate, float(particles.size() + 1));
        cell->set_value(Render::EmitterCell::kLifetime, 10);
        Render::Object *slot = cell;
        Render::Array *cells = Render::Array::new_array(1, &slot, true);
        emitter->set_emitter_cells(cells);
        Render::Object::unref(cells);
        emitter->commit(nullptr, nullptr, nullptr);
        node = kinds_node(16, 16, emitter);
        if (particles.empty())
            return;     // never simulated: no particle at all
        for (double t = 5; t < 9 && (emitter->state()->cells().count == 0 ||
                                     emitter->state()->cells().entries[0]->capacity < particles.size());
             t += 1)
            emitter->update(nullptr, t);

        Render::EmitterCellState &s = *emitter->state()->cells().entries[0];
        EXPECT_GE(s.capacity, particles.size());
        for (uint32_t i = 0; i < s.capacity; ++i)
            s.particles[i].lifetime = 0;
        for (size_t i = 0; i < particles.size() && i < s.capacity; ++i) {
            Render::EmitterParticle &p = s.particles[i];
            const Particle &q = particles[i];
            p.birth_time = q.birth;
            p.age = 1;
            p.lifetime = 10;
            p.position[0] = q.x, p.position[1] = q.y, p.position[2] = q.z, p.position[3] = 1;
            std::memcpy(p.color, q.color, sizeof(p.color));
            p.scale = 1;
            p.rotation = q.rotation;
        }
        s.live_count = uint32_t(particles.size());
        // The box the simulation keeps, over the placed particles and their quads at any turn.
        Box3D box = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
        for (const Particle &q : particles) {
            const float reach = float(w + h), at[3] = {q.x, q.y, q.z};
            for (int k = 0; k < 3; ++k) {
                (&box.min_x)[k] = std::min((&box.min_x)[k], at[k] - reach);
                (&box.max_x)[k] = std::max((&box.max_x)[k], at[k] + reach);
            }
        }
        const_cast<Box3D &>(emitter->state()->box()) = box;
    }
    ~ParticleScene()
    {
        Render::LayerNode::unref(node);
        Render::Object::unref(cell);
        Render::Object::unref(emitter);
    }
    SolidImage image;
    Render::EmitterLayer *emitter;
    Render::EmitterCell *cell;
    Render::LayerNode *node;
};

inline Particle particle_at(float x, float y, const float color[4], float z = 0, double birth = 4, float rotation = 0)
{
    Particle p = {x, y, z, birth, {color[0], color[1], color[2], color[3]}, rotation};
    return p;
}

inline Render::GradientLayer *make_gradient(const char *type, const std::vector<float> &rgba, float sx, float sy,
                                            float ex, float ey)
{
    const uint32_t colors = atom("colors");
    auto *g = Render::GradientLayer::new_gradient(uint32_t(rgba.size() / 4), false);
    g->set_float_values(1, &colors, 0, uint32_t(rgba.size()), rgba.data());
    g->set_gradient_type(atom(type));
    g->set_start_point(sx, sy);
    g->set_end_point(ex, ey);
    return g;
}

// A w x h layer showing a gradient of make_gradient's arguments; both go with the scene.
struct GradientScene {
    GradientScene(const char *type, const std::vector<float> &rgba, float sx, float sy, float ex, float ey, float w,
                  float h)
        : gradient(make_gradient(type, rgba, sx, sy, ex, ey)), node(kinds_node(w, h, gradient))
    {
    }
    ~GradientScene()
    {
        Render::LayerNode::unref(node);
        Render::Object::unref(gradient);
    }
    GradientScene(const GradientScene &) = delete;
    GradientScene &operator=(const GradientScene &) = delete;
    Render::GradientLayer *gradient;
    Render::LayerNode *node;
};

} // namespace KindsTest

#endif
