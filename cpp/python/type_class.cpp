// Adds the Type class to the module.
#include "binding/registry.h"
#include "python_runtime/type_object.h"

namespace bq::python {
namespace {
binding::RegisterClass type_record(type_class);
}  // namespace
}  // namespace bq::python
