/*
 * Puts NumPy's C interface behind functions that deal in standard types and owned references.
 * NumPy's macros go through a table that is null until it is loaded, so each entry point first
 * passes one of two gates: reads use the one that never imports NumPy, builders the one that may.
 * The two sides also treat failure differently: reads clear the Python error and answer false or
 * nothing, while builders leave it set for their caller.
 */
#include "python_runtime/instance_data/numpy_arrays.h"

// The only file that includes NumPy's headers: its table of entry points stays private here.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

#include <cstring>

namespace bq::python {
namespace {

// NumPy's entry points, loaded once NumPy is imported; false while it is not.
bool numpy_loaded() {
  if (PyArray_API != nullptr) return true;
  // Asked for every number read until NumPy is imported: keep the name object.
  static PyObject* const name = PyUnicode_InternFromString("numpy");
  if (name == nullptr) {
    PyErr_Clear();
    return false;
  }
  // Looks the module up among those already imported and does not import it, so a program without
  // NumPy pays for a lookup alone.
  binding::Ref numpy = binding::Ref::steal(PyImport_GetModule(name));
  if (!numpy) {
    PyErr_Clear();
    return false;
  }
  if (_import_array() < 0) {
    PyErr_Clear();
    return false;
  }
  return true;
}

// For building arrays: NumPy is imported when the user has not done it yet.
bool numpy_imported() { return PyArray_API != nullptr || _import_array() >= 0; }

}  // namespace

bool import_numpy() { return numpy_imported(); }

namespace {

// Takes the kind character of a NumPy dtype. It says nothing of the width: 'f' covers half
// precision and long double alike, so users of the kind check itemsize too. Dates and strings fall
// under Other.
NumpyElementKind element_kind(char kind) {
  switch (kind) {
    case 'b':
      return NumpyElementKind::Bool;
    case 'i':
      return NumpyElementKind::Signed;
    case 'u':
      return NumpyElementKind::Unsigned;
    case 'f':
      return NumpyElementKind::Float;
    case 'c':
      return NumpyElementKind::Complex;
    case 'O':
      return NumpyElementKind::Object;
    default:
      return NumpyElementKind::Other;
  }
}

// Compares by equivalence and not by type number, because C's long and long long can both be 64
// bits wide and have separate numbers. Byte order counts: a 64-bit integer array in the other byte
// order is not equivalent.
bool equivalent_to(PyArray_Descr* descr, int type_number) {
  PyArray_Descr* other = PyArray_DescrFromType(type_number);  // new reference
  if (other == nullptr) {
    PyErr_Clear();
    return false;
  }
  const bool same = PyArray_EquivTypes(descr, other) != 0;
  Py_DECREF(other);
  return same;
}

std::vector<npy_intp> numpy_dims(std::span<const std::size_t> shape) {
  return std::vector<npy_intp>(shape.begin(), shape.end());
}

// The values are copied as raw bytes, so T must be as wide as the element type that type_number
// names, and there must be as many values as the shape's product.
template <class T>
binding::Ref new_numeric_array(std::span<const std::size_t> shape, std::span<const T> values,
                               int type_number) {
  if (!numpy_imported()) return {};
  std::vector<npy_intp> dims = numpy_dims(shape);
  binding::Ref array = binding::Ref::steal(
      PyArray_SimpleNew(static_cast<int>(dims.size()), dims.data(), type_number));
  if (!array) return {};
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!values.empty())
    std::memcpy(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get())), values.data(),
                values.size() * sizeof(T));
  return array;
}

}  // namespace

bool is_numpy_array(PyObject* object) { return numpy_loaded() && PyArray_Check(object); }

std::optional<NumpyArrayView> numpy_array_view(PyObject* object) {
  if (!numpy_loaded() || !PyArray_Check(object)) return std::nullopt;
  auto* array = reinterpret_cast<PyArrayObject*>(object);
  PyArray_Descr* descr = PyArray_DESCR(array);
  NumpyArrayView view;
  const int ndim = PyArray_NDIM(array);
  view.shape.assign(PyArray_DIMS(array), PyArray_DIMS(array) + ndim);
  // A reversed view has a negative stride, with data pointing at its first logical element and not
  // at the lowest address. An array without axes leaves shape and strides empty.
  view.strides.assign(PyArray_STRIDES(array), PyArray_STRIDES(array) + ndim);
  view.data = static_cast<const char*>(PyArray_DATA(array));
  view.kind = element_kind(descr->kind);
  view.itemsize = static_cast<std::size_t>(PyArray_ITEMSIZE(array));
  view.exact = PyArray_CheckExact(object);
  view.byte_swapped = PyArray_ISBYTESWAPPED(array);
  view.int64 = equivalent_to(descr, NPY_INT64);
  view.float64 = equivalent_to(descr, NPY_FLOAT64);
  return view;
}

bool is_numpy_complex_scalar(PyObject* object) {
  // ComplexFloating is the abstract base of NumPy's complex scalar types, so one test covers every
  // precision.
  return numpy_loaded() && PyArray_IsScalar(object, ComplexFloating);
}

std::optional<NewObjectArray> new_object_array(std::span<const std::size_t> shape) {
  if (!numpy_imported()) return std::nullopt;
  std::vector<npy_intp> dims = numpy_dims(shape);
  // Object arrays start with every slot empty (NumPy zero-fills types that hold references).
  binding::Ref array = binding::Ref::steal(
      PyArray_SimpleNew(static_cast<int>(dims.size()), dims.data(), NPY_OBJECT));
  if (!array) return std::nullopt;
  auto* slots =
      static_cast<PyObject**>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get())));
  // Moving the reference does not move the array, so slots stays valid as long as the returned
  // array lives.
  return NewObjectArray{std::move(array), slots};
}

binding::Ref new_int64_array(std::span<const std::size_t> shape,
                             std::span<const std::int64_t> values) {
  return new_numeric_array<std::int64_t>(shape, values, NPY_INT64);
}

binding::Ref new_float64_array(std::span<const std::size_t> shape, std::span<const double> values) {
  return new_numeric_array<double>(shape, values, NPY_FLOAT64);
}

binding::Ref array_over_payloads(std::span<const std::size_t> shape,
                                 std::shared_ptr<const std::uint64_t> payloads, bool floats) {
  if (!numpy_imported()) return {};
  using Holder = std::shared_ptr<const std::uint64_t>;
  const char* const kCapsuleName = "brevanquist.number_buffer";
  // Ownership runs in a chain: the array's base object is the capsule, the capsule owns this
  // heap-allocated shared_ptr, and that keeps the buffer alive. When the array dies, the capsule's
  // destructor deletes the holder.
  auto* holder = new Holder(std::move(payloads));
  binding::Ref owner =
      binding::Ref::steal(PyCapsule_New(holder, kCapsuleName, [](PyObject* capsule) {
        // The name must equal kCapsuleName, or PyCapsule_GetPointer returns null and the holder is
        // never freed.
        delete static_cast<Holder*>(PyCapsule_GetPointer(capsule, "brevanquist.number_buffer"));
      }));
  // Without a capsule no destructor will run, so the holder is deleted by hand. From here on,
  // releasing owner does it, also when creating the array fails.
  if (!owner) {
    delete holder;
    return {};
  }
  std::vector<npy_intp> dims = numpy_dims(shape);
  // NumPy writes through the pointer only when the user does, once nothing else holds it.
  void* data = const_cast<std::uint64_t*>(holder->get());
  binding::Ref array = binding::Ref::steal(
      PyArray_New(&PyArray_Type, static_cast<int>(dims.size()), dims.data(),
                  floats ? NPY_FLOAT64 : NPY_INT64, nullptr, data, 0, NPY_ARRAY_CARRAY, nullptr));
  if (!array) return {};
  // PyArray_SetBaseObject takes over the reference even when it fails, hence release() and no
  // cleanup on the error path.
  if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array.get()), owner.release()) < 0)
    return {};
  return array;
}

binding::Ref new_array_from_payloads(std::span<const std::size_t> shape,
                                     std::span<const std::uint64_t> payloads, bool floats) {
  // The 64-bit words are only carriers: the copy keeps their bits, so the pattern of a double
  // arrives as that double.
  return new_numeric_array<std::uint64_t>(shape, payloads, floats ? NPY_FLOAT64 : NPY_INT64);
}

}  // namespace bq::python
