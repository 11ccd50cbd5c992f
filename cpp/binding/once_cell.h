// A process-wide cell filled once with a Python object, guarded by the interpreter lock
// rather than by a C++ static guard: a function-local static whose initialiser calls into
// Python can deadlock when that call releases the lock and another thread enters the same
// initialiser. The maker may release the lock; if another thread filled the cell meanwhile,
// the first stored object wins and the late one is dropped, so every reader sees one object.
#pragma once

#include <Python.h>

#include <atomic>

#include "binding/ref.h"

namespace bq::binding {

class ObjectCell {
 public:
  constexpr ObjectCell() = default;
  ObjectCell(const ObjectCell&) = delete;
  ObjectCell& operator=(const ObjectCell&) = delete;

  // The stored object (borrowed), or nullptr while the cell is empty.
  PyObject* get() const { return value_.load(std::memory_order_acquire); }

  // Stores `made` unless the cell is already filled; returns the stored object (borrowed).
  PyObject* store(Ref made) {
    PyObject* expected = nullptr;
    PyObject* object = made.get();
    if (value_.compare_exchange_strong(expected, object, std::memory_order_acq_rel)) {
      (void)made.release();  // the cell keeps this reference for the life of the process
      return object;
    }
    return expected;
  }

  // Returns the stored object (borrowed), running `make` (returning a Ref, empty with a Python
  // error set on failure) when the cell is empty. A failure leaves the cell empty.
  template <class Make>
  PyObject* get_or_init(Make&& make) {
    if (PyObject* object = get()) return object;
    Ref made = make();
    if (!made) return nullptr;
    return store(std::move(made));
  }

 private:
  std::atomic<PyObject*> value_{nullptr};
};

}  // namespace bq::binding
