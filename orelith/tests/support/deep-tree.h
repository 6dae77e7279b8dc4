// A layer tree nested deeper than any thread stack holds a frame per level, and a thread of a
// chosen stack size to handle it on: what the deep-tree test and its benchmark share. Public
// interface only, as a host would build it.
#ifndef ORELITH_TESTS_DEEP_TREE_H
#define ORELITH_TESTS_DEEP_TREE_H

#include <Dravia/DRColor.h>
#include <Obrion/OBBase.h>
#include <Orelith/TNRenderContext.h>
#include <Orelith/TNRenderOGL.h>
#include <Orelith/TNRenderUpdate.h>
#include <Orelith/TNXContext.h>
#include <Orelith/TNXLayer.h>
#include <Orelith/TNXLayerAppearance.h>

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace DeepTree {

// Every layer of the tree is this wide and high; the root fills a frame of this size.
constexpr int kSide = 48;

// Runs body on a new thread with the stack size given and waits for it; false when the thread
// cannot be made.
inline bool run_on_thread(size_t stack_bytes, const std::function<void()> &body)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    auto entry = [](void *b) -> void * {
        (*static_cast<const std::function<void()> *>(b))();
        return nullptr;
    };
    const bool made = pthread_create(&thread, &attr, entry, const_cast<std::function<void()> *>(&body)) == 0;
    pthread_attr_destroy(&attr);
    if (made)
        pthread_join(thread, nullptr);
    return made;
}

// A square layer centred in the frame; takes over the colour's reference (none: no background).
inline TNXLayerRef square(float side, DRColorRef background)
{
    TNXLayerRef layer = TNXLayerCreate(nullptr);
    TNXLayerSetBounds(layer, DRRectMake(0, 0, side, side));
    TNXLayerSetPosition(layer, DRPointMake(kSide / 2.0f, kSide / 2.0f));
    if (background) {
        TNXLayerSetBackgroundColor(layer, background);
        DRColorRelease(background);
    }
    return layer;
}

// A white root, then `depth` nested layers of the root's size without any drawing of their own,
// the deepest holding a red 16 x 16 square in the middle. Built from the bottom up: a layer put
// under one without superlayers needs no walk up its ancestors.
inline TNXLayerRef chain(int depth)
{
    TNXLayerRef below = square(16, DRColorCreateGenericRGB(1, 0, 0, 1));
    for (int i = 0; i < depth; ++i) {
        TNXLayerRef level = square(kSide, nullptr);
        TNXLayerInsertSublayer(level, below, 0);
        OBRelease(below);
        below = level;
    }
    TNXLayerRef root = square(kSide, DRColorCreateGenericRGB(1, 1, 1, 1));
    TNXLayerInsertSublayer(root, below, 0);
    OBRelease(below);
    return root;
}

// One frame of the context's last commit, the whole kSide x kSide frame, drawn by the renderer
// (whose destination the caller has set). The update keeps its records in `buffer` when given.
inline void render_frame(TNRenderOGLRef renderer, TNXContextRef context, void *buffer = nullptr, size_t size = 0)
{
    const DRRect bounds = {{0, 0}, {kSide, kSide}};
    TNRenderUpdateRef update =
        TNRenderUpdateBegin(buffer, size, TNXContextGetLastCommitTime(context), nullptr, 0, &bounds);
    TNRenderContextRef rc = TNXContextGetRenderContext(context);
    TNRenderContextLock(rc);
    TNRenderUpdateAddContext(update, rc);
    TNRenderContextUnlock(rc);
    TNRenderUpdateSetRect(update, &bounds);
    TNRenderOGLRender(renderer, update);
    TNRenderUpdateFinish(update);
}

// Premultiplied BGRA words: 0xAARRGGBB.
constexpr uint32_t kWhite = 0xffffffff, kRed = 0xffff0000;

// True when a kSide x kSide frame (rows top-down) shows the tree of chain(): the white root, and
// the deepest layer's red square in the middle to its first pixel.
inline bool shows_chain(const uint32_t *pixels)
{
    return pixels[2 * kSide + 2] == kWhite && pixels[(kSide / 2) * kSide + kSide / 2] == kRed &&
           pixels[(kSide / 2 - 8) * kSide + kSide / 2 - 8] == kRed &&
           pixels[(kSide / 2 - 9) * kSide + kSide / 2 - 9] == kWhite;
}

} // namespace DeepTree

#endif
