/*
 * Checks the table returned by error_catalogue() and the helpers that look entries up, print their
 * codes and fill their message templates. Two tests walk the whole table: one looks at the rows
 * themselves and at duplicates, the other collects the codes by category and compares them with
 * ranges written out here. The remaining tests call the helpers on fixed inputs and share no
 * state. Since the ranges are literal, adding, removing or renumbering an entry fails here until
 * they are changed too.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/template_fill.h"
#include "support/internal_error.h"

namespace bq::diagnostics {
namespace {

// That every row has its error alternative and the reverse is checked in error_identity_test.
TEST(Catalogue, HoldsEveryEntryOnceWithFixedExtraFields) {
  // Both sets rely on emplace returning false in `second` when the pair is already present, so a
  // repeat fails at the row that repeats it. The number is paired with its prefix because it may
  // occur under several: SE 11 and TE 11 are different entries.
  std::set<std::pair<std::string, std::uint32_t>> codes;
  std::set<std::pair<std::string, std::string>> names;
  for (const ErrorCatalogueEntry& e : error_catalogue()) {
    // A defect of the system says so in the first words of its message, and only a defect does.
    EXPECT_EQ(e.internal == 1, std::string_view(e.message_template).starts_with("Internal error"))
        << e.variant;
    EXPECT_STREQ(e.extra_text, "") << e.variant;
    EXPECT_EQ(e.reserved, 0) << e.variant;
    EXPECT_LE(e.internal, 1) << e.variant;
    EXPECT_NE(std::string(e.title), "") << e.variant;
    EXPECT_NE(std::string(e.message_template), "") << e.variant;
    EXPECT_TRUE(codes.emplace(e.prefix, e.code).second) << e.prefix << e.code;
    EXPECT_TRUE(names.emplace(e.category, e.variant).second) << e.category << e.variant;
  }
}

// Each category's prefix and code range; categories sharing a prefix use disjoint ranges,
// and within a category the codes are contiguous.
TEST(Catalogue, CategoriesCoverTheirCodeRanges) {
  // Both ends are inclusive: {"SE", 0, 13} stands for 14 codes, and a category with a single code
  // has first equal to last, as {"CE", 400, 400} does.
  struct Range {
    const char* prefix;
    std::uint32_t first, last;
  };
  const std::map<std::string, Range> expected = {
      {"SyntaxErrorMessage", {"SE", 0, 13}},
      {"TypeErrorMessage", {"TE", 0, 24}},
      {"ConversionError", {"TE", 500, 509}},
      {"ArgumentErrorMessage", {"TE", 600, 617}},
      {"CompilerErrorMessage", {"CE", 0, 21}},
      {"DelayedArrayError", {"CE", 100, 101}},
      {"DVarNamespaceError", {"CE", 200, 205}},
      {"ConstraintNamespaceErrorMessage", {"CE", 300, 303}},
      {"ConstraintDetectionErrorMessage", {"CE", 400, 400}},
      {"JaggedArrayError", {"CE", 500, 500}},
      {"EvalInputErrorMessage", {"CE", 600, 605}},
      {"ModelErrorMessage", {"MD", 0, 10}},
      {"NamespaceErrorMessage", {"MD", 100, 102}},
      {"DecodeError", {"PE", 0, 12}},
      {"EncodeError", {"PE", 100, 102}},
      {"InstanceGenerationErrorMessage", {"IG", 0, 5}},
      {"GenerationHintErrorMessage", {"IG", 100, 107}},
      {"EgglogConversionError", {"IE", 0, 5}},
      {"FrontendInternalErrorMessage", {"IE", 100, 100}},
  };
  std::map<std::string, std::set<std::uint32_t>> seen;
  for (const ErrorCatalogueEntry& e : error_catalogue()) {
    auto it = expected.find(e.category);
    // An ASSERT, because the next line dereferences the iterator, which must not happen at end().
    ASSERT_NE(it, expected.end()) << "unexpected category " << e.category;
    EXPECT_STREQ(e.prefix, it->second.prefix) << e.category;
    seen[e.category].insert(e.code);
  }
  // Going over the expected categories catches one that has no rows at all: seen[category] then
  // yields an empty set, which differs from the range. Comparing sets reports a gap inside the
  // range as well as a code beyond its end.
  for (const auto& [category, range] : expected) {
    std::set<std::uint32_t> all;
    for (std::uint32_t c = range.first; c <= range.last; ++c) all.insert(c);
    EXPECT_EQ(seen[category], all) << category;
  }
}

TEST(Catalogue, InternalFlagsOfSelectedEntries) {
  // Neighbouring codes of one category can differ, as CE 100 and CE 101 do, so the flag has to
  // come from the entry and not from its prefix or range.
  const std::tuple<const char*, std::uint32_t, bool> cases[] = {
      {"TE", 0, true},    {"TE", 4, false},   {"TE", 22, true},   {"TE", 23, true},
      {"TE", 24, true},   {"TE", 500, false}, {"CE", 0, true},    {"CE", 12, true},
      {"CE", 13, false},  {"CE", 101, true},  {"CE", 100, false}, {"CE", 200, true},
      {"CE", 201, false}, {"CE", 300, true},  {"CE", 400, true},  {"CE", 500, true},
      {"PE", 100, true},  {"PE", 101, false}, {"PE", 102, true},  {"IG", 4, true},
      {"IE", 5, true},    {"IE", 100, true},  {"MD", 9, false},   {"SE", 0, false},
  };
  for (const auto& [prefix, code, internal] : cases) {
    EXPECT_EQ(is_internal(error_code(prefix, code)), internal) << prefix << code;
  }
}

TEST(Catalogue, LooksEntriesUpByNameAndByCode) {
  const ErrorCatalogueEntry* e = find_entry("SyntaxErrorMessage", "CategoryLabelNotIterable");
  // Stops the test before e->code would read through a null pointer.
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, 11u);
  // Compares pointers: both lookups must return the same entry object, not just equal contents.
  EXPECT_EQ(find_entry_by_code("SE", 11), e);
  // The variant name exists, but under another category, so both parts of the key have to match.
  EXPECT_EQ(find_entry("TypeErrorMessage", "CategoryLabelNotIterable"), nullptr);
  // The SE codes end at 13, so 14 is the first number past them.
  EXPECT_EQ(find_entry_by_code("SE", 14), nullptr);
  // Same number, other prefix: a different entry.
  EXPECT_STREQ(find_entry_by_code("TE", 11)->variant, "IncompatibleTypes");
  // An unknown code throws from entry_for, while find_entry_by_code answers it with null.
  EXPECT_THROW(entry_for(error_code("XX", 1)), support::InternalError);
}

TEST(DiagnosticCode, TextForm) {
  // The number is padded to four digits but not cut: 0 gives 0000, 617 gives 0617 and 12345 keeps
  // its five digits. The leading letter comes from the severity, and the cast value 7 prints W
  // just as Warning does.
  const std::tuple<DiagnosticCode, const char*> cases[] = {
      {error_code("SE", 0), "E-SE0000"},
      {error_code("TE", 617), "E-TE0617"},
      {error_code("IE", 100), "E-IE0100"},
      {error_code("CE", 21), "E-CE0021"},
      {error_code("TE", 600), "E-TE0600"},
      {DiagnosticCode{"TE", 600, Severity::Warning}, "W-TE0600"},
      {DiagnosticCode{"TE", 600, static_cast<Severity>(7)}, "W-TE0600"},
      {error_code("MD", 12345), "E-MD12345"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(code_text(code), text);
}

TEST(TemplateFill, FillsNamedPositionalAndBraces) {
  struct Case {
    const char* tmpl;
    TemplateArgs args;
    const char* expected;
  };
  // Named values do not use up positional ones: in "{a}{}{b}" the bare braces take "-", the first
  // positional value, although they are the second placeholder. Doubled braces give one literal
  // brace, so in `{v}}}` the first closes the placeholder and the other two print as one.
  const Case cases[] = {
      {"plain", {}, "plain"},
      {"`{name}` and `{name}`", TemplateArgs().with("name", "x"), "`x` and `x`"},
      {"{} then {}", TemplateArgs().then("a").then("b"), "a then b"},
      {"{0}: {0}", TemplateArgs().then("v"), "v: v"},
      {"{{\"k\": {v}}}", TemplateArgs().with("v", "1"), "{\"k\": 1}"},
      {"{a}{}{b}", TemplateArgs().with("a", "A").with("b", "B").then("-"), "A-B"},
      // Values are inserted as they are, braces in them included.
      {"[{x}]", TemplateArgs().with("x", "{y}"), "[{y}]"},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_template(c.tmpl, c.args), c.expected) << c.tmpl;
}

TEST(TemplateFill, MissingValuesAndBadBracesAreInternalErrors) {
  EXPECT_THROW(fill_template("{name}", {}), support::InternalError);
  EXPECT_THROW(fill_template("{}", {}), support::InternalError);
  // Indexes start at 0, so with a single value {1} is already out of range.
  EXPECT_THROW(fill_template("{1}", TemplateArgs().then("a")), support::InternalError);
  EXPECT_THROW(fill_template("open {", {}), support::InternalError);
  EXPECT_THROW(fill_template("close }", {}), support::InternalError);
}

}  // namespace
}  // namespace bq::diagnostics
