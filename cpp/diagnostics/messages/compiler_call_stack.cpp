/*
 * Turns the items of the compiler's call stack into the phrases and source locations that
 * accompany an error. Two visitors run over the same variant, one building the text and the other
 * choosing the span, and they must agree on which expression or nested item they describe. Items
 * that wrap a frame of another stack hand the work to that stack's own text and location
 * functions. The record text then puts the error's message and the phrases of its items together
 * in stored order.
 */
#include "diagnostics/records/compiler_call_stack.h"

#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/constraint_detection_error.h"
#include "diagnostics/records/instance_generation_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/namespace_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/record_members.h"

#include "diagnostics/messages/message_helpers.h"

namespace bq::diagnostics {

BQ_DEFINE_RECORD_MEMBERS(CompilerCallStackItem);

namespace {

using CI = CompilerCallStackItem;

// There is no generic fallback here, so std::visit does not compile until a new alternative is
// given its own phrase. ItemSpan does have one.
struct ItemText {
  std::string operator()(const CI::EvalExpr& i) const {
    return "evaluating expression " + ticked(cut_item_value(i.repr));
  }
  std::string operator()(const CI::EvalExprAs& i) const {
    // expr may be null, in which case annotated_expr is described instead. ItemSpan makes the same
    // choice, so that the phrase and the location refer to one expression; change both together.
    return "evaluating expression " +
           ticked(i.expr ? item_expr_text(i.expr) : item_expr_text(i.annotated_expr)) +
           " as type " + ticked(type_text(i.type_));
  }
  std::string operator()(const CI::EvalAsFunction& i) const {
    return "evaluating expression " + ticked(item_expr_text(i.expr)) + " as a function";
  }
  std::string operator()(const CI::EvalBool& i) const {
    return "evaluating expression " + ticked(item_expr_text(i.expr)) + " as boolean";
  }
  std::string operator()(const CI::CheckPlaceholderValue& i) const {
    return "checking if " + ticked(std::string(i.name.text())) + " can be a placeholder value";
  }
  std::string operator()(const CI::RegisterDVar& i) const {
    return "registering decision variable " + ticked(std::string(i.name.text())) + ": " +
           item_held_text(i.dvar);
  }
  std::string operator()(const CI::EvalRangedConstraints& i) const {
    return "evaluating ranged constraint named " + ticked(i.name) + ", starting from " +
           std::to_string(i.id_start.id) + " with range " + ticked(item_expr_text(i.range)) +
           ", body " + ticked(item_expr_text(i.body));
  }
  std::string operator()(const CI::EvalConstraints& i) const {
    return "evaluating constraint " + ticked(item_held_text(i.constraint));
  }
  std::string operator()(const CI::EvalProblem& i) const {
    return "evaluating problem " + ticked(item_held_text(i.problem));
  }
  std::string operator()(const CI::EvalObjective& i) const {
    return "evaluating objective " + ticked(item_expr_text(i.objective));
  }
  std::string operator()(const CI::EvalConstraintHints& i) const {
    // hints is a number here, so the phrase gives only how many there are; the item for a single
    // hint names its kind.
    return "evaluating " + std::to_string(i.hints) + " constraint hint(s)";
  }
  std::string operator()(const CI::EvalConstraintHint& i) const {
    return "evaluating detected `" + std::string(ast::constraint_hint_name_text(i.kind)) +
           "` constraint hint";
  }
  std::string operator()(const CI::CreateCompiler&) const { return "creating compiler"; }
  std::string operator()(const CI::TypingCallstackItem& i) const {
    return typing_frame_text(*i.frame);
  }
  // The overload exists because std::visit needs one for every alternative, though this item is
  // not expected here. Nothing is returned, so namespace_item_unreachable must not come back:
  // running off the end of a function that returns a string is undefined behaviour.
  std::string operator()(const CI::NamespaceCallstack&) const { namespace_item_unreachable(); }
  std::string operator()(const CI::ConstraintDetectionCallstack& i) const {
    // The nested item is taken to be either RegisterConstraint or ModelItem. For anything else the
    // std::get below throws std::bad_variant_access, so a third kind needs a branch here and in
    // ItemSpan.
    if (const auto* r =
            std::get_if<ConstraintDetectionCallStackItem::RegisterConstraint>(&i.item->value)) {
      return "registering constraint " + ticked(r->name);
    }
    return model_item_text(
        *std::get<ConstraintDetectionCallStackItem::ModelItem>(i.item->value).item);
  }
  std::string operator()(const CI::InstanceGenerationCallstack& i) const {
    return generation_item_text(*i.item);
  }
};

// The location comes from the item's expression, from a stored span or from the nested frame.
// Items without an overload of their own fall through to the template at the end.
struct ItemSpan {
  ast::SrcSpan operator()(const CI::EvalExprAs& i) const {
    return i.expr ? span_of(i.expr) : span_of(i.annotated_expr);
  }
  ast::SrcSpan operator()(const CI::EvalAsFunction& i) const { return span_of(i.expr); }
  ast::SrcSpan operator()(const CI::EvalBool& i) const { return span_of(i.expr); }
  ast::SrcSpan operator()(const CI::EvalConstraints& i) const { return i.src_span; }
  ast::SrcSpan operator()(const CI::EvalProblem& i) const { return i.src_span; }
  ast::SrcSpan operator()(const CI::EvalObjective& i) const { return span_of(i.objective); }
  ast::SrcSpan operator()(const CI::TypingCallstackItem& i) const {
    return typing_frame_location(*i.frame);
  }
  ast::SrcSpan operator()(const CI::NamespaceCallstack&) const { namespace_item_unreachable(); }
  ast::SrcSpan operator()(const CI::ConstraintDetectionCallstack& i) const {
    if (const auto* r =
            std::get_if<ConstraintDetectionCallStackItem::RegisterConstraint>(&i.item->value)) {
      return r->loc;
    }
    return model_item_location(
        *std::get<ConstraintDetectionCallStackItem::ModelItem>(i.item->value).item);
  }
  // Without this overload the template below would be chosen, and it would look for a loc member
  // on the item.
  ast::SrcSpan operator()(const CI::InstanceGenerationCallstack&) const {
    return ast::SrcSpan::none();
  }
  // Serves the items that keep their position in loc, such as EvalExpr, RegisterDVar and
  // CreateCompiler. The overloads above win for their own types because a non-template is
  // preferred on an equal match. A new alternative with no loc member fails to compile here.
  template <class Other>
  ast::SrcSpan operator()(const Other& i) const {
    return i.loc;
  }
};

}  // namespace

std::string compiler_item_text(const CompilerCallStackItem& item) {
  return std::visit(ItemText{}, item.value);
}
ast::SrcSpan compiler_item_span(const CompilerCallStackItem& item) {
  return std::visit(ItemSpan{}, item.value);
}

// For message M and items A and B the result is Error {message: M, call_stack: [A, B]}, and an
// empty stack leaves the brackets empty. The error pointer is dereferenced unchecked and must be
// set.
std::string compiler_error_record_text(const CompilerError& error) {
  std::string out = "Error {message: ";
  out += compiler_error_message(*error.error);
  out += ", call_stack: [";
  for (std::size_t i = 0; i < error.call_stack.items.size(); ++i) {
    if (i != 0) out += ", ";
    out += compiler_item_text(error.call_stack.items[i]);
  }
  out += "]}";
  return out;
}

// Taking the error by value lets a caller move it in; it is then moved on into the TypeError
// alternative without another copy.
CompilerError type_error_into_eval_error(TypeErrorMessage error) {
  return CompilerError::wrap(
      CompilerErrorMessage{CompilerErrorMessage::TypeError{std::move(error)}});
}

}  // namespace bq::diagnostics
