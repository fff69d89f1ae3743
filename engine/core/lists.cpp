/*
 * Links and unlinks nodes in place; because a head is shaped like a node, the first node is
 * handled like the others.
 */
#include "engine/core/lists.h"

void List_PushFront(ListNode* head, ListNode* node)
{
    ListNode* first = head->next;
    node->previous = head;
    node->next = first;
    if (first)
        first->previous = node;
    head->next = node;
}

void List_Remove(ListNode* node)
{
    ListNode* previous = node->previous;
    if (!previous)
        return;
    ListNode* next = node->next;
    previous->next = next;
    if (next)
        next->previous = previous;
    // The null previous link marks the node as unlinked, which is what the early return tests.
    node->previous = nullptr;
    node->next = nullptr;
}

ListNode* List_PopFront(ListNode* head)
{
    ListNode* first = head->next;
    if (first)
        List_Remove(first);
    return first;
}
