#include "protobuf/decode_problem.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "protobuf/decode_steps.h"
#include "protobuf/message_codec.h"
#include "support/background_release.h"
#include "typing/subtyping.h"

namespace bq::protobuf {
namespace {

// `taken`: whether the objective's tree may be taken apart as it is typed; set back to false
// when it was and did not type (the problem returned is then of no use: read it again without).
Decoded<model::Problem> decode_problem_releasing(const ProblemMsg& message,
                                                 const DecodeLimits& limits,
                                                 ExprMsg* read_objective, bool& taken);
Decoded<model::Problem> deserialize_problem_taking(std::span<const std::uint8_t> bytes,
                                                   const DecodeLimits& limits, bool& taken);

// The node list of an objective decoded, given back before its tree is typed: the typing's
// peak would otherwise hold it too (12 bytes a node, 0.8 times the bytes of a sum of
// differences written in a loop).
void release_objective_nodes(ExprMsg& objective) {
  std::vector<ExprNodeMsg>().swap(objective.expr_nodes);
  std::vector<KeptNode>().swap(objective.node_bytes);
  std::vector<std::uint16_t>().swap(objective.child_uses);
}

}  // namespace

Decoded<model::Problem> deserialize_problem(std::span<const std::uint8_t> bytes,
                                            const DecodeLimits& limits) {
  // The objective's tree is typed as it is taken apart: a sum written term by term holds the
  // tree and its typed form whole at once otherwise, 8 times the bytes beside the problem for
  // a sum of squared differences. Its failure shows pieces of the tree, and so gives no error:
  // the bytes are then read again and the tree typed whole, which fails as it always has.
  bool taken = true;
  auto problem = deserialize_problem_taking(bytes, limits, taken);
  if (taken || problem) return problem;
  return deserialize_problem_taking(bytes, limits, taken);
}

namespace {

Decoded<model::Problem> deserialize_problem_taking(std::span<const std::uint8_t> bytes,
                                                   const DecodeLimits& limits, bool& taken) {
  const auto started = std::chrono::steady_clock::now();
  Message message;
  // Stopped by Ctrl-C, a read of millions of nodes leaves them to another thread to free; so
  // does a long read that ends, whose caller would wait for the free without an answer to Ctrl-C.
  const support::ReleaseInBackgroundWhenLong released(started, message);
  // Node lists read in place: a record per node of a chain of millions would take several times
  // the room of the bytes; and definitions kept as where they lie, read again as they are built.
  if (decode_problem_message(bytes, message)) return std::unexpected(invalid_protobuf_message());
  if (message.version < kOldestSchemaVersion || message.version > kNewestSchemaVersion) {
    return std::unexpected(DecodeError{DecodeError::UnsupportedSchemaVersion{
        message.version, kOldestSchemaVersion, kNewestSchemaVersion}});
  }
  if (!message.problem) return std::unexpected(DecodeError{DecodeError::EmptyBody{}});
  ProblemMsg& problem = *message.problem;
  return decode_problem_releasing(problem, limits,
                                  problem.objective ? &*problem.objective : nullptr, taken);
}

}  // namespace

Decoded<model::Problem> decode_problem(const ProblemMsg& message, const DecodeLimits& limits) {
  bool taken = false;
  return decode_problem_releasing(message, limits, nullptr, taken);
}

namespace {

// `read_objective`: the message's objective, which nothing reads once it is decoded (null: the
// caller's message is kept as it is).
Decoded<model::Problem> decode_problem_releasing(const ProblemMsg& message,
                                                 const DecodeLimits& limits,
                                                 ExprMsg* read_objective, bool& taken) {
  const auto started = std::chrono::steady_clock::now();
  const std::int32_t sense = message.sense.value_or(0);
  if (sense != 1 && sense != 2) return std::unexpected(unspecified_variant("sense", "Problem"));
  if (!message.name) return std::unexpected(missing_field("name", "Problem"));
  if (!message.namespace_) return std::unexpected(missing_field("namespace", "Problem"));
  model::Problem problem = model::problem_new(
      *message.name, sense == 1 ? model::ProblemSense::MINIMIZE : model::ProblemSense::MAXIMIZE,
      message.description);
  // Stopped by Ctrl-C among 10^5 constraints, what was decoded dies on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(problem);
  // The definitions check their subscripts against the same axes, term after term.
  typing::TypeOrderMemo type_orders;
  const typing::TypeOrderMemoScope type_orders_open(type_orders);
  if (auto error = decode_namespace(*message.namespace_, problem.namespace_, limits)) {
    return std::unexpected(std::move(*error));
  }
  if (!message.objective) return std::unexpected(DecodeError{DecodeError::NoObjectiveFunction{}});
  // Held by pointer so that a stop, or a long decode that ends, hands it to another thread too:
  // it may hold the decoded sides of 10^5 constraints not yet taken, and its tables.
  auto decodes = std::make_unique<ExpressionDecodes>(message, limits);
  const support::ReleaseInBackgroundWhenLong released_decodes(started, decodes);
  ExpressionDecodes& exprs = *decodes;
  auto objective = exprs.take(*message.objective);
  // Stopped by Ctrl-C as it is typed, a tree of millions of nodes dies on another thread too.
  const support::ReleaseInBackgroundOnUnwind abandoned_objective(objective);
  if (!objective) return std::unexpected(std::move(objective.error()));
  if (read_objective != nullptr) release_objective_nodes(*read_objective);
  if (taken) {
    auto set = model::problem_take_objective(problem, *objective);
    if (!set) return std::unexpected(from_typing_error(std::move(set.error())));
    if (!*set) {
      taken = false;  // read again, the tree held whole: this error is never shown
      return std::unexpected(DecodeError{DecodeError::NoObjectiveFunction{}});
    }
  } else if (auto error = model::problem_set_objective(problem, *objective)) {
    return std::unexpected(from_typing_error(std::move(*error)));
  }
  if (auto error = decode_constraint_entries(message, problem, exprs)) {
    return std::unexpected(std::move(*error));
  }
  return problem;
}

}  // namespace
}  // namespace bq::protobuf
