// Adds the Type class to the module. The stubs show its string conversion and its LaTeX form
// (type_latex_members.cpp).
#include "binding/api_records.h"
#include "binding/registry.h"
#include "python/api_hints.h"
#include "python_runtime/type_object.h"

namespace bq::python {
namespace {
binding::RegisterClass type_record(type_class);
binding::RegisterApiClass type_api(hints::kMainModulePath, type_class, {},
                                   binding::ApiClassRecord::kDefinesStr);
}  // namespace
}  // namespace bq::python
