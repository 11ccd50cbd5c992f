// Encoders of the variable, constraint, hint and instance messages.
#include "ommx/encode.h"
#include "ommx/encode_support.h"
#include "ommx/messages.h"
#include "support/interrupt.h"

namespace bq::ommx::v1 {

using detail::write_double_if_set;
using detail::write_enum_if_set;
using detail::write_message_field;
using detail::write_string_map;
using detail::write_uint64_if_set;

void write_fields(WireWriter& out, const Bound& message) {
  write_double_if_set(out, 1, message.lower);
  write_double_if_set(out, 2, message.upper);
}

void write_fields(WireWriter& out, const DecisionVariable& message) {
  write_uint64_if_set(out, 1, message.id);
  write_enum_if_set(out, 2, message.kind);
  if (message.bound) write_message_field(out, 3, *message.bound);
  if (message.name) out.string_field(4, *message.name);
  out.packed_int64_field(5, message.subscripts);
  write_string_map(out, 6, message.parameters);
  if (message.description) out.string_field(7, *message.description);
  if (message.substituted_value) out.double_field(8, *message.substituted_value);
}

void write_fields(WireWriter& out, const Constraint& message) {
  write_uint64_if_set(out, 1, message.id);
  write_enum_if_set(out, 2, message.equality);
  write_message_field(out, 3, message.function);
  write_string_map(out, 5, message.parameters);
  if (message.name) out.string_field(6, *message.name);
  if (message.description) out.string_field(7, *message.description);
  out.packed_int64_field(8, message.subscripts);
}

void write_fields(WireWriter& out, const RemovedConstraint& message) {
  write_message_field(out, 1, message.constraint);
  if (!message.removed_reason.empty()) out.string_field(2, message.removed_reason);
  write_string_map(out, 3, message.removed_reason_parameters);
}

void write_fields(WireWriter& out, const NamedFunction& message) {
  write_uint64_if_set(out, 1, message.id);
  write_message_field(out, 2, message.function);
  out.packed_int64_field(3, message.subscripts);
  write_string_map(out, 4, message.parameters);
  if (message.name) out.string_field(5, *message.name);
  if (message.description) out.string_field(6, *message.description);
}

void write_fields(WireWriter& out, const OneHot& message) {
  write_uint64_if_set(out, 1, message.constraint_id);
  out.packed_uint64_field(2, message.decision_variables);
}

void write_fields(WireWriter& out, const Sos1& message) {
  write_uint64_if_set(out, 1, message.binary_constraint_id);
  out.packed_uint64_field(2, message.big_m_constraint_ids);
  out.packed_uint64_field(3, message.decision_variables);
}

void write_fields(WireWriter& out, const ConstraintHints& message) {
  for (const auto& hint : message.one_hot_constraints) write_message_field(out, 2, hint);
  for (const auto& hint : message.sos1_constraints) write_message_field(out, 3, hint);
}

void write_fields(WireWriter& out, const Parameters& message) {
  for (const auto& [key, value] : message.entries) {
    const auto mark = out.begin_message(1);
    out.uint64_field(1, key);
    out.double_field(2, value);
    out.end_message(mark);
  }
}

void write_fields(WireWriter& out, const InstanceDescription& message) {
  if (message.name) out.string_field(1, *message.name);
  if (message.description) out.string_field(2, *message.description);
  for (const auto& author : message.authors) out.string_field(3, author);
  if (message.created_by) out.string_field(4, *message.created_by);
}

void write_fields(WireWriter& out, const Instance& message) {
  if (message.description) write_message_field(out, 1, *message.description);
  for (const auto& variable : message.decision_variables) write_message_field(out, 2, variable);
  if (const auto& source = message.decision_variable_source) {
    DecisionVariable variable;  // one message refilled for each variable
    for (std::size_t k = 0, n = source->size(); k < n;) {
      support::poll_interrupt();
      if (const std::size_t written = source->write_run(out, 2, k)) {
        k += written;
        continue;
      }
      source->fill(k, variable);
      write_message_field(out, 2, variable);
      ++k;
    }
  }
  write_message_field(out, 3, message.objective);
  if (message.constraint_order.empty()) {
    for (const auto& constraint : message.constraints) write_message_field(out, 4, constraint);
  } else {
    for (const ConstraintSegment& segment : message.constraint_order) {
      if (segment.source != ConstraintSegment::kListed) {
        message.constraint_sources[segment.source]->write(out, 4, segment.first, segment.end);
        continue;
      }
      for (std::size_t k = segment.first; k < segment.end; ++k)
        write_message_field(out, 4, message.constraints[k]);
    }
  }
  write_enum_if_set(out, 5, message.sense);
  if (message.parameters) write_message_field(out, 6, *message.parameters);
  if (message.constraint_hints) write_message_field(out, 7, *message.constraint_hints);
  for (const auto& removed : message.removed_constraints) write_message_field(out, 8, removed);
  for (const auto& [id, function] : message.decision_variable_dependency) {
    const auto mark = out.begin_message(9);
    out.uint64_field(1, id);
    write_message_field(out, 2, function);
    out.end_message(mark);
  }
  for (const auto& named : message.named_functions) write_message_field(out, 10, named);
}

std::string encode(const Bound& message) { return detail::encode_message(message); }
std::string encode(const DecisionVariable& message) { return detail::encode_message(message); }
std::string encode(const Constraint& message) { return detail::encode_message(message); }
std::string encode(const RemovedConstraint& message) { return detail::encode_message(message); }
std::string encode(const NamedFunction& message) { return detail::encode_message(message); }
std::string encode(const ConstraintHints& message) { return detail::encode_message(message); }
std::string encode(const Parameters& message) { return detail::encode_message(message); }
std::string encode(const InstanceDescription& message) { return detail::encode_message(message); }
std::string encode(const Instance& message) { return detail::encode_message(message); }

std::size_t encode_to(const Instance& message, ByteStorage& storage) {
  WireWriter out(storage);
  detail::write_whole_message(out, message);
  return out.size();
}

}  // namespace bq::ommx::v1
