// The errors of building a model (MD 0-10) and the variants that carry the errors of the layers
// below (e-graph conversion, namespace, typing, conversion), with the model layer's call-stack
// item.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ast/src_span.h"
#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/catalogue/py_exception_kind.h"
#include "diagnostics/records/carried.h"
#include "diagnostics/records/declarations.h"
#include "diagnostics/records/held_record.h"
#include "diagnostics/records/record_members.h"
#include "diagnostics/records/term_refs.h"
#include "support/interner.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::diagnostics {

// Gathers what can go wrong while a model is built, either as a failure of this layer with its own
// MD number or as an error carried up from a lower layer. The wrappers declare no code, since the
// carried error has one; most still fix the exception it is raised as. There is no default
// raised_as on the struct, so a new coded alternative must declare its own. NamespaceErrorMessage
// shares the MD prefix and uses 100 to 102.
struct ModelErrorMessage {
  static constexpr char prefix[] = "MD";
  struct InconsistentDimensionAndShape {
    static constexpr std::uint32_t code = 0;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    support::Symbol name;
    std::uint64_t dim;
    // An entry may be empty, so the number of axes is the vector's size and not the count of
    // filled entries: two entries with one empty still make a shape of 2, which disagrees with a
    // dim of 3.
    std::vector<std::optional<LatexExprRef>> shape;
  };
  struct ConflictingPlaceholderParameters {
    static constexpr std::uint32_t code = 1;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    support::Symbol name;
    std::vector<std::string> dict_params;
    std::vector<std::string> array_params;
  };
  struct ConflictingDecisionVariableParameters {
    static constexpr std::uint32_t code = 2;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    support::Symbol name;
  };
  struct NestedConstraintNotSupported {
    static constexpr std::uint32_t code = 3;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
  };
  struct JaggedArrayConstraintNotSupported {
    static constexpr std::uint32_t code = 4;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
  };
  struct ConflictingConstraintDefinition {
    static constexpr std::uint32_t code = 5;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    std::string name;
    // Shared ownership keeps the record alive as long as the error needs it. A null reference is
    // tolerated when printed: its text is empty and its debug form is "null".
    HeldRef existing;  // the model's constraints
    ast::SrcSpan existing_loc;
    // The trailing underscore is needed because new is a keyword.
    HeldRef new_;
    ast::SrcSpan new_loc;
  };
  struct InconsistentConstraintDimension {
    static constexpr std::uint32_t code = 6;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    std::string name;
    // The two counts are kept apart so that a mismatch can be told in the right direction, for
    // example expected 1 and actual 2.
    std::uint64_t expected_dim = 0;
    std::uint64_t actual_dim = 0;
  };
  struct ConstraintMustBeComparison {
    static constexpr std::uint32_t code = 7;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::string expression;
  };
  struct NamedExprNotOmmxStorable {
    static constexpr std::uint32_t code = 8;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::BuiltinTypeError;
    std::string name;
    std::string type_name;
  };
  struct InvalidNonFiniteBound {
    static constexpr std::uint32_t code = 9;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    support::Symbol name;
    std::string bound;
    std::string value;
  };
  struct TooManyDimensions {
    static constexpr std::uint32_t code = 10;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    support::Symbol name;
    std::uint64_t ndim = 0;
    std::uint64_t maximum = 0;
  };
  struct EgglogError {
    // Here the carried internal conversion error gets its exception kind, as its own record
    // declares none.
    static constexpr PyExceptionKind raised_as = PyExceptionKind::CompileError;
    Carried<EgglogConversionError> error;
  };
  struct Namespace {
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    Carried<NamespaceErrorMessage> error;
  };
  struct TypeError {
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModuleTypeError;
    Carried<TypeErrorMessage> error;
  };
  // The one alternative with neither a code nor a raised_as. Its exception depends on the carried
  // error, which conversion_error_kind maps; DVarNamespaceError instead declares ModelingError for
  // the same carried type.
  struct ConversionError {
    Carried<ast::ConversionError> error;
  };

  using Variant = std::variant<InconsistentDimensionAndShape, ConflictingPlaceholderParameters,
                               ConflictingDecisionVariableParameters, NestedConstraintNotSupported,
                               JaggedArrayConstraintNotSupported, ConflictingConstraintDefinition,
                               InconsistentConstraintDimension, ConstraintMustBeComparison,
                               NamedExprNotOmmxStorable, InvalidNonFiniteBound, TooManyDimensions,
                               EgglogError, Namespace, TypeError, ConversionError>;
  Variant value;

  BQ_DECLARE_RECORD_MEMBERS(ModelErrorMessage);
};

std::string model_error_message(const ModelErrorMessage& error);
DiagnosticCode model_error_code(const ModelErrorMessage& error);
PyExceptionKind model_error_kind(const ModelErrorMessage& error);
// Takes the bare conversion error, so it can be asked without wrapping the error in a
// ModelErrorMessage first.
PyExceptionKind conversion_error_kind(const ast::ConversionError& error);

// One step of the path to a model error. A step is either a typing frame or namespace item brought
// up from below, or this layer's own record of the constraint being added, which keeps its name
// and source span. Stacks list the innermost step first, so an outer step goes after those already
// present.
struct ModelCallStackItem {
  struct TypingCallstackItem {
    Carried<TypingFrame> frame;
  };
  struct NamespaceCallStackItem {
    // The qualification is required: inside this struct the plain name means the struct itself.
    // The enum can be held directly because its forward declaration fixes its underlying type,
    // while TypingFrame is only named and needs Carried.
    diagnostics::NamespaceCallStackItem item;
  };
  struct AddConstraint {
    std::string name;
    ast::SrcSpan loc;
  };

  using Variant = std::variant<TypingCallstackItem, NamespaceCallStackItem, AddConstraint>;
  Variant value;

  BQ_DECLARE_RECORD_MEMBERS(ModelCallStackItem);
};

std::string model_item_text(const ModelCallStackItem& item);  // "adding constraint `c`"
ast::SrcSpan model_item_location(const ModelCallStackItem& item);

// Lifts a typing failure into the model layer, frames kept in their order.
ModelError lift_typing_error(TypingError error);
// The incoming call stack is empty, because its item type has no values. Any steps in a model
// error built this way are therefore added by the model layer.
ModelError lift_namespace_error(NamespaceError error);

// The real spans of a model call stack, first item first.
std::vector<ast::RealSrcSpan> model_call_stack_locations(const ModelError& error);

// "MINIMIZE" for 0, "MAXIMIZE" for every other value; debug forms "Minimize" / "Maximize".
std::string_view problem_sense_text(std::uint8_t sense);
// Takes the same numbers as problem_sense_text, so 2 gives the maximize name just as 1 does.
std::string_view problem_sense_name(std::uint8_t sense);

}  // namespace bq::diagnostics
