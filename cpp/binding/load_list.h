// A singly linked list that static constructors push onto while the shared object loads.
// The push is a lock-free compare-and-swap, so registrations from any number of translation
// units need no lock and no particular static-initialisation order: the list head is
// constant-initialised. The list holds nodes in the reverse order of their pushes.
#pragma once

#include <atomic>

namespace bq::binding {

template <class Node>  // Node has a member `Node* next`
class LoadList {
 public:
  constexpr LoadList() = default;
  LoadList(const LoadList&) = delete;
  LoadList& operator=(const LoadList&) = delete;

  void push(Node* node) {
    Node* head = head_.load(std::memory_order_relaxed);
    do {
      node->next = head;
    } while (!head_.compare_exchange_weak(head, node, std::memory_order_release,
                                          std::memory_order_relaxed));
  }
  Node* head() const { return head_.load(std::memory_order_acquire); }

 private:
  std::atomic<Node*> head_{nullptr};
};

}  // namespace bq::binding
