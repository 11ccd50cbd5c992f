// Typed subscript nodes built by the model (the element comparisons of a constraint's normal
// form): the array applied to copies of the index expressions, with no span of its own.
#pragma once

#include <span>

#include "typing/type_terms.h"

namespace bq::model {

typing::ExprRef build_subscript_expression(typing::ExprRef array,
                                           std::span<const typing::ExprRef> indices,
                                           ast::TypedExt ext);

}  // namespace bq::model
