/*
 * Edits pointer lists whose head can change, so callers must keep the head that prepend, append
 * and remove return; removal frees nodes, not values.
 */
#include "x-list.h"
#include "x-alloc.h"

x_list *x_list_prepend(x_list *list, void *value)
{
    auto *node = static_cast<x_list *>(x_alloc(sizeof(x_list)));
    node->value = value;
    node->next = list;
    return node;
}

x_list *x_list_append(x_list *list, void *value)
{
    auto *node = static_cast<x_list *>(x_alloc(sizeof(x_list)));
    node->value = value;
    node->next = nullptr;
    if (!list)
        return node;
    x_list *last = list;
    while (last->next)
        last = last->next;
    last->next = node;
    return list;
}

x_list *x_list_remove(x_list *list, void *value)
{
    // link addresses the pointer leading to the current node, so unlinking the head needs no
    // special case and neighbouring duplicates are not skipped.
    x_list **link = &list;
    while (*link) {
        x_list *node = *link;
        if (node->value == value) {
            *link = node->next;
            x_free(node, sizeof(x_list));
        } else {
            link = &node->next;
        }
    }
    return list;
}

void x_list_free(x_list *list)
{
    x_free_chain(list, sizeof(x_list), offsetof(x_list, next));
}
