// The model analysis that constraint detection runs before it adds the constraints: the
// declared items of a problem loaded into its engine instance. It declares the rule set
// "MODEL_ANALYSIS", states the type of every decision variable, placeholder and named
// expression, rewrites the axis lengths of every array decision variable to its declared
// dimensions, equates every named expression with its definition, and states the variables'
// bounds (bound_facts.h), as facts for scalars and as rules over subscript patterns for arrays
// and dictionaries. It runs no schedule.
//
// The caller has created the instance with the expression vocabulary, added the typing rules
// (`type_of`) and the fact rules (`belong_to`, `have`), and binds the problem's item names in
// the environment first, so that fresh bound variables never take them.
#pragma once

#include "egraph/model_analysis/bound_facts.h"

namespace bq::model {
class Namespace;
}

namespace bq::egraph {

// The first refused engine step is an `EgglogError` model error (empty call stack), returned
// at once; the rule set and whatever came before stay in the instance. The typing facts gain
// those of every expression and type converted here. Every conversion works on its own copy
// of `env`. Calling it twice on one instance is no error at the rule set.
ModelResult build_model_analysis(const model::Namespace& ns, eqsat::EGraph& egraph,
                                 PlainConversionEnv env, PlainTypingFacts& facts);

}  // namespace bq::egraph
