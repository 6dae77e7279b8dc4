/* A "push" transition half-way, rendered by the software renderer: the new contents (green) slide
   in from the left while the old (red) slide out to the right, each half-way across, both opaque. */
#define _GNU_SOURCE
#include "host-check.h"
#include "transition-scene.h"

int main(void)
{
    struct transition_scene scene;
    if (!transition_scene_open(&scene))
        return host_check_status();

    /* The new contents with a push from the left over 1 s from t = 10. */
    TNXAnimationRef push = TNXAnimationCreate(kTNXTransition);
    TNXAnimationSetType(push, kTNXTransitionPush);
    TNXAnimationSetSubtype(push, kTNXTransitionFromLeft);
    TNXAnimationSetBeginTime(push, 10);
    TNXAnimationSetDuration(push, 1);
    transition_scene_change(&scene, push);

    render_at(&scene, 10.5);
    CHECK(count_wrong(0, 20, 0xff00ff00u, "new half-way in") == 0);
    CHECK(count_wrong(20, 40, 0xffff0000u, "old half-way out") == 0);

    transition_scene_close(&scene);
    return host_check_status();
}
