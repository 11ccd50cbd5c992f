// Puts one constraint definition of a problem into a detection instance and records where each
// of its comparisons comes from (`constraint_sources`). A single comparison gets its `Single`
// source at once. A family gets its body, over symbolic parameters, a `Family` source, and a
// rule of "CONSTRAINT_PROPAGATION" named "constraint-{name}-{n}-derived" that gives every
// instance of the body the e-graph comes to know an `Instantiated` source with the element's
// subscripts. Commands are built as engine values: names reach them only as string literals
// and rule names.
#pragma once

#include <cstdint>
#include <vector>

#include "ast/located.h"
#include "constraint_detection/compact_sides.h"
#include "constraint_detection/detection_error.h"
#include "constraint_detection/detection_records.h"
#include "constraint_detection/sum_descriptions.h"
#include "egraph/conversion_env.h"
#include "egraph/expr_patterns.h"
#include "egraph/tree/typing_facts.h"
#include "eqsat/egraph.h"
#include "model/constraint.h"

namespace bq::constraint_detection {

// `env` is the run's environment (the problem's names registered); the typing facts
// (`sums.facts`, those of `writer`, which writes into `egraph`) are the run's, gaining the facts of
// every expression converted here; a side that is a compact sum of variables is loaded as a leaf
// recorded in `compact`; the sums of variables in a left side are described as they are loaded
// (sum_descriptions.h). The rule sets "MODEL_ANALYSIS" and "CONSTRAINT_PROPAGATION" are declared
// already (model analysis, detection rules). A failure carries `RegisterConstraint` with the
// definition's name and span.
// `stands_for_rows`: the definition is a family standing for rows written one by one
// (written_row_families.h), whose hints are mapped to the rows by its name alone: its domain
// is then named in its source by a stand-in (a text), not written out, which reading the run's
// hints back would do again (10^5 tuples for a graph colouring's conflicts). The instance
// rule's conditions range over the domain as for any family.
DetectionStep load_constraint_sources(eqsat::EGraph& egraph, egraph::PlainFactWriter& writer,
                                      const egraph::PlainConversionEnv& env, SumContext& sums,
                                      CompactSides& compact,
                                      const ast::Located<model::Constraint>& definition,
                                      std::uint64_t n, bool stands_for_rows = false);

// One comprehension condition as a query fact: `Let` (= L R), `BelongTo` (belong_to E S),
// `SuchThat` (have C), every expression a pattern over the rule variables `open`.
eqsat::Fact condition_to_query_fact(const DetCondition& condition, const egraph::VarSet& open);

// An expression's query patterns: the leaves of nested tuples, left to right; one pattern for
// anything else.
std::vector<eqsat::Expr> tuple_leaf_patterns(const DetExpr& e, const egraph::VarSet& open);

}  // namespace bq::constraint_detection
