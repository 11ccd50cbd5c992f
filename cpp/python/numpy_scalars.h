// NumPy scalars on the left of an Expression's operator. The Expression class sets an
// `__array_priority__` between a NumPy scalar's and an array's, so that a scalar's operator
// gives up to the Expression's reflected one (`c[i] * x[i]` with `c` an array) instead of
// making arrays of objects; an array's operators keep theirs (an array times an expression
// stays an object array of expressions). NumPy's own object loop applies the operator to the
// scalar's Python value; the reflected slot does the same, so the result is what it was.
// Before the priority, a scalar's operator looks up `__array_ufunc__` on the other operand's
// class: Expression holds one that reads as missing (the same error and text), made once.
#pragma once

#include <Python.h>

#include "binding/ref.h"

namespace bq::python {

// The Python value NumPy's object loop would take for `object` (`object.item()`), when it is a
// NumPy scalar whose value is a Python object of another kind; nullptr with no error pending
// otherwise (no NumPy scalar, NumPy not imported, or `item()` failing or giving a scalar back).
binding::Ref numpy_scalar_python_value(PyObject* object);

}  // namespace bq::python
