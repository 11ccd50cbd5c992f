/*
 * Describes one step of type checking as a line of the error's call stack and tells where in the
 * source it happened. Both public functions visit the frame's alternative, one with FrameText for
 * the wording and one with FrameLocation for the span. Expressions are shortened on the way in, so
 * that a step over a huge model still gives a bounded expression text, while types are printed
 * through type_text without that cut. The wording puts shown terms in backticks and is otherwise
 * fixed text.
 */
#include "diagnostics/records/typing_frame.h"

#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/record_members.h"
#include "support/internal_error.h"

#include "diagnostics/messages/message_helpers.h"

namespace bq::diagnostics {

BQ_DEFINE_RECORD_MEMBERS(TypingFrame);

namespace {

using F = TypingFrame;

std::string fold_text(ast::OverloadedFoldOp op) { return ast::fold_op_notation(op).text; }
// Indexed by the operator's numeric value, so the entries must stay in the order of
// ast::BinaryLogicalOp, and a new operator needs an entry here.
std::string logical_text(ast::BinaryLogicalOp op) {
  static constexpr const char* kTexts[] = {"&&", "||", "^", "diff"};
  return kTexts[static_cast<int>(op)];
}
std::string numeric_text(ast::BinaryNumericOp op) {
  return std::string(ast::binary_numeric_op_notation(op));
}
// Axis 1 gives "len_at(1)". The axis is read only after is_len_at has confirmed that the operation
// has one; the other case is a plain "shape".
std::string shape_op_text(const ast::ShapeOp& op) {
  if (!op.is_len_at()) return "shape";
  return "len_at(" + std::to_string(op.axis().inner) + ")";
}

// Has one overload per kind of frame and no catch-all, so a new kind does not compile until it has
// a text. The expression texts go through the item_ functions or cut_item_value, and a new
// overload should do the same to keep its line bounded.
struct FrameText {
  std::string operator()(const F::Check& f) const {
    return "checking if expression " + ticked(item_expr_text(f.expression)) + " has type " +
           ticked(type_text(f.type_));
  }
  // The expression and type were already turned into text when the frame was made, so the
  // expression only needs cutting, not printing.
  std::string operator()(const F::CheckTerm& f) const {
    return "checking if expression " + ticked(cut_item_value(f.expression)) + " has type " +
           ticked(f.type_);
  }
  // The components are cut one by one and the joined list is cut again. Without the second cut,
  // three components of 10000 characters would give a line of more than 30000. The closing
  // parenthesis is added after the cut, so it is present even when the list is shortened.
  std::string operator()(const F::CheckTuple& f) const {
    return "checking if expression `(" +
           cut_item_value(
               joined(f.components, [](const TypedExprRef& e) { return item_expr_text(e); })) +
           ")` has type " + ticked(type_text(f.type_));
  }
  // The argument types are listed in their stored order, unlike those of InferSupertype below.
  // Without arguments the whole clause is dropped instead of showing an empty list.
  std::string operator()(const F::Infer& f) const {
    if (f.arguments.empty())
      return "inferring the type of expression " + ticked(item_expr_text(f.expression));
    return "inferring the type of expression " + ticked(item_expr_text(f.expression)) +
           " under application with argument types " + ticked(type_list_text(f.arguments));
  }
  std::string operator()(const F::InferArrow& f) const {
    return "checking if the type of expression " + ticked(item_expr_text(f.expression)) +
           " is a function with domain " + ticked(type_text(f.domain_type));
  }
  std::string operator()(const F::InferSupertype& f) const {
    // These argument types are stored last first, so they are reversed into reading order: stored
    // B, A is shown as "A, B".
    std::vector<TypeRef> reversed(f.arg_types.rbegin(), f.arg_types.rend());
    return "inferring the result type of " + ticked(type_text(f.input)) +
           " applied to argument types " + ticked(type_list_text(reversed));
  }
  std::string operator()(const F::ConvertType& f) const {
    return "lifting type " + ticked(type_text(f.original_type)) + " to a typing context";
  }
  std::string operator()(const F::CheckToBool& f) const {
    return "checking if type " + ticked(type_text(f.type_)) + " is convertible to Bool";
  }
  std::string operator()(const F::CheckFoldable& f) const {
    return "checking if type " + ticked(type_text(f.type_)) + " can be folded";
  }
  std::string operator()(const F::CheckFunctor& f) const {
    return "checking if type " + ticked(type_text(f.type_)) + " can be mappable";
  }
  // Despite its name, index_types holds expressions. They are used twice: first their text, then
  // the type recorded on each. Indices i and j of types T and U give "(i, j): (T, U)". Only the
  // expression list is cut.
  std::string operator()(const F::CheckSubscript& f) const {
    return "checking if type " + ticked(type_text(f.body_type)) + " can be subscripted with (" +
           cut_item_value(
               joined(f.index_types, [](const TypedExprRef& e) { return item_expr_text(e); })) +
           "): (" +
           joined(f.index_types, [](const TypedExprRef& e) { return recorded_type_text(e); }) + ")";
  }
  std::string operator()(const F::CheckNumericFold& f) const {
    return "checking if type " + ticked(type_text(f.type_)) + " is reducible with " +
           ticked(fold_text(f.operator_));
  }
  // The axis clause appears only when axes were given. Axes 0 and 2 add " along axis `0, 2`".
  std::string operator()(const F::CheckTensorFold& f) const {
    std::string out = "checking if type " + ticked(type_text(f.body)) + " can be folded with " +
                      ticked(fold_text(f.operator_));
    if (f.axis) {
      out += " along axis " + ticked(joined(*f.axis, [](const ast::Located<std::uint64_t>& a) {
               return std::to_string(a.inner);
             }));
    }
    return out;
  }
  std::string operator()(const F::CheckMonoid& f) const {
    return "checking if type " + ticked(type_text(f.type_)) + " can be reduced with " +
           ticked(fold_text(f.operator_));
  }
  std::string operator()(const F::CheckComparison& f) const {
    return "checking if types " + ticked(type_text(f.lhs_type)) + " and " +
           ticked(type_text(f.rhs_type)) + " can be compared with " +
           ticked(std::string(ast::comparison_op_symbol(f.operator_)));
  }
  std::string operator()(const F::CheckBinaryLogicalOp& f) const {
    return "checking if types " + ticked(type_text(f.lhs_type)) + " and " +
           ticked(type_text(f.rhs_type)) + " can be combined with logical operator " +
           ticked(logical_text(f.operator_));
  }
  std::string operator()(const F::CheckBinaryNumericOp& f) const {
    return "checking if types " + ticked(type_text(f.lhs_type)) + " and " +
           ticked(type_text(f.rhs_type)) + " can be combined with numeric operator " +
           ticked(numeric_text(f.operator_));
  }
  std::string operator()(const F::CheckUnaryLogicalOp& f) const {
    return "checking if type " + ticked(type_text(f.type_)) +
           " supports unary logical operator `!`";
  }
  std::string operator()(const F::CheckUnaryNumericOp& f) const {
    // write_unary_op writes into a string it is given, so a local one collects the operator's text
    // before it is put in backticks.
    std::string op;
    ast::write_unary_op(op, f.operator_);
    return "checking if type " + ticked(type_text(f.type_)) + " supports unary numeric operator " +
           ticked(op);
  }
  std::string operator()(const F::CheckTensorLikeOp& f) const {
    return "checking if type " + ticked(type_text(f.type_)) + " supports " +
           ticked(shape_op_text(f.operator_));
  }
  // The array is used for the text only. The location comes from the frame's own loc, through the
  // template in FrameLocation.
  std::string operator()(const F::CheckRows& f) const {
    return "checking if type " + ticked(type_text(f.type_)) + " of expression " +
           ticked(item_expr_text(f.array)) + " supports `rows` operation";
  }
  std::string operator()(const F::CheckIndices& f) const {
    return "checking if type " + ticked(type_text(f.type_)) + " of expression " +
           ticked(item_expr_text(f.array)) + " supports `indices` operation";
  }
  std::string operator()(const F::CheckEnumerate& f) const {
    return "checking if type " + ticked(type_text(f.type_)) + " supports `enumerate` operation";
  }
  std::string operator()(const F::CheckNDEnumerate& f) const {
    return "checking if type " + ticked(type_text(f.type_)) + " supports `ndenumerate` operation";
  }
  std::string operator()(const F::InferOrder& f) const {
    return "inferring the type of order operation with argument " + ticked(item_expr_text(f.arg));
  }
  std::string operator()(const F::CheckPattern& f) const {
    return "checking if pattern " + ticked(pattern_text(f.pat)) + " matches type " +
           ticked(type_text(f.ty));
  }
};

// The five named overloads take the span from the term being checked, and the template covers the
// rest. The named ones win for their own types because a non-template is preferred on an equal
// match.
struct FrameLocation {
  // span_of gives no span for an empty reference, so asking for the location does not fail there,
  // whereas printing the same frame's text would raise an internal error.
  ast::SrcSpan operator()(const F::Check& f) const { return span_of(f.expression); }
  ast::SrcSpan operator()(const F::Infer& f) const { return span_of(f.expression); }
  ast::SrcSpan operator()(const F::InferArrow& f) const { return span_of(f.expression); }
  ast::SrcSpan operator()(const F::ConvertType& f) const { return span_of(f.original_type); }
  ast::SrcSpan operator()(const F::CheckPattern& f) const { return span_of(f.pat); }
  template <class Other>
  ast::SrcSpan operator()(const Other& f) const {
    // A new kind of frame must either have a loc member or get its own overload above, or it will
    // not compile.
    return f.loc;
  }
};

}  // namespace

std::string typing_frame_text(const TypingFrame& frame) {
  return std::visit(FrameText{}, frame.value);
}

ast::SrcSpan typing_frame_location(const TypingFrame& frame) {
  return std::visit(FrameLocation{}, frame.value);
}

}  // namespace bq::diagnostics
