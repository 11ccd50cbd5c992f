// The variables of a family keyed by a product of key sets, in the product's order. One
// element's whole message is kept: a step of the last position (most steps) changes only the
// id, the last key's varint and the last key's text, which are overwritten in place where they
// keep their sizes, and the message is copied out as a few blocks. Their bytes are summed from
// each position's keys, not element by element.
#include <cstring>
#include <vector>

#include "ommx/decision_variable_run.h"
#include "ommx/encode_support.h"
#include "ommx/key_column.h"
#include "support/interrupt.h"

namespace bq::ommx::v1 {

namespace {

using W = WireWriter;

// The JSON text's brackets and the commas between `positions` texts.
std::size_t separators(std::size_t positions) { return 2 + (positions > 0 ? positions - 1 : 0); }

// The key of each position of element `element`, the last position fastest.
std::vector<std::size_t> keys_of(std::span<const KeyColumn> keys, std::uint64_t element) {
  std::vector<std::size_t> at(keys.size());
  for (std::size_t p = keys.size(); p-- > 0;) {
    at[p] = static_cast<std::size_t>(element % keys[p].size());
    element /= keys[p].size();
  }
  return at;
}

// Steps `at` to the next element (after the last one, the first); returns the first position
// that changed.
std::size_t step_keys(std::span<const KeyColumn> keys, std::vector<std::size_t>& at) {
  std::size_t p = keys.size();
  while (p-- > 0) {
    if (++at[p] < keys[p].size()) return p;
    at[p] = 0;
  }
  return 0;
}

// The bytes of one element's packed subscripts and of its JSON text.
struct ElementBytes {
  std::size_t packed = 0;
  std::size_t json = 0;
};

ElementBytes element_bytes(std::span<const KeyColumn> keys, const std::vector<std::size_t>& at) {
  ElementBytes out{0, separators(keys.size())};
  for (std::size_t p = 0; p < keys.size(); ++p) {
    out.packed += W::varint_size(static_cast<std::uint64_t>(keys[p].component(at[p])));
    out.json += keys[p].text_size(at[p]);
  }
  return out;
}

// The texts' and varints' bytes of one position over the first n elements, where its key steps
// every `stride` elements: whole periods of its keys, the whole keys of the last one, and the
// elements of the key it stops in. Exact modulo 2^64, so a difference of two is exact.
std::uint64_t position_bytes_of_first(const KeyColumn& keys, std::uint64_t n,
                                      std::uint64_t stride) {
  const std::uint64_t period = stride * keys.size();
  const std::uint64_t into = n % period;
  const auto key = static_cast<std::size_t>(into / stride);
  return (n / period) * stride * keys.bytes_before(keys.size()) + stride * keys.bytes_before(key) +
         (into % stride) * (keys.bytes_before(key + 1) - keys.bytes_before(key));
}

// One element's whole message, with where its id and its last key's varint and text lie.
class ProductRecord {
 public:
  ProductRecord(std::uint32_t field, std::string_view middle, std::string_view tail,
                std::span<const KeyColumn> keys, std::uint64_t id, std::uint64_t element)
      : field_(field), middle_(middle), tail_(tail), keys_(keys), id_(id) {
    at_ = keys_of(keys, element);
    std::size_t texts = 0;
    for (const KeyColumn& column : keys) texts += column.longest_text();
    // The longest message: the tag, the lengths, the id, the shared fields, each key's varint,
    // text and separator; then the room of a last block's copy.
    bytes_.resize(6 * kMaxVarint + middle.size() + tail.size() + keys.size() * (kMaxVarint + 1) +
                  texts + 2 + DecisionVariableRun::kSubscriptsEntryStart.size() + 3 + kBlock);
    write_anew();
  }

  // The next element of the product (after the last one, the first).
  void step() {
    ++id_;
    const std::size_t changed = step_keys(keys_, at_);
    if (changed + 1 != keys_.size() || at_[changed] == 0 || !step_last_in_place()) write_anew();
  }

  // Copies the message to `out`; nothing at `limit` or past it is written.
  char* put(char* out, const char* limit) const {
    return detail::put_in_blocks<kBlock>(out, limit, bytes_.data(), size_);
  }

 private:
  static constexpr std::size_t kMaxVarint = 10;
  static constexpr std::size_t kBlock = 32;
  static_assert(KeyColumn::kPadding >= kBlock);
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The last key's varint and text over the message as it is, with the id; false where a size
  // changed.
  bool step_last_in_place() {
    if (id_at_ == kNone || W::varint_size(id_) != id_size_) return false;
    const KeyColumn& last = keys_.back();
    const std::size_t key = at_.back();
    const auto component = static_cast<std::uint64_t>(last.component(key));
    if (last.text_size(key) != last_text_size_ || W::varint_size(component) != last_varint_size_)
      return false;
    char* const data = bytes_.data();
    W::put_varint(data + id_at_, id_);
    W::put_varint(data + last_varint_at_, component);
    W::put_bytes(data + last_text_at_, last.text(key), last_text_size_);
    return true;
  }

  // The fields in write()'s order.
  void write_anew() {
    const ElementBytes sizes = element_bytes(keys_, at_);
    const std::size_t entry =
        DecisionVariableRun::kSubscriptsEntryStart.size() + W::varint_size(sizes.json) + sizes.json;
    const std::size_t body = (id_ != 0 ? 1 + W::varint_size(id_) : 0) + middle_.size() +
                             (sizes.packed == 0 ? 0 : detail::nested_size(sizes.packed)) +
                             detail::nested_size(entry) + tail_.size();
    char* const data = bytes_.data();
    char* p = W::put_tag(data, field_, W::kLengthDelimited);
    p = W::put_varint(p, body);
    id_at_ = kNone;
    if (id_ != 0) {
      p = W::put_tag(p, 1, W::kVarint);
      id_at_ = static_cast<std::size_t>(p - data);
      id_size_ = W::varint_size(id_);
      p = W::put_varint(p, id_);
    }
    std::memcpy(p, middle_.data(), middle_.size());
    p += middle_.size();
    if (sizes.packed != 0) {
      p = W::put_tag(p, 5, W::kLengthDelimited);
      p = W::put_varint(p, sizes.packed);
      for (std::size_t k = 0; k < keys_.size(); ++k) {
        last_varint_at_ = static_cast<std::size_t>(p - data);
        p = W::put_varint(p, static_cast<std::uint64_t>(keys_[k].component(at_[k])));
        last_varint_size_ = static_cast<std::size_t>(p - data) - last_varint_at_;
      }
    }
    p = W::put_tag(p, 6, W::kLengthDelimited);
    p = W::put_varint(p, entry);
    std::memcpy(p, DecisionVariableRun::kSubscriptsEntryStart.data(),
                DecisionVariableRun::kSubscriptsEntryStart.size());
    p += DecisionVariableRun::kSubscriptsEntryStart.size();
    p = W::put_varint(p, sizes.json);
    *p++ = '[';
    for (std::size_t k = 0; k < keys_.size(); ++k) {
      if (k > 0) *p++ = ',';
      const std::size_t size = keys_[k].text_size(at_[k]);
      // Texts are padded: a short one is copied as one block, the bytes after it written next.
      std::memcpy(p, keys_[k].text(at_[k]), size <= kBlock ? kBlock : size);
      last_text_at_ = static_cast<std::size_t>(p - data);
      last_text_size_ = size;
      p += size;
    }
    *p++ = ']';
    std::memcpy(p, tail_.data(), tail_.size());
    p += tail_.size();
    size_ = static_cast<std::size_t>(p - data);
  }

  std::uint32_t field_;
  std::string_view middle_;
  std::string_view tail_;
  std::span<const KeyColumn> keys_;
  std::uint64_t id_;
  std::vector<std::size_t> at_;  // each position's key
  std::vector<char> bytes_;
  std::size_t size_ = 0;
  std::size_t id_at_ = kNone;
  std::size_t id_size_ = 0;
  std::size_t last_varint_at_ = 0;
  std::size_t last_varint_size_ = 0;
  std::size_t last_text_at_ = 0;
  std::size_t last_text_size_ = 0;
};

}  // namespace

std::size_t DecisionVariableRun::product_size(std::uint32_t field, std::span<const KeyColumn> keys,
                                              std::uint64_t first_id, std::uint64_t begin,
                                              std::uint64_t end) const {
  if (begin >= end) return 0;
  const std::uint64_t last_id = first_id + (end - 1);
  // Each element's least and most bytes, from each position's narrowest and widest key.
  const std::size_t commas = separators(keys.size());
  std::size_t packed_min = 0, packed_max = 0, json_min = commas, json_max = commas;
  for (const KeyColumn& column : keys) {
    packed_min += column.narrowest_varint();
    packed_max += column.widest_varint();
    json_min += column.shortest_text();
    json_max += column.longest_text();
  }
  auto entry = [](std::size_t json) {
    return kSubscriptsEntryStartSize + W::varint_size(json) + json;
  };
  const auto same_width = [](std::size_t a, std::size_t b) {
    return W::varint_size(a) == W::varint_size(b);
  };
  const std::size_t body_max = body_size(last_id, middle_.size(), packed_max, json_max);
  if (!same_width(packed_min, packed_max) || !same_width(json_min, json_max) ||
      !same_width(entry(json_min), entry(json_max)) ||
      !same_width(body_size(first_id + begin, middle_.size(), packed_min, json_min), body_max)) {
    support::InterruptCountdown countdown;
    std::vector<std::size_t> at = keys_of(keys, begin);
    std::size_t bytes = 0;
    for (std::uint64_t k = begin; k < end; ++k) {
      countdown.tick();
      const ElementBytes sizes = element_bytes(keys, at);
      bytes += size(field, first_id + k, sizes.packed, sizes.json);
      step_keys(keys, at);
    }
    return bytes;
  }
  // Every element's bytes but its id and its keys' texts and varints.
  const std::size_t fixed = W::tag_size(field) + W::varint_size(body_max) + middle_.size() +
                            (packed_min == 0 ? 0 : 1 + W::varint_size(packed_min)) + 1 +
                            W::varint_size(entry(json_min)) + kSubscriptsEntryStartSize +
                            W::varint_size(json_min) + commas + tail_.size();
  std::uint64_t bytes =
      (end - begin) * fixed + detail::id_fields_size(first_id + begin, last_id + 1);
  std::uint64_t stride = 1;
  for (std::size_t p = keys.size(); p-- > 0;) {
    bytes += position_bytes_of_first(keys[p], end, stride) -
             position_bytes_of_first(keys[p], begin, stride);
    stride *= keys[p].size();
  }
  return static_cast<std::size_t>(bytes);
}

char* DecisionVariableRun::write_product(char* out, const char* limit, std::uint32_t field,
                                         std::span<const KeyColumn> keys, std::uint64_t first_id,
                                         std::uint64_t begin, std::uint64_t end) const {
  if (begin >= end) return out;
  support::InterruptCountdown countdown;
  ProductRecord record(field, middle_, tail_, keys, first_id + begin, begin);
  out = record.put(out, limit);
  for (std::uint64_t k = begin + 1; k < end; ++k) {
    countdown.tick();
    record.step();
    out = record.put(out, limit);
  }
  return out;
}

}  // namespace bq::ommx::v1
