/* Building layer trees as a host does: public headers, plain C. */
#include <Orelith/TNXLayer.h>

#include "host-check.h"

/* Builds small layer trees and checks that both ends of a link agree: the parent's sublayer array
   or mask, and the child's superlayer. insert_and_remove() edits one child at a time,
   set_sublayers() replaces the whole list, and masks() uses the mask link, which sets a superlayer
   too. The editing calls' results are not looked at, so a refused request shows only in the tree
   read afterwards. at() needs a parent that has sublayers, because an empty list reads as NULL. */
static TNXLayerRef at(TNXLayerRef layer, OBIndex index)
{
    return (TNXLayerRef)OBArrayGetValueAtIndex(TNXLayerGetSublayers(layer), index);
}

static void insert_and_remove(void)
{
    TNXLayerRef parent = TNXLayerCreate(NULL);
    TNXLayerRef a = TNXLayerCreate(NULL), b = TNXLayerCreate(NULL), c = TNXLayerCreate(NULL);
    TNXLayerInsertSublayer(parent, a, 0);
    TNXLayerInsertSublayer(parent, b, (uint32_t)-1);   /* appends */
    /* The list is a, b at this point, so index 1 puts c between them: a, c, b. */
    TNXLayerInsertSublayer(parent, c, 1);
    CHECK(OBArrayGetCount(TNXLayerGetSublayers(parent)) == 3);
    CHECK(at(parent, 0) == a && at(parent, 1) == c && at(parent, 2) == b);
    CHECK(TNXLayerGetSuperlayer(c) == parent);

    /* A layer with a superlayer is not inserted elsewhere until it is removed. */
    TNXLayerRef elsewhere = TNXLayerCreate(NULL);
    TNXLayerInsertSublayer(elsewhere, a, 0);
    CHECK(TNXLayerGetSublayers(elsewhere) == NULL);
    CHECK(TNXLayerGetSuperlayer(a) == parent);
    /* Inserting into the parent it already has is neither a move nor a duplicate: the count stays
       3. */
    TNXLayerInsertSublayer(parent, a, 0);
    CHECK(OBArrayGetCount(TNXLayerGetSublayers(parent)) == 3);

    /* Nor is a layer put below itself. */
    TNXLayerInsertSublayer(a, parent, 0);
    /* Both calls would close a loop, the first because parent is already above a. */
    TNXLayerInsertSublayer(a, a, 0);
    CHECK(TNXLayerGetSublayers(a) == NULL && TNXLayerGetSuperlayer(parent) == NULL);

    TNXLayerRemoveFromSuperlayer(a);
    CHECK(TNXLayerGetSuperlayer(a) == NULL);
    /* Detached now, a is accepted where it was refused before, and index 7 is no obstacle though
       the list is empty. */
    TNXLayerInsertSublayer(elsewhere, a, 7);
    CHECK(TNXLayerGetSuperlayer(a) == elsewhere);
    TNXLayerRemoveFromSuperlayer(c);
    TNXLayerRemoveFromSuperlayer(b);
    /* Removing the last child brings back NULL, not an empty array. */
    CHECK(TNXLayerGetSublayers(parent) == NULL);
    TNXLayerRemoveFromSuperlayer(b);   /* no superlayer: nothing */

    OBRelease(a);
    OBRelease(b);
    OBRelease(c);
    OBRelease(elsewhere);
    OBRelease(parent);
}

static void set_sublayers(void)
{
    TNXLayerRef parent = TNXLayerCreate(NULL);
    TNXLayerRef a = TNXLayerCreate(NULL), b = TNXLayerCreate(NULL), c = TNXLayerCreate(NULL);
    const void *order[] = {a, b, c};
    OBArrayRef array = OBArrayCreate(NULL, order, 3, &kOBTypeArrayCallBacks);
    TNXLayerSetSublayers(parent, array);
    OBArrayRef own = TNXLayerGetSublayers(parent);
    /* The layer answers with an array of its own, equal in content but a different object. */
    CHECK(own != array && OBEqual(own, array));

    /* An equal array changes nothing. */
    OBArrayRef equal = OBArrayCreate(NULL, order, 3, &kOBTypeArrayCallBacks);
    TNXLayerSetSublayers(parent, equal);
    /* Compared by pointer: the array from before is still in place, not rebuilt. */
    CHECK(TNXLayerGetSublayers(parent) == own);

    /* Reordering keeps every layer attached. */
    const void *reversed[] = {c, b, a};
    OBArrayRef reorder = OBArrayCreate(NULL, reversed, 3, &kOBTypeArrayCallBacks);
    TNXLayerSetSublayers(parent, reorder);
    CHECK(at(parent, 0) == c && at(parent, 2) == a);
    CHECK(TNXLayerGetSuperlayer(a) == parent && TNXLayerGetSuperlayer(c) == parent);

    /* A layer given twice, or one of another superlayer, is left out. */
    TNXLayerRef other = TNXLayerCreate(NULL), foreign = TNXLayerCreate(NULL);
    TNXLayerInsertSublayer(other, foreign, 0);
    const void *mixed[] = {b, foreign, b, parent};
    OBArrayRef messy = OBArrayCreate(NULL, mixed, 4, &kOBTypeArrayCallBacks);
    /* Of the four entries only the first b survives: foreign belongs to other, the second b is a
       repeat, and parent cannot be its own child. Layer a, missing from the array, loses its
       superlayer. */
    TNXLayerSetSublayers(parent, messy);
    CHECK(OBArrayGetCount(TNXLayerGetSublayers(parent)) == 1 && at(parent, 0) == b);
    CHECK(TNXLayerGetSuperlayer(a) == NULL && TNXLayerGetSuperlayer(foreign) == other);

    TNXLayerSetSublayers(parent, NULL);
    CHECK(TNXLayerGetSublayers(parent) == NULL && TNXLayerGetSuperlayer(b) == NULL);

    OBRelease(array);
    OBRelease(equal);
    OBRelease(reorder);
    OBRelease(messy);
    OBRelease(a);
    OBRelease(b);
    OBRelease(c);
    OBRelease(other);
    OBRelease(foreign);
    OBRelease(parent);
}

static void masks(void)
{
    TNXLayerRef layer = TNXLayerCreate(NULL), mask = TNXLayerCreate(NULL), sub = TNXLayerCreate(NULL);
    TNXLayerSetMask(layer, mask);
    /* A mask has the masked layer as its superlayer, yet is not listed among the sublayers: the
       count further down is 1, for sub alone. */
    CHECK(TNXLayerGetMask(layer) == mask && TNXLayerGetSuperlayer(mask) == layer);
    TNXLayerInsertSublayer(layer, sub, 0);
    TNXLayerSetMask(layer, sub);   /* has a superlayer: nothing */
    CHECK(TNXLayerGetMask(layer) == mask);
    TNXLayerSetMask(sub, layer);   /* its own ancestor: nothing */
    CHECK(TNXLayerGetMask(sub) == NULL);
    /* The call that removes a sublayer also detaches a mask, clearing both ends of the link. */
    TNXLayerRemoveFromSuperlayer(mask);
    CHECK(TNXLayerGetMask(layer) == NULL && TNXLayerGetSuperlayer(mask) == NULL);
    CHECK(OBArrayGetCount(TNXLayerGetSublayers(layer)) == 1);
    TNXLayerSetMask(layer, mask);
    TNXLayerSetMask(layer, NULL);
    CHECK(TNXLayerGetSuperlayer(mask) == NULL);
    OBRelease(mask);
    OBRelease(sub);
    OBRelease(layer);
}

int main(void)
{
    insert_and_remove();
    set_sublayers();
    masks();
    return host_check_status();
}
