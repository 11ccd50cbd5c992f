// The model analysis that constraint detection runs before it adds the constraints: the
// declared items of a problem loaded into its engine instance. It declares the rule set
// "MODEL_ANALYSIS", states the type of every decision variable, placeholder and named
// expression, rewrites the axis lengths of every array decision variable to its declared
// dimensions, equates every named expression with its definition, and states the variables'
// bounds (bound_facts.h), as facts for scalars and as rules over subscript patterns for arrays
// and dictionaries (a dictionary keyed by a listed stream also for keys known to be in that
// stream, as a sum over it binds them). It runs no schedule.
//
// The caller has created the instance with the expression vocabulary, added the typing rules
// (`type_of`) and the fact rules (`belong_to`, `have`), and binds the problem's item names in
// the environment first, so that fresh bound variables never take them.
#pragma once

#include <optional>
#include <vector>

#include "egraph/model_analysis/bound_facts.h"

namespace bq::model {
class Namespace;
struct DecisionVar;
}  // namespace bq::model

namespace bq::egraph {

// The set each subscript of a decision variable's elements ranges over, as the conditions of a
// sum over it write them: the bound of each axis of a shape; for a dictionary, the set of each
// key component (a range, a category label) or the listed stream of single keys. None when a
// component has no such set (literal strings, tuples listed as a stream).
std::optional<std::vector<BQExpr<PlainExtension>>> element_key_sets(const model::DecisionVar& var,
                                                                    const PlainConversionEnv& env,
                                                                    PlainTypingFacts& facts);

// The first refused engine step is an `EgglogError` model error (empty call stack), returned
// at once; the rule set and whatever came before stay in the instance. The typing facts gain
// those of every expression and type converted here. Every conversion works on its own copy
// of `env`. Calling it twice on one instance is no error at the rule set.
ModelResult build_model_analysis(const model::Namespace& ns, eqsat::EGraph& egraph,
                                 PlainConversionEnv env, PlainTypingFacts& facts);
// The same, setting the items' types through `writer` (on `egraph`, with its facts), which
// then asserts the facts with the terms already in.
ModelResult build_model_analysis(const model::Namespace& ns, eqsat::EGraph& egraph,
                                 PlainConversionEnv env, PlainFactWriter& writer);

}  // namespace bq::egraph
