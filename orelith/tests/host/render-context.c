/* Render contexts as a host sees them: public headers, liborelith and libobrion, plain C. */
#include <Orelith/TNRender.h>
#include <Obrion/OBNumber.h>
#include <Obrion/OBString.h>

#include <stdint.h>
#include <string.h>

#include "host-check.h"

/* Follows render contexts from creation through lookup and locking to destruction, and watches the
   notifications posted on the way: 1 when a context is made, 2 when it is destroyed. Each observer
   is registered with a struct seen of its own, in which note() counts the calls and keeps the last
   object announced. */
struct seen {
    int calls;
    void *last;
};

static void note(void *object, void *context, void *value)
{
    struct seen *seen = context;
    (void)value;
    ++seen->calls;
    seen->last = object;
}

static void ids_and_lookup(void)
{
    struct seen created = {0, NULL};
    TNRenderNotificationAddObserver(1, NULL, note, &created);
    TNRenderContextRef a = TNRenderContextNew(NULL);
    TNRenderContextRef b = TNRenderContextNew(NULL);
    /* Removal names the same four values as registration. It has to happen before the function
       returns, since created lives on the stack. */
    TNRenderNotificationRemoveObserver(1, NULL, note, &created);
    CHECK(a != NULL && b != NULL);
    CHECK(created.calls == 2 && created.last == b);
    CHECK(TNRenderContextGetId(a) != 0);
    CHECK(TNRenderContextGetId(a) != TNRenderContextGetId(b));
    CHECK(TNRenderContextGetOptions(a) == NULL);
    CHECK(TNRenderContextGetCommitSeed(a) == 0);

    TNRenderContextRef found = TNRenderContextById(TNRenderContextGetId(a));
    CHECK(found == a);
    /* The lookup returned a reference that the caller must give back. */
    TNRenderRelease(found);
    CHECK(TNRenderContextById(0) == NULL);

    TNRenderContextLock(a);
    /* The lock nests: one thread may take it again, and releases it as many times. */
    TNRenderContextLock(a);
    DRRect rect = {{0.5f, 0.5f}, {10, 10}};
    TNRenderContextInvalidateRect(a, &rect);
    TNRenderContextInvalidateRect(a, NULL);
    TNRenderContextUnlock(a);
    TNRenderContextUnlock(a);

    TNRenderContextDestroy(a);
    TNRenderContextDestroy(b);
}

static void destroy_with_a_reference_held(void)
{
    const void *keys[] = {OBSTR("disableEdgeAA")};
    const void *values[] = {kOBBooleanTrue};
    OBDictionaryRef options = OBDictionaryCreate(NULL, keys, values, 1, &kOBTypeDictionaryKeyCallBacks,
                                                 &kOBTypeDictionaryValueCallBacks);
    TNRenderContextRef context = TNRenderContextNew(options);
    CHECK(TNRenderContextGetOptions(context) == options);
    OBRelease(options);
    const uint32_t id = TNRenderContextGetId(context);

    struct seen destroyed = {0, NULL}, everyone = {0, NULL};
    TNRenderNotificationAddObserver(2, context, note, &destroyed);
    TNRenderNotificationAddObserver(2, NULL, note, &everyone);

    /* This extra reference keeps the object alive past its destruction, so the calls on it below
       are still valid. */
    CHECK(TNRenderRetain(context) == context);
    TNRenderContextDestroy(context);
    CHECK(destroyed.calls == 1 && destroyed.last == context);
    CHECK(TNRenderContextById(id) == NULL);
    /* Lookup no longer finds the id, but the object itself still knows it. */
    CHECK(TNRenderContextGetId(context) == id);

    TNRenderContextDestroy(context); /* returns at once */
    CHECK(destroyed.calls == 1);
    CHECK(everyone.calls == 1);

    /* The context's observer went with it; the one for every context stays. */
    TNRenderNotificationPostNotification(2, context, NULL, false);
    /* The hand-made post reaches only the observer registered for NULL, taking everyone from 1 to
       2. */
    CHECK(destroyed.calls == 1);
    CHECK(everyone.calls == 2);
    TNRenderNotificationRemoveObserver(2, NULL, note, &everyone);
    TNRenderRelease(context);
}

int main(void)
{
    ids_and_lookup();
    destroy_with_a_reference_held();
    return host_check_status();
}
