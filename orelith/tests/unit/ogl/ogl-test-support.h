/*
 * Lets tests drive the shared drawing code without a device and look at what it did.
 * RecordingContext overrides the back-end slots: most append a string to its call list, draws are
 * also stored as full snapshots, and public fields set in advance decide what the query slots
 * answer. FrameSetup and FrameArena lend the context what a frame would own (state blocks, vertex
 * and index buffers, a root gstate, an arena) and take it away again in their destructors. Both
 * keep a plain pointer to the context, so it must be declared before them and outlive them.
 */
#ifndef ORELITH_OGL_TEST_SUPPORT_H
#define ORELITH_OGL_TEST_SUPPORT_H

// A renderer back end that records what the shared code asks of it: slot calls by name, and every
// draw with the vertices it was given, the scissor in force and the state.

#include "ogl/context.h"
#include "ogl/image.h"
#include "ogl/surface.h"

#include "x-arena.h"

#include <Orelith/TNRenderOGL.h>

#include <cstring>
#include <string>
#include <vector>

namespace OglTest {

// Holds copies, so a test can compare draws after the context has moved on to other state and
// vertices.
struct Draw {
    uint32_t type;
    std::vector<TN::OGL::Vertex> vertices;     // in drawing order (indices resolved)
    TN::IntRect scissor;
    // The rectangle above is copied even when this is false, so check this before relying on it.
    bool scissor_wanted;
    uint8_t combiner;
    uint32_t blend_mode;
    uint32_t color;                             // the state colour
    bool blending;
    uint8_t kind0;                              // source kind of unit 0
};

class RecordingContext : public TN::OGL::Context {
public:
    // Answers of get_parameter, indexed by kind; a test may change one before the code under test
    // asks for it.
    int parameters[14] = {0, 65535, 65535, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 32};
    bool combiner_drawable = true;
    bool content_lost = false;      // surface_purge_hint answers false
    // Handed out by both bind_square_image and bind_circle_image in place of the base class's
    // range.
    float edge_range[2] = {-1, 1};
    std::vector<std::string> calls;
    std::vector<Draw> draws;
    int invalidated = 0, deleted_textures = 0;
    // Optional counter owned by the test. new_image copies the pointer into each image, so set it
    // before images are made and keep the integer alive until they are gone.
    int *destroyed_records = nullptr;

    // The purge has to run here: once the base destructor is running, virtual calls no longer
    // reach this class, and the surfaces made by new_surface must go back through its own
    // delete_surface.
    ~RecordingContext() override { purge(); }

    static TNRenderOGLRef create(void *, void *)
    {
        // The cast goes through Context first because the handle is turned back into a Context
        // pointer; of() undoes the two steps in reverse order.
        return reinterpret_cast<TNRenderOGLRef>(static_cast<TN::OGL::Context *>(new RecordingContext));
    }
    static RecordingContext *of(TNRenderOGLRef renderer)
    {
        return static_cast<RecordingContext *>(reinterpret_cast<TN::OGL::Context *>(renderer));
    }

    int get_parameter(uint32_t kind) override
    {
        calls.push_back("get_parameter " + std::to_string(kind));
        return kind < 14 ? parameters[kind] : 0;
    }
    void begin_frame() override { calls.push_back("begin_frame"); }
    void end_frame() override { calls.push_back("end_frame"); }
    void flush(bool present) override { calls.push_back(present ? "flush present" : "flush"); }
    void draw_primitives(uint32_t type, uint32_t count, const uint16_t *indices, const TN::OGL::Vertex *vertices,
                         uint32_t first, uint32_t vertex_count) override
    {
        // The state fields start at zero and stay so when the context has no current state.
        Draw d{type, {}, _scissor, _scissor_wanted != 0, 0, 0, 0, false, 0};
        if (_state != nullptr) {
            d.combiner = _state->combiner;
            d.blend_mode = _state->blend_mode;
            d.color = _state->color;
            d.blending = (_state->flags & TN::OGL::TextureStageState::kBlendingEnabled) != 0;
            d.kind0 = _state->source_kind[0];
        }
        // With indices, first and count select a run of the index array: first 2 and count 3 over
        // {0, 1, 2, 2, 1, 3} give vertices 2, 2, 1. An index at or past vertex_count is left out,
        // so the list can be shorter than count.
        for (uint32_t i = first; i < first + count; ++i) {
            const uint32_t index = indices != nullptr ? indices[i] : i;
            if (index < vertex_count)
                d.vertices.push_back(vertices[index]);
        }
        draws.push_back(d);
        calls.push_back("draw_primitives");
    }
    TN::OGL::Image *bind_image(uint32_t, TN::Render::Texture *, uint32_t, uint32_t, uint32_t, float, float *) override
    {
        return nullptr;
    }
    TN::OGL::Image *new_image() override { return new CountedImage(destroyed_records); }
    void invalidate_image(TN::OGL::Image *) override { ++invalidated; }
    void delete_image_texture(TN::OGL::Image *) override { ++deleted_textures; }
    TN::OGL::Surface *new_surface(const TN::IntRect &rect) override
    {
        calls.push_back("new_surface");
        // Value-initialised, so the links and flags start at zero; the count of 1 below is the
        // caller's reference.
        auto *s = new TN::OGL::Surface{};
        s->rect = rect;
        s->count = 1;
        return s;
    }
    // Goes through new_surface, so it is logged under that name too.
    TN::OGL::Surface *new_null_surface() override { return new_surface({0, 0, 1, 1}); }
    void delete_surface(TN::OGL::Surface *surface) override
    {
        calls.push_back("delete_surface");
        delete surface;
    }
    void bind_surface(TN::OGL::Surface *, uint32_t unit, uint32_t, uint32_t) override
    {
        calls.push_back("bind_surface " + std::to_string(unit));
        // Needs a current state, such as FrameSetup provides; the source kind written here is what
        // a later draw records as kind0 for unit 0.
        _state->source_kind[unit] = TN::OGL::kSourceTexel;
    }
    void set_target(TN::OGL::Surface *surface) override
    {
        calls.push_back(surface ? "set_target surface" : "set_target destination");
    }
    bool can_draw_combiner() override { return combiner_drawable; }
    void set_combiner_parameters(uint32_t reg, uint32_t count, const float *values) override
    {
        std::string call = "set_combiner_parameters " + std::to_string(reg);
        // to_string writes floats with six decimals, so register 3 with the value 0.5 is logged as
        // "set_combiner_parameters 3 0.500000".
        for (uint32_t i = 0; i < count; ++i)
            call += " " + std::to_string(values[i]);
        calls.push_back(call);
    }
    bool surface_purge_hint(TN::OGL::Surface *, uint32_t level) override
    {
        calls.push_back("surface_purge_hint " + std::to_string(level));
        return !content_lost;
    }
    void will_change_device() override { calls.push_back("will_change_device"); }
    void bind_square_image(uint32_t unit, float range[2]) override
    {
        // The base does the binding first; the range is overwritten afterwards so that the test's
        // values win.
        TN::OGL::Context::bind_square_image(unit, range);
        range[0] = edge_range[0];
        range[1] = edge_range[1];
    }
    void bind_circle_image(uint32_t unit, float range[2]) override
    {
        TN::OGL::Context::bind_circle_image(unit, range);
        range[0] = edge_range[0];
        range[1] = edge_range[1];
    }

    // Compares whole strings: counting "flush" does not include "flush present".
    int count(const std::string &call) const
    {
        int n = 0;
        for (const std::string &c : calls)
            n += c == call;
        return n;
    }

private:
    class CountedImage : public TN::OGL::Image {
    public:
        explicit CountedImage(int *destroyed) : _destroyed(destroyed) {}
        ~CountedImage() override
        {
            if (_destroyed)
                ++*_destroyed;
        }

    private:
        int *_destroyed;
    };
};

inline const TNRenderCallbacks kRecordingCallbacks = {RecordingContext::create};

// A frame's worth of state for calling the primitives directly, outside render.
struct FrameSetup {
    TN::OGL::FrameStorage storage;
    TN::OGL::Gstate root{};
    TN::OGL::Context *c;

    FrameSetup(TN::OGL::Context *context, TN::Shape *clip) : c(context)
    {
        // Cleared before use, since the first two blocks become the current and the device state.
        std::memset(storage.states, 0, sizeof(storage.states));
        c->_state = &storage.states[0];
        c->_device_state = &storage.states[1];
        c->_vertices = storage.vertices;
        c->_vertex_capacity = TN::OGL::Context::kFrameVertices;
        c->_indices = storage.indices;
        c->_index_capacity = TN::OGL::Context::kFrameIndices;
        root.clip = clip;
        root.transform = &TNTransform3DIdentity;
        root.modulation_color = 0xffffffff;
        root.shade = 255;
        root.blend_mode = TN::OGL::kBlendSourceOver;
        // Both flags must agree with the identity transform set above.
        root.translation_only = root.axis_aligned = 1;
        root.opacity = 255;
        // Comes last because it is given the finished root, which is a member so that it lives as
        // long as the frame.
        TN::OGL::begin_frame_state(c, &root);
    }
    ~FrameSetup()
    {
        // Runs while the buffers are still attached; the pointers and counts are cleared after it,
        // because the storage dies with this object.
        TN::OGL::end_frame_state(c);
        c->_state = c->_device_state = nullptr;
        c->_vertices = nullptr;
        c->_indices = nullptr;
        c->_vertex_capacity = c->_index_capacity = c->_vertices_used = c->_index_count = 0;
    }
};

// A frame arena on the context for a scope, as a frame has while it draws; the free lists of layer
// records and nodes live in it and go with it.
struct FrameArena {
    TN::OGL::Context *c;

    explicit FrameArena(TN::OGL::Context *context) : c(context) { c->_arena = x_arena_create(4096); }
    ~FrameArena()
    {
        x_arena_free(c->_arena);
        c->_arena = nullptr;
        c->_free_layers = nullptr;
        c->_free_nodes = nullptr;
    }
    // A copy would free the same arena a second time.
    FrameArena(const FrameArena &) = delete;
    FrameArena &operator=(const FrameArena &) = delete;
};

} // namespace OglTest

#endif
