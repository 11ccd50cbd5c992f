#include "python_runtime/bytes_storage.h"

#include "support/out_of_memory.h"

namespace bq::python {

char* PyBytesStorage::resize(std::size_t keep, std::size_t size) {
  (void)keep;  // resizing a bytes object keeps its whole prefix
  const auto wanted = static_cast<Py_ssize_t>(size);
  if (!bytes_) {
    bytes_ = binding::Ref::steal(PyBytes_FromStringAndSize(nullptr, wanted));
  } else {
    PyObject* object = bytes_.release();
    // On failure the object is freed and `object` becomes null.
    if (_PyBytes_Resize(&object, wanted) == 0) bytes_ = binding::Ref::steal(object);
  }
  if (!bytes_) {
    PyErr_Clear();  // reported as an allocation failure, which becomes a MemoryError
    support::throw_allocation_failure(size, "the encoded instance");
  }
  return PyBytes_AS_STRING(bytes_.get());  // the writer advises its fresh room
}

PyObject* PyBytesStorage::finish(std::size_t size) {
  if (!bytes_) return PyBytes_FromStringAndSize(nullptr, 0);
  PyObject* object = bytes_.release();
  if (_PyBytes_Resize(&object, static_cast<Py_ssize_t>(size)) != 0) return nullptr;
  return object;
}

}  // namespace bq::python
