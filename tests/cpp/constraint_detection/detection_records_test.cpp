// The detection records on the engine: readers of extracted terms (with their error texts),
// writers read back through a detection instance, the order of constraint sources, the rows of
// `hint_detected` read back and the debug forms.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ast/deep_levels.h"
#include "constraint_detection/detection_records.h"
#include "constraint_detection/detection_run.h"
#include "constraint_detection/hint_scope.h"
#include "model/namespace.h"
#include "eqsat/reader.h"
#include "support/debug_writer.h"
#include "support/interrupt.h"

namespace bq::constraint_detection {
namespace {

using diagnostics::EgglogConversionError;

// A term DAG of the text as written, sorts unchecked (readers see malformed terms too).
struct Term {
  eqsat::TermDag dag;
  // Stays 0 when the text does not parse; the DAG is then empty and term() has already recorded a
  // failure.
  eqsat::TermId root = 0;
};
// Adds the children before their parent, since add_app takes the ids of terms already in the DAG,
// and returns the id of `e` itself. It calls itself once for each level of nesting, which suits
// the short texts here; the test of deep unions builds its DAG in a loop instead.
eqsat::TermId add(eqsat::TermDag& dag, const eqsat::Expr& e) {
  if (e.kind == eqsat::Expr::Kind::Lit) return dag.add_lit(e.lit);
  if (e.kind == eqsat::Expr::Kind::Var) return dag.add_var(e.name);
  std::vector<eqsat::TermId> children;
  for (const eqsat::Expr& a : e.args) children.push_back(add(dag, a));
  return dag.add_app(e.name, std::move(children));
}
// Reports a text that does not parse with EXPECT, because the ASSERT macros return without a value
// and cannot be used in a function that returns one.
Term term(std::string_view text) {
  Term t;
  auto e = eqsat::parse_expr(text);
  EXPECT_TRUE(e.has_value()) << text;
  if (e) t.root = add(t.dag, *e);
  return t;
}

// What a failed reading reports: "Arity node expected actual" or "Unexpected expected".
template <class T>
std::string failure(const Converted<T>& r) {
  // A success has a text as well, so one table can hold good and malformed terms side by side. An
  // error of another kind than the two below becomes "other", which no case expects, so it shows
  // up as a failed comparison.
  if (r) return "ok";
  const auto& v = r.error().value;
  if (const auto* a = std::get_if<EgglogConversionError::ArityMismatch>(&v))
    return "Arity " + a->node + " " + std::to_string(a->expected) + " " + std::to_string(a->actual);
  if (const auto* u = std::get_if<EgglogConversionError::UnexpectedTerm>(&v))
    return "Unexpected " + u->expected;
  return "other";
}

const model::Namespace& ns() {
  // Static, so the reference handed out holds for the whole run, whatever its users keep of it.
  static const model::Namespace empty;
  return empty;
}

// The raw string's own delimiters take one pair of parentheses, so the text is (MkConstraintSource
// "c" (Single)), complete in itself and ready to be put into a larger term.
constexpr std::string_view kSourceC = R"((MkConstraintSource "c" (Single)))";
constexpr std::string_view kSourceB = R"((MkConstraintSource "b" (Single)))";

TEST(DetectionReaders, ReportMalformedTermsWithTheirTexts) {
  struct Case {
    std::string text;
    // A plain function pointer is enough because the lambdas below capture nothing; one with a
    // capture would not convert to it.
    std::string (*read)(const Term&);
    std::string expected;
  };
  auto domain = [](const Term& t) { return failure(constraint_domain_from_term(t.dag, t.root)); };
  auto source = [](const Term& t) { return failure(constraint_source_from_term(t.dag, t.root)); };
  auto sources = [](const Term& t) { return failure(constraint_sources_from_term(t.dag, t.root)); };
  auto instance = [](const Term& t) {
    return failure(constraint_instance_from_term(t.dag, t.root));
  };
  auto instances = [](const Term& t) {
    return failure(constraint_instances_from_term(t.dag, t.root));
  };
  auto variables = [](const Term& t) { return failure(variables_from_term(t.dag, t.root)); };
  auto hint = [](const Term& t) { return failure(constraint_hint_from_term(t.dag, t.root)); };
  const std::string s = std::string(kSourceC);
  // An arity text gives the node, the count expected and the count found: (Family D) has one
  // argument where two are needed, hence "Arity Family 2 1". The node is named without the
  // engine's prefix, so MkConstraintSource is reported as ConstraintSource and VarsStream as
  // Stream, yet the prefix is required in the term: (Empty) is no ConstraintInstances, while
  // (ConstrsEmpty) is one. Constructor names are matched by case too, so SOS1 is refused where
  // Sos1 is read.
  const std::vector<Case> cases = {
      {"(Single X)", domain, "Arity Single 0 1"},
      {"(Family D)", domain, "Arity Family 2 1"},
      {"1", domain, "Unexpected ConstraintDomain"},
      {"(Instantiated (NilExprs))", domain, "ok"},
      {R"((MkConstraintSource "c" (Single) (Single)))", source, "Arity ConstraintSource 2 3"},
      {"(MkConstraintSource 1 (Single))", source, "Unexpected string literal"},
      {"(set-empty " + s + ")", sources, "Unexpected (set-of ...) or (set-empty)"},
      {"(set-empty)", sources, "ok"},
      {"(set-of)", sources, "ok"},
      {R"((MkConstraintInstance "c"))", instance, "Arity ConstraintInstance 2 1"},
      {"(ConstrsEmpty X)", instances, "Arity Empty 0 1"},
      {"(ConstrsInstance)", instances, "Arity Instance 1 0"},
      {"(Empty)", instances, "Unexpected ConstraintInstances"},
      {"(ConstrsUnion (ConstrsEmpty) (ConstrsInstance (MkConstraintInstance \"c\" (NilExprs))))",
       instances, "ok"},
      {"(ConstrsFamily (NilConditions) (ConstrsEmpty))", instances, "ok"},
      {"(VarsEmpty)", variables, "Unexpected Variables"},
      {R"((VarsStream "x" "y"))", variables, "Arity Stream 1 2"},
      {R"((VarsVar "x" (NilExprs)))", variables, "ok"},
      {"(VarsVar 3 (NilExprs))", variables, "Unexpected string literal"},
      {"(Sos1 (set-of) (VarsStream \"x\"))", hint, "Arity Sos1 3 2"},
      {"(OneHot (set-of) (VarsStream \"x\") (VarsStream \"y\"))", hint, "Arity OneHot 2 3"},
      {"(SOS1 (set-of) (ConstrsEmpty) (VarsStream \"x\"))", hint, "Unexpected ConstraintHint"},
      {"(Sos1 (set-of) (VarsStream \"x\") (VarsStream \"x\"))", hint,
       "Unexpected ConstraintInstances"},
      {"(OneHot (set-empty) (VarsStream \"x\"))", hint, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(term(c.text)), c.expected) << c.text;
}

TEST(DetectionReaders, SourceSetsAreOrderedAndWithoutRepeats) {
  // The three sets differ only in how they are written: c then b, b then c, and c twice. The first
  // two must read alike, so that the engine's order of elements never shows in a hint.
  const Term reversed =
      term("(set-of " + std::string(kSourceC) + " " + std::string(kSourceB) + ")");
  const Term ordered = term("(set-of " + std::string(kSourceB) + " " + std::string(kSourceC) + ")");
  const Term twice = term("(set-of " + std::string(kSourceC) + " " + std::string(kSourceC) + ")");
  auto names = [](const Term& t) {
    std::string out;
    const auto sources = constraint_sources_from_term(t.dag, t.root);
    for (const ConstraintSource& s : sources->items()) out += s.name;
    return out;
  };
  EXPECT_EQ(names(reversed), "bc");
  EXPECT_EQ(names(ordered), "bc");
  EXPECT_EQ(names(twice), "c");
}

TEST(DetectionRecords, SourcesOrderByNameThenDomainKind) {
  auto source = [](std::string name, ConstraintDomain domain) {
    return ConstraintSource{std::move(name), std::move(domain)};
  };
  const ConstraintDomain single{ConstraintDomain::Single{}};
  const ConstraintDomain inst{ConstraintDomain::Instantiated{{}}};
  const ConstraintDomain family{ConstraintDomain::Family{DetExpr{}, DetExpr{}}};
  // The name decides before the domain: "c" comes before "ca" although its Instantiated domain
  // sorts after Single. With equal names the kinds go Single, Family, Instantiated, as the next
  // two checks show pair by pair.
  EXPECT_TRUE(compare(source("c", inst), source("ca", single)) < 0);  // a prefix first
  EXPECT_TRUE(compare(source("c", single), source("c", family)) < 0);
  EXPECT_TRUE(compare(source("c", family), source("c", inst)) < 0);
}

// Takes each value through the whole circle: the writer makes an expression, the instance
// evaluates it, the value is extracted as a term and the reader turns that back into a record. The
// debug texts are compared, so a field lost at any of these steps shows up.
TEST(DetectionRecords, WritersReadBackThroughADetectionInstance) {
  auto instance = new_detection_instance(default_constraint_hint_names());
  // ASSERT and not EXPECT at each step, since the next line dereferences the result.
  ASSERT_TRUE(instance.has_value());
  std::vector<DetExpr> subs;
  subs.push_back(DetExpr{DetExpr::Scalar{egraph::F64WithFinF64Ops(2.0)}});
  std::vector<ConstraintSource> list;
  // Two sources named c differ only in their subscripts, one with 2.0 and one with none, and b is
  // listed between them. Dropping the subscripts on the way would make the two c's equal and
  // change the text.
  list.push_back({"c", {ConstraintDomain::Instantiated{subs}}});
  list.push_back({"b", {ConstraintDomain::Single{}}});
  list.push_back({"c", {ConstraintDomain::Instantiated{{}}}});
  const ConstraintSources sources(std::move(list));
  auto value = instance->eval_expr(constraint_sources_to_engine_expr(sources));
  ASSERT_TRUE(value.has_value());
  auto extracted = instance->extract_value(*value);
  ASSERT_TRUE(extracted.has_value());
  auto back = constraint_sources_from_term(extracted->dag, extracted->root);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(support::debug_string(*back), support::debug_string(sources));

  // Builds Union(Union(Union(Empty, c[2.0]), c[2.0]), c[2.0]). Each new union is complete before
  // it is assigned, so `nested` can be moved into its own replacement. The text read back must
  // show the same nesting, with the equal instances neither merged nor regrouped.
  ConstraintInstances nested{ConstraintInstances::Empty{}};
  for (int k = 0; k < 3; ++k) {
    nested = ConstraintInstances{ConstraintInstances::Union{
        std::move(nested), ConstraintInstances{ConstraintInstances::Instance{{"c", subs}}}}};
  }
  auto written = instance->eval_expr(constraint_instances_to_engine_expr(nested));
  ASSERT_TRUE(written.has_value());
  auto again = instance->extract_value(*written);
  ASSERT_TRUE(again.has_value());
  auto read = constraint_instances_from_term(again->dag, again->root);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(support::debug_string(*read), support::debug_string(nested));
}

TEST(DetectionRecords, DeepUnionsReadAndReleaseWithoutRecursion) {
  // (VarsUnion (VarsUnion … (VarsVar "x" (NilExprs)) …) (VarsVar "x" (NilExprs))), as deep as
  // the large stack's budget allows (2·10^5 levels; fewer under the address sanitizer)
  Term t;
  // One leaf serves every level, so the DAG grows by a single union a level. The loop starts at 1
  // because the leaf is the first level, which leaves kManyLevels - 1 unions.
  const eqsat::TermId leaf =
      t.dag.add_app("VarsVar", {t.dag.add_lit(std::string("x")), t.dag.add_app("NilExprs", {})});
  t.root = leaf;
  for (int k = 1; k < ast::testing::kManyLevels; ++k)
    t.root = t.dag.add_app("VarsUnion", {t.root, leaf});
  // Only the root is looked at. The second half of the test comes when `read` goes out of scope:
  // releasing a chain this deep must not overflow the stack either.
  auto read = variables_from_term(t.dag, t.root);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(std::holds_alternative<Variables::Union>(read->node));
}

TEST(HintRows, OnlyDecodableCallsOfHintDetectedAreHints) {
  struct Case {
    std::string row;
    bool hint;
  };
  // The first row is the pattern, and each of the others departs from it in one respect. A row
  // that is no hint gives an empty optional, not an error, so a caller can pass over it.
  const std::vector<Case> cases = {
      {R"((hint_detected (OneHot (set-of) (VarsStream "x"))))", true},
      {R"((all_binary_vars (VarsStream "x")))", false},                    // another table's row
      {R"((hint_detected (OneHot (set-of) (VarsEmpty))))", false},         // does not decode
      {R"((hint_detected (OneHot (set-of) (VarsStream "x")) 1))", false},  // two arguments
  };
  for (const Case& c : cases) {
    const Term t = term(c.row);
    EXPECT_EQ(hint_of_row(t.dag, t.root).has_value(), c.hint) << c.row;
  }
}

// Variables of the engine's language: the name, and the nonce that makes a binder's own.
std::string var(std::string_view name, int nonce) {
  // var("j", 2) gives (Var (MkVar "j" 0 (MkNonce 2))). Calls with the same name and nonce give the
  // same text, so the j of a condition and the j of a subscript are one variable.
  return "(Var (MkVar \"" + std::string(name) + "\" 0 (MkNonce " + std::to_string(nonce) + ")))";
}
std::string x_at(const std::string& subscript) {
  // One subscript, as a list of a single cell: x_at(j) stands for x[j].
  return "(VarsVar \"x\" (ConsExprs " + subscript + " (NilExprs)))";
}
std::string over_n(const std::string& element) {
  // The single condition that the element belongs to n. Used as the conditions of a family, it is
  // what binds the element inside that family.
  return "(ConsConditions (BelongTo " + element + " (FVar \"n\") (MkNoExt)) (NilConditions))";
}
// The source's own element is i with nonce 1. A hint has to name i through var("i", 1) as well to
// mean this element.
const std::string kFamilySource =
    "(MkConstraintSource \"c\" (Family (Call (PStream) (ConsExprs (FVar \"n\") (NilExprs))) " +
    var("i", 1) + "))";
const std::string kSingleSource = R"((MkConstraintSource "c" (Single)))";
// A source that names one instance of c by the subscript given, which may itself hold a variable.
std::string instantiated_at(const std::string& subscript) {
  return "(MkConstraintSource \"c\" (Instantiated (ConsExprs " + subscript + " (NilExprs))))";
}

TEST(HintScope, AHintKeepsTheSourcesUnderWhichEveryVariableIsBound) {
  struct Case {
    std::string hint;
    std::vector<std::string> kept;  // the names and domain kinds of the sources kept
  };
  const std::string j = var("j", 2);
  const std::string i = var("i", 1);
  // Each source is judged on its own. In the second case x[i] is closed under the family source,
  // whose element is i, but not under the single one, so the hint lives on with "c Family" alone.
  // In the third, the family inside the hint binds j for x[j], but that does not reach the
  // source's subscript. In the fourth the subscript 2.0 is fine and x[j] is what fails, as nothing
  // binds its j.
  const std::vector<Case> cases = {
      // a sum over j in n: closed under any source that names one instance
      {"(OneHot (set-of " + kSingleSource + ") (VarsFamily " + over_n(j) + " " + x_at(j) + "))",
       {"c Single"}},
      // x[i] is bound by the family source's element i only
      {"(OneHot (set-of " + kFamilySource + " " + kSingleSource + ") " + x_at(i) + ")",
       {"c Family"}},
      // an instance named by a variable bound nowhere is no instance
      {"(OneHot (set-of " + instantiated_at(j) + ") (VarsFamily " + over_n(j) + " " + x_at(j) +
           "))",
       {}},
      {"(OneHot (set-of " + instantiated_at("(Scalar (f64_with_fin_f64_ops 2.0))") + ") " +
           x_at(j) + ")",
       {}},
      // big-M instances: j bound by their family, i by no source of the hint
      {"(Sos1 (set-of " + kSingleSource + ") (ConstrsFamily " + over_n(j) +
           " (ConstrsInstance (MkConstraintInstance \"d\" (ConsExprs " + j +
           " (NilExprs))))) (VarsFamily " + over_n(j) + " " + x_at(j) + "))",
       {"c Single"}},
      {"(Sos1 (set-of " + kSingleSource + ") (ConstrsFamily " + over_n(j) +
           " (ConstrsInstance (MkConstraintInstance \"d\" (ConsExprs " + i +
           " (NilExprs))))) (VarsFamily " + over_n(j) + " " + x_at(j) + "))",
       {}},
      // a variable bound in one summand is not bound in the other
      {"(OneHot (set-of " + kSingleSource + ") (VarsUnion (VarsFamily " + over_n(j) + " " +
           x_at(j) + ") " + x_at(j) + "))",
       {}},
  };
  for (const Case& c : cases) {
    const Term t = term(c.hint);
    auto hint = constraint_hint_from_term(t.dag, t.root);
    ASSERT_TRUE(hint.has_value()) << c.hint;
    std::optional<ConstraintHint> scoped = scoped_hint(std::move(*hint));
    std::vector<std::string> kept;
    // Without a scoped hint `kept` stays empty, which is what the cases with {} expect.
    if (scoped) {
      const auto* one_hot = std::get_if<ConstraintHint::OneHot>(&scoped->node);
      // The two kinds hold their sources under different names. std::get throws if the hint is
      // neither, so a new kind needs a branch of its own here.
      const ConstraintSources& sources =
          one_hot ? one_hot->sources
                  : std::get<ConstraintHint::Sos1>(scoped->node).binary_var_source;
      for (const ConstraintSource& source : sources.items())
        kept.push_back(source.name +
                       (std::holds_alternative<ConstraintDomain::Family>(source.domain.node)
                            ? " Family"
                        : std::holds_alternative<ConstraintDomain::Single>(source.domain.node)
                            ? " Single"
                            : " Instantiated"));
    }
    EXPECT_EQ(kept, c.kept) << c.hint;
  }
}

TEST(HintRows, TheSequenceSkipsWhatIsNoHintAndTakesTheNth) {
  // Rows: hint a, another table's row, hint b, a hint naming a variable bound nowhere, hint c.
  const std::vector<std::string> rows = {
      R"((hint_detected (OneHot (set-of (MkConstraintSource "a" (Single))) (VarsStream "x"))))",
      R"((all_binary_vars (VarsStream "x")))",
      R"((hint_detected (OneHot (set-of (MkConstraintSource "b" (Single))) (VarsStream "x"))))",
      "(hint_detected (OneHot (set-of " + kSingleSource + ") " + x_at(var("j", 2)) + "))",
      R"((hint_detected (OneHot (set-of (MkConstraintSource "c" (Single))) (VarsStream "x"))))",
  };
  // Reading uses a sequence up, so each check below starts from one of its own over the same rows.
  auto sequence = [&] {
    eqsat::Output out;
    out.kind = eqsat::Output::Kind::FunctionRows;
    out.function = "hint_detected";
    for (const std::string& row : rows) {
      auto e = eqsat::parse_expr(row);
      EXPECT_TRUE(e.has_value()) << row;
      // A row is an id into a DAG, so its term has to be added to the DAG of this very output.
      out.rows.emplace_back(add(out.dag, *e), 0);
    }
    // The sequence takes over the shared pointer, which keeps the rows alive after this lambda
    // returns.
    auto detected = std::make_shared<DetectedRows>(DetectedRows{{}, CompactSides(ns())});
    detected->outputs.push_back(std::move(out));
    return HintSequence(std::move(detected));
  };
  auto name_of = [](const std::optional<ConstraintHint>& hint) {
    // Works for OneHot hints with at least one source, as in all the rows here; std::get would
    // throw on a Sos1.
    return hint ? std::get<ConstraintHint::OneHot>(hint->node).sources.items().front().name
                : std::string("none");
  };
  // Five rows give three hints: the second row belongs to another table, and in the fourth nothing
  // binds the j of x[j].
  HintSequence all = sequence();
  std::vector<std::string> names;
  while (auto hint = all.next()) names.push_back(name_of(hint));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));

  HintSequence skipped = sequence();
  // skip returns how many hints it could not skip. One is asked for and a is there, so 0 is left
  // over, and next() passes the row of the other table to reach b.
  EXPECT_EQ(skipped.skip(1), 0u);
  EXPECT_EQ(name_of(skipped.next()), "b");
  // Positions count hints from 0, not rows: nth(2) is c, from the fifth row, and nth(3) lies past
  // the end.
  EXPECT_EQ(name_of(sequence().nth(2)), "c");
  EXPECT_EQ(name_of(sequence().nth(3)), "none");
  EXPECT_EQ(sequence().skip(5), 2u);  // two of the five were left: the sequence ended

  // Decoded once, the same hints; each decoded again from its own row.
  const HintSequence held = sequence();
  // Refers to the rows that `held` keeps, so `held` is a named variable that lasts to the end of
  // the test.
  const DetectedRows& kept = *held.rows();
  std::vector<std::string> decoded;
  for (const ConstraintHint& hint : kept.decoded()) decoded.push_back(name_of(hint));
  EXPECT_EQ(decoded, names);
  // k is the position among the hints, not among the rows: decoded_again(1) has to go back to the
  // third row to find b.
  for (std::size_t k = 0; k < decoded.size(); ++k)
    EXPECT_EQ(support::debug_string(kept.decoded_again(k)),
              support::debug_string(kept.decoded()[k]));
}

// Lets the work go on at the first poll and stops it at the second: the flag is raised again
// each time, so every poll asks.
int polls_seen = 0;
// The handler takes no arguments, so its count lives in a global that the test has to reset before
// installing it.
bool stop_at_the_second_poll() {
  support::request_interrupt();
  return ++polls_seen >= 2;
}

TEST(HintRows, ADecodingStoppedHalfWayKeepsNothingAndDecodesWholeNextTime) {
  // Rows kept with a problem are decoded by whichever compile first asks; one stopped by Ctrl-C
  // after some hints must leave none behind, or the next compile repeats them.
  eqsat::Output out;
  out.kind = eqsat::Output::Kind::FunctionRows;
  out.function = "hint_detected";
  for (const char* name : {"a", "b", "c"}) {
    // The name is spliced in between two raw strings; with "a" the result is the text of the first
    // row in the test above.
    auto e =
        eqsat::parse_expr(std::string(R"((hint_detected (OneHot (set-of (MkConstraintSource ")") +
                          name + R"(" (Single))) (VarsStream "x"))))");
    ASSERT_TRUE(e.has_value());
    out.rows.emplace_back(add(out.dag, *e), 0);
  }
  DetectedRows rows{{}, CompactSides(ns())};
  rows.outputs.push_back(std::move(out));

  polls_seen = 0;
  support::set_interrupt_handler(&stop_at_the_second_poll);
  // The first request has to come from here: the handler is asked only when one is pending, and it
  // raises the later ones itself.
  support::request_interrupt();
  EXPECT_THROW((void)rows.decoded(), support::Interrupted);
  // The handler and the request are global. Left in place, they would stop the second decoding
  // below, as polls_seen is already 2, and could reach into other tests.
  support::set_interrupt_handler(nullptr);
  support::clear_interrupt_request();
  EXPECT_EQ(polls_seen, 2);  // stopped after the first hint

  std::vector<std::string> names;
  // The same object is asked again. Had the hint decoded before the stop been kept, the names
  // would be a, a, b, c.
  for (const ConstraintHint& hint : rows.decoded())
    names.push_back(std::get<ConstraintHint::OneHot>(hint.node).sources.items().front().name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(DetectionRecords, DebugFormsNameEveryField) {
  std::vector<ConstraintSource> list;
  list.push_back({"c", {ConstraintDomain::Single{}}});
  const ConstraintHint hint{ConstraintHint::Sos1{
      ConstraintSources(std::move(list)), ConstraintInstances{ConstraintInstances::Empty{}},
      Variables{Variables::Stream{support::Symbol::intern("x")}}}};
  // Kinds without fields, Single and Empty, print as bare names, and the set of sources prints in
  // braces inside its parentheses. The interned symbol prints as its quoted text.
  EXPECT_EQ(support::debug_string(hint),
            "Sos1 { binary_var_source: ConstraintSources({ConstraintSource { name: \"c\", "
            "domain: Single }}), big_m_source: Empty, variables: Stream { body: \"x\" } }");
}

}  // namespace
}  // namespace bq::constraint_detection
