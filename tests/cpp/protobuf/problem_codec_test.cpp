// Whole problems: what stops the writer (a signature node, declarations that depend on each
// other in a cycle) and the reader's entry checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "model/problem.h"
#include "protobuf/decode_problem.h"
#include "protobuf/encode_problem.h"
#include "typing/type_terms.h"

namespace bq::protobuf {
namespace {

using ast::LatexExpr;

// Reduces a writer error to its code text, so the tests below pin the code and not the wording of
// the message.
std::string code_of(const diagnostics::EncodeError& error) {
  return diagnostics::code_text(diagnostics::encode_error_code(error));
}

TEST(ProblemCodecTest, ASignatureInTheObjectiveStopsTheWriter) {
  model::Problem problem = model::problem_new("p", model::ProblemSense::MINIMIZE, std::nullopt);
  using V = ast::LiteralValue<ast::LatexPhase>;
  const auto one = ast::located_expr<ast::LatexPhase>(
      LatexExpr::Literal{ast::located(V{V::Float{ast::located(1.0), {}}}), {}});
  // The signature wraps the literal 1.0 with a static float type, so the type fits the value and
  // only the node's kind is left to object to.
  const auto sig = ast::located_expr<ast::LatexPhase>(LatexExpr::Sig{
      one,
      ast::TypeRef<ast::LatexPhase>(ast::located(ast::Type<ast::LatexPhase>(
          ast::Type<ast::LatexPhase>::Scalar{ast::Stage::Static, ast::ScalarKind::Float}))),
      {}});
  // An empty result means the objective was accepted: the refusal tested here has to come from the
  // writer, not from this setter.
  ASSERT_FALSE(model::problem_set_objective(problem, sig).has_value());
  const auto bytes = problem_to_protobuf_bytes(problem);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(code_of(bytes.error()), "E-PE0100");
}

// A reference by name alone, with a static float type attached; it needs no declaration to exist
// yet, which lets "a" name "b" before "b" is registered.
typing::ExprRef typed_name(const char* name) {
  return ast::located_expr<ast::TypedPhase>(typing::Expr::FVar{
      support::Symbol::intern(name),
      ast::WithType{
          ast::Rc<typing::Type>(typing::scalar(ast::Stage::Static, ast::ScalarKind::Float)), {}}});
}

TEST(ProblemCodecTest, DeclarationsInACycleAreNotWritten) {
  model::Problem problem = model::problem_new("p", model::ProblemSense::MINIMIZE, std::nullopt);
  // Registered without checks, each naming the other.
  ASSERT_FALSE(problem.namespace_.add_named_expr(
      model::NamedExpr{support::Symbol::intern("a"), typed_name("b"), {}, {}, false}, {}));
  ASSERT_FALSE(problem.namespace_.add_named_expr(
      model::NamedExpr{support::Symbol::intern("b"), typed_name("a"), {}, {}, false}, {}));
  const auto bytes = problem_to_protobuf_bytes(problem);
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(code_of(bytes.error()), "E-PE0101");
  // A cycle must be reported as an ordinary error, not as an internal one.
  EXPECT_FALSE(diagnostics::encode_error_is_internal(bytes.error()));
}

// Gives the reader's error code, or "decoded" on success, so an input wrongly accepted shows up as
// a plain text mismatch. Literals passed here must hold no zero byte, since the conversion to
// std::string would stop at it.
std::string decode_code(const std::string& bytes) {
  const auto problem =
      deserialize_problem({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return problem ? "decoded"
                 : diagnostics::code_text(diagnostics::protobuf_error_code(problem.error()));
}

TEST(ProblemCodecTest, TheVersionComesBeforeTheBody) {
  EXPECT_EQ(decode_code(""), "E-PE0001");
  // 08 is the key of field 1 as a varint, so this is version 3 with no problem: the version is
  // reported, not the absent body. Versions 2 and 1 below get past that check.
  EXPECT_EQ(decode_code("\x08\x03"), "E-PE0001");
  EXPECT_EQ(decode_code("\x08\x02"), "E-PE0006");
  EXPECT_EQ(decode_code("\x08\x01"), "E-PE0006");
  // 12 opens field 2 with a length of 5, but no bytes follow.
  EXPECT_EQ(decode_code("\x08\x02\x12\x05"), "E-PE0007");
}

TEST(ProblemCodecTest, AnEmptyProblemReadsBackToItsOwnBytes) {
  const model::Problem problem =
      model::problem_new("p", model::ProblemSense::MAXIMIZE, std::string("d"));
  const auto bytes = problem_to_protobuf_bytes(problem);
  ASSERT_TRUE(bytes.has_value());
  const auto decoded =
      deserialize_problem({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(model::fmt_problem(*decoded), model::fmt_problem(problem));
  EXPECT_EQ(decoded->description, "d");
  // Writing the decoded problem again compares the whole encoding, beyond the text and description
  // checked above.
  const auto again = problem_to_protobuf_bytes(*decoded);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *bytes);
}

}  // namespace
}  // namespace bq::protobuf
