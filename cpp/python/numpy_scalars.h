// NumPy scalars as operands of an Expression's operator. The Expression class sets an
// `__array_priority__` between a NumPy scalar's and an array's, so that a scalar's operator
// gives up to the Expression's reflected one (`c[i] * x[i]` with `c` an array) instead of
// making arrays of objects; an array's operators keep theirs (an array times an expression
// stays an object array of expressions). NumPy's own object loop applies the operator to the
// scalar's Python value; the reflected slot does the same, so the result is what it was.
// Before the priority, a scalar's operator looks up `__array_ufunc__` on the other operand's
// class: Expression holds one that reads as missing (the same error and text), made once.
// The scalars of arrays of coefficients, float64 and int64, become their literals at once on
// either side.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>

#include "binding/ref.h"
#include "python/call_site_once.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

// The Python value NumPy's object loop would take for `object` (`object.item()`), when it is a
// NumPy scalar whose value is a Python object of another kind; nullptr with no error pending
// otherwise (no NumPy scalar, NumPy not imported, or `item()` failing or giving a scalar back).
binding::Ref numpy_scalar_python_value(PyObject* object);

// For a numpy.float64 other than NaN or a numpy.int64, on either side of an operator
// (`c[i] * x[i]`, `x[i] * c[i]`): the literal its Python value converts into, made without the
// Python value. Nothing, with no error pending, for any other object (a NaN and the other
// scalars go the general way).
std::optional<ExpressionTree> numpy_scalar_literal(PyObject* object, CallSite& site);

// Whether `object` is a numpy.int64 (an index read from an array of integers, `x[k[i]]`).
bool is_numpy_int64(PyObject* object);
// The value of a numpy.int64, read in place; nothing, with no error pending, for any other object
// (the caller then converts it the general way, which gives the same value for an int64).
std::optional<std::int64_t> numpy_int64_value(PyObject* object);

}  // namespace bq::python
