// The sums of decision variables in a constraint side, described as the predicate rules
// describe them (`sum_of_vars`, and `all_binary_vars` when every variable is binary), stated
// as facts when the side is loaded. The rules describe one addition or one fold per iteration,
// and some spellings not at all; the loading describes every spelling of a sum of variables
// with coefficient 1 at once, in the rules' own forms, so that the hints do not depend on how
// a model is written:
//  - additions, a literal 0 among them (`sum(generator)` in Python starts from 0), or a
//    product by one (`0 * x[i] + x[i + 1]`, rows over data with zeros), as the other sum;
//  - a product by a literal 1 (`1.0 * x[i] + x[i + 1]`, rows over data of ones), as its other
//    factor's sum;
//  - `bq.sum` of a Python list of such sums;
//  - sums over conditions (`bq.sum(n, lambda i: ...)`), as the family of their body's sum;
//  - a view of a variable summed (`x[i].sum()`, `x[:, j].sum()`, `bq.sum(x[i])`, and with
//    bounds and steps `x[0, 1:3].sum()`, `x[0][::-2].sum()`): the family of its elements over
//    the axes it leaves open, each ranging over its declared bound or over the positions its
//    slice selects (slice_positions.h);
//  - an element of an axis sum (`x.sum(axis=1)[i]`, how `x.sum(axis=1) == 1` reads per
//    instance): the family of the elements over the summed axes;
//  - a whole variable summed (`x.sum()`): (VarsStream x), and, once per run and variable, the
//    same e-class as the family of its elements over their key sets, whose variables are known
//    to belong to their sets as a sum's are, so that big-M constraints over the elements give
//    their SOS1 candidates whichever way the whole variable is summed.
// A sum built in a loop is thousands of additions deep, so the facts are written linearly:
// every addition defined once by a top-level `let`.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "constraint_detection/detection_records.h"
#include "egraph/conversion_env.h"
#include "egraph/tree/typing_facts.h"
#include "eqsat/program.h"

namespace bq::model {
class Namespace;
}

namespace bq::constraint_detection {

// What the descriptions of one run share: the problem's declarations, the run's typing facts,
// and the variables whose elements' family is stated already.
struct SumContext {
  const model::Namespace& ns;
  egraph::PlainTypingFacts& facts;
  std::unordered_set<support::Symbol> whole_sums;
};

// The actions that state the descriptions of `side` and of the sums inside it (nothing when
// it holds none), to run before the side itself is stated; `prefix` keeps the let-bound names
// of each side apart. The family variables of views and axis sums are fresh in `env`.
std::vector<eqsat::Action> sum_description_actions(const DetExpr& side, SumContext& context,
                                                   egraph::PlainConversionEnv& env,
                                                   std::string prefix);

}  // namespace bq::constraint_detection
