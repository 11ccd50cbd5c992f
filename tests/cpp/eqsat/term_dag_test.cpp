// A term met again is the term made first, whichever way it is added; literals are one term
// when of one sort and the same bits.

#include "eqsat/term_dag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using eqsat::TermDag;
using eqsat::TermId;

TEST(TermDag, FindsATermByItsFieldsWhicheverWayItIsAdded) {
  TermDag dag;
  const TermId one = dag.add_lit(int64_t{1});
  const TermId text = dag.add_lit(std::string("1"));
  const TermId zero = dag.add_lit(0.0);
  const TermId negative_zero = dag.add_lit(-0.0);
  EXPECT_NE(one, text);
  EXPECT_NE(zero, negative_zero);
  EXPECT_EQ(dag.add_lit(-0.0), negative_zero);
  EXPECT_EQ(dag.add_lit(std::string("1")), text);

  const TermId pair = dag.add_app("Pair", {one, text});
  const std::vector<TermId> same{one, text};
  const std::vector<TermId> swapped{text, one};
  EXPECT_EQ(dag.intern_app("Pair", same), pair);
  const TermId other = dag.intern_app("Pair", swapped);
  EXPECT_NE(other, pair);
  EXPECT_EQ(dag.add_app("Pair", {text, one}), other);
  // A head that is a prefix of another, and no children against one.
  EXPECT_NE(dag.intern_app("Pai", same), pair);
  const TermId nil = dag.intern_app("Nil", {});
  EXPECT_EQ(dag.add_app("Nil", {}), nil);
  EXPECT_NE(dag.intern_app("Nil", std::vector<TermId>{nil}), nil);
  EXPECT_EQ(dag.size(), 9u);
  EXPECT_EQ(dag.to_string(other), "(Pair \"1\" 1)");
}

}  // namespace
