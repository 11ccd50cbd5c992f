// Type._repr_latex_: the type as display math, for notebook front ends.
#include <string>

#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/class_description.h"
#include "binding/instance.h"
#include "latex/types/type_to_latex.h"
#include "python/api_hints.h"
#include "python_runtime/type_object.h"
#include "python/shown_text_scope.h"

namespace bq::python {
namespace {

using TypeObject = binding::ImmutableInstance<TypeTree>;

constexpr binding::Signature kTypeReprLatex{"Type._repr_latex_"};
PyObject* type_repr_latex(PyObject* self) {
  // Must be a named local made before the conversion: its interrupt scope and text budget hold
  // until the function returns, and so cover the conversion below.
  const ShownTextScope shown(ShownText::Latex, "Type");
  const std::string text = latex::type_repr_latex(binding::payload_of<TypeObject>(self)->inner);
  // The length is passed explicitly, so the text is not measured by a terminating zero; a failure
  // returns null with Python's error set.
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

constexpr binding::MethodDef kTypeLatexMethods[] = {
    binding::method<&type_repr_latex, kTypeReprLatex>(""),
};
constexpr binding::MethodBlock kTypeLatexBlock{kTypeLatexMethods, {}, {}};
binding::RegisterMethodBlock type_latex_record(type_class, kTypeLatexBlock);

// Uses the same signature constant as the method table, so the stub and the bound method cannot
// differ in name.
constexpr binding::ApiCallable kTypeLatexRecords[] = {
    binding::describe(kTypeReprLatex, hints::kStr)};
binding::RegisterApiMethods type_latex_api(type_class, {}, {}, kTypeLatexRecords);

}  // namespace
}  // namespace bq::python
