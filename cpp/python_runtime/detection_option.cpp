/*
 * Turns the Python value given for constraint detection into settings, trying a config instance
 * first, then a bool, and raising an input error for anything else. The argument form fills in the
 * default and adds the parameter's name to a failure.
 */
#include "python_runtime/detection_option.h"

#include <string>
#include <utility>

#include "binding/arguments.h"
#include "binding/extract.h"
#include "diagnostics/eval_input_error.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {

std::optional<ConstraintDetectionConfig> extract_constraint_detection_option(
    PyObject* object, PyTypeObject* config_class) {
  if (PyObject_TypeCheck(object, config_class))
    return binding::payload_of<ConstraintDetectionConfigObject>(object);
  if (std::optional<bool> flag = binding::extract_bool(object)) {
    return *flag ? constraint_detection::evaluation_default_constraint_detection_config()
                 : constraint_detection::disabled_constraint_detection_config();
  }
  // Drops whatever error the bool reading left, so that the one raised below stands alone.
  PyErr_Clear();
  std::optional<std::string> type_name = binding::type_name_text(object);
  if (!type_name) return std::nullopt;
  raise_eval_input_error({diagnostics::EvalInputErrorMessage::InvalidConstraintDetectionConfig{
      std::move(*type_name)}});
  return std::nullopt;
}

std::optional<ConstraintDetectionConfig> extract_constraint_detection_argument(
    binding::Argument argument, PyTypeObject* config_class) {
  PyObject* object = argument.object();
  if (object == nullptr || object == Py_None)
    return constraint_detection::evaluation_default_constraint_detection_config();
  std::optional<ConstraintDetectionConfig> config =
      extract_constraint_detection_option(object, config_class);
  // The Python error is already pending here; the note is added to it, because the option reader
  // does not know which parameter it read.
  if (!config) binding::note_while_processing(argument);
  return config;
}

}  // namespace bq::python
