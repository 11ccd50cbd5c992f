/*
 * Pins the debug text of decision-variable domains, in the one-line and the indented layout, and
 * the way a domain travels inside error records. Two builders supply the dictionary forms: a
 * product of key sets and a concrete list of key tuples. The tests print such domains directly,
 * through `domain_error_text`, and out of the errors that `check_fixed_value` returns. Expected
 * strings are compared whole, so a changed order, space or trailing comma fails here.
 */
#include "compiler/dvar/domain_debug.h"

#include <gtest/gtest.h>

#include "model/instance_data/category_label_data.h"
#include "compiler/construction/fixed_values.h"
#include "compiler_test_support.h"
#include "diagnostics/records/compiler_error.h"

namespace bq::compiler {
namespace {

using testing::k;
using testing::sub;

DictKeyKind int_kind() { return DictKeyKind{DictKeyKind::Int{}}; }
DictKeyKind string_kind() { return DictKeyKind{DictKeyKind::String{}}; }

// Puts one key set of each sort side by side, a range, literal strings and a category label, so
// that a single domain exercises the three printed forms.
DecisionVarDomain product_keys() {
  KeySet::Labels literal;
  for (const char* t : {"a", "b"}) literal.strings.insert(support::Symbol::intern(t));
  KeySet colour{KeySet::Values{model::category_label_values({k("red"), k(7)}),
                               support::Symbol::intern("Colour")}};
  DictKeys keys;
  // `kinds` runs parallel to the key sets, entry i describing position i, and prints as
  // `elem_type`. The label's name therefore appears twice in the output: with its values under
  // `entries`, and alone here.
  keys.kinds = {int_kind(), string_kind(),
                DictKeyKind{DictKeyKind::CategoryLabel{support::Symbol::intern("Colour")}}};
  keys.domain = DictKeyDomain{DictKeyDomain::Product{
      {KeySet{KeySet::Range{2}}, KeySet{std::move(literal)}, std::move(colour)}}};
  return DecisionVarDomain::dict_keys(std::move(keys));
}

// The first position holds integers and the second strings. That difference shows in
// `component_mappings`, where the integer position prints None and the string position prints its
// set of values.
DecisionVarDomain concrete_keys() {
  KeyTuples tuples;
  tuples.insert(sub({k(1), k("x")}));
  tuples.insert(sub({k(2), k("y")}));
  DictKeys keys;
  keys.kinds = {int_kind(), string_kind()};
  // The tuples are moved into the domain, which works out the component mappings from them; the
  // caller supplies just the kinds.
  keys.domain = from_key_tuples(std::move(tuples));
  return DecisionVarDomain::dict_keys(std::move(keys));
}

TEST(DomainDebug, BothLayouts) {
  struct Case {
    const char* what;
    DecisionVarDomain domain;
    std::string compact;
    std::string alternate;
  };
  // In the indented layout each level adds four spaces and each item ends with a comma, but a
  // shape such as `(2,3)` stays in one piece. Sets print in insertion order: the label's "red"
  // comes before 7 because it was given first.
  const std::vector<Case> cases = {
      {"shape", DecisionVarDomain::shape({2, 3}), "Tensor((2,3))", "Tensor(\n    (2,3),\n)"},
      {"scalar", DecisionVarDomain::shape({}), "Tensor(())", "Tensor(\n    (),\n)"},
      {"product", product_keys(),
       R"(Dict(DictKeys { entries: Product([RangeNat(2), Literal(Variants({"a", "b"})), )"
       R"(CategoryLabel(CategoryLabelDef { name: "Colour", labels: {String("red"), )"
       R"(Integer(7)} })]), elem_type: [Int, String, CategoryLabel("Colour")] }))",
       R"(Dict(
    DictKeys {
        entries: Product(
            [
                RangeNat(
                    2,
                ),
                Literal(
                    Variants(
                        {
                            "a",
                            "b",
                        },
                    ),
                ),
                CategoryLabel(
                    CategoryLabelDef {
                        name: "Colour",
                        labels: {
                            String(
                                "red",
                            ),
                            Integer(
                                7,
                            ),
                        },
                    },
                ),
            ],
        ),
        elem_type: [
            Int,
            String,
            CategoryLabel(
                "Colour",
            ),
        ],
    },
))"},
      {"concrete", concrete_keys(),
       R"(Dict(DictKeys { entries: Concrete { entries: {[Integer(1), String("x")], )"
       R"([Integer(2), String("y")]}, component_mappings: [None, Some({String("x"), )"
       R"(String("y")})] }, elem_type: [Int, String] }))",
       R"(Dict(
    DictKeys {
        entries: Concrete {
            entries: {
                [
                    Integer(
                        1,
                    ),
                    String(
                        "x",
                    ),
                ],
                [
                    Integer(
                        2,
                    ),
                    String(
                        "y",
                    ),
                ],
            },
            component_mappings: [
                None,
                Some(
                    {
                        String(
                            "x",
                        ),
                        String(
                            "y",
                        ),
                    },
                ),
            ],
        },
        elem_type: [
            Int,
            String,
        ],
    },
))"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since the long expected strings alone would not show
    // which domain went wrong.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(support::debug_string(c.domain), c.compact);
    EXPECT_EQ(support::debug_string_alternate(c.domain), c.alternate);
    // An error record keeps both layouts and writes them unquoted.
    const diagnostics::DomainText held = domain_error_text(c.domain, "m");
    EXPECT_EQ(support::debug_string(held), c.compact);
    EXPECT_EQ(support::debug_string_alternate(held), c.alternate);
  }
}

// Keys of one position are held as a shared set of components; they print, and read, as the
// one-component tuples they stand for, whether they came as tuples or as a label's labels.
TEST(DomainDebug, OnePositionKeysPrintAsTuples) {
  struct Case {
    std::vector<SubscriptKey> components;
    std::string compact;
  };
  // The mapping follows the components: one string among them is enough for a set that also lists
  // the integer 7, integers alone give None, and no keys at all leave no position, hence an empty
  // mapping list.
  const std::vector<Case> cases = {
      {{k("a"), k(7)},
       R"(Concrete { entries: {[String("a")], [Integer(7)]}, component_mappings: )"
       R"([Some({String("a"), Integer(7)})] })"},
      {{k(3), k(1)},
       R"(Concrete { entries: {[Integer(3)], [Integer(1)]}, )"
       R"(component_mappings: [None] })"},
      {{}, "Concrete { entries: {}, component_mappings: [] }"},
  };
  for (const Case& c : cases) {
    // The same components reach a domain by two routes, as one-component tuples and as shared
    // label values. Both must print the same text, so a reader of a message cannot tell the routes
    // apart.
    KeyTuples tuples;
    for (const SubscriptKey& component : c.components) tuples.insert(sub({component}));
    const model::SharedLabelValues labels = model::category_label_values(c.components);
    const DictKeyDomain shared = from_key_components(labels);
    EXPECT_EQ(support::debug_string(from_key_tuples(std::move(tuples))), c.compact);
    EXPECT_EQ(support::debug_string(shared), c.compact);
    // `std::get` throws for another alternative, so this line also pins that shared components
    // give an explicit domain and not a product.
    const auto& keys = std::get<DictKeyDomain::Explicit>(shared.node);
    // Pointer identity is asked for only when there are components; the empty case is held to its
    // text and lookups alone.
    if (!c.components.empty()) {
      EXPECT_EQ(keys.components.get(), labels.get());  // not copied
    }
    // A flat index is the position of insertion, not the rank by value: in the case {3, 1}, key 3
    // has index 0 and key 1 has index 1.
    for (std::size_t i = 0; i < c.components.size(); ++i)
      EXPECT_EQ(dict_keys_flat_index(shared, sub({c.components[i]})), i);
    // "b" occurs in none of the cases, so the lookup must come back empty, for the domain without
    // keys as well.
    EXPECT_EQ(dict_keys_flat_index(shared, sub({k("b")})), std::nullopt);
  }
}

// The fixed-value errors carry the domain's debug form next to an unchanged message.
TEST(DomainDebug, FixedValueErrorsHoldTheDomain) {
  using CE = diagnostics::CompilerErrorMessage;
  // Length 3 admits the subscripts 0 to 2, so the fixed value at 5 below falls outside.
  const auto domain = DecisionVarDomain::shape({3});
  const support::Symbol x = support::Symbol::intern("x");

  FixedValues outside;
  outside.emplace(sub({k(5)}), 1.5);
  auto refused = check_fixed_value(x, domain, FixedValue{FixedValue::Entries{outside}});
  ASSERT_FALSE(refused);
  // Reading the alternative by type makes a different error fail the test by throwing, before any
  // text is compared.
  const auto& out = std::get<CE::FixedValueOutOfDomain>(refused.error().error->value);
  // The debug form of a one-axis shape has no trailing comma inside the parentheses.
  EXPECT_EQ(support::debug_string(out.domain), "Tensor((3))");
  EXPECT_EQ(diagnostics::compiler_error_message(*refused.error().error),
            "The fixed value `1.5` is assigned to `x[5]`, which is outside the shape `(3)` of "
            "decision variable `x`.\n\nPossible fix: use a subscript within the variable's shape "
            "or declared keys.");

  // One scalar is not spread over the keys of an indexed variable; it is refused with an error of
  // its own.
  auto scalar = check_fixed_value(x, concrete_keys(), FixedValue{FixedValue::Scalar{2.0}});
  ASSERT_FALSE(scalar);
  const auto& indexed =
      std::get<CE::ScalarFixedValueForIndexedVariable>(scalar.error().error->value);
  // The expected text comes from building the same domain afresh, so the record must hold the full
  // domain and not a shortened form.
  EXPECT_EQ(support::debug_string(indexed.domain), support::debug_string(concrete_keys()));
  // Next to the debug form the record carries the reader's wording, in which keys are written as
  // plain tuples.
  EXPECT_EQ(indexed.domain.message, R"(keys `[(1,"x"), (2,"y")]`)");
}

}  // namespace
}  // namespace bq::compiler
