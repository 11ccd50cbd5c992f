// Reference-counted handles to Python objects. `Ref` owns one strong reference and releases
// it on destruction; `Ref::steal` adopts a new reference (as returned by most C API calls),
// `Ref::new_ref` takes an extra reference to a borrowed pointer. `Borrowed` documents a
// pointer that does not own its reference. Use with the interpreter lock held.
//
// One thread drops its references without the lock: a thread the interpreter ends at exit
// (it waits for the lock once the interpreter has begun to end, and is unwound by
// pthread_exit, support/forced_unwind.h). Its handles leave their objects alone then (the
// references are leaked, the process is ending): the interpreter, which another thread is
// taking apart, is not touched without its lock.
#pragma once

#include <Python.h>

#include <utility>

namespace bq::binding {

// Whether this thread holds the interpreter lock. Asked where the interpreter may have begun
// to end; before that every thread that runs the library's Python-facing code holds it.
inline bool this_thread_holds_interpreter() {
#if PY_VERSION_HEX >= 0x030D0000
  PyThreadState* holder = PyThreadState_GetUnchecked();
#else
  PyThreadState* holder = _PyThreadState_UncheckedGet();
#endif
  return holder != nullptr && holder == PyGILState_GetThisThreadState();
}

// Whether this thread may use the interpreter's state: always while the interpreter runs
// (the lock held, as every caller of the C API here does); once it has begun to end (and
// after), only the thread ending it, which holds the lock.
inline bool interpreter_usable_here() {
  return Py_IsInitialized() || this_thread_holds_interpreter();
}

// Drops a strong reference, but not on a thread the ending interpreter unwinds.
inline void release_reference(PyObject* object) {
  if (object != nullptr && interpreter_usable_here()) Py_DECREF(object);
}

class Borrowed;

class Ref {
 public:
  constexpr Ref() = default;
  static Ref steal(PyObject* object) { return Ref(object); }
  static Ref new_ref(PyObject* object) {
    Py_XINCREF(object);
    return Ref(object);
  }

  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      PyObject* old = std::exchange(object_, std::exchange(other.object_, nullptr));
      release_reference(old);
    }
    return *this;
  }
  ~Ref() { release_reference(object_); }

  PyObject* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the reference to the caller (for returning it to the interpreter).
  [[nodiscard]] PyObject* release() { return std::exchange(object_, nullptr); }
  // A second owning handle to the same object.
  Ref clone() const { return new_ref(object_); }
  void reset() { release_reference(std::exchange(object_, nullptr)); }

 private:
  constexpr explicit Ref(PyObject* object) : object_(object) {}
  PyObject* object_ = nullptr;
};

class Borrowed {
 public:
  constexpr Borrowed() = default;
  constexpr explicit Borrowed(PyObject* object) : object_(object) {}
  Borrowed(const Ref& ref) : object_(ref.get()) {}  // NOLINT: a view of an owned handle

  PyObject* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  Ref to_owned() const { return Ref::new_ref(object_); }

 private:
  PyObject* object_ = nullptr;
};

}  // namespace bq::binding
