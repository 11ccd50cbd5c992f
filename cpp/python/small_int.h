// The value of an exact int held in one digit (|value| < 2^30), read in place. The indices and
// numbers a loop writes are such ints: PyLong_AsLong's call, with its checks for a subclass,
// `__index__` and overflow, costs a subscript of two indices some 70 instructions more.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>

namespace bq::python {

// nullopt for anything else (a larger int, a subclass, a NumPy scalar): the caller then takes
// the general conversion, which gives the same value for an int.
inline std::optional<std::int64_t> small_int_value(PyObject* object) {
  if (!PyLong_CheckExact(object)) return std::nullopt;
  auto* number = reinterpret_cast<PyLongObject*>(object);
#if PY_VERSION_HEX >= 0x030C0000
  if (!PyUnstable_Long_IsCompact(number)) return std::nullopt;
  return static_cast<std::int64_t>(PyUnstable_Long_CompactValue(number));
#else
  // The sign of the size is the sign of the value; zero has no digit to read.
  const Py_ssize_t size = Py_SIZE(number);
  if (size == 0) return 0;
  if (size != 1 && size != -1) return std::nullopt;
  return static_cast<std::int64_t>(size) * static_cast<std::int64_t>(number->ob_digit[0]);
#endif
}

}  // namespace bq::python
