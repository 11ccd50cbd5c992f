// Messages, codes and classes of the e-graph conversion, namespace and model errors, and the
// model layer's call-stack items.
#include <algorithm>

#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/catalogue/catalogue_message.h"
#include "diagnostics/messages/carried_errors.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/egglog_conversion_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/namespace_error.h"
#include "diagnostics/records/record_members.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "support/internal_error.h"
#include "support/name_list.h"

#include "diagnostics/messages/message_helpers.h"

namespace bq::diagnostics {

BQ_DEFINE_RECORD_MEMBERS(ModelErrorMessage);
BQ_DEFINE_RECORD_MEMBERS(ModelCallStackItem);

namespace {

// Used for the name lists of the namespace errors, so the candidate names come out sorted and a
// message does not depend on the order in which they were collected.
std::string sorted_names(const std::vector<support::Symbol>& names) {
  return support::join_sorted_set_entries(names);
}

std::string symbol_text(support::Symbol s) { return std::string(s.text()); }

// --- EgglogConversionError
using EG = EgglogConversionError;
Args layer_args(const EG::UnexpectedType& e) { return Args().with("type", e.type); }
Args layer_args(const EG::ArityMismatch& e) {
  return Args()
      .with("node", e.node)
      .with("expected", decimal(e.expected))
      .with("actual", decimal(e.actual));
}
Args layer_args(const EG::UnexpectedTerm& e) {
  return Args().with("expected", e.expected).with("actual", e.actual);
}
// The alternative has no values to show, so its template is used with an empty argument set. The
// overload is still needed, because kLayerArgs calls layer_args on whichever alternative is held.
Args layer_args(const EG::NothingOnNonOptional&) { return {}; }
Args layer_args(const EG::TypeMismatch& e) {
  return Args().with("expected", e.expected).with("actual", e.actual);
}
Args layer_args(const EG::EgglogError& e) { return Args().then(e.text); }

// --- NamespaceErrorMessage
using NE = NamespaceErrorMessage;
// Only the name is passed by name. The four lists are told apart by their position, so their order
// here has to match the order in which the message template uses them.
Args layer_args(const NE::UndefinedParameter& e) {
  return Args()
      .with("name", symbol_text(e.name))
      .then(sorted_names(e.decision_vars))
      .then(sorted_names(e.placeholders))
      .then(sorted_names(e.named_exprs))
      .then(sorted_names(e.category_labels));
}
// The type is optional. With a type T the last value is " of type `T`", including its leading
// space; without one it is an empty text, so the number of values handed to the template stays the
// same in both cases.
Args layer_args(const NE::ConflictingName& e) {
  return Args()
      .with("name", symbol_text(e.name))
      .with("kind", std::string(namespace_item_kind_text(e.kind)))
      .then(e.type_ ? " of type `" + type_text(*e.type_) + "`" : "");
}
Args layer_args(const NE::UndefinedCategoryLabel& e) {
  return Args().with("name", symbol_text(e.name)).then(sorted_names(e.labels));
}

// --- ModelErrorMessage (own variants)
using ME = ModelErrorMessage;
// An unset shape entry is written as ":", so a shape whose first entry is N and whose second is
// unset reads "N, :". The declared dimension is passed beside it, which lets the message show both
// sides of the disagreement.
Args layer_args(const ME::InconsistentDimensionAndShape& e) {
  std::vector<std::string> entries;
  for (const auto& entry : e.shape) entries.push_back(entry ? expr_text(*entry) : ":");
  return Args().with("name", symbol_text(e.name)).with("dim", decimal(e.dim)).then(joined(entries));
}
// The two parameter lists are unnamed values: dictionary parameters first, array parameters
// second. Swapping the calls would put each list in the other's place.
Args layer_args(const ME::ConflictingPlaceholderParameters& e) {
  return Args()
      .with("name", symbol_text(e.name))
      .then(joined(e.dict_params))
      .then(joined(e.array_params));
}
Args layer_args(const ME::ConflictingDecisionVariableParameters& e) {
  return Args().with("name", symbol_text(e.name));
}
Args layer_args(const ME::NestedConstraintNotSupported&) { return {}; }
Args layer_args(const ME::JaggedArrayConstraintNotSupported&) { return {}; }
// Both definitions are shown with their source locations so that the user can find the earlier one
// as well. The texts come from held_text directly, without the prefix scope that item_held_text
// sets for call-stack lines.
Args layer_args(const ME::ConflictingConstraintDefinition& e) {
  return Args()
      .with("name", e.name)
      .with("existing", held_text(e.existing))
      .with("existing_loc", ast::source_location_text(e.existing_loc))
      .with("new", held_text(e.new_))
      .with("new_loc", ast::source_location_text(e.new_loc));
}
Args layer_args(const ME::InconsistentConstraintDimension& e) {
  return Args()
      .with("name", e.name)
      .with("expected_dim", decimal(e.expected_dim))
      .with("actual_dim", decimal(e.actual_dim));
}
Args layer_args(const ME::ConstraintMustBeComparison& e) {
  return Args().with("expression", e.expression);
}
Args layer_args(const ME::NamedExprNotOmmxStorable& e) {
  return Args().with("name", e.name).with("type_name", e.type_name);
}
Args layer_args(const ME::InvalidNonFiniteBound& e) {
  return Args().with("name", symbol_text(e.name)).with("bound", e.bound).with("value", e.value);
}
// Both numbers are passed, the one found and the limit, and the limit comes from the error value,
// so no maximum is repeated here.
Args layer_args(const ME::TooManyDimensions& e) {
  return Args()
      .with("name", symbol_text(e.name))
      .with("ndim", decimal(e.ndim))
      .with("maximum", decimal(e.maximum));
}

// An overloaded function name cannot be passed as a template argument, so this generic lambda
// stands for the whole set and picks the overload once the alternative's type is known. There is
// no catch-all overload: a new alternative with a catalogue row of its own does not compile until
// it gets its layer_args.
constexpr auto kLayerArgs = [](const auto& v) { return layer_args(v); };

}  // namespace

// --- EgglogConversionError

std::string egglog_conversion_error_message(const EgglogConversionError& error) {
  // This error has no alternative that wraps another layer's error, so the own_ helpers suffice
  // and no carried_ function is needed.
  return own_message_of(error, kLayerArgs);
}
DiagnosticCode egglog_conversion_error_code(const EgglogConversionError& error) {
  return own_code_of(error);
}

// --- Namespace

std::string_view namespace_item_kind_text(NamespaceItemKind kind) {
  // The entries follow the numeric order of NamespaceItemKind. The mask keeps the index within the
  // four entries: 2 reads "named expression", while a fifth kind with value 4 would wrap to 0 and
  // read "decision variable", so table and mask have to change together with the enum.
  static constexpr std::string_view kTexts[] = {"decision variable", "placeholder",
                                                "named expression", "category label"};
  return kTexts[static_cast<int>(kind) & 3];
}
// The identifier spelling of the same kinds, read with the same index and mask as the prose texts;
// both tables must keep the same order.
std::string_view namespace_item_kind_name(NamespaceItemKind kind) {
  static constexpr std::string_view kNames[] = {"DecisionVariable", "Placeholder", "NamedExpr",
                                                "CategoryLabel"};
  return kNames[static_cast<int>(kind) & 3];
}

std::string namespace_error_message(const NamespaceErrorMessage& error) {
  return own_message_of(error, kLayerArgs);
}
DiagnosticCode namespace_error_code(const NamespaceErrorMessage& error) {
  return own_code_of(error);
}

// Shared by the two visitors below for the namespace item. It ends in an internal error instead of
// returning, which is why those branches have no return statement although their lambdas must
// yield a value.
void namespace_item_unreachable() {
  support::throw_internal_error("internal error: entered unreachable code");
}

// --- Model

std::string model_error_message(const ModelErrorMessage& error) {
  // Alternatives with a catalogue row are filled through kLayerArgs. Those that wrap another
  // error, such as the ones made by the lift functions below, go to carried_message and therefore
  // need no layer_args overload.
  return message_of(error, kLayerArgs, carried_message);
}
DiagnosticCode model_error_code(const ModelErrorMessage& error) {
  return code_of(error, carried_code);
}

// Picks the Python exception class by visiting the held alternative: a DivideByZero gives
// ValueError, a ShapeError gives ModuleTypeError. The visitor has no catch-all, so a new
// conversion alternative must be given a class here before the code compiles.
PyExceptionKind conversion_error_kind(const ast::ConversionError& error) {
  using C = ast::ConversionError;
  using K = PyExceptionKind;
  // Keyed by alternative: the tree layer below knows nothing of Python classes.
  struct ClassOf {
    K operator()(const C::CouldNotConvertValue&) const { return K::ModuleTypeError; }
    K operator()(const C::ValueOutOfRange&) const { return K::ValueError; }
    K operator()(const C::JaggedArrayDepthUndetermined&) const { return K::ValueError; }
    K operator()(const C::ShapeError&) const { return K::ModuleTypeError; }
    K operator()(const C::InvalidConstraintSense&) const { return K::ModelingError; }
    K operator()(const C::UnsupportedComparisonOperatorOnCategoryLabel&) const {
      return K::ModuleTypeError;
    }
    K operator()(const C::CategoryLabelCannotBeConstrained&) const { return K::ModuleTypeError; }
    K operator()(const C::InvalidLogicalOperationInvolvingDecisionVariable&) const {
      return K::ModuleTypeError;
    }
    K operator()(const C::DivideByZero&) const { return K::ValueError; }
    K operator()(const C::OmmxCoefficientError&) const { return K::ValueError; }
  };
  return std::visit(ClassOf{}, error.error);
}

// An alternative that declares raised_as gets that class even when it wraps another error;
// carried_class is asked only for wrapping alternatives that declare none.
PyExceptionKind model_error_kind(const ModelErrorMessage& error) {
  return class_of(error, carried_class);
}

std::string model_item_text(const ModelCallStackItem& item) {
  using MI = ModelCallStackItem;
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        // The typing item wraps a whole typing frame, so its text is the one the typing layer
        // makes. The frame is dereferenced without a test and must be set.
        if constexpr (std::is_same_v<V, MI::TypingCallstackItem>) {
          return typing_frame_text(*v.frame);
        } else if constexpr (std::is_same_v<V, MI::NamespaceCallStackItem>) {
          namespace_item_unreachable();
        } else {
          // Reached by whatever alternative is neither a typing nor a namespace item. It needs a
          // name here and a loc in model_item_location, so an alternative without them would not
          // compile.
          return "adding constraint `" + v.name + "`";
        }
      },
      item.value);
}

// Branches in the same way as model_item_text, so a new kind of item has to be considered in both
// functions.
ast::SrcSpan model_item_location(const ModelCallStackItem& item) {
  using MI = ModelCallStackItem;
  return std::visit(
      [](const auto& v) -> ast::SrcSpan {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, MI::TypingCallstackItem>) {
          return typing_frame_location(*v.frame);
        } else if constexpr (std::is_same_v<V, MI::NamespaceCallStackItem>) {
          namespace_item_unreachable();
        } else {
          return v.loc;
        }
      },
      item.value);
}

// Gives lift two converters, one for the message and one for a stack frame. The typing message
// becomes the TypeError alternative of the model message, and a frame becomes a typing item that
// model_item_text can later unwrap. The error is taken by value so that its parts can be moved
// instead of copied.
ModelError lift_typing_error(TypingError error) {
  return lift<ModelErrorMessage, ModelCallStackItem>(
      std::move(error),
      [](TypeErrorMessage e) { return ModelErrorMessage{ME::TypeError{std::move(e)}}; },
      [](TypingFrame f) {
        return ModelCallStackItem{ModelCallStackItem::TypingCallstackItem{std::move(f)}};
      });
}

ModelError lift_namespace_error(NamespaceError error) {
  return lift<ModelErrorMessage, ModelCallStackItem>(
      std::move(error),
      [](NamespaceErrorMessage e) { return ModelErrorMessage{ME::Namespace{std::move(e)}}; },
      [](NamespaceCallStackItem i) {
        return ModelCallStackItem{ModelCallStackItem::NamespaceCallStackItem{i}};
      });
}

// Keeps the order of the call stack but drops items without a real span. Three items of which the
// middle one has no real span give two locations, so an index into the result is not an index into
// the call stack.
std::vector<ast::RealSrcSpan> model_call_stack_locations(const ModelError& error) {
  std::vector<ast::RealSrcSpan> spans;
  for (const ModelCallStackItem& item : error.call_stack.items) {
    ast::SrcSpan span = model_item_location(item);
    if (const ast::RealSrcSpan* real = span.get_if()) spans.push_back(*real);
  }
  return spans;
}

// Zero means minimize, and any other value reads as maximize; problem_sense_name has to keep the
// same rule.
std::string_view problem_sense_text(std::uint8_t sense) {
  return sense == 0 ? "MINIMIZE" : "MAXIMIZE";
}
std::string_view problem_sense_name(std::uint8_t sense) {
  return sense == 0 ? "Minimize" : "Maximize";
}

}  // namespace bq::diagnostics
