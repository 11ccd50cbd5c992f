// What instance-data conversion needs of NumPy, without NumPy's headers: whether an object is
// an array and how its elements lie in memory, whether it is a complex scalar, and new object
// or numeric arrays. NumPy's C interface is confined to numpy_arrays.cpp and loaded on first
// use: reads never import NumPy (without it no object can be an array), builders do.
// Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "binding/ref.h"

namespace bq::python {

enum class NumpyElementKind : std::uint8_t {
  Bool,
  Signed,
  Unsigned,
  Float,
  Complex,
  Object,
  Other
};

// A borrowed view of an array's memory: valid while the array is alive and not resized.
struct NumpyArrayView {
  std::vector<std::size_t> shape;
  std::vector<std::ptrdiff_t> strides;  // in bytes
  const char* data = nullptr;
  NumpyElementKind kind = NumpyElementKind::Other;
  std::size_t itemsize = 0;
  bool exact = false;         // of type ndarray itself, not a subclass (masked arrays, matrices)
  bool byte_swapped = false;  // stored in the other byte order than this machine's
  bool int64 = false;         // element type equivalent to NumPy's 64-bit signed integer
  bool float64 = false;       // ... to its 64-bit float
};

// Whether the object is a NumPy array (or a subclass).
bool is_numpy_array(PyObject* object);

// Nothing for an object that is not a NumPy array (or a subclass).
std::optional<NumpyArrayView> numpy_array_view(PyObject* object);

// A NumPy complex scalar (whose float conversion would drop the imaginary part).
bool is_numpy_complex_scalar(PyObject* object);

// Imports NumPy now (false with the Python error set when it cannot be): a long call that
// will build arrays does it before its long work, so that a Ctrl-C during the call is taken by
// the call's own polls rather than inside NumPy's import, which leaves NumPy unimportable for
// the rest of the session.
bool import_numpy();

// A new C-ordered array of Python objects, or nothing with the Python error set. `slots` gives
// the row-major element slots, empty (null) at first: the caller stores a new reference in each
// (an array released with empty slots is still sound).
struct NewObjectArray {
  binding::Ref array;
  PyObject** slots = nullptr;
};
std::optional<NewObjectArray> new_object_array(std::span<const std::size_t> shape);

// A new C-ordered array of 64-bit integers or floats from row-major values, or nothing with the
// Python error set.
binding::Ref new_int64_array(std::span<const std::size_t> shape,
                             std::span<const std::int64_t> values);
binding::Ref new_float64_array(std::span<const std::size_t> shape, std::span<const double> values);
// The same from 8-byte payloads (the bits of each value), copied once: 64-bit floats when
// `floats`, else 64-bit integers.
binding::Ref new_array_from_payloads(std::span<const std::size_t> shape,
                                     std::span<const std::uint64_t> payloads, bool floats);
// A writable C-ordered array over `payloads` itself, without a copy; the array keeps the
// buffer alive. The caller hands over a buffer that nothing else reads or writes any more.
binding::Ref array_over_payloads(std::span<const std::size_t> shape,
                                 std::shared_ptr<const std::uint64_t> payloads, bool floats);

}  // namespace bq::python
