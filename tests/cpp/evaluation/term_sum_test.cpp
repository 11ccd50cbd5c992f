// Compact sums typed, lowered and evaluated from their records give what the trees they stand
// for give: the same typed tree, the same function term for term, and the same failure with the
// same frames, call-stack texts and spans (the texts elide below the same level).
#include <gtest/gtest.h>

#include <functional>

#include "ast/debug/debug_forms.h"
#include "ast/term_sum.h"
#include "ast/term_sum_builder.h"
#include "eval_fixtures.h"
#include "evaluation/term_sum_eval.h"
#include "ommx/function.h"
#include "record_sources.h"
#include "support/debug_writer.h"
#include "typing/inference/typing_env.h"
#include "typing/phase_mapping.h"
#include "values/function_to_ommx.h"
#include "values/value_equality.h"
#include "values/value_hash.h"

namespace bq::evaluation::testing {
namespace {

using ast::BinaryNumericOp;
using numbers::Number;

// The arrays d, w, u and h each have this many elements, so kWide is the first position past their
// end. SameFailureAsTheTreesTheyStandFor relies on that, and on its own count of 40 terms staying
// within these arrays.
constexpr std::int64_t kWide = 40;

// Adds the arrays these sums read to the values of model_resolver. The name "missing", which
// sums_env declares, gets no value here, so a term that reads it can pass typing and then fail in
// evaluation.
std::shared_ptr<MapResolver> sums_resolver() {
  auto r = model_resolver();
  std::vector<Number> data;
  // Integers and floats are mixed on purpose of the folding: position 4 holds the integer 4 and
  // position 5 the float 1.25, so a sum over d meets both kinds of number.
  for (std::int64_t k = 0; k < kWide; ++k)
    data.push_back(k % 4 == 0 ? Number::integer(k)
                              : Number::floating(0.25 * static_cast<double>(k)));
  r->values.emplace("d", tensor_of<NumberSource>(containers::Dims{kWide}, data));
  r->values.emplace("w", tensor_of<VariableSource>(containers::Dims{kWide}, 100, false));
  // Two axes of 5 and 8 elements. The two-axes case reads position {k % 5, k % 8}, which stays in
  // range for any k from 0 and does not repeat before k = 40.
  r->values.emplace("g", tensor_of<VariableSource>(containers::Dims{5, 8}, 300, false));
  // Elements read as values: a family whose records are refused, and one with a fixed element.
  r->values.emplace("u", tensor_of<VariableSource>(containers::Dims{kWide}, 500, true));
  r->values.emplace(
      "h", values::tensor_value(containers::DelayedArray<Value>(
               containers::Dims{kWide}, containers::array_producer<Value>([](containers::Index i) {
                 if (i[0] == 3) return values::integer_value(1);
                 return values::function_value(values::FunctionRepr::dec_var(700 + i[0]));
               }))));
  return r;
}

// Types for the names that sums_resolver gives values to, on top of model_env. The two must agree
// in names and number of axes, or a case fails for another reason than the one it is named for.
typing::TypingEnv sums_env() {
  typing::TypingEnv env = model_env();
  const auto nat = [] { return u(typing::static_natural()); };
  const auto dynamic_float = typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Float);
  const auto static_float = typing::scalar(ast::Stage::Static, ast::ScalarKind::Float);
  env.declare(name("d"), array_of({nat()}, static_float));
  for (const char* family : {"w", "u", "h", "missing"})
    env.declare(name(family), array_of({nat()}, dynamic_float));
  env.declare(name("g"), array_of({nat(), nat()}, dynamic_float));
  env.declare(name("b"),
              array_of({nat()}, typing::scalar(ast::Stage::Dynamic, ast::ScalarKind::Binary)));
  env.declare(name("dict"),
              typing::make_total_dict_type(u(typing::static_natural()), u(dynamic_float)));
  return env;
}

// One place of user code per term shape: every term written there shares its span cells.
struct Place {
  // Takes five consecutive lines from `at`, so Place(10) uses 10 to 14. Places used in one sum
  // must start at least five apart, or their spans could no longer be told from each other.
  explicit Place(std::uint64_t at)
      : add(line(at)),
        mul(line(at + 1)),
        sub(line(at + 2)),
        index(line(at + 3)),
        name(line(at + 4)) {}
  ast::SrcSpan add, mul, sub, index, name;
};

// The span is put both on the literal's value and on the expression around it, so that neither of
// the two is left with an empty span.
LRef lit_at(std::int64_t v, const ast::SrcSpan& span) {
  ast::LiteralValue<LP> value = ast::LiteralValue<LP>::Integer{ast::located(v, span), {}};
  return e(L::Literal{ast::located(std::move(value), span), {}}, span);
}
LRef flt_at(double v, const ast::SrcSpan& span) {
  ast::LiteralValue<LP> value = ast::LiteralValue<LP>::Float{ast::located(v, span), {}};
  return e(L::Literal{ast::located(std::move(value), span), {}}, span);
}

// Builds family[positions]. All indices share one span, and the positions are not checked: the
// failure cases pass -1, positions past the end and too many positions through here.
LRef element(const Place& at, const char* family, std::vector<std::int64_t> positions) {
  std::vector<LRef> indices;
  for (std::int64_t p : positions) indices.push_back(lit_at(p, at.index));
  return sub(var(family, at.name), std::move(indices), at.sub);
}
// With `right` the operands swap, giving element * coefficient in place of coefficient * element.
LRef times(const Place& at, LRef coefficient, LRef elem, bool right = false) {
  return mul(right ? elem : coefficient, right ? coefficient : elem, at.mul);
}

// The additions written as trees and through the builder.
struct Written {
  // Both members must start from the same base and receive the same terms in the same order.
  // `tree` is made of nested binary operations, while `built` is what the builder makes of the
  // same steps.
  LRef tree;
  LRef built;
};

// Adds one term on the right of both forms. When chain_with_term gives nothing, the step becomes
// an ordinary binary node in `built` too, so a chain may start as a tree; whether it ended up
// compact is asserted later, in expect_same_outcome.
Written extend(Written w, BinaryNumericOp op, const LRef& t, const ast::SrcSpan& span) {
  w.tree = bin(op, w.tree, t, span);
  const ast::Located<BinaryNumericOp> located_op{op, {}};
  if (auto compact = ast::chain_with_term(located_op, w.built, t, span))
    w.built = std::move(*compact);
  else
    w.built = bin(op, w.built, t, span);
  return w;
}

using TermMaker = std::function<LRef(std::int64_t)>;

// Nests to the left: the term for k = 0 sits deepest, next to the base, and the last one is
// outermost. With alternate_sub the odd terms are subtracted, so four terms give (((base + t0) -
// t1) + t2) - t3.
Written chain_of(LRef base, std::int64_t count, const TermMaker& make, const ast::SrcSpan& add_at,
                 bool alternate_sub = false) {
  Written w{base, base};
  for (std::int64_t k = 0; k < count; ++k) {
    const BinaryNumericOp op =
        alternate_sub && k % 2 == 1 ? BinaryNumericOp::Sub : BinaryNumericOp::Add;
    w = extend(std::move(w), op, make(k), add_at);
  }
  return w;
}

// `e = t + e` (every `sub_every`-th `e = t - e`, none at 0) written `count` times over `base`.
Written right_chain_of(LRef base, std::int64_t count, const TermMaker& make,
                       const ast::SrcSpan& add_at, std::int64_t sub_every = 0) {
  Written w{base, base};
  for (std::int64_t k = 0; k < count; ++k) {
    // Testing sub_every > 0 first also keeps the remainder from dividing by zero. With sub_every 3
    // the terms 2, 5, 8 and so on subtract: three terms give t2 - (t1 + (t0 + base)), where the
    // minus applies to the whole sum below it.
    const BinaryNumericOp op = sub_every > 0 && k % sub_every == sub_every - 1
                                   ? BinaryNumericOp::Sub
                                   : BinaryNumericOp::Add;
    // Made once and shared, so both forms hold the same term node.
    const LRef t = make(k);
    w.tree = bin(op, t, w.tree, add_at);
    const ast::Located<BinaryNumericOp> located_op{op, {}};
    // The new term is the left operand and the chain so far the right one, the reverse of the call
    // in extend.
    if (auto compact = ast::chain_with_term(located_op, t, w.built, add_at))
      w.built = std::move(*compact);
    else
      w.built = bin(op, t, w.built, add_at);
  }
  return w;
}

// Both forms fold the very same list expression under the same span. If list_term_sum gives
// nothing, `built` is the tree itself, which the compactness check in expect_same_outcome then
// reports.
Written list_of(std::int64_t count, const TermMaker& make) {
  std::vector<LRef> terms;
  for (std::int64_t k = 0; k < count; ++k) terms.push_back(make(k));
  const ast::Located<ast::OverloadedFoldOp> sum_op{ast::OverloadedFoldOp::Sum, {}};
  const LRef elements = list(terms, line(90));
  const LRef tree = e(ast::build::overloaded_numeric_fold(sum_op, elements), line(91));
  auto built = ast::list_term_sum(sum_op, elements, line(91));
  return {tree, built ? *built : tree};
}

// Looks at the outermost node only: a compact sum further down, under a plain binary node, does
// not count.
bool compact(const LRef& expr) { return expr->inner.is<L::TermSum>(); }

// Typed alike (or failing alike), then evaluated alike three ways: the tree, the compact sum
// from its records, and the compact sum evaluated generally. `fast`: typed and evaluated from
// the records, without falling back to the expanded tree.
// The OMMX function a function value converts to, as text; the value's debug form otherwise.
std::string converted_text(const values::Value& v) {
  // A value that is no function, such as the number left when a sum has constants only, has no
  // conversion to compare. A conversion that fails yields a fixed text, so two failures compare
  // equal without their errors being looked at.
  if (!v.is<values::Function>()) return debug_of(v);
  auto converted = values::function_to_ommx(v.as<values::Function>().repr);
  return converted ? ommx::to_string(*converted) : std::string("no OMMX function");
}

// `same_repr`: the records give the very function the tree's evaluation builds, not only one
// that converts to the same OMMX function (a chain's differences are added as negated records).
void expect_same_outcome(const Written& w, bool expect_compact = true, bool fast = true,
                         bool same_repr = true) {
  // Without this check a builder that fell back to plain nodes would have the tree compared with
  // itself, and the rest would pass without testing anything. A failed ASSERT leaves this helper
  // only; the loop in the calling test goes on with its next case.
  ASSERT_EQ(compact(w.built), expect_compact);
  typing::TypingEnv env = sums_env();
  auto typed_tree = typing::infer_type(env, w.tree);
  auto typed_built = typing::infer_type(env, w.built);
  ASSERT_EQ(failure_of(typed_tree) == nullptr, failure_of(typed_built) == nullptr)
      << message_of(typed_tree) << " / " << message_of(typed_built);
  // A typing failure ends the comparison here: message and frames must agree, and there is nothing
  // to evaluate. Failures in evaluation are compared at the end of the function.
  if (const auto* error = failure_of(typed_tree)) {
    EXPECT_EQ(message_of(typed_built), message_of(typed_tree));
    EXPECT_EQ(frames_of(*failure_of(typed_built)), frames_of(*error));
    return;
  }
  const typing::ExprRef& tree = std::get<typing::ExprRef>(typed_tree);
  const typing::ExprRef& built = std::get<typing::ExprRef>(typed_built);
  // Equality and debug text must treat a typed compact sum and its expanded tree as the same
  // thing, although their outermost nodes differ in kind when `fast` holds.
  EXPECT_TRUE(*built == *tree);
  EXPECT_EQ(support::debug_string(*built), support::debug_string(*tree));
  // Dropping the types again has to give back the sum as it was written, still in compact form.
  EXPECT_TRUE(*typing::located_expr_to_annotated(*built) == *w.built);
  EXPECT_EQ(built->inner.is<ast::TypedExpr::TermSum>(), fast);

  auto r = sums_resolver();
  auto general = lower_and_evaluate(r, *tree);
  // The counter is read right before the evaluation it measures and compared right after it,
  // because only the difference says whether this sum was expanded. The check is left out when the
  // tree fails to evaluate.
  const std::uint64_t expanded_before = detail::term_sums_expanded();
  auto from_records = lower_and_evaluate(r, *built);
  if (fast && general) {
    EXPECT_EQ(detail::term_sums_expanded(), expanded_before);
  }
  // The switch is shared state outside this function, so it is turned back on directly after the
  // one evaluation. No assertion may come between the two calls: an early return would leave the
  // records off for the tests that follow.
  detail::set_term_sum_records_enabled(false);
  auto expanded = lower_and_evaluate(r, *built);
  detail::set_term_sum_records_enabled(true);
  for (const auto* other : {&from_records, &expanded}) {
    ASSERT_EQ(other->has_value(), general.has_value());
    if (general) {
      EXPECT_EQ(converted_text(**other), converted_text(*general));
      // The exemption covers the records' result only. The expanded evaluation still has to match
      // the tree's value in debug form, equality and hash.
      if (!same_repr && other == &from_records) continue;
      EXPECT_EQ(debug_of(**other), debug_of(*general));
      EXPECT_TRUE(values::values_equal(**other, *general));
      EXPECT_EQ(values::hash_value(**other), values::hash_value(*general));
      continue;
    }
    EXPECT_EQ(message(other->error()), message(general.error()));
    EXPECT_EQ(item_texts(other->error()), item_texts(general.error()));
    const auto& a = other->error().call_stack.items;
    const auto& b = general.error().call_stack.items;
    // The sizes must agree before the loop, which indexes both call stacks up to the length of the
    // first.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k)
      EXPECT_EQ(diagnostics::compiler_item_span(a[k]), diagnostics::compiler_item_span(b[k]));
  }
}

TEST(TermSums, SameFunctionAsTheTreesTheyStandFor) {
  const Place p(10), q(20);
  const std::int64_t n = 24;
  struct Case {
    const char* name;
    Written written;
    bool same_repr = true;
  };
  const auto w_k = [&](std::int64_t k) { return element(p, "w", {k}); };
  std::vector<Case> cases;
  // The first coefficient is 0.0, so a term that is multiplied by zero is covered as well.
  cases.push_back({"float coefficients from 0",
                   chain_of(
                       lit(0), n,
                       [&](std::int64_t k) {
                         return times(p, flt_at(1.5 * static_cast<double>(k), p.mul), w_k(k));
                       },
                       p.add)});
  // 0, 1, 2 and negative coefficients type as binary, natural and integer literals.
  cases.push_back(
      {"integer coefficients of every class",
       chain_of(
           var("y"), n, [&](std::int64_t k) { return times(p, lit_at(k % 5 - 1, p.mul), w_k(k)); },
           p.add)});
  cases.push_back(
      {"coefficients on the right",
       chain_of(
           lit(3), n, [&](std::int64_t k) { return times(p, flt_at(0.5, p.mul), w_k(k), true); },
           p.add)});
  // Only positions 0, 1 and 2 occur, so each variable comes up eight times among the 24 terms and
  // repeats must be treated as the tree treats them.
  cases.push_back({"elements alone, repeated",
                   chain_of(
                       var("x"), n, [&](std::int64_t k) { return w_k(k % 3); }, p.add)});
  cases.push_back({"binary elements",
                   chain_of(
                       lit(0), n, [&](std::int64_t k) { return element(p, "b", {k}); }, p.add)});
  // No variable occurs here: the sum is 0.5 + 3 * 0 + 3 * 0.25 and so on, numbers from start to
  // end.
  cases.push_back(
      {"data folds into constants",
       chain_of(
           flt(0.5), n,
           [&](std::int64_t k) { return times(p, lit_at(3, p.mul), element(p, "d", {k})); },
           p.add)});
  cases.push_back(
      {"two axes", chain_of(
                       lit(0), n,
                       [&](std::int64_t k) {
                         return times(p, flt_at(2.0, p.mul), element(p, "g", {k % 5, k % 8}));
                       },
                       p.add)});
  cases.push_back(
      {"subtractions",
       chain_of(
           lit(0), n, [&](std::int64_t k) { return times(p, lit_at(2, p.mul), w_k(k)); }, p.add,
           true),
       false});
  // Variables come back with other coefficients: w[0] has about 0.3 at k = 0 and about 0.8 at k =
  // 5, where it is subtracted. The 25th term has k = 24, which is even, so the chain ends in an
  // addition.
  cases.push_back({"subtractions of floats, then an addition",
                   chain_of(
                       flt(0.5), n + 1,
                       [&](std::int64_t k) {
                         return times(p, flt_at(0.1 * static_cast<double>(k % 7) + 0.3, p.mul),
                                      w_k(k % 5));
                       },
                       p.add, true),
                   false});
  cases.push_back({"elements read as values",
                   chain_of(
                       lit(0), n,
                       [&](std::int64_t k) {
                         return times(p, lit_at(2, p.mul), element(p, k % 2 ? "u" : "h", {k}));
                       },
                       p.add)});
  // Even terms come from p and odd ones from q, so neighbouring terms differ in spans, in array
  // and in kind of coefficient. The term for k = 1 is -1.0 * d[1], a constant of -0.25.
  cases.push_back({"two places, data and variables",
                   chain_of(
                       var("x"), n,
                       [&](std::int64_t k) {
                         return k % 2 ? times(q, flt_at(-1.0, q.mul), element(q, "d", {k}))
                                      : times(p, lit_at(4, p.mul), w_k(k));
                       },
                       p.add)});
  // The base is itself an addition, x + 2 * y, so the new terms continue a sum that was not built
  // through chain_with_term.
  cases.push_back({"a sum as base", chain_of(
                                        add(var("x"), mul(lit(2), var("y"))), n,
                                        [&](std::int64_t k) { return w_k(k); }, p.add)});
  // Chains on the right: the terms put in front of the base's sum at once, differences nested
  // as the tree nests them.
  const auto float_term = [&](std::int64_t k) {
    // The coefficient repeats after 7 terms and the position after 5, so no pair of the two
    // repeats within the 25 terms at most that use this, while the variables themselves do.
    return times(p, flt_at(0.1 * static_cast<double>(k % 7) + 0.3, p.mul), w_k(k % 5));
  };
  cases.push_back({"on the right, from 0", right_chain_of(lit(0), n, float_term, p.add)});
  cases.push_back({"on the right, over a sum",
                   right_chain_of(add(var("x"), mul(lit(2), var("y"))), n, float_term, p.add)});
  // Over a finite nonzero float the differences are signed into one sum (it converts the same).
  cases.push_back(
      {"on the right, differences", right_chain_of(flt(0.5), n, float_term, p.add, 1), false});
  // With 25 terms the last one, k = 24, is added, so the outermost operation is an addition and
  // the differences lie below it. The base is a variable, not a constant.
  cases.push_back({"on the right, mixed", right_chain_of(var("y"), n + 1, float_term, p.add, 3)});
  // The differences fall on k = 3, 7 and so on up to 23, which are all odd, so the term to the
  // left of each minus is a data term from q.
  cases.push_back({"on the right, data and variables",
                   right_chain_of(
                       lit(1), n,
                       [&](std::int64_t k) {
                         return k % 2 ? times(q, flt_at(-1.0, q.mul), element(q, "d", {k}))
                                      : times(p, lit_at(4, p.mul), w_k(k));
                       },
                       p.add, 4)});
  cases.push_back(
      {"on the right, constants alone",
       right_chain_of(
           lit(0), n, [&](std::int64_t k) { return flt_at(0.25 * k, q.mul); }, p.add, 2)});
  // Over a constant, the records up to the outermost difference are signed into one sum too,
  // the sums in a row below it of keys that differ (it converts the same).
  cases.push_back({"on the right, elements read as values",
                   right_chain_of(
                       lit(0), n,
                       [&](std::int64_t k) {
                         return times(p, lit_at(2, p.mul), element(p, k % 2 ? "u" : "h", {k}));
                       },
                       p.add, 3),
                   false});
  // A list has no base: the first term has coefficient 0, and the coefficients then run through 1,
  // 2 and 0 again.
  cases.push_back({"a list of terms", list_of(n, [&](std::int64_t k) {
                     return times(p, lit_at(k % 3, p.mul), w_k(k));
                   })});
  cases.push_back({"a list of data and variables", list_of(n, [&](std::int64_t k) {
                     return k % 2 ? element(p, "d", {k}) : times(p, flt_at(0.1, p.mul), w_k(k));
                   })});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_outcome(c.written, true, true, c.same_repr);
  }
}

TEST(TermSums, SameFailureAsTheTreesTheyStandFor) {
  const Place p(30);
  // Equal to kWide, so the unaltered positions 0 to 39 all exist and only the term that a case
  // changes can be out of range.
  const std::int64_t n = 40;  // past the levels the call-stack texts show
  struct Case {
    const char* name;
    Written written;
    bool compact = true;
  };
  const auto term_at = [&](const char* family, std::int64_t position) {
    return times(p, lit_at(2, p.mul), element(p, family, {position}));
  };
  std::vector<Case> cases;
  // The term for k = 30 reads position 45. Nine more additions are written around it, so the
  // failure has to be reported from inside the chain.
  cases.push_back(
      {"a position past the end, late",
       chain_of(
           lit(0), n, [&](std::int64_t k) { return term_at("w", k == 30 ? kWide + 5 : k); },
           p.add)});
  // Reads position 40, the first one past the end, in the deepest term of the chain, where the
  // most levels lie above the failure.
  cases.push_back(
      {"a position past the end, first",
       chain_of(
           lit(0), n, [&](std::int64_t k) { return term_at("w", k == 0 ? kWide : k); }, p.add)});
  cases.push_back({"a failing base", chain_of(
                                         sub(var("c"), {lit(9)}, line(2)), n,
                                         [&](std::int64_t k) { return term_at("w", k); }, p.add)});
  cases.push_back(
      {"a name without a value",
       chain_of(
           lit(0), n, [&](std::int64_t k) { return term_at(k == 20 ? "missing" : "w", k); },
           p.add)});
  cases.push_back(
      {"a negative position",
       chain_of(
           lit(0), n, [&](std::int64_t k) { return term_at("w", k == 7 ? -1 : k); }, p.add)});
  // sums_env does not declare this name, unlike "missing" above, so this case is about typing:
  // messages and frames are compared and nothing is evaluated.
  cases.push_back(
      {"an undeclared name",
       chain_of(
           lit(0), n, [&](std::int64_t k) { return term_at(k == 12 ? "nowhere" : "w", k); },
           p.add)});
  cases.push_back(
      {"a scalar subscripted",
       chain_of(
           lit(0), n, [&](std::int64_t k) { return term_at(k == 12 ? "x" : "w", k); }, p.add)});
  // One term gives two positions to w, which has a single axis, while its neighbours in the chain
  // give one.
  cases.push_back(
      {"too many positions",
       chain_of(
           lit(0), n,
           [&](std::int64_t k) {
             return k == 12 ? times(p, lit_at(2, p.mul), element(p, "w", {1, 2})) : term_at("w", k);
           },
           p.add)});
  cases.push_back({"a list past the end",
                   list_of(n, [&](std::int64_t k) { return term_at("w", k == 25 ? kWide : k); })});
  cases.push_back(
      {"on the right, a position past the end, late",
       right_chain_of(
           lit(0), n, [&](std::int64_t k) { return term_at("w", k == 30 ? kWide + 5 : k); }, p.add,
           3)});
  // In a chain on the right the term for k = 0 is also the innermost, directly before the base,
  // and 39 additions enclose it.
  cases.push_back(
      {"on the right, a position past the end, first",
       right_chain_of(
           lit(0), n, [&](std::int64_t k) { return term_at("w", k == 0 ? kWide : k); }, p.add)});
  cases.push_back({"on the right, a failing base",
                   right_chain_of(
                       sub(var("c"), {lit(9)}, line(2)), n,
                       [&](std::int64_t k) { return term_at("w", k); }, p.add, 2)});
  cases.push_back(
      {"on the right, a scalar subscripted",
       right_chain_of(
           lit(0), n, [&](std::int64_t k) { return term_at(k == 12 ? "x" : "w", k); }, p.add)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same_outcome(c.written, c.compact);
  }
}

// Passing false for `fast` expects the builder to give a compact sum still, but its typed form to
// be no TermSum; the counter of expanded sums is then not checked.
TEST(TermSums, ElementsOfOtherKindsTypeAsTrees) {
  const Place p(40);
  // A dictionary's values are read by key: the records leave its terms to the general rules.
  expect_same_outcome(
      chain_of(
          lit(0), 20,
          [&](std::int64_t k) { return times(p, lit_at(2, p.mul), element(p, "dict", {k})); },
          p.add),
      true, false);
}

}  // namespace
}  // namespace bq::evaluation::testing
