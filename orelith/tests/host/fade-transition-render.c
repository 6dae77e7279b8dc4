/* A "fade" transition half-way, rendered by the software renderer: the old contents (red) and the
   new (green) cross-faded by the progress, within one step of quantisation. */
#define _GNU_SOURCE
#include "host-check.h"
#include "transition-scene.h"

int main(void)
{
    struct transition_scene scene;
    if (!transition_scene_open(&scene))
        return host_check_status();

    /* The new contents with a fade over 1 s from t = 10. */
    TNXAnimationRef fade = TNXAnimationCreate(kTNXTransition);
    TNXAnimationSetType(fade, kTNXTransitionFade);
    TNXAnimationSetBeginTime(fade, 10);
    TNXAnimationSetDuration(fade, 1);
    transition_scene_change(&scene, fade);

    render_at(&scene, 10.5);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t p = frame[y * kWidth + x];
            const int inside = x >= 10 && x < 30;
            const int red = (int)(p >> 16 & 0xff), green = (int)(p >> 8 & 0xff);
            const int ok = inside ? (p >> 24) == 0xff && red >= 127 && red <= 128 && green >= 127 && green <= 128 &&
                                        (p & 0xff) == 0
                                  : p == 0;
            if (!ok && wrong++ == 0)
                fprintf(stderr, "(%d, %d) is %08x\n", x, y, p);
        }
    CHECK(wrong == 0);

    /* At the end the new contents alone. */
    render_at(&scene, 12);
    CHECK(count_wrong(10, 30, 0xff00ff00u, "after") == 0);

    transition_scene_close(&scene);
    return host_check_status();
}
