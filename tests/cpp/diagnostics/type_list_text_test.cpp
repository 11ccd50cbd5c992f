/*
 * Checks how a list of types is printed, both as a returned string and appended to an existing
 * one, using two small types built here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ast/type.h"
#include "diagnostics/messages/term_text.h"

namespace bq::diagnostics {
namespace {

using Ty = ast::Type<ast::TypedPhase>;

TypeRef boolean_type() { return TypeRef(std::make_shared<const Ty>(Ty::Bool{})); }
TypeRef floating() {
  return TypeRef(
      std::make_shared<const Ty>(Ty::Scalar{ast::Stage::Static, ast::ScalarKind::Float}));
}

// An empty list gives an empty string, and the separator stands only between types, so a single
// type prints without a comma.
TEST(TypeListText, SeparatesTypesWithoutBrackets) {
  EXPECT_EQ(type_list_text({}), "");
  EXPECT_EQ(type_list_text({floating()}), "float");
  EXPECT_EQ(type_list_text({floating(), boolean_type(), floating()}), "float, bool, float");

  // Appends to what the text already holds.
  std::string out = "types: ";
  write_type_list(out, {boolean_type(), floating()});
  EXPECT_EQ(out, "types: bool, float");
}

}  // namespace
}  // namespace bq::diagnostics
