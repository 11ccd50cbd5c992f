#include "ommx/decision_variable_run.h"

#include "ommx/encode_support.h"

namespace bq::ommx::v1 {

namespace {

constexpr std::string_view kSubscriptsKey = "subscripts";

// A string field numbered below 16 (one tag byte).
std::size_t string_field_size(std::size_t bytes) { return detail::nested_size(bytes); }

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

void DecisionVariableRun::write(WireWriter& out, std::uint32_t field, std::uint64_t id,
                                std::span<const std::int64_t> subscripts,
                                std::string_view subscripts_json) const {
  std::size_t packed = 0;
  for (std::int64_t s : subscripts) packed += WireWriter::varint_size(static_cast<std::uint64_t>(s));
  const std::size_t entry =
      string_field_size(kSubscriptsKey.size()) + string_field_size(subscripts_json.size());
  const std::size_t body = (id != 0 ? 1 + WireWriter::varint_size(id) : 0) + middle_.size() +
                           (subscripts.empty() ? 0 : detail::nested_size(packed)) +
                           detail::nested_size(entry) + tail_.size();

  char* p = out.claim(WireWriter::tag_size(field) + 10 + body);
  p = WireWriter::put_tag(p, field, WireWriter::kLengthDelimited);
  p = WireWriter::put_varint(p, body);
  if (id != 0) {
    p = WireWriter::put_tag(p, 1, WireWriter::kVarint);
    p = WireWriter::put_varint(p, id);
  }
  std::memcpy(p, middle_.data(), middle_.size());
  p += middle_.size();
  if (!subscripts.empty()) {
    p = WireWriter::put_tag(p, 5, WireWriter::kLengthDelimited);
    p = WireWriter::put_varint(p, packed);
    for (std::int64_t s : subscripts) p = WireWriter::put_varint(p, static_cast<std::uint64_t>(s));
  }
  p = WireWriter::put_tag(p, 6, WireWriter::kLengthDelimited);
  p = WireWriter::put_varint(p, entry);
  for (auto [key, text] : {std::pair{1u, kSubscriptsKey}, std::pair{2u, subscripts_json}}) {
    p = WireWriter::put_tag(p, key, WireWriter::kLengthDelimited);
    p = WireWriter::put_varint(p, text.size());
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  }
  std::memcpy(p, tail_.data(), tail_.size());
  out.commit(p + tail_.size());
}

}  // namespace bq::ommx::v1
