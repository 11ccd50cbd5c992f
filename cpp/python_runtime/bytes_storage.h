// Encoded bytes written straight into the Python `bytes` object that is handed on, instead of
// into a buffer of our own that is then copied: for an instance of tens of megabytes the copy
// and the second buffer's memory were a visible share of a compilation.
#pragma once

#include <Python.h>

#include <cstddef>

#include "binding/ref.h"
#include "ommx/wire_writer.h"

namespace bq::python {

// Holds the interpreter lock's owner's bytes object while it is written; not thread-safe.
class PyBytesStorage final : public ommx::ByteStorage {
 public:
  char* resize(std::size_t keep, std::size_t size) override;
  // The bytes object cut to its first `size` bytes (a new reference), or nullptr with a
  // MemoryError; the storage is left empty.
  PyObject* finish(std::size_t size);

 private:
  binding::Ref bytes_;
};

}  // namespace bq::python
