// The command list of a context: animation changes of its layers, replayed into the render context
// by the next flush. The list and its replay come with the flush; until then no flush replays
// anything, so a command of a layer in a context has nowhere to go and is not kept.

#include "objects/context-object.h"

namespace TN {

void context_queue_add_animation(TNXContext *, TNXLayer *, OBStringRef, TNXAnimation *)
{
}

void context_queue_remove_animation(TNXContext *, TNXLayer *, OBStringRef)
{
}

void context_queue_remove_all_animations(TNXContext *, TNXLayer *)
{
}

} // namespace TN
