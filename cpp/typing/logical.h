// The combination step of the binary logical operators (and, or, xor, diff) on two operand
// types that are already normalised: truth values give a truth value, two sets (streams)
// give a set whose element type is the join (or, xor) or the meet (and, diff) of theirs. The
// join and the meet use it for elements of two sets; the operator rule adds normalisation,
// its retry and its frame.
#pragma once

#include <expected>

#include "ast/operators.h"
#include "ast/src_span.h"
#include "diagnostics/records/declarations.h"
#include "typing/type_terms.h"

namespace bq::typing {

struct LogicalJoin {
  Type type;
  bool on_sets = false;  // both operands were streams (the evidence BinaryLogicalDict::Stream)
};

// Errors start with an empty call stack: IncompatibleTypes on the two element types (spans
// dropped) when they have no join or meet, BinaryInstanceNotFound with the kind "logical
// operator " and the operator's notation for every other pair than two bools or two streams.
std::expected<LogicalJoin, diagnostics::TypingError> join_logical_types(const Type& lhs,
                                                                        const Type& rhs,
                                                                        ast::BinaryLogicalOp op,
                                                                        const ast::SrcSpan& loc);

}  // namespace bq::typing
