// Readers of the data-type arguments of the declaration builders: `dtype` (a DataType member,
// a Python or NumPy scalar type or dtype, a tuple or tuple annotation of those, a category
// label, or an expression for a natural bound) and `dict_keys` (key types, one per component,
// or an expression whose elements are the keys). Each returns the model's argument form, or
// nullopt with the Python error set.
#pragma once

#include <Python.h>

#include <optional>

#include "model/parameters/dict_keys.h"
#include "model/parameters/placeholder.h"
#include "python/call_site_once.h"

namespace bq::python {

// The DataType code an object names: a member, a NumPy dtype (by its scalar type) or a type
// object read by its qualified name. Never leaves an error pending.
std::optional<std::uint8_t> data_type_code(PyObject* object);

// InvalidPlaceholderDtype (TE 608, TypeError) when no form applies.
std::optional<model::DtypeArgument> extract_type_hint(PyObject* object, CallSite& site);

// A tuple of key types gives one per component; a value that is no key type is read as an
// expression (whose conversion error is the result). `DataType.FLOAT` is refused with the
// conversion error TE 500.
std::optional<model::DictKeysArgument> extract_dict_keys_argument(PyObject* object, CallSite& site);

}  // namespace bq::python
