// Probes of the generation-hint reader: one options dict (or the whole `options` dict) read as
// generation reads it and written back in the dict form, so that every accepted form and its
// range can be checked without drawing data.
#include <Python.h>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "probe_registry.h"
#include "python_runtime/generation/hint_reader.h"
#include "python_runtime/generation/hint_writer.h"

namespace bq::testing {
namespace {

using binding::Arguments;
using binding::kOnly;
using binding::Parameter;
using binding::Ref;
using binding::Signature;

// read_generation_options(options): the options dict of one parameter, as parsed.
constexpr Parameter kHintOptions{"options"};
constexpr Signature kReadGenerationOptions{"read_generation_options", kOnly<kHintOptions>};
PyObject* read_generation_options(const Arguments<kOnly<kHintOptions>>& bound) {
  auto options = python::parse_parameter_generation_options(bound[kHintOptions].object());
  if (!options) return nullptr;
  return python::generation_options_to_py_dict(*options).release();
}

// read_generation_options_map(options): {name: options as parsed}, names in byte order.
constexpr Signature kReadGenerationOptionsMap{"read_generation_options_map",
                                              kOnly<kHintOptions>};
PyObject* read_generation_options_map(const Arguments<kOnly<kHintOptions>>& bound) {
  auto options = python::extract_generation_options_dict(bound[kHintOptions].object());
  if (!options) return nullptr;
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [name, parsed] : *options) {
    Ref value = python::generation_options_to_py_dict(parsed);
    if (!value || PyDict_SetItemString(dict.get(), name.c_str(), value.get()) < 0) return nullptr;
  }
  return dict.release();
}

RegisterProbe read_generation_options_record(
    binding::function<&read_generation_options, kReadGenerationOptions>());
RegisterProbe read_generation_options_map_record(
    binding::function<&read_generation_options_map, kReadGenerationOptionsMap>());

}  // namespace
}  // namespace bq::testing
