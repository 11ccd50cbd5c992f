// The steps of decode_problem that rebuild the namespace and the constraints.
#pragma once

#include <optional>

#include "model/problem.h"
#include "protobuf/decode_errors.h"
#include "protobuf/decode_expression.h"
#include "protobuf/expression_decodes.h"
#include "protobuf/problem_messages.h"

namespace bq::protobuf {

// Category labels first, then the parameters in message order, each checked against what is
// declared before it and registered.
std::optional<DecodeError> decode_namespace(const NamespaceMsg& message, model::Namespace& ns,
                                            const DecodeLimits& limits);

// The constraint map's entries in message order, each definition registered under its name,
// its expressions taken from `exprs`.
std::optional<DecodeError> decode_constraint_entries(const ProblemMsg& message,
                                                     model::Problem& problem,
                                                     ExpressionDecodes& exprs);

}  // namespace bq::protobuf
