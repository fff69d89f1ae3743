// Doubly linked lists whose nodes start with two words: the previous link (the previous node,
// or the list head) and the next node. A head is shaped like a node: its previous link is
// always null and its second word is the first node. The words are console addresses, so
// nodes and heads live in console memory or static data.
#pragma once

#include "platform/console_ptr.h"

#include <cstdint>

struct ListNode {
    ConsolePtr<ListNode> previous;
    ConsolePtr<ListNode> next;
};
static_assert(sizeof(ListNode) == 8);

void List_PushFront(ListNode* head, ListNode* node);
// Relinks the neighbours and clears both words of the node; a node in no list is left as it is.
void List_Remove(ListNode* node);
ListNode* List_PopFront(ListNode* head); // null when empty
