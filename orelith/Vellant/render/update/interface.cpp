// The exported C functions of render updates: thin calls into TN::Render::Update.

#include <Orelith/TNRenderUpdate.h>

#include "render/context/context.h"
#include "render/update/update.h"
#include "x-guard.h"
#include "x-stack.h"

#include <cmath>

using TN::Render::Context;
using TN::Render::Update;

namespace {

// The opaque ref is the Update's own address cast in TNRenderUpdateBegin, so the cast back costs
// nothing and checks nothing; null stays null, and callers test it before using the result as an
// object.
Update *update_of(TNRenderUpdateRef update)
{
    return reinterpret_cast<Update *>(update);
}

} // namespace

TNRenderUpdateRef TNRenderUpdateBegin(void *buffer, size_t bufferSize, double time, void *timeStamp,
                                      uint32_t referenceSeed, const DRRect *bounds)
{
    // Null goes to X::guard as the fallback result. The add, set, copy and get calls below test
    // for a null ref, so a caller may pass such a result on to them.
    return X::guard(TNRenderUpdateRef(nullptr), [&] {
        return reinterpret_cast<TNRenderUpdateRef>(
            Update::begin(buffer, bufferSize, time, timeStamp, referenceSeed, bounds));
    });
}

void TNRenderUpdateAddContext(TNRenderUpdateRef update, TNRenderContextRef context)
{
    if (update && context)
        X::guard([&] {
            // The guard is outermost, so the stack entry and the work inside it both run under it.
            // The rect and region calls below go straight to the update instead.
            x_stack_enter_with_room([&] { update_of(update)->add_context(reinterpret_cast<Context *>(context)); });
        });
}

void TNRenderUpdateAddRect(TNRenderUpdateRef update, const DRRect *rect)
{
    if (update && rect)
        update_of(update)->add_rect(*rect);
}

void TNRenderUpdateSetRect(TNRenderUpdateRef update, const DRRect *rect)
{
    if (update && rect)
        update_of(update)->set_rect(*rect);
}

void TNRenderUpdateAddRegion(TNRenderUpdateRef update, DRSRegionRef region)
{
    // Only the update is tested here: the rect calls dereference their second argument and so must
    // test it, while a region is handed on as it is, null included.
    if (update)
        update_of(update)->add_region(region);
}

void TNRenderUpdateSetRegion(TNRenderUpdateRef update, DRSRegionRef region)
{
    if (update)
        update_of(update)->set_region(region);
}

DRSRegionRef TNRenderUpdateCopyRegion(TNRenderUpdateRef update)
{
    return update ? update_of(update)->copy_region() : nullptr;
}

DRRect TNRenderUpdateGetBounds(TNRenderUpdateRef update)
{
    return update ? update_of(update)->get_bounds() : DRRectNull;
}

uint32_t TNRenderUpdateGetSeed(TNRenderUpdateRef update)
{
    // A null update reads as seed 0, so 0 alone does not tell a caller that an update exists.
    return update ? update_of(update)->seed() : 0;
}

double TNRenderUpdateGetTime(TNRenderUpdateRef update)
{
    return update ? update_of(update)->time() : 0;
}

void *TNRenderUpdateGetTimeStamp(TNRenderUpdateRef update)
{
    return update ? update_of(update)->time_stamp() : nullptr;
}

double TNRenderUpdateGetNextTime(TNRenderUpdateRef update)
{
    // Null answers with infinity, not 0 as the other numeric getters do: a caller taking the
    // smallest next time is then unaffected by a missing update, where 0 would come before every
    // positive time.
    return update ? update_of(update)->next_time() : HUGE_VAL;
}

void TNRenderUpdateFinish(TNRenderUpdateRef update)
{
    x_stack_enter_with_room([&] { Update::finish(update_of(update)); });
}
