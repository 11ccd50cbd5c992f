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
constexpr Signature kReadGenerationOptionsMap{"read_generation_options_map", kOnly<kHintOptions>};
PyObject* read_generation_options_map(const Arguments<kOnly<kHintOptions>>& bound) {
  auto options = python::extract_generation_options_dict(bound[kHintOptions].object());
  if (!options) return nullptr;
  return python::map_to_pydict_default(*options).release();
}

// read_size_bound(bound) / read_value_bound(bound): one bound dict, written back.
constexpr Parameter kHintBound{"bound"};
constexpr Signature kReadSizeBound{"read_size_bound", kOnly<kHintBound>};
constexpr Signature kReadValueBound{"read_value_bound", kOnly<kHintBound>};
PyObject* read_size_bound(const Arguments<kOnly<kHintBound>>& bound) {
  auto read = python::extract_size_bound(bound[kHintBound].object());
  if (!read) return nullptr;
  return python::size_range_to_python({*read, *read}).release();
}
PyObject* read_value_bound(const Arguments<kOnly<kHintBound>>& bound) {
  auto read = python::extract_value_bound(bound[kHintBound].object());
  if (!read) return nullptr;
  return python::value_range_to_python({*read, *read}).release();
}

RegisterProbe read_size_bound_record(binding::function<&read_size_bound, kReadSizeBound>());
RegisterProbe read_value_bound_record(binding::function<&read_value_bound, kReadValueBound>());
RegisterProbe read_generation_options_record(
    binding::function<&read_generation_options, kReadGenerationOptions>());
RegisterProbe read_generation_options_map_record(
    binding::function<&read_generation_options_map, kReadGenerationOptionsMap>());

}  // namespace
}  // namespace bq::testing
