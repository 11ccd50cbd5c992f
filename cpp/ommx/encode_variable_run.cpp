#include "ommx/decision_variable_run.h"

#include "ommx/encode_support.h"

namespace bq::ommx::v1 {

namespace {

// The parameter entry up to its value's length: the key "subscripts" (field 1) and the value's
// tag (field 2).
constexpr std::string_view kSubscriptsEntryStart =
    "\x0a\x0a"
    "subscripts"
    "\x12";
static_assert(kSubscriptsEntryStart.size() == DecisionVariableRun::kSubscriptsEntryStartSize);

char* put_bytes(char* out, std::string_view bytes) {
  std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}

}  // namespace

DecisionVariableRun::DecisionVariableRun(const DecisionVariable& shared) {
  // The same writers as write_fields(DecisionVariable), for the fields the run shares.
  WireWriter middle;
  detail::write_enum_if_set(middle, 2, shared.kind);
  if (shared.bound) detail::write_message_field(middle, 3, *shared.bound);
  if (shared.name) middle.string_field(4, *shared.name);
  middle_ = middle.take();
  WireWriter tail;
  if (shared.description) tail.string_field(7, *shared.description);
  if (shared.substituted_value) tail.double_field(8, *shared.substituted_value);
  tail_ = tail.take();
}

DecisionVariableRun::Written DecisionVariableRun::write(WireWriter& out, std::uint32_t field,
                                                        std::uint64_t id,
                                                        std::string_view packed_subscripts,
                                                        std::string_view subscripts_json) const {
  const std::size_t packed = packed_subscripts.size();
  const std::size_t entry = kSubscriptsEntryStart.size() +
                            WireWriter::varint_size(subscripts_json.size()) +
                            subscripts_json.size();
  const std::size_t body = body_size(id, packed, subscripts_json.size());

  char* const start = out.claim(WireWriter::tag_size(field) + 10 + body);
  Written written{id, 0, 0, 0, 0};
  char* p = WireWriter::put_tag(start, field, WireWriter::kLengthDelimited);
  p = WireWriter::put_varint(p, body);
  if (id != 0) {
    p = WireWriter::put_tag(p, 1, WireWriter::kVarint);
    written.id_at = static_cast<std::size_t>(p - start);
    p = WireWriter::put_varint(p, id);
  }
  p = put_bytes(p, middle_);
  if (packed != 0) {
    p = WireWriter::put_tag(p, 5, WireWriter::kLengthDelimited);
    p = WireWriter::put_varint(p, packed);
    written.packed_subscripts_at = static_cast<std::size_t>(p - start);
    p = put_bytes(p, packed_subscripts);
  }
  p = WireWriter::put_tag(p, 6, WireWriter::kLengthDelimited);
  p = WireWriter::put_varint(p, entry);
  p = put_bytes(p, kSubscriptsEntryStart);
  p = WireWriter::put_varint(p, subscripts_json.size());
  written.subscripts_json_at = static_cast<std::size_t>(p - start);
  p = put_bytes(p, subscripts_json);
  p = put_bytes(p, tail_);
  out.commit(p);
  written.size = static_cast<std::size_t>(p - start);
  return written;
}

char* DecisionVariableRun::repeat(WireWriter& out, Written& last, std::uint64_t id) {
  // The last one without an id has no room for one.
  if (last.id == 0 || WireWriter::varint_size(id) != WireWriter::varint_size(last.id))
    return nullptr;
  char* const start = out.claim(last.size);
  std::memcpy(start, start - last.size, last.size);
  WireWriter::put_varint(start + last.id_at, id);
  out.commit(start + last.size);
  last.id = id;
  return start;
}

}  // namespace bq::ommx::v1
