// Writing a whole problem: the problem message with its declarations in dependency order,
// every expression as a node list of its own, and the bytes of the top-level message.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "diagnostics/records/encode_error.h"
#include "model/problem.h"
#include "protobuf/expression_encodes.h"
#include "protobuf/message_codec.h"
#include "protobuf/problem_messages.h"

namespace bq::protobuf {

// The schema version the writer stores.
inline constexpr std::uint64_t kWrittenSchemaVersion = 2;

// The top-level message of `problem`, encoded. DependencyCycle when the declarations depend on
// each other in a cycle, SerializationUnsupported for a signature node, nothing partial.
std::expected<std::string, diagnostics::EncodeError> problem_to_protobuf_bytes(
    const model::Problem& problem);
// The same bytes written into the room `room` gives for them (write_message), where the caller
// keeps them; the failures are the same, and none asks for room.
std::optional<diagnostics::EncodeError> write_problem_protobuf(const model::Problem& problem,
                                                               std::uint64_t remaining,
                                                               EncodingRoom& room);

// The problem message. One problem always gives the same message: declarations that do not
// depend on each other come in name order, and so do category labels and constraint names.
std::expected<ProblemMsg, diagnostics::EncodeError> problem_to_message(
    const model::Problem& problem);

// The constraints by name in ascending order, each name's definitions in their order, their
// expressions taken from `exprs`.
std::expected<std::vector<std::pair<std::string, ConstraintListMsg>>, diagnostics::EncodeError>
encode_constraint_table(const model::ConstraintMap& constraints, ExpressionEncodes& exprs);

CategoryLabelMsg category_label_to_message(const model::CategoryLabel& label);

}  // namespace bq::protobuf
