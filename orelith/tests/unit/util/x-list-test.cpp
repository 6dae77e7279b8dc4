/*
 * Checks singly linked lists whose calls return the head, which callers must store because
 * prepending or removing can change it; a null pointer is the empty list.
 */
#include "x-list.h"
#include "x-alloc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void *value(uintptr_t n) { return reinterpret_cast<void *>(n); }

// Copies the values from head to tail, giving an empty vector for a null list.
std::vector<uintptr_t> values(const x_list *list)
{
    std::vector<uintptr_t> result;
    for (; list; list = list->next)
        result.push_back(reinterpret_cast<uintptr_t>(list->value));
    return result;
}

} // namespace

TEST(XList, AppendToAnEmptyListReturnsTheNewNode)
{
    x_list *list = x_list_append(nullptr, value(1));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    // Appending to a list that has nodes leaves its head where it was.
    EXPECT_EQ(x_list_append(list, value(2)), list);
    x_list *prepended = x_list_prepend(list, value(0));
    EXPECT_EQ(prepended->next, list);
    list = prepended;
    EXPECT_EQ(values(list), (std::vector<uintptr_t>{0, 1, 2}));
    x_list_free(list);
}

TEST(XList, RemoveTakesOutEveryNodeWithThatValue)
{
    // The cases cover matches at the head, in the middle, at the tail and side by side, as well as
    // no match and an empty list.
    const struct {
        std::vector<uintptr_t> before;
        uintptr_t removed;
        std::vector<uintptr_t> after;
    } cases[] = {
        {{3, 1, 3, 2, 3}, 3, {1, 2}},
        {{1, 2}, 9, {1, 2}},
        {{4, 4}, 4, {}},
        {{}, 4, {}},
        {{1, 2, 5}, 5, {1, 2}},
    };
    for (const auto &c : cases) {
        x_list *list = nullptr;
        for (uintptr_t v : c.before)
            list = x_list_append(list, value(v));
        x_list *head = list;
        list = x_list_remove(list, value(c.removed));
        EXPECT_EQ(values(list), c.after);
        // The head node must survive when its own value stays, since removal unlinks nodes and
        // does not rebuild the list.
        if (!c.before.empty() && c.before.front() != c.removed)
            EXPECT_EQ(list, head);
        // The list may be null by now, as after removing 4 from {4, 4}.
        x_list_free(list);
    }
}

TEST(XList, ChainFreeUsesTheNodeLink)
{
    x_list *list = nullptr;
    for (uintptr_t v = 0; v < 100; ++v)
        list = x_list_prepend(list, value(v));
    EXPECT_EQ(values(list).front(), 99u);
    // The chain is freed knowing only the node size and where the link lies, so no x_list_free may
    // follow.
    x_free_chain(list, sizeof(x_list), offsetof(x_list, next));
}
