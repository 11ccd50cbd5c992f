// Checking an expression that has already been inferred: the outcome check_type would give
// (success, or the same error with the same frames), read from the recorded types where the
// checking core would only infer the expression again and compare. Rules that infer their
// operands first and check them afterwards (subscript components, dictionary keys) use it, so
// that nested subscripts `a[a[...a[i]...]]` are typed once each instead of once per enclosing
// level. It follows the checking core's dispatch; kinds that the checking core types by rules
// of their own are handed to check_type itself.
#include <cstdint>

#include "ast/deep_recursion.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/typing.h"

namespace bq::typing {

namespace {

using LatexTag = std::size_t;

constexpr std::uint64_t tag_bit(LatexTag tag) { return std::uint64_t{1} << tag; }

// The kinds the checking core checks by inferring them and comparing the inferred type:
// Literal, Slice, App, the label queries, the shape and numeric operators, the binary
// logical operators, comparisons, the folds, the stream kinds (Map to NDEnumerate),
// Subscript, ToStream, Unique, Range, the generators and compact sums. Names (1, 2), ascriptions
// (3), container literals (4-6 and 36, a list kept as its texts), lambdas (8), negation (14) and
// dictionary views (31) have rules of their own.
constexpr std::uint64_t kCheckedByInference =
    tag_bit(0) | tag_bit(7) | tag_bit(9) | tag_bit(10) | tag_bit(11) | tag_bit(12) | tag_bit(13) |
    tag_bit(15) | tag_bit(16) | tag_bit(17) | tag_bit(18) | tag_bit(19) | tag_bit(20) |
    tag_bit(21) | tag_bit(22) | tag_bit(23) | tag_bit(24) | tag_bit(25) | tag_bit(26) |
    tag_bit(27) | tag_bit(28) | tag_bit(29) | tag_bit(30) | tag_bit(32) | tag_bit(33) |
    tag_bit(34) | tag_bit(35);

bool checked_by_inference(LatexTag tag) {
  return tag < 64 && (kCheckedByInference & tag_bit(tag)) != 0;
}

[[noreturn]] void mismatch(const Type& expected, const Type& actual,
                           diagnostics::MismatchedTerm term, const ast::SrcSpan& span) {
  raise_type_error(type_mismatch(diagnostics::type_text(expected), diagnostics::type_text(actual),
                                 std::move(term), span));
}

void check_inferred_core(TypingEnv& env, const LatexExprRef& expr, const ExprRef& typed,
                         const TypeRef& expected);

// check_type's own step: the frame of this level on failure.
void check_inferred_step(TypingEnv& env, const LatexExprRef& expr, const ExprRef& typed,
                         const TypeRef& expected) {
  try {
    check_inferred_core(env, expr, typed, expected);
  } catch (TypingFailure& failure) {
    push_check_frame(failure, env, expr, expected);
    throw;
  }
}

// A tuple against a tuple type of its length checks its components in order.
bool check_inferred_tuple(TypingEnv& env, const LatexExprRef& expr, const ExprRef& typed,
                          const Type& expected) {
  const auto* target = expected.get_if<Type::Tuple>();
  const auto& source = expr->inner.get_if<LatexNode::Tuple>()->components;
  const auto* inferred = typed->inner.get_if<Expr::Tuple>();
  if (target == nullptr || inferred == nullptr || target->components.size() != source.size())
    return false;
  for (std::size_t i = 0; i < source.size(); ++i)
    check_inferred_step(env, source[i], inferred->components[i], target->components[i]);
  return true;
}

void check_inferred_core(TypingEnv& env, const LatexExprRef& expr, const ExprRef& typed,
                         const TypeRef& expected) {
  ast::RecursionStep step;
  if (const auto* element_of = expected->inner.get_if<Type::ElementOf>()) {
    // An element of a set is checked as the set's element type (anything else is the
    // checking core's internal error).
    const ExprRef set = strip_redundant_to_stream(element_of->set);
    if (const auto* stream = recorded_type(*set).get_if<Type::Stream>())
      return check_inferred_step(env, expr, typed, stream->element);
    check_type_impl(env, expr, expected);
    return;
  }
  const Type& E = expected->inner;
  const Type& inferred = recorded_type(*typed);
  const ast::SrcSpan& span = expr->src_span;
  const LatexTag tag = expr->inner.tag();
  if (checked_by_inference(tag)) {
    if (!fits(inferred, E)) mismatch(E, inferred, boxed_expression_text(env, typed), span);
    return;
  }
  switch (tag) {
    case 1:  // names: their declared type
    case 2: {
      if (fits(inferred, E)) return;
      const support::Symbol shown =
          tag == 1 ? expr->inner.get_if<LatexNode::FVar>()->name
                   : open_bound_var(env, expr->inner.get_if<LatexNode::BVar>()->index)->name(env);
      mismatch(E, inferred, boxed_text_with_span(std::string(shown.text()), span), span);
    }
    case 3: {  // an ascription: its declared type
      const TypeRef& declared = typed->inner.get_if<Expr::Sig>()->sig;
      if (!fits(declared->inner, E))
        mismatch(E, declared->inner, boxed_expression_text(env, typed), span);
      return;
    }
    case 4:
      if (check_inferred_tuple(env, expr, typed, E)) return;
      break;
    case 31:  // a dictionary view: the view's type
      if (!fits(inferred, E)) mismatch(E, inferred, element_ref_to_string(env, expr), span);
      return;
    default:
      break;
  }
  // Every other case types the expression by rules of its own (or fails at once).
  check_type_impl(env, expr, expected);
}

// Whether the check passes at once: a name, or a kind checked by inference, whose inferred
// scalar type is the expected one (an index `x[i]` against natural, most often). The check
// would compare the two types and find them equal before anything else.
bool inferred_as_expected_scalar(const LatexExprRef& expr, const ExprRef& typed,
                                 const Type& expected) {
  const auto* want = expected.get_if<Type::Scalar>();
  const auto* have = recorded_type(*typed).get_if<Type::Scalar>();
  if (want == nullptr || have == nullptr || !(*want == *have)) return false;
  const LatexTag tag = expr->inner.tag();
  return checked_by_inference(tag) || tag == 1 || tag == 2;
}

}  // namespace

void check_inferred(TypingEnv& env, const LatexExprRef& expr, const ExprRef& typed,
                    const TypeRef& expected) {
  if (inferred_as_expected_scalar(expr, typed, expected->inner)) return;
  ast::run_guarded([&] { check_inferred_step(env, expr, typed, expected); });
}

}  // namespace bq::typing
