// Messages, codes, internal flags and classes of the instance compiler's error and of the
// errors it carries (arrays, namespaces, constraint detection, generation).
#include <algorithm>

#include "diagnostics/catalogue.h"
#include "diagnostics/catalogue_message.h"
#include "diagnostics/compiler_error.h"

#include "diagnostics/message_helpers.h"

namespace bq::diag {
namespace {

using A = TemplateArgs;

std::string same(const std::string& s) { return s; }
std::string decimal(std::uint64_t n) { return std::to_string(n); }
std::string ticked(const std::string& s) { return "`" + s + "`"; }
std::string u(std::uint64_t n) { return std::to_string(n); }

// Names in backticks, sorted byte-wise with their backticks (so `a_` sorts before `a`).
std::string sorted_ticked(const std::vector<std::string>& names) {
  std::vector<std::string> texts;
  for (const std::string& n : names) texts.push_back(ticked(n));
  std::sort(texts.begin(), texts.end());
  return joined(texts, same);
}

// --- DVarNamespaceError
using DV = DVarNamespaceError;
A args_of(const DV::UnknownId& e) { return A().then(u(e.id)); }
A args_of(const DV::UnknownName& e) { return A().then(e.name); }
A args_of(const DV::AlreadyRegisteredName& e) { return A().then(std::string(e.name.text())); }
A args_of(const DV::SubscriptOutOfRange& e) {
  return A().with("subscript", e.subscript).with("name", e.name).with("what", e.what).with("shape", e.shape);
}
A args_of(const DV::BoundError& e) { return A().then(e.message); }
A args_of(const DV::InvalidDecisionVar& e) {
  std::string label(e.name.text());
  if (!e.subscript.empty()) label += "[" + joined(e.subscript, same) + "]";
  return A().then(label).with("error", e.error);
}

// --- ConstraintNamespaceErrorMessage
using CN = ConstraintNamespaceErrorMessage;
A args_of(const CN::UnknownId& e) { return A().then(u(e.id)); }
A args_of(const CN::UnknownName& e) { return A().then(e.name); }
A args_of(const CN::ConflictingDefinition& e) {
  return A()
      .with("name", e.name)
      .with("subscript", joined(e.subscript, same))
      .with("existing", e.existing)
      .with("new", e.new_);
}
A args_of(const CN::SubscriptSizeError& e) {
  return A()
      .with("name", e.name)
      .with("expected", u(e.expected))
      .with("subscript", joined(e.subscript, same))
      .then(u(e.subscript.size()));
}

// --- InstanceGenerationErrorMessage
using IG = InstanceGenerationErrorMessage;
A args_of(const IG::EmptyRangeNatTypeInRandomGeneration& e) {
  return A().then(e.expression ? ticked(*e.expression) + " " : "");
}
A args_of(const IG::EmptyCategoryLabelTypeInRandomGeneration& e) { return A().with("name", e.name); }
A args_of(const IG::EmptyValueRangeInRandomGeneration& e) {
  return A().with("dtype", e.dtype).with("range", e.range);
}
A args_of(const IG::EmptySizeRangeInRandomGeneration& e) { return A().with("range", e.range); }
A args_of(const IG::MissingPlaceholderSchema& e) {
  return A().with("name", std::string(e.name.text())).with("spec", e.spec);
}

// --- CompilerErrorMessage (own variants)
using CE = CompilerErrorMessage;
// The variable as "bvar(N)", N its binder index, as the typing error shows it.
A args_of(const CE::DanglingBoundVariable& e) {
  return A().with("index", "bvar(" + u(e.index.binder_index) + ")");
}
A args_of(const CE::MissingPlaceholderValue& e) {
  return A().with("name", std::string(e.name.text())).with("spec", e.spec);
}
A args_of(const CE::UndefinedInstanceValue& e) {
  return A()
      .with("name", std::string(e.name.text()))
      .then(e.candidates.empty()
                ? "the model declares no placeholders or category labels, so it accepts no "
                  "instance data"
                : "expected one of: " + sorted_ticked(e.candidates));
}
A args_of(const CE::MissingCategoryLabel& e) { return A().with("name", e.name); }
A args_of(const CE::ConflictingNameWithNonPlaceholder& e) {
  return A().with("name", std::string(e.name.text())).with("kind", std::string(namespace_item_kind_text(e.kind)));
}
A args_of(const CE::CyclicParameterDependency& e) { return A().then(joined(e.cycle, ticked, " -> ")); }
A args_of(const CE::InvalidApplication& e) { return A().with("head", e.head); }
A args_of(const CE::Impossible& e) { return A().with("message", e.message); }
A args_of(const CE::IndexOutOfBound& e) {
  return A().with("index", std::to_string(e.index)).with("dim", u(e.dim)).with("size", u(e.size));
}
A args_of(const CE::JaggedSubscriptOutOfBound& e) { return A().then(joined(e.subscripts, same)); }
A args_of(const CE::StepCannotBeZero& e) { return A().with("construct", e.construct); }
A args_of(const CE::EmptyFold& e) {
  static constexpr const char* kNames[] = {"sum", "prod", "min", "max"};
  return A().with("operator", kNames[static_cast<int>(e.operator_) & 3]);
}
A args_of(const CE::JsonSerializeError& e) { return A().then(e.text); }
A args_of(const CE::OmmxError& e) { return A().then(e.text); }
A args_of(const CE::LenAtExceedsDimension& e) {
  return A().with("index", u(e.index)).with("shape_len", u(e.shape_len));
}
A args_of(const CE::PositiveLenAtOnJaggedArray& e) { return A().with("index", u(e.index)); }
A args_of(const CE::InvalidDictKey& e) { return A().with("value", e.value); }
A args_of(const CE::UndefinedFixedVariable& e) { return A().then(sorted_ticked(e.names)); }
A args_of(const CE::FixedValueOutOfDomain& e) {
  return A().with("value", e.value).with("name", e.name).then(joined(e.subscript, same)).then(e.domain);
}
A args_of(const CE::OmmxConstraintHintError& e) { return A().then(e.text); }
A args_of(const CE::ScalarFixedValueForIndexedVariable& e) {
  return A().with("value", e.value).with("name", e.name).then(e.domain);
}
A args_of(const CE::SubscriptedFixedValueForScalarVariable& e) {
  return A().with("value", e.value).with("name", e.name).then(joined(e.subscript, same));
}

}  // namespace

// --- arrays

std::string delayed_array_error_message(const DelayedArrayError& error) {
  A args;
  if (const auto* m = std::get_if<DelayedArrayError::ShapeMismatch>(&error.value)) {
    args.then(joined(m->lhs, decimal)).then(joined(m->rhs, decimal));
  } else {
    args.then(std::get<DelayedArrayError::ShapeError>(error.value).reason);
  }
  return catalogue_message(delayed_array_error_code(error), args);
}
DiagnosticCode delayed_array_error_code(const DelayedArrayError& error) {
  return error_code("CE", 100 + variant_position(error));
}
std::string jagged_array_error_message(const JaggedArrayError& error) {
  return catalogue_message(jagged_array_error_code(error), A().then(joined(error.dims, decimal)));
}

// --- decision-variable namespace

std::string dvar_namespace_error_message(const DVarNamespaceError& error) {
  if (const auto* c = std::get_if<DV::ConversionError>(&error.value)) {
    return ast::conversion_error_message(c->error);
  }
  return std::visit(
      [&](const auto& v) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, DV::ConversionError>) {
          return {};
        } else {
          return catalogue_message(dvar_namespace_error_code(error), args_of(v));
        }
      },
      error.value);
}
DiagnosticCode dvar_namespace_error_code(const DVarNamespaceError& error) {
  if (const auto* c = std::get_if<DV::ConversionError>(&error.value)) {
    return conversion_error_code(c->error);
  }
  return error_code("CE", 200 + variant_position(error));
}
PyExceptionKind dvar_namespace_error_kind(const DVarNamespaceError& error) {
  return std::holds_alternative<DV::InvalidDecisionVar>(error.value) ? PyExceptionKind::ValueError
                                                                      : PyExceptionKind::ModelingError;
}

// --- constraint namespace

std::string constraint_namespace_error_message(const ConstraintNamespaceErrorMessage& error) {
  return catalogue_message(constraint_namespace_error_code(error),
                           std::visit([](const auto& v) { return args_of(v); }, error.value));
}
DiagnosticCode constraint_namespace_error_code(const ConstraintNamespaceErrorMessage& error) {
  return error_code("CE", 300 + variant_position(error));
}

// --- constraint detection

std::string constraint_detection_error_message(const ConstraintDetectionErrorMessage& error) {
  using CD = ConstraintDetectionErrorMessage;
  if (const auto* e = std::get_if<CD::EgglogError>(&error.value)) return egglog_conversion_error_message(e->error);
  if (const auto* e = std::get_if<CD::ModelError>(&error.value)) return model_error_message(e->error);
  const auto& own = std::get<CD::ConstraintOutOfDomain>(error.value);
  return catalogue_message(error_code("CE", 400), A().with("subs", own.subs).with("name", own.name));
}
DiagnosticCode constraint_detection_error_code(const ConstraintDetectionErrorMessage& error) {
  using CD = ConstraintDetectionErrorMessage;
  if (const auto* e = std::get_if<CD::EgglogError>(&error.value)) return egglog_conversion_error_code(e->error);
  if (const auto* e = std::get_if<CD::ModelError>(&error.value)) return model_error_code(e->error);
  return error_code("CE", 400);
}
PyExceptionKind constraint_detection_error_kind(const ConstraintDetectionErrorMessage& error) {
  using CD = ConstraintDetectionErrorMessage;
  if (std::holds_alternative<CD::EgglogError>(error.value)) return PyExceptionKind::CompileError;
  if (const auto* e = std::get_if<CD::ModelError>(&error.value)) return model_error_kind(e->error);
  return PyExceptionKind::ModelingError;
}

// --- generation

std::string instance_generation_error_message(const InstanceGenerationErrorMessage& error) {
  if (const auto* c = std::get_if<IG::GeneratedInvalidValue>(&error.value)) {
    return ast::conversion_error_message(c->error);
  }
  return std::visit(
      [&](const auto& v) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, IG::GeneratedInvalidValue>) {
          return {};
        } else {
          return catalogue_message(instance_generation_error_code(error), args_of(v));
        }
      },
      error.value);
}
DiagnosticCode instance_generation_error_code(const InstanceGenerationErrorMessage& error) {
  if (const auto* c = std::get_if<IG::GeneratedInvalidValue>(&error.value)) {
    return conversion_error_code(c->error);
  }
  return error_code("IG", variant_position(error));
}
PyExceptionKind instance_generation_error_kind(const InstanceGenerationErrorMessage& error) {
  if (const auto* c = std::get_if<IG::GeneratedInvalidValue>(&error.value)) {
    return conversion_error_kind(c->error);
  }
  return std::holds_alternative<IG::MissingPlaceholderSchema>(error.value) ? PyExceptionKind::CompileError
                                                                           : PyExceptionKind::ModelingError;
}

std::string generation_item_text(const GenerationCallStackItem& item) {
  using G = GenerationCallStackItem;
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, G::GenerateRandomData>) return "generating random instance data";
        else if constexpr (std::is_same_v<V, G::GenerateCategoryLabel>) return "generating category label `" + v.name + "`";
        else if constexpr (std::is_same_v<V, G::GeneratePlaceholderValue>) return "generating placeholder value";
        else if constexpr (std::is_same_v<V, G::GenerateElement>) return "generating value of type `" + v.type_ + "`";
        else if constexpr (std::is_same_v<V, G::GenerateArray>) return "generating array value";
        else if constexpr (std::is_same_v<V, G::GenerateJaggedArray>) return "generating jagged array value";
        else if constexpr (std::is_same_v<V, G::GeneratePartialDict>) return "generating partial dictionary value";
        else if constexpr (std::is_same_v<V, G::GenerateTotalDict>) return "generating total dictionary value";
        else return "generating dictionary keys";
      },
      item.value);
}

// --- compiler

std::string compiler_error_message(const CompilerErrorMessage& error) {
  return std::visit(
      [&](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, CE::TensorError>) return delayed_array_error_message(v.error);
        else if constexpr (std::is_same_v<V, CE::DVarNamespaceError>) return dvar_namespace_error_message(v.error);
        else if constexpr (std::is_same_v<V, CE::ConstraintNamespaceError>) return constraint_namespace_error_message(v.error);
        else if constexpr (std::is_same_v<V, CE::ConstraintDetectionError>) return constraint_detection_error_message(v.error);
        else if constexpr (std::is_same_v<V, CE::JaggedArrayError>) return jagged_array_error_message(v.error);
        else if constexpr (std::is_same_v<V, CE::InstanceGenerationError>) return instance_generation_error_message(v.error);
        else if constexpr (std::is_same_v<V, CE::NamespaceError>) return namespace_error_message(v.error);
        else if constexpr (std::is_same_v<V, CE::TypeError>) return type_error_message(v.error);
        else if constexpr (std::is_same_v<V, CE::ConversionError>) return ast::conversion_error_message(v.error);
        else return catalogue_message(compiler_error_code(error), args_of(v));
      },
      error.value);
}

DiagnosticCode compiler_error_code(const CompilerErrorMessage& error) {
  return std::visit(
      [&](const auto& v) -> DiagnosticCode {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, CE::TensorError>) return delayed_array_error_code(v.error);
        else if constexpr (std::is_same_v<V, CE::DVarNamespaceError>) return dvar_namespace_error_code(v.error);
        else if constexpr (std::is_same_v<V, CE::ConstraintNamespaceError>) return constraint_namespace_error_code(v.error);
        else if constexpr (std::is_same_v<V, CE::ConstraintDetectionError>) return constraint_detection_error_code(v.error);
        else if constexpr (std::is_same_v<V, CE::JaggedArrayError>) return jagged_array_error_code(v.error);
        else if constexpr (std::is_same_v<V, CE::InstanceGenerationError>) return instance_generation_error_code(v.error);
        else if constexpr (std::is_same_v<V, CE::NamespaceError>) return namespace_error_code(v.error);
        else if constexpr (std::is_same_v<V, CE::TypeError>) return typing_error_code(v.error);
        else if constexpr (std::is_same_v<V, CE::ConversionError>) return conversion_error_code(v.error);
        else return error_code("CE", variant_position(error));
      },
      error.value);
}

bool compiler_error_is_internal(const CompilerErrorMessage& error) {
  return is_internal(compiler_error_code(error));
}

PyExceptionKind compiler_error_category(const CompilerErrorMessage& error) {
  using K = PyExceptionKind;
  static constexpr K kOwn[] = {
      K::RuntimeError,  K::CompileError,  K::ModelingError, K::CompileError,  K::ModelingError,
      K::ModelingError, K::CompileError,  K::RuntimeError,  K::ModelingError, K::ModelingError,
      K::ValueError,    K::ValueError,    K::RuntimeError,  K::CompileError,  K::ValueError,
      K::ValueError,    K::ValueError,    K::ModelingError, K::ValueError,    K::CompileError,
      K::ValueError,    K::ValueError};
  return std::visit(
      [&](const auto& v) -> K {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, CE::TensorError> || std::is_same_v<V, CE::JaggedArrayError>) return K::ValueError;
        else if constexpr (std::is_same_v<V, CE::DVarNamespaceError>) return dvar_namespace_error_kind(v.error);
        else if constexpr (std::is_same_v<V, CE::ConstraintNamespaceError> || std::is_same_v<V, CE::NamespaceError>) return K::ModelingError;
        else if constexpr (std::is_same_v<V, CE::ConstraintDetectionError>) return constraint_detection_error_kind(v.error);
        else if constexpr (std::is_same_v<V, CE::InstanceGenerationError>) return instance_generation_error_kind(v.error);
        else if constexpr (std::is_same_v<V, CE::TypeError>) return K::ModuleTypeError;
        else if constexpr (std::is_same_v<V, CE::ConversionError>) return conversion_error_kind(v.error);
        else return kOwn[variant_position(error)];
      },
      error.value);
}

}  // namespace bq::diag
