/*
 * Exercises extending an EGraph from outside: a helper registers a float-backed base sort with its
 * own primitives, and the tests then use that sort the way a program would. Values travel as
 * 64-bit handles; the sort's callbacks turn a handle into its payload bits, compute on doubles,
 * and turn the result back into a handle. Program text reaches the same callbacks through
 * overloads picked by argument sorts. The tests cover rules, extraction, containers, merges and
 * moved instances, and also registrations that must be refused without disturbing what is already
 * bound.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "eqsat/egraph.h"
#include "eqsat/extension.h"

namespace {

using namespace eqsat;

// A small base sort of non-NaN floats whose arithmetic refuses non-finite results, registered
// from outside with overloads of names the engine already uses for i64 and f64.
SortId add_finite_sort(EGraph& g) {
  BaseSortSpec spec;
  spec.name = "Fin";
  spec.value_type = "FiniteFloat";
  // Adding +0.0 turns -0.0 into +0.0 and leaves other non-NaN values unchanged, so both zeros get
  // one key although their bits differ.
  spec.key = [](uint64_t bits) {
    return std::bit_cast<uint64_t>(std::bit_cast<double>(bits) + 0.0);
  };
  // Builds the same `fin` call that the primitive below evaluates, so extracted text such as (fin
  // 3.5) can be read back as program input.
  spec.to_term = [](uint64_t bits, TermDag& dag) {
    return dag.add_app("fin", {dag.add_lit(std::bit_cast<double>(bits))});
  };
  spec.register_primitives = [](EGraph& eg, SortId fin) {
    SortId f64 = *eg.sort_by_value_type("f64");
    SortId unit = *eg.sort_by_value_type("Unit");
    // The closures capture only the sort id and take the engine as an argument. Capturing `eg` by
    // reference instead would leave them pointing at the old object once the instance is moved.
    auto value = [fin](EGraph& e, uint64_t h) {
      return std::bit_cast<double>(e.base_payload(fin, h));
    };
    eg.add_primitive(
        {"fin", {f64}, fin, [fin](EGraph& e, const uint64_t* a, size_t) -> std::optional<uint64_t> {
           double d = e.f64_value(a[0]);
           // Only NaN is turned away here, since it compares unequal to itself; an infinite f64
           // still becomes a value.
           if (std::isnan(d)) return std::nullopt;
           return e.base_handle(fin, std::bit_cast<uint64_t>(d));
         }});
    eg.add_primitive(
        {"+",
         {fin, fin},
         fin,
         [fin, value](EGraph& e, const uint64_t* a, size_t) -> std::optional<uint64_t> {
           double r = value(e, a[0]) + value(e, a[1]);
           // 1.7e308 + 1.7e308 rounds to infinity, so there is no result: in a rule's query the
           // match is dropped, in an action the command fails.
           if (!std::isfinite(r)) return std::nullopt;
           return e.base_handle(fin, std::bit_cast<uint64_t>(r));
         }});
    eg.add_primitive({"<",
                      {fin, fin},
                      unit,
                      [value](EGraph& e, const uint64_t* a, size_t) -> std::optional<uint64_t> {
                        // The comparison answers by having a value or not: 0 is the Unit result
                        // for true, and nullopt stands for false.
                        if (value(e, a[0]) < value(e, a[1])) return 0;
                        return std::nullopt;
                      }});
  };
  auto id = g.add_base_sort(spec);
  EXPECT_TRUE(id) << id.error().display();
  return *id;
}

TEST(Extension, RegisteredBaseSortTakesPartInRulesAndExtraction) {
  EGraph g;
  SortId fin = add_finite_sort(g);
  EXPECT_EQ(g.sort_by_value_type("FiniteFloat"), fin);
  EXPECT_EQ(g.sort_by_name("Fin"), fin);
  EXPECT_FALSE(g.sort_by_value_type("Nothing"));
  // The Scalar rewrite computes its sum in the :when condition, so the overflow of `big` just
  // leaves that rewrite without a match and the run still succeeds. The Int rewrite uses the same
  // `+` name on i64.
  auto r = g.run_program_text(R"(
    (datatype E (Scalar Fin) (Add E E) (Int i64))
    (rewrite (Add (Scalar a) (Scalar b)) (Scalar r) :when ((= r (+ a b))))
    (rewrite (Add (Int a) (Int b)) (Int (+ a b)))
    (relation below (E E))
    (rule ((= x (Scalar a)) (= y (Scalar b)) (< a b)) ((below x y)))
    (let sum (Add (Scalar (fin 1.5)) (Scalar (fin 2.0))))
    (let big (Add (Scalar (fin 1.7e308)) (Scalar (fin 1.7e308))))
    (let ints (Add (Int 2) (Int 3)))
    (run 1)
    (check (= sum (Scalar (fin 3.5))))
    (check (= ints (Int 5)))
    (fail (check (= big (Scalar r))))
    (check (below (Scalar (fin 1.5)) (Scalar (fin 2.0))))
    (fail (check (below (Scalar (fin 2.0)) (Scalar (fin 1.5)))))
    (extract sum)
  )");
  ASSERT_TRUE(r) << r.error().display();
  // After the run the class of `sum` holds both the Add node and (Scalar (fin 3.5)); extraction
  // picks the cheaper one.
  EXPECT_EQ(r->back().text, "(Scalar (fin 3.5))");
  // A call with a sort no overload takes is refused.
  auto bad = g.run_program_text("(Scalar (+ (fin 1.0) 2))");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, Error::Kind::Type);
}

TEST(Extension, EqualPayloadsShareTheHandleOfTheFirst) {
  EGraph g;
  SortId fin = add_finite_sort(g);
  // The negative zero has to be stored first: the sign test below can tell the first payload from
  // the second only in this order.
  uint64_t minus_zero = g.base_handle(fin, std::bit_cast<uint64_t>(-0.0));
  uint64_t plus_zero = g.base_handle(fin, std::bit_cast<uint64_t>(0.0));
  EXPECT_EQ(minus_zero, plus_zero);
  // The payload keeps its original bits; the normalized key serves only to find equal values.
  EXPECT_TRUE(std::signbit(std::bit_cast<double>(g.base_payload(fin, plus_zero))));
  EXPECT_NE(g.base_handle(fin, std::bit_cast<uint64_t>(1.0)), plus_zero);
  // The name is bound once, and a value type names one sort.
  struct Case {
    const char* name;
    const char* value_type;
    Error::Kind kind;
  } refused[] = {
      {"Fin", "OtherFloat", Error::Kind::AlreadyBound},
      {"Fin2", "FiniteFloat", Error::Kind::AlreadyBound},
      {"Fin2", "f64", Error::Kind::AlreadyBound},
      {"Fin2", "", Error::Kind::Type},
  };
  for (const Case& c : refused) {
    BaseSortSpec again;
    again.name = c.name;
    again.value_type = c.value_type;
    auto second = g.add_base_sort(again);
    ASSERT_FALSE(second) << c.name << " " << c.value_type;
    EXPECT_EQ(second.error().kind, c.kind) << c.name << " " << c.value_type;
  }
  // Refused attempts must leave no trace: existing bindings still resolve, and Fin2, tried three
  // times, stays unbound.
  EXPECT_EQ(g.sort_by_value_type("FiniteFloat"), fin);
  EXPECT_EQ(g.sort_by_value_type("f64"), g.sort_by_name("f64"));
  EXPECT_FALSE(g.sort_by_name("Fin2"));
}

TEST(Extension, MovedInstancesKeepWorkingPrimitives) {
  EGraph g;
  add_finite_sort(g);
  EGraph moved = std::move(g);
  auto r = moved.run_program_text("(datatype E (S Fin)) (extract (S (+ (fin 1.0) (fin 2.0))))");
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->back().text, "(S (fin 3.0))");
}

}  // namespace

namespace {

using namespace eqsat;

// Hands back the first argument's handle untouched, so it needs at least one argument, and a
// result sort equal to that argument's sort for the handle to mean the same value.
std::optional<uint64_t> identity(EGraph&, const uint64_t* a, size_t) { return a[0]; }

TEST(Extension, PrimitivesAreCheckedWhenAdded) {
  EGraph g;
  SortId fin = add_finite_sort(g);
  SortId i64 = *g.sort_by_name("i64");
  // Makes Leaf a constructor, so that the clash tested below is with a name that is not a
  // primitive.
  ASSERT_TRUE(g.run_program_text("(datatype E (Leaf))"));
  struct Case {
    PrimitiveSpec spec;
    Error::Kind kind;
  } cases[] = {
      // "+" over two Fin values is registered by the sort already.
      {{"+", {fin, fin}, fin, identity}, Error::Kind::AlreadyBound},
      {{"Leaf", {fin}, fin, identity}, Error::Kind::AlreadyBound},
      {{"", {fin}, fin, identity}, Error::Kind::Type},
      {{"twice", {fin}, fin, nullptr}, Error::Kind::Type},
      {{"twice", {999}, fin, identity}, Error::Kind::Type},
      {{"twice", {fin}, 999, identity}, Error::Kind::Type},
  };
  for (const Case& c : cases) {
    auto r = g.add_primitive(c.spec);
    ASSERT_FALSE(r) << c.spec.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.spec.name << ": " << r.error().display();
  }
  // Another signature under a taken name is an overload, chosen by the argument sorts.
  ASSERT_TRUE(g.add_primitive({"+", {fin, i64}, fin, identity}));
  // The mixed overload returns its first operand, so (+ (fin 1.0) 5) gives 1.0 where a real
  // addition would give 6.0; that shows which overload ran. The other two calls must still reach
  // the Fin and i64 additions.
  auto r = g.run_program_text(
      "(datatype F (S Fin)) (extract (S (+ (fin 1.0) 5))) (extract (S (+ (fin 1.0) (fin 2.0))))"
      "(extract (+ 1 2))");
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].text, "(S (fin 1.0))");
  EXPECT_EQ((*r)[1].text, "(S (fin 3.0))");
  EXPECT_EQ((*r)[2].text, "3");
}

}  // namespace

namespace {

using namespace eqsat;

TEST(Extension, RegisteredValuesInContainersFunctionsAndActions) {
  EGraph g;
  add_finite_sort(g);
  auto r = g.run_program_text(R"(
    (sort Fins (Vec Fin))
    (sort FinSet (Set Fin))
    (function total (String) Fin :merge (+ old new))
    (set (total "a") (fin 1.5))
    (set (total "a") (fin 2.0))
    (check (= (total "a") (fin 3.5)))
    (extract (vec-of (fin 1.0) (fin -0.0) (fin 0.0)))
    (extract (set-of (fin 2.0) (fin 1.0) (fin 2.0)))
    (extract (total "a"))
  )");
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_EQ(r->size(), 3u);
  // -0.0 and 0.0 are one value, read back as the zero stored first.
  EXPECT_EQ((*r)[0].text, "(vec-of (fin 1.0) (fin -0.0) (fin -0.0))");
  // Only the prefix is compared, which keeps the test independent of the order in which a set
  // lists its elements.
  EXPECT_EQ((*r)[1].text.substr(0, 8), "(set-of ");
  EXPECT_EQ((*r)[2].text, "(fin 3.5)");
  // A primitive without a value is an error in an action and names the primitive; in a merge
  // too, and the entry keeps its value.
  auto overflow = g.run_program_text("(set (total \"b\") (+ (fin 1.7e308) (fin 1.7e308)))");
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error().kind, Error::Kind::Runtime);
  EXPECT_EQ(overflow.error().name, "+");
  // The first set stores 1.7e308; the second triggers the merge, whose sum of 2.7e308 is beyond
  // the largest double, so `+` yields nothing.
  auto merge =
      g.run_program_text("(set (total \"c\") (fin 1.7e308)) (set (total \"c\") (fin 1.0e308))");
  ASSERT_FALSE(merge);
  EXPECT_EQ(merge.error().name, "+");
  EXPECT_TRUE(g.run_program_text("(check (= (total \"c\") (fin 1.7e308)))"));
}

}  // namespace
