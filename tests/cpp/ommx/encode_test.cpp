/*
 * Encodes small hand-built messages and compares the whole output, as hex text, with the expected
 * wire bytes, so a changed tag, length, field order or omitted default shows up. The cases go from
 * bounds and functions through constraints and variables to a nested instance. Each builds its own
 * values and shares no state with the others.
 */
#include "ommx/encode.h"

#include <gtest/gtest.h>

#include <limits>

#include "hex.h"
#include "ommx/messages.h"

namespace bq::ommx::v1 {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Negative zero compares equal to 0.0 but has its sign bit set, the 80 that ends its eight
// little-endian bytes, so a plain comparison with zero would lose it.
TEST(Encode, DefaultsAreOmittedButNegativeZeroIsNot) {
  EXPECT_EQ(hex(encode(Bound{0.0, 0.0})), "");
  EXPECT_EQ(hex(encode(Bound{1.0, 0.0})), "09 00 00 00 00 00 00 f0 3f");
  EXPECT_EQ(hex(encode(Bound{-0.0, kInf})),
            "09 00 00 00 00 00 00 00 80 11 00 00 00 00 00 00 f0 7f");
}

// A held 0.0 must differ from a function holding nothing, which encodes to no bytes.
TEST(Encode, FunctionOneofIsWrittenEvenAtItsDefault) {
  EXPECT_EQ(hex(encode(Function{0.0})), "09 00 00 00 00 00 00 00 00");
  EXPECT_EQ(hex(encode(Function{})), "");
}

TEST(Encode, LinearFunction) {
  // The term takes 2 bytes for its id and 9 for its coefficient, hence length 0b; its own tag and
  // length make the function's 0d.
  Function f{Linear{{{1, 2.0}}, 0.0}};
  EXPECT_EQ(hex(encode(f)), "12 0d 0a 0b 08 01 11 00 00 00 00 00 00 00 40");
  // A term with id 0 omits its id; the constant is field 2 of Linear.
  Linear g{{{0, -1.0}}, 3.0};
  EXPECT_EQ(hex(encode(g)),
            "0a 09 11 00 00 00 00 00 00 f0 bf "
            "11 00 00 00 00 00 00 08 40");
}

TEST(Encode, QuadraticFunctionWithAndWithoutLinearPart) {
  Quadratic q{{{{0, 1}, 3.0}}, std::nullopt, std::nullopt};
  EXPECT_EQ(hex(encode(Function{q})), "1a 10 0a 01 00 12 01 01 1a 08 00 00 00 00 00 00 08 40");
  // A linear part that is set but empty still leaves its tag and a zero length, 22 00.
  q.linear = Linear{};
  EXPECT_EQ(hex(encode(q)), "0a 01 00 12 01 01 1a 08 00 00 00 00 00 00 08 40 22 00");
}

TEST(Encode, PolynomialConstantMonomialHasNoIds) {
  Polynomial p{{Monomial{{}, 5.0}, Monomial{{2, 2}, 1.0}}};
  EXPECT_EQ(hex(encode(Function{p})),
            "22 1a "
            "0a 09 11 00 00 00 00 00 00 14 40 "
            "0a 0d 0a 02 02 02 11 00 00 00 00 00 00 f0 3f");
}

TEST(Encode, ConstraintFieldsInSchemaOrder) {
  Constraint c;
  c.id = 3;
  c.equality = Equality::LessThanOrEqualToZero;
  c.function = Function{0.0};
  c.parameters = {{"a", "b"}};
  c.name = "";  // set, so written although empty
  // Negative values are sign-extended to 64 bits, so -1 takes ten varint bytes, hence length 0a.
  c.subscripts = {-1};
  EXPECT_EQ(hex(encode(c)),
            "08 03 10 02 "
            "1a 09 09 00 00 00 00 00 00 00 00 "
            "2a 06 0a 01 61 12 01 62 "
            "32 00 "
            "42 0a ff ff ff ff ff ff ff ff ff 01");
}

TEST(Encode, DecisionVariableWithZeroBoundAndSubstitutedZero) {
  DecisionVariable v;
  v.id = 0;
  v.kind = Kind::Binary;
  v.bound = Bound{0.0, 0.0};
  v.substituted_value = 0.0;
  v.description = "d";
  EXPECT_EQ(hex(encode(v)), "10 01 1a 00 3a 01 64 41 00 00 00 00 00 00 00 00");
}

TEST(Encode, MapsAreWrittenInKeyOrderWithBothEntryFields) {
  Parameters p;
  // Listed as 7 then 0, written as 0 then 7; zero keys and values stay inside an entry.
  p.entries = {{7, 1.0}, {0, 0.0}};
  EXPECT_EQ(hex(encode(p)),
            "0a 0b 08 00 11 00 00 00 00 00 00 00 00 "
            "0a 0b 08 07 11 00 00 00 00 00 00 f0 3f");
}

TEST(Encode, HintsAndInstanceNesting) {
  ConstraintHints hints;
  hints.one_hot_constraints = {OneHot{1, {2, 3}}};
  hints.sos1_constraints = {Sos1{0, {4}, {5}}};
  EXPECT_EQ(hex(encode(hints)), "12 06 08 01 12 02 02 03 1a 06 12 01 04 1a 01 05");

  Instance instance;
  instance.sense = Sense::Maximize;
  instance.objective = Function{1.0};
  instance.description = InstanceDescription{std::nullopt, std::string("p"), {"a", "b"}, {}};
  instance.decision_variable_dependency = {{4, Function{2.0}}};
  EXPECT_EQ(hex(encode(instance)),
            "0a 09 12 01 70 1a 01 61 1a 01 62 "
            "1a 09 09 00 00 00 00 00 00 f0 3f "
            "28 02 "
            "4a 0d 08 04 12 09 09 00 00 00 00 00 00 00 40");
}

}  // namespace
}  // namespace bq::ommx::v1
