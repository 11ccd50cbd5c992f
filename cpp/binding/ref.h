// Reference-counted handles to Python objects. `Ref` owns one strong reference and releases
// it on destruction; `Ref::steal` adopts a new reference (as returned by most C API calls),
// `Ref::new_ref` takes an extra reference to a borrowed pointer. `Borrowed` documents a
// pointer that does not own its reference. Use with the interpreter lock held.
#pragma once

#include <Python.h>

#include <utility>

namespace bq::binding {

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
      Py_XDECREF(old);
    }
    return *this;
  }
  ~Ref() { Py_XDECREF(object_); }

  PyObject* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the reference to the caller (for returning it to the interpreter).
  [[nodiscard]] PyObject* release() { return std::exchange(object_, nullptr); }
  // A second owning handle to the same object.
  Ref clone() const { return new_ref(object_); }
  void reset() { Py_CLEAR(object_); }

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
