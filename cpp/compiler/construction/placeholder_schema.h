// A placeholder declaration evaluated into the form its instance data must have: the element
// type with range bounds evaluated and category labels resolved, and the declared lengths.
#pragma once

#include "evaluation/name_resolver.h"
#include "model/instance_data/placeholder_value.h"
#include "model/parameters/placeholder.h"
#include "values/value.h"

namespace bq::compiler {

// The element type first, then the lengths in order; the first failure is returned as it is.
values::EvalResult<model::PlaceholderSchema> placeholder_schema(
    const evaluation::SharedNameResolver& resolver, const model::CategoryLabelTable& labels,
    const model::Placeholder& placeholder);

struct CompilerState;
struct Construction;

// The same against a built compiler's names and labels, or against a state under construction:
// random instance generation reads each placeholder's schema this way, seeing every value drawn
// so far, and draws data that fit it.
values::EvalResult<model::PlaceholderSchema> generation_compile_step(
    const CompilerState& state, const model::Placeholder& placeholder);
values::EvalResult<model::PlaceholderSchema> generation_compile_step(
    const Construction& environment, const model::Placeholder& placeholder);

}  // namespace bq::compiler
