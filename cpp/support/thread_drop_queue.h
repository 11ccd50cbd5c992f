// The per-thread queue of a non-recursive teardown. Structures nested deeper than the stack
// allows (chains built in a Python loop) die by moving their parts onto a queue that the
// outermost dying object drains; the queue is kept per thread for its capacity.
//
// The queue is built in trivially destructible thread-local storage on its first use and
// destroyed by the exit callback of a thread key: a thread_local object with a destructor would
// register it on first use, which allocates, and glibc ends the process when that fails (a
// teardown is what runs once memory is exhausted, and it may be the thread's first). Objects can
// die after the queue (a thread's other thread_local objects die first, so the queue outlives
// them; a static destroyed at exit on another thread): the queue is reached only while it lives;
// otherwise the outermost teardown uses a queue of its own, which nested teardowns on the thread
// then join. The markers are trivially destructible, so they stay readable until the thread
// ends.
#pragma once

#include <pthread.h>

#include <new>

namespace bq::support {

// `Queue` is default-constructible without allocating; `with_drop_queue<Queue>(f)` calls
// `f(queue)` with the queue this thread's teardowns share at this moment.
template <class Queue>
class ThreadDropQueue {
 public:
  template <class F>
  static void with(F&& f) {
    if (Queue* queue = reusable()) {
      f(*queue);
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
  enum class State : unsigned char { Unbuilt, Built, Gone };

  // The thread's queue, or null when it is gone or cannot be kept (no key, or no memory to set
  // its value): then each outermost teardown uses a queue of its own.
  static Queue* reusable() {
    if (state == State::Built) return std::launder(reinterpret_cast<Queue*>(storage));
    if (state == State::Gone || !key().made || pthread_setspecific(key().key, storage) != 0)
      return nullptr;
    Queue* queue = ::new (static_cast<void*>(storage)) Queue();
    state = State::Built;
    return queue;
  }

  struct Key {
    pthread_key_t key{};
    bool made = false;
  };
  static const Key& key() {
    static const Key made = [] {
      Key k;
      k.made = pthread_key_create(&k.key, &destroy) == 0;
      return k;
    }();
    return made;
  }
  static void destroy(void* queue) {
    state = State::Gone;
    static_cast<Queue*>(queue)->~Queue();
  }

  static inline thread_local State state = State::Unbuilt;
  alignas(Queue) static inline thread_local unsigned char storage[sizeof(Queue)];
  static inline thread_local Queue* exit_queue = nullptr;
};

template <class Queue, class F>
void with_drop_queue(F&& f) {
  ThreadDropQueue<Queue>::with(static_cast<F&&>(f));
}

}  // namespace bq::support
