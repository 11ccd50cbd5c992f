// Probes of the OMMX layer and of its hand-over to the OMMX package: decision variables and
// instances with constraint hints built through the layer's checks (so that tests can compare
// them with the package's own checks), and the hand-over of a fixed message of each kind.
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "ommx/decision_variable.h"
#include "ommx/encode.h"
#include "ommx/function.h"
#include "ommx/instance_builder.h"
#include "ommx/messages.h"
#include "probe_registry.h"
#include "python_runtime/ommx_objects.h"

namespace bq::testing {
namespace {

using binding::Arguments;
using binding::kOptional;
using binding::Parameter;
using binding::ParameterList;
using binding::Ref;
using binding::Signature;

// The size is passed explicitly because encoded messages may contain zero bytes, at which a
// C-string conversion would stop.
PyObject* bytes_of(const std::string& encoded) {
  return PyBytes_FromStringAndSize(encoded.data(), static_cast<Py_ssize_t>(encoded.size()));
}

// Sets ValueError and returns null, so a probe can leave with `return refuse(...)`. The message is
// the layer's own text, unchanged, which lets tests compare refusals word for word.
PyObject* refuse(const ommx::Error& error) {
  PyErr_SetString(PyExc_ValueError, error.message.c_str());
  return nullptr;
}

// A sequence of non-negative integers; nothing with the Python error set on failure.
std::optional<std::vector<std::uint64_t>> id_list(PyObject* sequence) {
  // A list or tuple comes back as itself, and another iterable is first copied into a list. The
  // items read below are borrowed from `fast`, which must therefore outlive the loop.
  Ref fast = Ref::steal(PySequence_Fast(sequence, "expected a sequence of ids"));
  if (!fast) return std::nullopt;
  std::vector<std::uint64_t> ids;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    const unsigned long long id =
        PyLong_AsUnsignedLongLong(PySequence_Fast_GET_ITEM(fast.get(), i));
    // The all-ones value is both the error return and a valid id, so the error indicator has to
    // decide. 18446744073709551615 is accepted as an id, while -1 converts to the same bits but
    // leaves OverflowError set and ends the read.
    if (id == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
    ids.push_back(id);
  }
  return ids;
}

// A sequence of tuples, each item converted by `read`.
template <class Read>
bool for_each_item(PyObject* sequence, Read&& read) {
  Ref fast = Ref::steal(PySequence_Fast(sequence, "expected a sequence"));
  if (!fast) return false;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(fast.get()); ++i) {
    // The first refused item stops the loop. `read` must leave a Python error set when it returns
    // false, because the caller returns null without setting one of its own.
    if (!read(PySequence_Fast_GET_ITEM(fast.get(), i))) return false;
  }
  return true;
}

// ommx_decision_variable(id, kind, lower, upper, substituted_value=None): the encoded decision
// variable, or ValueError with the layer's refusal text.
constexpr Parameter kId{"id"}, kVariableKind{"kind"}, kLower{"lower"}, kUpper{"upper"};
constexpr Parameter kSubstitutedValue{"substituted_value", binding::kPositionalOrKeyword,
                                      kOptional};
constexpr ParameterList kVariableParameters{kId, kVariableKind, kLower, kUpper, kSubstitutedValue};
constexpr Signature kVariableSignature{"ommx_decision_variable", kVariableParameters};

PyObject* ommx_decision_variable(const Arguments<kVariableParameters>& bound) {
  const unsigned long long id = PyLong_AsUnsignedLongLong(bound[kId].object());
  const long kind = PyLong_AsLong(bound[kVariableKind].object());
  const double lower = PyFloat_AsDouble(bound[kLower].object());
  const double upper = PyFloat_AsDouble(bound[kUpper].object());
  std::optional<double> fixed;
  PyObject* substituted = bound[kSubstitutedValue].object();
  // An omitted argument arrives as null and an explicit None as Py_None; both leave `fixed` empty,
  // meaning that no value is substituted.
  if (substituted != nullptr && substituted != Py_None) fixed = PyFloat_AsDouble(substituted);
  // One check covers the conversions above. Their failure value, -1 or -1.0, is also legitimate
  // input (a lower bound of -1.0, say), so the results can't be tested themselves. It must come
  // before any of them is used.
  if (PyErr_Occurred()) return nullptr;
  // Checked before the cast to the enum below, so 0 or 6 is refused here with the probe's own text
  // and does not reach the layer.
  if (kind < 1 || kind > 5) {
    PyErr_SetString(PyExc_ValueError, "kind must be 1 to 5");
    return nullptr;
  }
  // The bound is made first, so a refused pair of limits is reported before anything about the
  // variable itself.
  auto made_bound = ommx::Bound::make(lower, upper);
  if (!made_bound) return refuse(made_bound.error());
  auto variable =
      ommx::make_decision_variable(id, static_cast<ommx::VariableKind>(kind), *made_bound, fixed);
  if (!variable) return refuse(variable.error());
  return bytes_of(ommx::v1::encode(*variable));
}

// ommx_instance_with_hints(variables, constraints, one_hots, sos1s): an instance of binary
// variables and of constraints `x_first == 0`, with hints given as (constraint, [variables])
// and (binary constraint, [big-M constraints], [variables]); the encoded instance, or
// ValueError with the layer's refusal text.
constexpr Parameter kVariables{"variables"}, kConstraints{"constraints"};
constexpr Parameter kOneHots{"one_hots"}, kSos1s{"sos1s"};
constexpr ParameterList kHintParameters{kVariables, kConstraints, kOneHots, kSos1s};
constexpr Signature kHintSignature{"ommx_instance_with_hints", kHintParameters};

PyObject* ommx_instance_with_hints(const Arguments<kHintParameters>& bound) {
  auto variables = id_list(bound[kVariables].object());
  if (!variables) return nullptr;
  auto constraints = id_list(bound[kConstraints].object());
  if (!constraints || variables->empty()) {
    // Two cases meet here: a failed read of `constraints`, whose error is already set and is kept,
    // and an empty `variables`. With variables=[] and constraints=[-1], the caller sees the
    // OverflowError for -1, not this text.
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "at least one variable is needed");
    return nullptr;
  }
  ommx::InstanceParts parts;
  // Ids are passed on as given; a repeated one is not filtered here, so it reaches build_instance.
  for (auto id : *variables) {
    parts.decision_variables.push_back(ommx::make_decision_variable(id, ommx::VariableKind::Binary,
                                                                    ommx::Bound::of_binary(),
                                                                    std::nullopt)
                                           .value());
  }
  // front() needs the check for an empty list above. With variables [5, 8] the objective is x5,
  // and each constraint below gets a copy of it, giving x5 == 0.
  parts.objective = ommx::to_message(ommx::Function::variable(variables->front()));
  for (auto id : *constraints) {
    ommx::v1::Constraint constraint;
    constraint.id = id;
    constraint.equality = ommx::v1::Equality::EqualToZero;
    constraint.function = parts.objective;
    parts.constraints.push_back(std::move(constraint));
  }
  ommx::v1::ConstraintHints hints;
  // The && keeps the order: `sos1s` is read once `one_hots` has been read in full, so the first
  // error stays the one reported.
  const bool read =
      for_each_item(
          bound[kOneHots].object(),
          [&](PyObject* item) {
            std::uint64_t constraint_id = 0;
            PyObject* ids = nullptr;
            unsigned long long parsed = 0;
            // The K format writes an unsigned long long, which need not be the same type as
            // std::uint64_t, hence the separate `parsed`. The list comes back as a borrowed
            // reference, so nothing is released here.
            if (!PyArg_ParseTuple(item, "KO", &parsed, &ids)) return false;
            constraint_id = parsed;
            auto decision_variables = id_list(ids);
            if (!decision_variables) return false;
            hints.one_hot_constraints.push_back({constraint_id, std::move(*decision_variables)});
            return true;
          }) &&
      for_each_item(bound[kSos1s].object(), [&](PyObject* item) {
        unsigned long long binary = 0;
        PyObject *big_m = nullptr, *ids = nullptr;
        if (!PyArg_ParseTuple(item, "KOO", &binary, &big_m, &ids)) return false;
        auto big_m_ids = id_list(big_m);
        // The variables are converted only if the big-M ids were, so the check below covers both
        // lists and the dereference of `big_m_ids` after it is valid.
        auto decision_variables = big_m_ids ? id_list(ids) : std::nullopt;
        if (!decision_variables) return false;
        hints.sos1_constraints.push_back(
            {binary, std::move(*big_m_ids), std::move(*decision_variables)});
        return true;
      });
  if (!read) return nullptr;
  // The instance is built without hints, which are then added to the finished instance. A refusal
  // at either step becomes a ValueError carrying that step's text.
  auto instance = ommx::build_instance(std::move(parts));
  if (!instance) return refuse(instance.error());
  if (auto added = ommx::add_constraint_hints(*instance, std::move(hints)); !added)
    return refuse(added.error());
  return bytes_of(ommx::v1::encode(*instance));
}

// ommx_function_text(terms): the text form of the function built by the layer's arithmetic
// from {(ids...): coefficient}, each term the product of its coefficient and its variables.
constexpr Parameter kTerms{"terms"};
constexpr Signature kFunctionTextSignature{"ommx_function_text", binding::kOnly<kTerms>};

PyObject* ommx_function_text(const Arguments<binding::kOnly<kTerms>>& bound) {
  PyObject* terms = bound[kTerms].object();
  // PyDict_Next works on real dicts, so other mappings are turned away first.
  if (!PyDict_Check(terms)) {
    PyErr_SetString(PyExc_TypeError, "terms must be a dict");
    return nullptr;
  }
  ommx::Function sum;
  Py_ssize_t position = 0;
  PyObject *key, *value;
  // Keys and values are borrowed, and `position` must start at 0. Terms are added in the dict's
  // insertion order.
  while (PyDict_Next(terms, &position, &key, &value)) {
    auto ids = id_list(key);
    const double coefficient = PyFloat_AsDouble(value);
    if (!ids || PyErr_Occurred()) return nullptr;
    // For {(1, 2): 3.0} the term grows from 3 to 3*x1 to 3*x1*x2. An empty tuple leaves the bare
    // constant, and (1, 1) multiplies by x1 twice. Once a step is refused, the later ones are
    // skipped and the check after them reports it.
    auto term = ommx::Function::from_float(coefficient);
    for (auto id : *ids) {
      if (term) term = ommx::multiply(*term, ommx::Function::variable(id));
    }
    if (term) term = ommx::add(std::move(sum), *term);
    if (!term) {
      PyErr_SetString(PyExc_ValueError, "invalid coefficient");
      return nullptr;
    }
    // `sum` was moved from in the addition, so it must be assigned again before the next term uses
    // it.
    sum = std::move(*term);
  }
  const std::string text = ommx::to_string(sum);
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// One fixed message of each kind handed over.
ommx::v1::Function fixed_function() {
  auto f = ommx::add(ommx::Function::variable(3), ommx::Function::from_float(-1.5).value()).value();
  return ommx::to_message(f);
}

// The id matches the variable that fixed_function uses, and the substituted value 2.0 is a whole
// number within [-2.5, 4.5], as suits an integer variable.
ommx::v1::DecisionVariable fixed_decision_variable() {
  auto variable = ommx::make_decision_variable(3, ommx::VariableKind::Integer,
                                               ommx::Bound::make(-2.5, 4.5).value(), 2.0)
                      .value();
  // Names are moved in: assigning a literal makes g++ 12 warn about a copy whose bound it
  // cannot see (-Wstringop-overflow).
  variable.name = std::string("x");
  variable.subscripts = {1};
  // This entry's key repeats the name of the field filled just above, but it is separate text in
  // the parameter map.
  variable.parameters["subscripts"] = "[1]";
  return variable;
}

// Reads as x3 - 1.5 <= 0, with the function taken from fixed_function.
ommx::v1::Constraint fixed_constraint() {
  ommx::v1::Constraint constraint;
  constraint.id = 7;
  constraint.equality = ommx::v1::Equality::LessThanOrEqualToZero;
  constraint.function = fixed_function();
  constraint.name = std::string("c");
  return constraint;
}

// Maximizes x3 - 1.5 under the fixed constraint. Variable id 3 ties the pieces together: change it
// in fixed_function and fixed_decision_variable alike, or the instance uses a variable it does not
// define.
ommx::v1::Instance fixed_instance() {
  ommx::InstanceParts parts;
  parts.sense = ommx::v1::Sense::Maximize;
  parts.decision_variables = {fixed_decision_variable()};
  parts.objective = fixed_function();
  parts.constraints = {fixed_constraint()};
  return ommx::build_instance(std::move(parts)).value();
}

// ommx_hand_over(kind): the fixed message of `kind` ("instance", "function", "constraint" or
// "decision_variable") handed to ommx.v1; ommx_encoded(kind): its bytes.
constexpr Parameter kMessageKind{"kind"};
constexpr Signature kHandOverSignature{"ommx_hand_over", binding::kOnly<kMessageKind>};
constexpr Signature kEncodedSignature{"ommx_encoded", binding::kOnly<kMessageKind>};

// Both probes share this body and the same fixed messages, so a handed-over object can be compared
// with the bytes of its own kind.
template <bool HandOver>
PyObject* fixed_message(const Arguments<binding::kOnly<kMessageKind>>& bound) {
  // The text belongs to the str argument, so `kind` is a view that stays valid while the argument
  // lives.
  const char* text = PyUnicode_AsUTF8(bound[kMessageKind].object());
  if (text == nullptr) return nullptr;
  const std::string_view kind = text;
  auto deliver = [](auto message) -> PyObject* {
    // Decided at compile time for each message type, so each instantiation contains just one of
    // the two deliveries.
    if constexpr (HandOver) {
      return python::ommx_object_from_bytes(std::move(message));
    } else {
      return bytes_of(ommx::v1::encode(message));
    }
  };
  if (kind == "instance") return deliver(fixed_instance());
  if (kind == "function") return deliver(fixed_function());
  if (kind == "constraint") return deliver(fixed_constraint());
  if (kind == "decision_variable") return deliver(fixed_decision_variable());
  PyErr_Format(PyExc_ValueError, "no fixed message of kind %s", text);
  return nullptr;
}

// Constructing a record links the node inside it into the probe list, before the module's exec
// step walks that list. Records must therefore have static storage, as the list keeps a pointer to
// the node.
RegisterProbe function_text_record(
    binding::function<&ommx_function_text, kFunctionTextSignature>());
RegisterProbe decision_variable_record(
    binding::function<&ommx_decision_variable, kVariableSignature>());
RegisterProbe instance_with_hints_record(
    binding::function<&ommx_instance_with_hints, kHintSignature>());
// Two instantiations of one template are registered under different signatures, since equal names
// would fail the import.
RegisterProbe hand_over_record(binding::function<&fixed_message<true>, kHandOverSignature>());
RegisterProbe encoded_record(binding::function<&fixed_message<false>, kEncodedSignature>());

}  // namespace
}  // namespace bq::testing
