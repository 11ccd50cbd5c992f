// The per-thread queue of a non-recursive teardown. Structures nested deeper than the stack
// allows (chains built in a Python loop) die by moving their parts onto a queue that the
// outermost dying object drains; the queue is kept per thread for its capacity.
//
// Objects can die after this thread's thread_local objects (a static holding one is destroyed
// at exit, after them): the reusable queue is reached only while it lives; after that the
// outermost teardown uses a queue of its own, which nested teardowns on the thread then join.
// The markers are trivially destructible, so they stay readable until the thread ends.
#pragma once

namespace bq::support {

// `Queue` is default-constructible; `with_drop_queue<Queue>(f)` calls `f(queue)` with the
// queue this thread's teardowns share at this moment.
template <class Queue>
class ThreadDropQueue {
 public:
  template <class F>
  static void with(F&& f) {
    if (!reusable_gone) {
      f(reusable);
      return;
    }
    if (exit_queue != nullptr) {
      f(*exit_queue);
      return;
    }
    Queue own;
    exit_queue = &own;
    f(own);
    exit_queue = nullptr;
  }

 private:
  struct Reusable : Queue {
    ~Reusable() { reusable_gone = true; }
  };
  static inline thread_local bool reusable_gone = false;
  static inline thread_local Queue* exit_queue = nullptr;
  static inline thread_local Reusable reusable;
};

template <class Queue, class F>
void with_drop_queue(F&& f) {
  ThreadDropQueue<Queue>::with(static_cast<F&&>(f));
}

}  // namespace bq::support
