#ifndef ORELITH_X_LIST_H
#define ORELITH_X_LIST_H

#include <cstddef>

// A singly linked list of pointers for small sets (observers, pending releases, handles).
// A list is a pointer to its first node; null is the empty list. Callers prepend inline:
// a node {value, old head} becomes the head. A whole list goes back with
// x_free_chain(first, sizeof(x_list), offsetof(x_list, next)).

struct x_list {
    void *value;
    x_list *next;
};

x_list *x_list_prepend(x_list *list, void *value);
// Links a new node after the last one; returns the head (the new node when the list was empty).
x_list *x_list_append(x_list *list, void *value);
// Unlinks every node holding this pointer; returns the new head.
x_list *x_list_remove(x_list *list, void *value);
void x_list_free(x_list *list);

#endif
