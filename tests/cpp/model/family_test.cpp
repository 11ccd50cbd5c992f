// Constraint families: the domain's elements must be able to index a constraint, and every
// definition under one name takes the same number of subscripts.
#include <gtest/gtest.h>

#include <string>

#include "model/problem.h"
#include "model_builders.h"
#include "diagnostics/records/type_error.h"

namespace bq::model {
namespace {

using namespace testing;
using ast::ComparisonOp;
using ast::ScalarKind;

// x a continuous variable, N a size, E a list of pairs of naturals (a graph's edges).
Problem family_problem() {
  Problem p = problem_new("p", ProblemSense::MINIMIZE, std::nullopt);
  declare(p.namespace_, var_args("x", DecisionVarKind::CONTINUOUS));
  declare(p.namespace_, placeholder_args("N", ScalarKind::Natural));
  PlaceholderArguments edges = placeholder_args("E", ScalarKind::Natural);
  edges.ndim = 1;
  // The dtype becomes a tuple of two naturals, so with ndim = 1 each element of E is a pair. This
  // is what gives a family over E two subscripts.
  edges.dtype = DtypeArgument{
      std::vector<DtypeArgument>{DtypeArgument{DtypeArgument::DataType{ScalarKind::Natural}},
                                 DtypeArgument{DtypeArgument::DataType{ScalarKind::Natural}}}};
  declare(p.namespace_, edges);
  return p;
}

// Gives the bare message, with no error code in front, so tests can compare its opening words.
std::string typing_message(const typing::TypingError& error) {
  return diagnostics::type_error_message(*error.error);
}

// The body x <= 1 ignores the bound names, so only the domain and the pattern differ between
// calls. The name is fixed to "c" so that a second family added to the same problem meets the
// first.
typing::TypingResult<Constraint> family(Problem& p, lt::LRef domain, lt::LPatternRef pattern) {
  typing::TypingEnv env = p.namespace_.typing_env();
  lt::LRef body =
      lt::lam(std::move(pattern), lt::compare(ComparisonOp::Leq, lt::var("x"), lt::lit(1)));
  return new_stream_expression(env, domain, body, "c", std::nullopt);
}

TEST(Families, SubscriptCountsMustAgree) {
  Problem p = family_problem();
  auto pairs = family(p, lt::var("E"), lt::ptuple({lt::pvar(0, "i"), lt::pvar(1, "j")}));
  // The streamed message is evaluated only when the assertion fails, so std::get<TypingError> does
  // not throw on the passing path.
  ASSERT_TRUE(std::holds_alternative<Constraint>(pairs))
      << typing_message(std::get<typing::TypingError>(pairs));
  EXPECT_EQ(fmt_constraint(std::get<Constraint>(pairs)),
            "Constraint(name=\"c\", lambda (i, j): x <= 1, domain=stream(E))");
  // add_constraint returns an optional error, so no value means accepted. The constraint is moved
  // from here, which is why its text is checked first.
  ASSERT_FALSE(
      add_constraint(p, ast::located(std::get<Constraint>(std::move(pairs))), {}).has_value());

  // A range yields single naturals, hence one subscript against the two already recorded for c.
  auto singles = family(p, lt::range_to(lt::var("N")), lt::pvar(0, "i"));
  ASSERT_TRUE(std::holds_alternative<Constraint>(singles));
  auto refused = add_constraint(p, ast::located(std::get<Constraint>(std::move(singles))), {});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(error_text(*refused),
            "E-MD0006: Constraint `c` is defined again with a different number of subscripts.\n\n"
            "The existing definition uses 2 subscript(s), but the new one uses 1.\n\nPossible fix: "
            "give every definition of `c` the same number of subscripts, or use a different "
            "constraint name.");

  typing::TypingEnv env = p.namespace_.typing_env();
  // A constraint with no subscripts at all also clashes with the family c, but under a different
  // code: E-MD0005 instead of E-MD0006.
  auto simple = new_single_constraint(env, "c", std::nullopt,
                                      lt::compare(ComparisonOp::Leq, lt::var("x"), lt::lit(1)));
  ASSERT_TRUE(simple);
  auto conflict = add_constraint(p, ast::located(std::move(*simple)), {});
  ASSERT_TRUE(conflict.has_value());
  // Nine characters cover the code and its colon, leaving the wording of the message free to
  // change.
  EXPECT_EQ(error_text(*conflict).substr(0, 9), "E-MD0005:");
}

TEST(Families, DomainsOfDictionariesCannotIndex) {
  Problem p = family_problem();
  // The domain is a list whose one element is the dictionary {1: 2.0}. The list itself is well
  // formed; it is the element type that cannot serve as a subscript.
  auto dicts =
      family(p, lt::list({lt::dict({{lt::lit(1), lt::flt(2.0)}})}, lt::line(9)), lt::pvar(0, "d"));
  ASSERT_TRUE(std::holds_alternative<typing::TypingError>(dicts));
  const auto& error = std::get<typing::TypingError>(dicts);
  // The prefix ends at the opening backtick, so the spelling of the refused type is not pinned
  // down.
  EXPECT_EQ(typing_message(error).substr(0, 50),
            "`Constraint subscript` is not supported for type `");
  const auto* missing =
      std::get_if<diagnostics::TypeErrorMessage::InstanceNotFound>(&error.error->value);
  // The assertion is fatal because the next line dereferences the pointer.
  ASSERT_NE(missing, nullptr);
  // The reported location is the one given to the list literal, so the error points at the domain.
  EXPECT_EQ(missing->loc, lt::line(9));
  EXPECT_TRUE(error.call_stack.items.empty());
}

}  // namespace
}  // namespace bq::model
