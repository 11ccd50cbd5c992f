// Constraints evaluated against instance data and compiled into OMMX constraints: a scalar
// comparison, arrays against scalars and arrays, families over a domain, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/problem/compile_constraint.h"
#include "evaluation/direct_terms.h"
#include "ommx/encode.h"
#include "evaluation/eval_fixtures.h"
#include "model/constraint.h"
#include "model/constraint_definitions.h"
#include "typing/inference/typing_env.h"

namespace bq::compiler {
namespace {

using ast::ComparisonOp;
namespace et = evaluation::testing;
namespace lt = typing::testing_latex;
using evaluation::testing::model_env;
using evaluation::testing::model_resolver;
using typing::testing_latex::bvar;
using typing::testing_latex::compare;
using typing::testing_latex::lam;
using typing::testing_latex::lit;
using typing::testing_latex::LRef;
using typing::testing_latex::pvar;
using typing::testing_latex::range_to;

// Types the comparison in a fresh model environment. A comparison that doesn't type throws, so a
// mistake in a test's input isn't taken for a refusal by the compiler under test.
model::Constraint single(const std::string& name, const LRef& comparison) {
  typing::TypingEnv env = model_env();
  auto constraint = model::new_single_constraint(env, name, std::nullopt, comparison);
  if (!constraint) throw std::runtime_error("the test constraint does not type");
  return std::move(*constraint);
}

// A family over `domain` (range(n) by default) of the comparison of the bound index (bvar(0)).
model::Constraint family(const std::string& name, ComparisonOp op, LRef left, LRef right,
                         LRef domain = range_to(lt::var("n"))) {
  typing::TypingEnv env = model_env();
  // The lambda binds the index around both sides, which is why they name it bvar(0). The domain
  // stays outside the lambda and can't refer to it.
  auto constraint = model::new_stream_expression(
      env, std::move(domain), lam(pvar(0, "i"), compare(op, std::move(left), std::move(right))),
      name, std::nullopt);
  // The result is a variant, and alternatives other than a constraint count as a failed setup.
  auto* ok = std::get_if<model::Constraint>(&constraint);
  if (ok == nullptr) throw std::runtime_error("the test family does not type");
  return std::move(*ok);
}

// "a*x<id> + ... + c" of a linear function, "c" of a constant.
std::string function_form(const ommx::v1::Function& f) {
  // std::to_string writes six decimals, and the trailing zeros and a bare point are then cut:
  // 1.500000 gives "1.5", 10.000000 gives "10." and then "10". The point stops the cut from
  // reaching the zeros of whole numbers. Values that differ only past the sixth decimal give the
  // same text.
  auto number = [](double d) {
    std::string s = std::to_string(d);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  };
  if (const auto* c = std::get_if<double>(&f.value)) return number(*c);
  // A function with no value set reads the same as a constant 0.
  if (std::holds_alternative<std::monostate>(f.value)) return "0";
  const auto* linear = std::get_if<ommx::v1::Linear>(&f.value);
  // Every function of higher degree gets this one word, so the text can't tell two of them apart;
  // a test that needs to must compare the encoded messages.
  if (linear == nullptr) return "nonlinear";
  std::string out;
  for (const auto& term : linear->terms)
    out += number(term.coefficient) + "*x" + std::to_string(term.id) + " + ";
  // The constant is written even when it is 0, hence the "+ 0" endings in the expected texts.
  return out + number(linear->constant);
}

// Parallel vectors: position k in each describes instance k of the compiled family.
struct Outcome {
  std::vector<std::uint64_t> ids;
  std::vector<std::vector<std::int64_t>> subscripts;
  std::vector<std::string> functions;
};

// Compiles into the caller's namespace, so ids go on from what it already holds. Failure throws,
// so tests that expect a refusal call compile_constraints themselves.
Outcome compiled(ConstraintNamespace& ns, const model::Constraint& constraint) {
  auto result = compile_constraints(model_resolver(), ns, constraint);
  if (!result) throw std::runtime_error("compilation failed: " + et::message(result.error()));
  Outcome out;
  const CompiledFamily& family = **result;
  for (std::size_t k = 0; k < family.instance_count(); ++k) {
    const ommx::v1::Constraint c = family.instance_message(k);
    out.ids.push_back(family.instance_id(k));
    out.subscripts.push_back(c.subscripts);
    out.functions.push_back(function_form(c.function));
  }
  return out;
}

// With >= the function is the right side minus the left: x >= 3 gives 3 - x, where x is variable
// 0. A scalar comparison is one instance with an empty subscript list.
TEST(CompileConstraints, ScalarComparison) {
  ConstraintNamespace ns;
  const Outcome out = compiled(ns, single("c", compare(ComparisonOp::Geq, lt::var("x"), lit(3))));
  EXPECT_EQ(out.ids, (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(out.functions, (std::vector<std::string>{"-1*x0 + 3"}));
  EXPECT_EQ(out.subscripts, (std::vector<std::vector<std::int64_t>>{{}}));
}

// The elements of v are variables 10 to 12, and c holds 1.5, 2 and 4. For <= and == the function
// is left minus right, for >= right minus left, so v[0] >= c[0] gives -1*x10 + 1.5. A scalar side
// is repeated against each element.
TEST(CompileConstraints, ArraysElementByElement) {
  struct Case {
    std::string what;
    model::Constraint constraint;
    std::vector<std::string> functions;
  };
  std::vector<Case> cases;
  cases.push_back({"array against scalar",
                   single("a", compare(ComparisonOp::Leq, lt::var("v"), lit(1))),
                   {"1*x10 + -1", "1*x11 + -1", "1*x12 + -1"}});
  cases.push_back({"scalar against array",
                   single("b", compare(ComparisonOp::Leq, lt::var("x"), lt::var("v"))),
                   {"1*x0 + -1*x10 + 0", "1*x0 + -1*x11 + 0", "1*x0 + -1*x12 + 0"}});
  cases.push_back({"array against array",
                   single("c", compare(ComparisonOp::Eql, lt::var("v"), lt::var("c"))),
                   {"1*x10 + -1.5", "1*x11 + -2", "1*x12 + -4"}});
  cases.push_back({"family over a range",
                   family("d", ComparisonOp::Geq, et::sub(lt::var("v"), {bvar(0)}),
                          et::sub(lt::var("c"), {bvar(0)})),
                   {"-1*x10 + 1.5", "-1*x11 + 2", "-1*x12 + 4"}});
  for (const Case& c : cases) {
    // A new namespace for each case makes the ids start from 0 again.
    ConstraintNamespace ns;
    const Outcome out = compiled(ns, c.constraint);
    EXPECT_EQ(out.ids, (std::vector<std::uint64_t>{0, 1, 2})) << c.what;
    EXPECT_EQ(out.subscripts, (std::vector<std::vector<std::int64_t>>{{0}, {1}, {2}})) << c.what;
    EXPECT_EQ(out.functions, c.functions) << c.what;
  }
}

TEST(CompileConstraints, RecompilationKeepsIdsAndRefusesAnotherDefinition) {
  ConstraintNamespace ns;
  const model::Constraint first = family("f", ComparisonOp::Leq, et::sub(lt::var("v"), {bvar(0)}),
                                         et::sub(lt::var("c"), {bvar(0)}));
  // Another constraint takes id 0 first, so the ids 1 to 3 of the family show that numbering runs
  // across names. Compiling the family again must return those same ids and not take 4 to 6.
  EXPECT_EQ(compiled(ns, single("g", compare(ComparisonOp::Leq, lt::var("x"), lit(1)))).ids,
            (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(compiled(ns, first).ids, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(compiled(ns, first).ids, (std::vector<std::uint64_t>{1, 2, 3}));
  // Same name, sides and domain, with only the comparison turned round: enough to make it a
  // different definition.
  const model::Constraint other = family("f", ComparisonOp::Geq, et::sub(lt::var("v"), {bvar(0)}),
                                         et::sub(lt::var("c"), {bvar(0)}));
  auto refused = compile_constraints(model_resolver(), ns, other);
  ASSERT_FALSE(refused);
  EXPECT_EQ(diagnostics::compiler_error_code(*refused.error().error).number, 302u);
  const std::string text = diagnostics::compiler_error_message(*refused.error().error);
  // The message is split at its first newline: the summary, naming the first subscript in
  // conflict, and then the two definitions, existing before new.
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "Constraint `f` already has a conflicting definition for subscript 0.");
  EXPECT_EQ(
      text.substr(text.find('\n')),
      "\n\n  existing: Constraint(name=\"f\", lambda i: v[i] <= c[i], domain=stream(range(n)))"
      "\n  new: Constraint(name=\"f\", lambda i: v[i] >= c[i], domain=stream(range(n)))");
}

// Rows of a loop compiled by their problem's cells, which the problem lets go of once the
// sequence has ended: the namespace holds each row (the one met again under its name during the
// sequence among them), so that the same rows compiled later find their ids and another
// definition under their names is refused.
TEST(CompileConstraints, RowsOfASequenceOutliveTheProblemsCells) {
  // Builds each row as a separately owned shared cell, so the test can later drop its references
  // and see who still holds the constraint.
  auto row = [](const char* name, ComparisonOp op, double bound) {
    return model::share_constraint(
        ast::located(single(name, compare(op, lt::var("x"), lit(bound)))));
  };
  std::vector<ConstraintCell> cells;
  for (const char* name : {"r0", "r1", "r2"}) cells.push_back(row(name, ComparisonOp::Leq, 1));
  cells.push_back(row("r1", ComparisonOp::Geq, 0));  // a family of its own, refused
  ConstraintNamespace ns;
  {
    // The sequence lives in its own block so that it has ended before the cells are released;
    // otherwise it could be the one keeping them alive.
    ConstraintSequence sequence(model_resolver(), ns, {});
    for (std::size_t k = 0; k < 3; ++k) ASSERT_TRUE(sequence.add(cells[k])) << k;
    auto refused = sequence.add(cells[3]);
    ASSERT_FALSE(refused);
    EXPECT_EQ(diagnostics::compiler_error_code(*refused.error().error).number, 302u);
  }
  // Weak references watch the three accepted rows without owning them. The last cell, the refused
  // one, is left out.
  std::vector<std::weak_ptr<const ast::Located<model::Constraint>>> watched(cells.begin(),
                                                                            cells.end() - 1);
  // Drops the test's own references. A row that hasn't expired after this is held elsewhere, and
  // the namespace is what remains in scope.
  cells.clear();
  for (std::size_t k = 0; k < watched.size(); ++k) {
    EXPECT_FALSE(watched[k].expired()) << k;
    const std::string name = "r" + std::to_string(k);
    // The constraint is built anew here, so its id can be found only by comparing definitions, not
    // by the identity of the cell. Rows were added in order, so row k has id k.
    EXPECT_EQ(compiled(ns, single(name, compare(ComparisonOp::Leq, lt::var("x"), lit(1)))).ids,
              (std::vector<std::uint64_t>{k}));
    // Changing the bound from 1 to 2 is enough for a refusal, which needs the stored row to be
    // still readable.
    auto other = compile_constraints(
        model_resolver(), ns, single(name, compare(ComparisonOp::Leq, lt::var("x"), lit(2))));
    ASSERT_FALSE(other) << k;
    EXPECT_EQ(diagnostics::compiler_error_code(*other.error().error).number, 302u) << k;
  }
}

// sum(body for j in collection), j the inner lambda's variable (bvar(0)); the family's index
// is bvar(1) in the body.
LRef sum_in(LRef collection, LRef body) {
  // Only the body is inside the lambda of j. The collection is outside it, so there the family's
  // index is still bvar(0), as in the case that sums over a range of that index.
  return et::fold(ast::OverloadedFoldOp::Sum,
                  et::map_over(lam(pvar(0, "j"), std::move(body)), std::move(collection)));
}
// The position is used as given, so its bvar numbers must fit the place where the read is put:
// inside a sum the family's index is bvar(1), outside it bvar(0).
LRef at(const char* array, LRef position) { return et::sub(lt::var(array), {std::move(position)}); }

// The family compiled with its sides evaluated directly gives the instances of the general
// evaluation (function for function), or its error with the same call stack.
void expect_direct_as_general(const model::Constraint& constraint) {
  // The switch outlives this call, so it is turned off for the reference run and on again right
  // after it. No assertion stands between the two settings, since a fatal one would return early
  // and leave the direct route off for later tests.
  evaluation::detail::set_direct_terms_enabled(false);
  ConstraintNamespace general_ns;
  auto general = compile_constraints(model_resolver(), general_ns, constraint);
  evaluation::detail::set_direct_terms_enabled(true);
  // A second namespace is needed: in the first one the family is already registered, and compiling
  // it again would find the existing instances instead of comparing a new result.
  ConstraintNamespace direct_ns;
  auto direct = compile_constraints(model_resolver(), direct_ns, constraint);
  // Both routes must succeed or both fail; past this line one check of the general result stands
  // for both.
  ASSERT_EQ(direct.has_value(), general.has_value());
  if (!general) {
    EXPECT_EQ(et::message(direct.error()), et::message(general.error()));
    EXPECT_EQ(et::item_texts(direct.error()), et::item_texts(general.error()));
    return;
  }
  // Fatal, because the loop reads instance k from both families.
  ASSERT_EQ((*direct)->instance_count(), (*general)->instance_count());
  for (std::size_t k = 0; k < (*general)->instance_count(); ++k) {
    const ommx::v1::Constraint a = (*direct)->instance_message(k);
    const ommx::v1::Constraint b = (*general)->instance_message(k);
    EXPECT_EQ(function_form(a.function), function_form(b.function)) << k;
    // The texts above make a mismatch readable, but the encoded bytes decide: they also show
    // differences between nonlinear functions and in digits past the sixth decimal.
    EXPECT_EQ(ommx::v1::encode(a), ommx::v1::encode(b)) << k;
  }
}

TEST(CompileConstraints, SumsInAFamilyAsTheGeneralEvaluationGivesThem) {
  // A family's side that sums over a fixed range gives its terms from the sum's steps; every
  // instance is the one the general evaluation of the family gives (function for function, or
  // the same error with the same call stack), however the sum's terms turn out.
  struct Case {
    std::string what;
    ComparisonOp op;
    LRef left;
    LRef right;
  };
  std::vector<Case> cases;
  cases.push_back({"data of the family's index times variables", ComparisonOp::Leq,
                   sum_in(lt::var("pos"), et::mul(at("c", bvar(1)), at("v", bvar(0)))),
                   lt::var("x")});
  cases.push_back({"a sum on each side sharing variables", ComparisonOp::Geq,
                   sum_in(lt::var("pos"), at("v", bvar(0))),
                   sum_in(lt::var("n"), et::mul(at("c", bvar(0)), at("v", bvar(0))))});
  // v[1] is added once for each of the three steps, so all the terms fall on variable 11 and have
  // to be merged.
  cases.push_back({"one variable in every term", ComparisonOp::Eql,
                   sum_in(lt::var("n"), at("v", lit(1))), lt::var("y")});
  // The body is j * v[j], so the very first step has coefficient 0, before any term that counts.
  cases.push_back({"a first coefficient of 0", ComparisonOp::Leq,
                   sum_in(lt::var("n"), et::mul(bvar(0), at("v", bvar(0)))), lit(1)});
  // No step has a variable: the side is 1.5 + 2 + 4 = 7.5 in every instance.
  cases.push_back(
      {"numbers only", ComparisonOp::Leq, sum_in(lt::var("n"), at("c", bvar(0))), lt::var("x")});
  // The sum's range grows with the instance: the first one sums over range(0), which is empty, and
  // the last over 0 and 1.
  cases.push_back({"a range of the family's index", ComparisonOp::Leq,
                   sum_in(bvar(0), at("v", bvar(0))), lt::var("x")});
  cases.push_back({"a read past the data", ComparisonOp::Leq,
                   sum_in(lt::var("m"), at("v", bvar(0))), lt::var("x")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_direct_as_general(family("s", c.op, c.left, c.right));
  }
}

// sum(body for j in collection if keep), keep a predicate of j (bvar(0)); the family's index is
// bvar(1) in both.
LRef sum_filtered(LRef collection, LRef keep, LRef body) {
  // Predicate and body are two separate lambdas, each binding its own j, so bvar(0) and bvar(1)
  // mean the same in both. The collection is outside both.
  return sum_in(
      lt::e(ast::build::filter(lam(pvar(0, "j"), std::move(keep)), std::move(collection))),
      std::move(body));
}

TEST(CompileConstraints, FilteredSumsAndTermsAfterASumAsTheGeneralEvaluationGivesThem) {
  // A family's side that sums over a filter (its predicate reading the sum's variable, the
  // family's index or data) or adds a term after a sum gives its terms from the steps, for a
  // block of instances or one instance at a time (the family's domain filtered): every instance
  // is the general evaluation's, or its error with the same call stack. (Inside the sum the
  // family's index is bvar(1), after it bvar(0).)
  struct Case {
    std::string what;
    LRef left;
    LRef right;
  };
  // These short names hold only inside a sum. Terms placed before or after one must write bvar(0)
  // for the family's index, since no lambda of j surrounds them.
  const auto i = [] { return bvar(1); };
  const auto j = [] { return bvar(0); };
  const auto n = [] { return lt::var("n"); };
  const auto v_j = [&] { return at("v", j()); };
  const auto not_i = [&] { return compare(ComparisonOp::Neq, j(), i()); };
  std::vector<Case> cases;
  cases.push_back({"the sum's variable alone",
                   sum_filtered(n(), compare(ComparisonOp::Gt, j(), lit(0)), v_j()), lt::var("y")});
  cases.push_back({"the family's index", sum_filtered(n(), not_i(), v_j()), lt::var("x")});
  // With c = 1.5, 2, 4 the condition c[j] > c[i] keeps j = 1 and 2 for the first instance, 2 for
  // the second and nothing for the third.
  cases.push_back({"data at the family's index",
                   sum_filtered(n(), compare(ComparisonOp::Gt, at("c", j()), at("c", i())),
                                et::mul(at("c", i()), v_j())),
                   lit(1)});
  cases.push_back({"nothing kept in the first instance",
                   sum_filtered(n(), compare(ComparisonOp::Lt, j(), i()), v_j()), lit(1)});
  // c[j] > 1.6 drops j = 0 (1.5), and j != i then removes the instance's own index: 1 and 2 are
  // kept for i = 0, 2 for i = 1, and 1 for i = 2.
  cases.push_back({"a predicate that is no comparison",
                   sum_filtered(n(),
                                et::logical(ast::BinaryLogicalOp::And, not_i(),
                                            compare(ComparisonOp::Gt, at("c", j()), lit(1.6))),
                                v_j()),
                   lit(1)});
  // The predicate reads c[j + i]: the first instance stays within the data, the second reaches
  // c[3] at j = 2, so the error comes from a later instance.
  cases.push_back(
      {"a predicate reading past the data",
       sum_filtered(n(), compare(ComparisonOp::Gt, at("c", et::add(j(), i())), lit(1)), v_j()),
       lit(1)});
  // For i = 0 the first kept step is j = 1 with coefficient 1; for the other instances it is j = 0
  // with coefficient 0.
  cases.push_back(
      {"a first kept coefficient of 0", sum_filtered(n(), not_i(), et::mul(j(), v_j())), lit(1)});
  // The left sum leaves out v[i] and the right one keeps only v[i], so the filters split the same
  // variables between the sides.
  cases.push_back({"a filtered sum on each side", sum_filtered(n(), not_i(), v_j()),
                   sum_filtered(n(), compare(ComparisonOp::Eql, j(), i()), v_j())});
  cases.push_back({"a number after a sum", et::add(sum_in(n(), v_j()), at("c", bvar(0))), lit(1)});
  cases.push_back({"a variable after a sum", et::add(sum_in(n(), v_j()), lt::var("x")), lit(2)});
  // v[i] is already among the sum's terms, so the added one meets it again and its coefficient
  // becomes 2.
  cases.push_back(
      {"a variable of the sum after it", et::add(sum_in(n(), v_j()), at("v", bvar(0))), lit(2)});
  // Fails at i = 2, where c[3] is read after the sum itself has evaluated without error.
  cases.push_back({"a read past the data after a sum",
                   et::add(sum_in(n(), v_j()), at("c", et::add(bvar(0), lit(1)))), lit(1)});
  cases.push_back({"a number after a sum keeping nothing",
                   et::add(sum_filtered(n(), compare(ComparisonOp::Lt, j(), i()), v_j()), lit(1)),
                   lt::var("x")});
  cases.push_back(
      {"a variable after a sum keeping nothing",
       et::add(sum_filtered(n(), compare(ComparisonOp::Lt, j(), i()), v_j()), lt::var("y")),
       lit(1)});
  // A term before a sum starts its chain; a term subtracted after it is appended negated.
  const auto none_kept = [&] {
    // Only the first instance keeps nothing: i = 1 keeps j = 0, and i = 2 keeps 0 and 1. Each case
    // built on this therefore meets both an empty and a nonempty sum.
    return sum_filtered(n(), compare(ComparisonOp::Lt, j(), i()), v_j());
  };
  cases.push_back({"a number before a sum", et::add(at("c", bvar(0)), sum_in(n(), v_j())), lit(1)});
  cases.push_back({"a variable before a sum", et::add(lt::var("x"), sum_in(n(), v_j())), lit(2)});
  cases.push_back(
      {"a variable of the sum before it", et::add(at("v", bvar(0)), sum_in(n(), v_j())), lit(2)});
  cases.push_back({"a number before a sum keeping nothing", et::add(at("c", bvar(0)), none_kept()),
                   lt::var("x")});
  cases.push_back(
      {"a number subtracted from a sum", et::minus(sum_in(n(), v_j()), at("c", bvar(0))), lit(1)});
  // The subtracted term changes a coefficient already there: for i = 0, x10 ends at 1 - 1.5 =
  // -0.5.
  cases.push_back({"a scaled variable of the sum subtracted from it",
                   et::minus(sum_in(n(), v_j()), et::mul(at("c", bvar(0)), at("v", bvar(0)))),
                   lit(2)});
  // Here the coefficient of v[i] comes to 1 - 1 = 0, so a term of the sum is cancelled by what
  // follows it.
  cases.push_back({"a variable of the sum subtracted from it",
                   et::minus(sum_in(n(), v_j()), at("v", bvar(0))), lit(2)});
  cases.push_back({"a read past the data subtracted from a sum",
                   et::minus(sum_in(n(), v_j()), at("c", et::add(bvar(0), lit(1)))), lit(1)});
  cases.push_back({"a number subtracted from a sum keeping nothing",
                   et::minus(none_kept(), at("c", bvar(0))), lt::var("x")});
  cases.push_back({"a variable subtracted from a sum keeping nothing",
                   et::minus(none_kept(), lt::var("y")), lit(1)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_direct_as_general(family("s", ComparisonOp::Leq, c.left, c.right));
    // True for every natural index, so the filtered domain has the same instances as the plain
    // range and only the form of the domain differs between the two runs.
    const LRef every_one = compare(ComparisonOp::Geq, bvar(0), lit(0));
    expect_direct_as_general(
        family("s", ComparisonOp::Leq, c.left, c.right,
               lt::e(ast::build::filter(lam(pvar(0, "i"), every_one, lt::lt(lt::lnatural())),
                                        range_to(lt::var("n"))))));
  }
}

TEST(CompileConstraints, ShiftedSubscriptsAsTheGeneralEvaluationGivesThem) {
  // Subscripts that are integer arithmetic of the family's index, within the data up to its
  // last element, and one past its end or below 0 (the general evaluation's error).
  struct Case {
    std::string what;
    LRef left;
    LRef right;
    LRef domain;
  };
  const auto i = [] { return bvar(0); };
  const auto n = [] { return lt::var("n"); };
  // range(n - 1) gives i = 0 and 1, so i + 1 gets as far as the last element, 2, and no further.
  const auto first_two = [&] { return range_to(et::minus(n(), lit(1))); };
  std::vector<Case> cases;
  cases.push_back({"neighbours up to the last element",
                   et::add(at("v", i()), at("v", et::add(i(), lit(1)))), lt::var("x"),
                   first_two()});
  cases.push_back({"balance of neighbours", at("v", et::add(i(), lit(1))),
                   et::minus(at("v", i()), at("c", i())), first_two()});
  // The subscript (n - 1) - i runs 2, 1, 0, so v[0] is scaled by c[2] = 4 and v[2] by c[0] = 1.5.
  cases.push_back({"falling subscripts",
                   et::mul(at("c", et::minus(et::minus(n(), lit(1)), i())), at("v", i())), lit(1),
                   range_to(n())});
  cases.push_back({"one past the end", at("v", et::add(i(), lit(1))), lit(1), range_to(n())});
  cases.push_back({"neighbours past the end", et::add(at("v", i()), at("v", et::add(i(), lit(1)))),
                   lit(1), range_to(n())});
  cases.push_back(
      {"below zero at the first element", at("v", et::minus(i(), lit(1))), lit(1), range_to(n())});
  // 2 * i reads elements 0, 2 and 4: the second instance is on the last element and the third is
  // past it.
  cases.push_back(
      {"every second element past the end", at("v", et::mul(lit(2), i())), lit(1), range_to(n())});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is compiled once, so its domain can be moved out; that is why the loop variable
    // isn't const.
    expect_direct_as_general(family("s", ComparisonOp::Leq, c.left, c.right, std::move(c.domain)));
  }
}

TEST(CompileConstraints, SeveralTermsAnInstanceAsTheGeneralEvaluationGivesThem) {
  // Sides that add, subtract and negate several terms an instance: variables repeated within a
  // side (merged, cancelled), data coefficients of 0 (negated into -0.0), products, numbers
  // folded, and subtrahends whose repeats the general conversion must merge first.
  struct Case {
    std::string what;
    ComparisonOp op;
    LRef left;
    LRef right;
  };
  const auto i = [] { return bvar(0); };
  // A shift of 0 gives the bare index and not i + 0, so the cases mix plain subscripts with
  // computed ones.
  const auto v = [&](int shift) { return at("v", shift == 0 ? i() : et::add(i(), lit(shift))); };
  const auto c = [&](int shift) { return at("c", shift == 0 ? i() : et::add(i(), lit(shift))); };
  const auto neg = [](LRef operand) {
    return lt::e(ast::build::overloaded_unary_numeric(ast::located(ast::UnaryNumericOp::Neg),
                                                      std::move(operand)));
  };
  std::vector<Case> cases;
  cases.push_back({"a difference of neighbours", ComparisonOp::Leq, et::minus(v(0), v(1)), lit(0)});
  cases.push_back({"a sum of neighbours", ComparisonOp::Leq, et::add(v(0), v(1)), lit(1)});
  cases.push_back({"a balance against data", ComparisonOp::Eql, v(1), et::minus(v(0), c(0))});
  cases.push_back({"a variable twice", ComparisonOp::Leq, et::add(v(0), v(0)), lit(1)});
  cases.push_back(
      {"a variable cancelled", ComparisonOp::Leq, et::add(et::minus(v(0), v(0)), v(1)), lit(1)});
  // Nothing is left on either side, neither a variable nor a number, so the function's form for an
  // empty result must agree as well.
  cases.push_back(
      {"a side cancelled to nothing", ComparisonOp::Geq, et::minus(v(0), v(0)), lit(0)});
  cases.push_back(
      {"a data coefficient", ComparisonOp::Leq, et::minus(v(0), et::mul(c(0), v(1))), c(1)});
  // Both the product's coefficient and the right side are zeros whose sign matters: function_form
  // writes -0.0 as "-0", and the encoded bytes differ from those of 0.0.
  cases.push_back({"a coefficient of 0 negated", ComparisonOp::Leq,
                   et::minus(v(0), et::mul(lt::flt(0.0), v(1))), lt::flt(-0.0)});
  cases.push_back({"a negated first term", ComparisonOp::Geq, et::add(neg(v(0)), v(1)), lit(0)});
  cases.push_back({"differences added", ComparisonOp::Leq,
                   et::add(et::minus(v(0), v(1)), et::minus(v(1), v(0))),
                   et::add(lt::var("x"), lit(1))});
  // Merging first computes 1 - (0.7 + 0.1), while subtracting term by term computes (1 - 0.7) -
  // 0.1. In doubles these differ in the last digits, which the six-decimal text hides and the
  // encoded bytes show.
  cases.push_back(
      {"a subtrahend with a repeat", ComparisonOp::Leq,
       et::minus(v(0), et::add(et::mul(lt::flt(0.7), v(0)), et::mul(lt::flt(0.1), v(0)))), lit(1)});
  // Grouping matters here too: 0.1 + (1 - 0.7) and (0.1 + 1) - 0.7 don't round to the same double.
  cases.push_back(
      {"a difference added to a repeat", ComparisonOp::Leq,
       et::add(et::mul(lt::flt(0.1), v(0)), et::minus(v(0), et::mul(lt::flt(0.7), v(0)))), lit(1)});
  // For i = 0 the left side is 3.5 - v[0] and the right is 0.5, so numbers from both sides have to
  // end up in one constant.
  cases.push_back({"numbers folded on both sides", ComparisonOp::Leq,
                   et::minus(et::add(c(0), c(1)), v(0)), et::minus(lt::flt(2.5), c(1))});
  // The same product appears with its factors in either order, the second subtracted after a
  // negation, so the two add up to a coefficient of 2 only if the order of factors is ignored.
  cases.push_back({"products of neighbours", ComparisonOp::Leq,
                   et::minus(et::mul(v(0), v(1)), neg(et::mul(v(1), v(0)))), v(0)});
  cases.push_back({"constants on both sides", ComparisonOp::Geq,
                   et::add(et::add(v(0), lit(1)), c(0)),
                   et::minus(lt::var("x"), et::add(c(1), lit(2)))});
  const auto square = [](LRef base) {
    return et::bin(ast::BinaryNumericOp::Pow, std::move(base), lit(2));
  };
  cases.push_back(
      {"a squared difference", ComparisonOp::Leq, square(et::minus(v(0), v(1))), lit(1)});
  // Multiplying out gives products of variables, single variables with data coefficients and a
  // square of v[i + 1] together, and the right side's v[i] must then be merged in.
  cases.push_back({"a product of a difference and a sum", ComparisonOp::Geq,
                   et::mul(et::minus(v(0), et::mul(c(0), v(1))), et::add(v(1), c(1))), v(0)});
  cases.push_back({"data times a difference", ComparisonOp::Eql,
                   et::mul(c(0), et::minus(v(0), v(1))), lt::var("x")});
  cases.push_back({"a square against a square", ComparisonOp::Leq, square(et::add(v(0), lit(1))),
                   square(et::minus(v(1), c(0)))});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // These cases read element i + 1, so the domain is taken over pos; over n the last index, 2,
    // would ask for element 3.
    expect_direct_as_general(family("s", c.op, c.left, c.right, range_to(lt::var("pos"))));
  }
  // Past the data at the last element: the general evaluation's error and call stack.
  expect_direct_as_general(
      family("s", ComparisonOp::Leq, et::minus(v(0), v(1)), lit(0), range_to(lt::var("n"))));
}

TEST(CompileConstraints, EvaluationFailuresKeepTheirCallStack) {
  ConstraintNamespace ns;
  auto failed = compile_constraints(
      model_resolver(), ns, single("c", compare(ComparisonOp::Leq, lt::var("x"), lt::var("bad"))));
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().call_stack.items.empty());
  // A constraint that fails to evaluate uses up no id: the next one handed out is still 0.
  EXPECT_EQ(ns.next_id(), 0u);
}

// Only a comparison value converts. Any other kind tried here, an integer, is refused with a
// message that names the kind it came from.
TEST(ValueIntoComparison, KindsAndErrors) {
  EXPECT_TRUE(value_into_comparison(values::comparison_value(
      ComparisonOp::Leq, values::integer_value(1), values::integer_value(2))));
  auto refused = value_into_comparison(values::integer_value(1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(et::message(refused.error()), "Could not convert value from integer to Comparison");
}

}  // namespace
}  // namespace bq::compiler
