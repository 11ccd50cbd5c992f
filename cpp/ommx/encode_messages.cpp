// Encoders of the variable, constraint, hint and instance messages.
#include <cstring>
#include <string>

#include "ommx/encode.h"
#include "ommx/encode_support.h"
#include "ommx/messages.h"
#include "ommx/short_segments.h"
#include "support/allocator_thresholds.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/huge_pages.h"
#include "support/interrupt.h"

namespace bq::ommx::v1 {

using detail::write_double_if_set;
using detail::write_enum_if_set;
using detail::write_message_field;
using detail::write_message_field_giving_back;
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
  message.big_m_constraint_ids.write_packed_field(out, 2);
  message.decision_variables.write_packed_field(out, 3);
}

namespace {

std::size_t id_field_size(std::uint64_t id) {
  return id != 0 ? 1 + WireWriter::varint_size(id) : 0;
}

std::size_t fields_size(const Sos1& message) {
  return id_field_size(message.binary_constraint_id) +
         message.big_m_constraint_ids.packed_field_size() +
         message.decision_variables.packed_field_size();
}

}  // namespace

// Counted from the lists' runs, the length goes first.
void detail::write_message_field(WireWriter& out, std::uint32_t field, const Sos1& message) {
  out.message_header(field, fields_size(message));
  write_fields(out, message);
}

namespace {

// A record whose ids were taken while its constraint was written: the same bytes as the listed
// record of those ids, its length known before it.
void write_side_record(WireWriter& out, std::uint32_t field, std::uint64_t constraint_id,
                       std::uint32_t ids_field, const PackedIds& packed_ids,
                       SideIdsWriter& ids_writer) {
  const std::size_t body = (constraint_id != 0 ? 1 + WireWriter::varint_size(constraint_id) : 0) +
                           WireWriter::tag_size(ids_field) +
                           WireWriter::varint_size(packed_ids.size()) + packed_ids.size();
  out.message_header(field, body);
  write_uint64_if_set(out, 1, constraint_id);
  out.message_header(ids_field, packed_ids.size());
  ids_writer.write(out, packed_ids);
}

// The records of one kind in their order: the listed ones, and the side records at their
// positions among them.
template <class Listed>
void write_records(WireWriter& out, const std::vector<Listed>& listed, SideSetKind kind,
                   const SideRecords* sides, const SideSetCapture* capture,
                   SideIdsWriter& ids_writer) {
  const auto [field, ids_field] = side_record_fields(kind);
  std::size_t next = 0;
  std::size_t position = 0;
  if (sides != nullptr) {
    const std::vector<SideRecord>& records = sides->records();
    for (std::size_t k = 0; k < records.size(); ++k) {
      if (records[k].kind != kind) continue;
      for (; position < records[k].position && next < listed.size(); ++position)
        write_message_field(out, field, listed[next++]);
      position += records[k].constraints;
      if (records[k].constraints > 1)
        capture->write_records(k, out);
      else if (auto ids = capture->packed_ids(k))
        write_side_record(out, field, records[k].constraint_id, ids_field, *ids, ids_writer);
    }
  }
  for (; next < listed.size(); ++next) write_message_field(out, field, listed[next]);
}

// The hints with the sets of their side records taken while the constraints were written.
void write_hint_fields(WireWriter& out, const ConstraintHints& message,
                       const SideSetCapture* capture) {
  const SideRecords* sides = message.side_records.get();
  support::check_invariant(sides == nullptr || sides->records().empty() || capture != nullptr,
                           "side hint records written without their instance's constraints");
  SideIdsWriter ids_writer;
  if (sides != nullptr) ids_writer.reserve(sides->records().size());
  write_records(out, message.one_hot_constraints, SideSetKind::OneHot, sides, capture, ids_writer);
  write_records(out, message.sos1_constraints, SideSetKind::AtMostOne, sides, capture, ids_writer);
  ids_writer.finish(out);
}

std::size_t packed_size(const std::vector<std::uint64_t>& ids) {
  if (ids.empty()) return 0;
  std::size_t bytes = 0;
  for (std::uint64_t id : ids) bytes += WireWriter::varint_size(id);
  return 1 + WireWriter::varint_size(bytes) + bytes;
}
// The exact size of the hints' fields when their listed records are short (an SOS1 record's
// lists counted by their runs); none when counting their ids would cost more than moving the
// body once behind its length.
std::optional<std::size_t> hint_fields_size(const ConstraintHints& message,
                                            const SideSetCapture* capture) {
  constexpr std::size_t kCounted = 4096;
  std::size_t listed = 0;
  for (const auto& hint : message.one_hot_constraints) listed += hint.decision_variables.size();
  for (const auto& hint : message.sos1_constraints)
    listed += hint.big_m_constraint_ids.runs().size() + hint.decision_variables.runs().size();
  if (listed > kCounted) return std::nullopt;
  std::size_t size = 0;
  for (const auto& hint : message.one_hot_constraints)
    size += detail::nested_size(id_field_size(hint.constraint_id) +
                                packed_size(hint.decision_variables));
  for (const auto& hint : message.sos1_constraints) size += detail::nested_size(fields_size(hint));
  if (const SideRecords* sides = message.side_records.get()) {
    for (std::size_t k = 0; k < sides->records().size(); ++k) {
      if (sides->records()[k].constraints > 1)
        size += capture->records_size(k);
      else if (auto ids = capture->packed_ids(k))
        size += detail::nested_size(id_field_size(sides->records()[k].constraint_id) + 1 +
                                    WireWriter::varint_size(ids->size()) + ids->size());
    }
  }
  return size;
}

}  // namespace

void write_fields(WireWriter& out, const ConstraintHints& message) {
  write_hint_fields(out, message, nullptr);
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

namespace {

// Hints' bytes whose pages are faulted in with one call rather than one by one: from a few
// dozen pages, up to what their sets' writer fills on one thread (longer ones are filled in
// parts at once, which fault their pages at once too).
constexpr std::size_t kPopulatedHintsFrom = std::size_t{64} << 10;
constexpr std::size_t kPopulatedHintsBelow = std::size_t{1} << 20;

// From this size the encoding's room is mapped from the system rather than taken from the heap
// (the allocator's mmap threshold as the extension sets it): below it the room reuses what the
// heap holds freed as it is.
constexpr std::size_t kGivenBackBeforeRoom = std::size_t{32} << 20;

// With `objective_given_back` (the message's own objective), a long objective's terms are given
// back as they are written.
void write_instance(WireWriter& out, const Instance& message, LateHints* late,
                    Function* objective_given_back) {
  if (message.description) write_message_field(out, 1, *message.description);
  for (const auto& variable : message.decision_variables) write_message_field(out, 2, variable);
  if (const auto& source = message.decision_variable_source) {
    DecisionVariable variable;  // one message refilled for each variable
    // The general road fills each variable's message.
    const bool runs = !support::general_road_only();
    for (std::size_t k = 0, n = source->size(); k < n;) {
      support::poll_interrupt();
      if (const std::size_t written = runs ? source->write_run(out, 2, k) : 0) {
        support::count_fast_road(support::FastRoad::kVariableRuns);
        k += written;
        continue;
      }
      source->fill(k, variable);
      write_message_field(out, 2, variable);
      ++k;
    }
  }
  if (objective_given_back != nullptr) {
    write_message_field_giving_back(out, 3, *objective_given_back);
  } else {
    write_message_field(out, 3, message.objective);
  }
  // The sets of side hint records are taken from their constraints as these are written;
  // hints known only later have every candidate set taken.
  support::check_invariant(late == nullptr || !message.constraint_hints,
                           "an instance with hints of its own given hints known later");
  std::optional<SideSetCapture> capture;
  if (late != nullptr) {
    if (!late->takes_side_sets()) capture.emplace(late->binaries());
  } else if (message.constraint_hints && message.constraint_hints->side_records) {
    capture.emplace(*message.constraint_hints->side_records);
  }
  auto write_listed = [&](const Constraint& constraint) {
    write_message_field(out, 4, constraint);
    if (capture) capture->written(constraint);
  };
  if (message.constraint_order.empty()) {
    for (const auto& constraint : message.constraints) write_listed(constraint);
  } else {
    const std::span<const ConstraintSegment> order = message.constraint_order;
    auto source_written = [&](const ConstraintSegment& segment, std::size_t bytes) {
      const ConstraintSource& source = *message.constraint_sources[segment.source];
      // A source none of whose constraints can be a side set is not read once more.
      if (capture && !source.linear_with_zero_constants())
        capture->source_written(source, segment.first, segment.end, bytes);
    };
    for (std::size_t s = 0; s < order.size();) {
      const std::span<const ConstraintSegment> rest = order.subspan(s);
      if (const std::size_t taken = write_short_segments(
              out, 4, rest, message.constraint_sources,
              [&](std::size_t k, std::size_t bytes) { source_written(rest[k], bytes); })) {
        s += taken;
        continue;
      }
      const ConstraintSegment& segment = order[s++];
      if (segment.source != ConstraintSegment::kListed) {
        const std::size_t before = out.size();
        message.constraint_sources[segment.source]->write(out, 4, segment.first, segment.end);
        source_written(segment, out.size() - before);
        continue;
      }
      for (std::size_t k = segment.first; k < segment.end; ++k)
        write_listed(message.constraints[k]);
    }
  }
  write_enum_if_set(out, 5, message.sense);
  if (message.parameters) write_message_field(out, 6, *message.parameters);
  std::optional<ConstraintHints> late_hints;
  const std::string* late_fields = nullptr;
  if (late != nullptr) {
    late_hints = late->hints(message);
    if (late->takes_side_sets() && late_hints) {
      late_fields = late->hint_fields();
      // Left to this thread, which has the helpers to write a family's records in parts at
      // once now that the constraints are written.
      if (late_fields == nullptr && late_hints->side_records) {
        capture.emplace(*late_hints->side_records);
        take_side_sets(message, *capture);
      }
    } else if (late_hints && late_hints->side_records) {
      capture->bind(*late_hints->side_records);
    }
  }
  if (late_fields != nullptr) {
    // Encoded beside this encoding: copied in.
    const std::size_t size = late_fields->size();
    out.message_header(7, size);
    char* at = out.claim(size);
    if (size >= kPopulatedHintsFrom && size < kPopulatedHintsBelow)
      support::populate_pages(at, size);
    if (size != 0) std::memcpy(at, late_fields->data(), size);
    out.commit(at + size);
  } else if (const ConstraintHints* hints = late_hints                 ? &*late_hints
                                            : message.constraint_hints ? &*message.constraint_hints
                                                                       : nullptr) {
    // Side records make the hints long: their length goes first when it is known.
    const SideSetCapture* taken = capture ? &*capture : nullptr;
    if (auto size = taken ? hint_fields_size(*hints, taken) : std::nullopt) {
      out.message_header(7, *size);
      // The hints are the last long field, in pages not yet touched: faulted in at once.
      if (*size >= kPopulatedHintsFrom && *size < kPopulatedHintsBelow)
        support::populate_pages(out.claim(*size), *size);
      const std::size_t start = out.size();
      write_hint_fields(out, *hints, taken);
      support::check_invariant(out.size() - start == *size, "hint fields of another size");
    } else {
      const auto mark = out.begin_message(7);
      write_hint_fields(out, *hints, taken);
      out.end_message(mark);
    }
  }
  for (const auto& removed : message.removed_constraints) write_message_field(out, 8, removed);
  for (const auto& [id, function] : message.decision_variable_dependency) {
    const auto mark = out.begin_message(9);
    out.uint64_field(1, id);
    write_message_field(out, 2, function);
    out.end_message(mark);
  }
  for (const auto& named : message.named_functions) write_message_field(out, 10, named);
}

}  // namespace

void write_fields(WireWriter& out, const Instance& message) {
  write_instance(out, message, nullptr, nullptr);
}

std::string encode_hint_fields(const ConstraintHints& hints, const SideSetCapture* capture) {
  WireWriter out;
  if (auto size = hint_fields_size(hints, capture)) out.reserve(*size);
  write_hint_fields(out, hints, capture);
  return out.take();
}

void take_side_sets(const Instance& instance, SideSetCapture& capture) {
  support::InterruptCountdown countdown;
  auto take_listed = [&](std::size_t first, std::size_t end) {
    for (std::size_t k = first; k < end; ++k) {
      countdown.tick();
      capture.written(instance.constraints[k]);
    }
  };
  if (instance.constraint_order.empty()) {
    take_listed(0, instance.constraints.size());
    return;
  }
  for (const ConstraintSegment& segment : instance.constraint_order) {
    support::poll_interrupt();
    if (segment.source == ConstraintSegment::kListed) {
      take_listed(segment.first, segment.end);
      continue;
    }
    // As the encoder skips them: none of such a source's constraints can be a side set.
    const ConstraintSource& source = *instance.constraint_sources[segment.source];
    if (!source.linear_with_zero_constants())
      capture.source_written(source, segment.first, segment.end, 0);
  }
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

namespace {
std::size_t encode_into(const Instance& message, ByteStorage& storage, LateHints* late,
                        Function* objective_given_back) {
  WireWriter out(storage);
  const std::size_t hint =
      size_hint(message) +
      (objective_given_back != nullptr ? detail::room_for_giving_back(*objective_given_back) : 0);
  // A long encoding's room is mapped from the system. The pages of what the compile freed (the
  // objective's terms in the forms before this one) are moved into it: in a process's first
  // compile the system's pages would be fresh memory, which a virtual machine backs slowly (its
  // encoding took three times as long as the next compile's, whose room reuses the pages the
  // first one's bytes gave back).
  out.reserve(hint);
  if (hint >= kGivenBackBeforeRoom) {
    const std::span<char> room = out.room_ahead();
    support::give_back_freed_pages_into(room.data(), room.size());
  }
  write_instance(out, message, late, objective_given_back);
  return out.size();
}
}  // namespace

std::size_t encode_to(const Instance& message, ByteStorage& storage, LateHints* late) {
  return encode_into(message, storage, late, nullptr);
}

std::size_t encode_to_giving_back_objective(Instance& message, ByteStorage& storage,
                                            LateHints* late) {
  return encode_into(message, storage, late, &message.objective);
}

}  // namespace bq::ommx::v1
