// Probes of the API description: the rendering of stub defaults, and the description of a few
// stand-in API records in this module's own lists, which hold nothing else. The stand-ins
// describe one class whose entries are registered in its method block, plus records that the
// description must refuse (nothing registered under their signature or attribute name, a
// parameter without a hint, a run-time "..." without a stub default) and a docstring that needs
// JSON escapes.
#include <Python.h>

#include <string>

#include "binding/api_description.h"
#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/class_description.h"
#include "binding/default_text.h"
#include "binding/instance.h"
#include "probe_registry.h"

namespace bq::testing {
namespace {

using binding::ApiCallable;
using binding::ApiHint;
using binding::Arguments;
using binding::kOnly;
using binding::kOptional;
using binding::Parameter;
using binding::Signature;

// ---- render_stub_default(value, built=True): the stub text of `value` as a default ----

PyObject* rendered_value = nullptr;  // borrowed for the length of one probe call
PyObject* build_rendered_value() {
  if (rendered_value == nullptr) {
    PyErr_SetString(PyExc_RuntimeError, "the value cannot be built");
    return nullptr;
  }
  return Py_NewRef(rendered_value);
}

constexpr Parameter kRenderedValue{"value"};
constexpr Parameter kRenderedBuilt{"built", binding::kPositionalOrKeyword, kOptional, "True"};
constexpr binding::ParameterList kRenderParameters{kRenderedValue, kRenderedBuilt};
constexpr Signature kRenderSignature{"render_stub_default", kRenderParameters};
PyObject* render_stub_default(const Arguments<kRenderParameters>& bound) {
  const bool built =
      !bound[kRenderedBuilt].given() || PyObject_IsTrue(bound[kRenderedBuilt].object());
  rendered_value = built ? bound[kRenderedValue].object() : nullptr;
  const std::string text = binding::render_default_value(&build_rendered_value);
  rendered_value = nullptr;
  if (PyErr_Occurred()) return nullptr;  // the renderer must leave no error behind
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}
RegisterProbe render_stub_default_record(
    binding::function<&render_stub_default, kRenderSignature>());

// ---- api_description(): the JSON description of the stand-in records below ----

constexpr const char* kTypingImports[] = {"typing"};
constexpr ApiHint kIntHint = binding::hint_forms::builtin("int");
constexpr ApiHint kStrHint = binding::hint_forms::builtin("str");
constexpr ApiHint kAnyHint = binding::hint_forms::fixed("typing.Any", kTypingImports);

PyObject* stand_in_method(PyObject*, const binding::BoundArguments&) { Py_RETURN_NONE; }
PyObject* stand_in_getter(PyObject*) { Py_RETURN_NONE; }
int stand_in_setter(PyObject*, PyObject*) { return 0; }

constexpr Parameter kFactor{
    .name = "factor", .requirement = kOptional, .default_text = "2", .hint = &kIntHint};
constexpr Signature kScale{"ApiProbe.scale", kOnly<kFactor>};
constexpr Parameter kUnhinted{"unhinted"};
constexpr Signature kUnhintedMethod{"ApiProbe.unhinted", kOnly<kUnhinted>};
constexpr Parameter kElided{
    .name = "elided", .requirement = kOptional, .default_text = "...", .hint = &kIntHint};
constexpr Signature kElidedMethod{"ApiProbe.elided", kOnly<kElided>};

constexpr binding::MethodDef kApiProbeMethods[] = {
    binding::method<&stand_in_method, kScale>("Scales the probe."),
    binding::method<&stand_in_method, kUnhintedMethod>(),
    binding::method<&stand_in_method, kElidedMethod>(),
};
constexpr binding::GetterDef kApiProbeGetters[] = {
    binding::getter<&stand_in_getter>("size", "The size."),
    binding::property<&stand_in_getter, &stand_in_setter>("label", "The label."),
};
constexpr binding::MethodBlock kApiProbeBlock{kApiProbeMethods, kApiProbeGetters, {}};
using ApiProbeObject = binding::ImmutableInstance<binding::NoPayload>;
constinit binding::ClassDescription api_probe_class = binding::describe_class<ApiProbeObject>(
    "ApiProbe", "A stand-in.", &kApiProbeBlock, 0, nullptr, "_bq_testing");

constexpr Signature kNeverRegistered{"ApiProbe.never_registered"};
constexpr Signature kEscaped{"ApiProbe.escaped"};
constexpr ApiCallable kApiProbeRecords[] = {
    binding::describe(kScale, kIntHint),
    binding::describe(kUnhintedMethod, kIntHint),
    binding::describe(kElidedMethod, kIntHint),
    binding::describe(kNeverRegistered, kIntHint),
    binding::describe_apart(kEscaped, kAnyHint, "say \"hi\"\n\tthen \\ and \x01"),
};
constexpr binding::ApiMember kApiProbeGetterRecords[] = {{"size", &kIntHint},
                                                         {"missing", &kIntHint}};
constexpr binding::ApiMember kApiProbeSetterRecords[] = {{"label", &kStrHint}, {"size", &kIntHint}};
binding::RegisterApiClass api_probe_api("_bq_testing", api_probe_class);
binding::RegisterApiMethods api_probe_members_api(api_probe_class, kApiProbeGetterRecords,
                                                  kApiProbeSetterRecords, kApiProbeRecords);

// Two functions registered in this order: the list holds them in the reverse one.
constexpr Signature kFirstFunction{"first"};
constexpr Signature kSecondFunction{"second"};
binding::RegisterApiFunction first_function_api("_bq_testing",
                                                binding::describe_apart(kFirstFunction, kIntHint,
                                                                        ""));
binding::RegisterApiFunction second_function_api("_bq_testing",
                                                 binding::describe_apart(kSecondFunction, kIntHint,
                                                                         ""));

PyObject* api_description() {
  const std::string text = binding::api_description_json();
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}
constexpr Signature kApiDescription{"api_description"};
RegisterProbe api_description_record(binding::function<&api_description, kApiDescription>());

}  // namespace
}  // namespace bq::testing
