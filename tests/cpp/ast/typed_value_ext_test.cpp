// A typed literal's value holds its annotation as a WithType, not as a TypedExt: it hashes, prints
// and compares as the TypedExt holding the same record, so that typed trees' hashes and debug
// forms are the same whichever of the two a literal's value holds.
#include <gtest/gtest.h>

#include <vector>

#include "ast/debug/debug_forms.h"
#include "ast/hash_impl.h"
#include "ast/type.h"
#include "support/debug_writer.h"

namespace bq::ast {
namespace {

using TypedType = Type<TypedPhase>;

TEST(TypedValueExt, HashesPrintsAndComparesAsTheTypedExtHoldingIt) {
  const LaTeXMetadata styled(LaTeXMetadata::Fields{{}, {}, {SubscriptStyle::Sup}});
  const std::vector<WithType> records = {
      {Rc<TypedType>(TypedType(TypedType::String{})), {}},
      {Rc<TypedType>(TypedType(TypedType::Bool{})), styled},
  };
  for (const WithType& record : records) {
    const TypedValueExt value(record);
    const TypedExt node(record);
    EXPECT_EQ(detail::hash_field(value), detail::hash_field(node));
    EXPECT_EQ(support::debug_string(value), support::debug_string(node));
    EXPECT_EQ(&typed_ext_type(value), &typed_ext_type(node));
    EXPECT_EQ(typed_ext_latex(value), typed_ext_latex(node));
  }
  EXPECT_FALSE(TypedValueExt(records[0]) == TypedValueExt(records[1]));
  EXPECT_NE(detail::hash_field(TypedValueExt(records[0])),
            detail::hash_field(TypedValueExt(records[1])));
}

}  // namespace
}  // namespace bq::ast
