// The codes the error alternatives declare against the catalogue: each own alternative of every
// category finds the row of its own category and variant name, and every row has its alternative.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "ast/conversion_error.h"
#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/records/argument_error.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/constraint_detection_error.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "diagnostics/records/decode_error.h"
#include "diagnostics/records/delayed_array_error.h"
#include "diagnostics/records/dvar_namespace_error.h"
#include "diagnostics/records/egglog_conversion_error.h"
#include "diagnostics/records/encode_error.h"
#include "diagnostics/records/eval_input_error.h"
#include "diagnostics/records/frontend_internal_error.h"
#include "diagnostics/records/generation_hint_error.h"
#include "diagnostics/records/instance_generation_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/namespace_error.h"
#include "diagnostics/records/syntax_error.h"
#include "diagnostics/records/type_error.h"
#include "each_variant.h"

namespace bq::diagnostics {
namespace {

using testing::category_name;
using testing::for_each_variant;
using testing::variant_name;

using Names = std::set<std::pair<std::string, std::string>>;  // (category, variant)

// The row the code of an alternative selects must carry the alternative's own names, and no
// two alternatives may select the same row.
void expect_row(const DiagnosticCode& code, const std::string& category, const std::string& variant,
                Names& seen) {
  // ASSERT_NE returns from this helper alone, which must therefore return void. A code without a
  // row is reported here, the null entry is not read below, and the caller goes on with its next
  // alternative.
  const ErrorCatalogueEntry* entry = find_entry_by_code(code.prefix, code.number);
  ASSERT_NE(entry, nullptr) << category << "::" << variant << " declares " << code_text(code);
  // The expected value is a std::string, so the comparison is of text and not of pointers.
  EXPECT_EQ(entry->category, category) << code_text(code);
  EXPECT_EQ(entry->variant, variant) << code_text(code);
  EXPECT_EQ(code.severity, Severity::Error);
  // emplace reports false when the pair is already in the set. A failed look-up above returns
  // before this point, so such an alternative also stays out of the final comparison with the
  // rows.
  EXPECT_TRUE(seen.emplace(category, variant).second) << category << "::" << variant;
}

// Error is named at the call because it cannot be deduced from the code function. It also supplies
// the expected category, so all alternatives checked in one call must have rows of that one
// category.
template <class Error, class CodeOf>
void expect_rows(CodeOf code_of, Names& seen) {
  for_each_variant<Error>([&](const Error& error) {
    // An alternative that wraps an error of another category selects that category's row, so
    // checking it here would compare the wrong names.
    if (testing::holds_own_alternative(error)) {
      expect_row(code_of(error), category_name<Error>(), variant_name(error), seen);
    }
  });
}

// All calls add to the same set, and the comparison with the catalogue comes last. A new category
// therefore needs its own call here, or its rows stay unmatched.
TEST(ErrorIdentity, EveryAlternativeHasItsRowAndEveryRowItsAlternative) {
  Names seen;
  expect_rows<SyntaxErrorMessage>(syntax_error_code, seen);
  expect_rows<TypeErrorMessage>(typing_error_code, seen);
  expect_rows<ArgumentErrorMessage>(argument_error_code, seen);
  expect_rows<CompilerErrorMessage>(compiler_error_code, seen);
  expect_rows<DelayedArrayError>(delayed_array_error_code, seen);
  expect_rows<DVarNamespaceError>(dvar_namespace_error_code, seen);
  expect_rows<ConstraintNamespaceErrorMessage>(constraint_namespace_error_code, seen);
  expect_rows<ConstraintDetectionErrorMessage>(constraint_detection_error_code, seen);
  expect_rows<EvalInputErrorMessage>(eval_input_error_code, seen);
  expect_rows<ModelErrorMessage>(model_error_code, seen);
  expect_rows<NamespaceErrorMessage>(namespace_error_code, seen);
  expect_rows<DecodeError>(protobuf_error_code, seen);
  expect_rows<EncodeError>(encode_error_code, seen);
  expect_rows<InstanceGenerationErrorMessage>(instance_generation_error_code, seen);
  expect_rows<GenerationHintErrorMessage>(generation_hint_error_code, seen);
  expect_rows<EgglogConversionError>(egglog_conversion_error_code, seen);

  // The tree layer's conversion error holds its alternatives in `error`.
  using ConversionVariant = ast::ConversionError::Variant;
  // The index sequence built below is deduced as I, and the comma fold runs the inner lambda once
  // per index, in order. A new alternative is picked up through variant_size_v.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          // in_place_index selects the alternative by position and value-initialises it, so each
          // alternative must be constructible without arguments.
          const ast::ConversionError error{ConversionVariant(std::in_place_index<I>)};
          expect_row(conversion_error_code(error), "ConversionError",
                     std::visit([](const auto& v) { return testing::declared_name(typeid(v)); },
                                error.error),
                     seen);
        }(),
        ...);
  }
  (std::make_index_sequence<std::variant_size_v<ConversionVariant>>{});

  // Categories of one variant are that variant themselves; the row names it.
  for (const DiagnosticCode& code :
       {jagged_array_error_code({}), frontend_internal_error_code({})}) {
    // The expected names come from the row itself, so here expect_row adds the severity check and
    // the entry in the set. The literal category names are checked after the loop.
    const ErrorCatalogueEntry& entry = entry_for(code);
    expect_row(code, entry.category, entry.variant, seen);
  }
  EXPECT_EQ(std::string(entry_for(jagged_array_error_code({})).category), "JaggedArrayError");
  EXPECT_EQ(std::string(entry_for(frontend_internal_error_code({})).category),
            "FrontendInternalErrorMessage");

  // Equality works in both directions: a row that no alternative selects is missing from the left
  // set, and an alternative whose names differ from its row's appears on the left alone.
  Names rows;
  for (const ErrorCatalogueEntry& e : error_catalogue()) rows.emplace(e.category, e.variant);
  EXPECT_EQ(seen, rows);
}

}  // namespace
}  // namespace bq::diagnostics
