#include "ommx/decision_variable_run.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ommx/constraint_run.h"
#include "ommx/encode_support.h"
#include "support/interrupt.h"

namespace bq::ommx::v1 {

namespace {

char* put_bytes(char* out, std::string_view bytes) {
  std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}

// The bound field as write_message_field writes it: each end that is not +0.0.
char* put_bound(char* out, const Bound& bound) {
  const std::size_t body =
      detail::double_if_set_size(bound.lower) + detail::double_if_set_size(bound.upper);
  out = WireWriter::put_tag(out, 3, WireWriter::kLengthDelimited);
  out = WireWriter::put_varint(out, body);
  if (!is_default_double(bound.lower)) {
    out = WireWriter::put_tag(out, 1, WireWriter::kFixed64);
    out = WireWriter::put_fixed64(out, bound.lower);
  }
  if (!is_default_double(bound.upper)) {
    out = WireWriter::put_tag(out, 2, WireWriter::kFixed64);
    out = WireWriter::put_fixed64(out, bound.upper);
  }
  return out;
}

// The sum over the values 0, ..., m - 1 of the characters of their decimal texts: each value
// takes one more from each power of 10 it reaches.
std::uint64_t digits_below(std::uint64_t m) {
  std::uint64_t sum = m;
  for (std::uint64_t power = 10; power < m; power *= 10) {
    sum += m - power;
    if (power > UINT64_MAX / 10) break;
  }
  return sum;
}

// The varint bytes and digits of the values 0, ..., m - 1 of one axis.
std::uint64_t axis_bytes_below(std::uint64_t m) {
  return detail::varint_bytes_below(m) + digits_below(m);
}

// The same over the first n elements of a row-major shape, for the axis of `dim` values whose
// value steps every `stride` elements: whole periods, the whole values of the last one, and
// the elements of the value it stops in.
std::uint64_t axis_bytes_of_first(std::uint64_t n, std::uint64_t dim, std::uint64_t stride) {
  const std::uint64_t period = stride * dim;
  const std::uint64_t into = n % period;
  const std::uint64_t value = into / stride;
  return (n / period) * stride * axis_bytes_below(dim) + stride * axis_bytes_below(value) +
         (into % stride) *
             (WireWriter::varint_size(value) + decimal_size(static_cast<std::int64_t>(value)));
}

// One element's whole variable message, with where its id and each axis's varint and digits
// lie: the next element of the shape is mostly the same bytes with its id and its last axis's
// digits stepped in place, and only a change of some width writes the message anew.
class ShapeRecord {
 public:
  ShapeRecord(std::uint32_t field, std::string_view middle, std::string_view tail,
              std::span<const std::uint64_t> dims, std::uint64_t id, std::uint64_t element)
      : field_(field), middle_(middle), tail_(tail), id_(id), axes_(dims.size()) {
    for (std::size_t axis = dims.size(); axis-- > 0;) {
      axes_[axis].dim = dims[axis];
      axes_[axis].value = element % dims[axis];
      element /= dims[axis];
    }
    // The longest message: tag, length, id, the shared fields, each axis's varint and digits
    // with a separator, the fields' tags and lengths; then the room of a last block's copy.
    bytes_.resize(2 * kMaxVarint + 1 + kMaxVarint + middle.size() + tail.size() +
                  dims.size() * (kMaxVarint + kMaxDigits + 1) + 4 * (1 + kMaxVarint) +
                  DecisionVariableRun::kSubscriptsEntryStart.size() + 2 + kBlock);
    write_anew();
  }

  // The next element of the shape (after the last one, the first).
  void step() {
    if (!step_in_place()) write_anew();
  }

  // Copies the message to `out`; nothing at `limit` or past it is written.
  char* put(char* out, const char* limit) const {
    return detail::put_in_blocks<kBlock>(out, limit, bytes_.data(), size_);
  }

 private:
  static constexpr std::size_t kMaxVarint = 10;
  static constexpr std::size_t kMaxDigits = 20;
  static constexpr std::size_t kBlock = 16;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Axis {
    std::uint64_t dim = 0;
    std::uint64_t value = 0;
    std::size_t varint_at = 0;
    std::size_t varint_size = 0;
    std::size_t digits_at = 0;
    std::size_t digits = 0;
  };

  // The id and the axes stepped over the message as it is; false where a width changed (the
  // values are stepped all the same).
  bool step_in_place() {
    char* const data = bytes_.data();
    ++id_;
    bool in_place = id_at_ != kNone && WireWriter::varint_size(id_) == id_size_;
    if (in_place) WireWriter::put_varint(data + id_at_, id_);
    for (std::size_t axis = axes_.size(); axis-- > 0;) {
      Axis& a = axes_[axis];
      if (++a.value < a.dim) return in_place && step_axis(a);
      a.value = 0;
      in_place = in_place && a.varint_size == 1 && a.digits == 1;
      if (in_place) {
        data[a.varint_at] = 0;
        data[a.digits_at] = '0';
      }
    }
    return in_place;
  }

  // An axis one up in place (its value is at least 1), unless its varint or digits widen.
  bool step_axis(const Axis& a) {
    char* const data = bytes_.data();
    if (WireWriter::varint_size(a.value) != a.varint_size) return false;
    WireWriter::put_varint(data + a.varint_at, a.value);
    char* const first = data + a.digits_at;
    for (char* digit = first + a.digits; digit-- != first;) {
      if (*digit != '9') {
        ++*digit;
        return true;
      }
      *digit = '0';
    }
    return false;  // all nines: one digit more
  }

  // The fields in write()'s order.
  void write_anew() {
    std::size_t packed = 0, json = 2 + (axes_.empty() ? 0 : axes_.size() - 1);
    for (Axis& a : axes_) {
      a.varint_size = WireWriter::varint_size(a.value);
      a.digits = decimal_size(static_cast<std::int64_t>(a.value));
      packed += a.varint_size;
      json += a.digits;
    }
    const std::size_t entry =
        DecisionVariableRun::kSubscriptsEntryStart.size() + WireWriter::varint_size(json) + json;
    const std::size_t body = (id_ != 0 ? 1 + WireWriter::varint_size(id_) : 0) + middle_.size() +
                             (packed == 0 ? 0 : detail::nested_size(packed)) +
                             detail::nested_size(entry) + tail_.size();
    char* const data = bytes_.data();
    char* p = WireWriter::put_tag(data, field_, WireWriter::kLengthDelimited);
    p = WireWriter::put_varint(p, body);
    id_at_ = kNone;
    if (id_ != 0) {
      p = WireWriter::put_tag(p, 1, WireWriter::kVarint);
      id_at_ = static_cast<std::size_t>(p - data);
      id_size_ = WireWriter::varint_size(id_);
      p = WireWriter::put_varint(p, id_);
    }
    p = put_bytes(p, middle_);
    if (packed != 0) {
      p = WireWriter::put_tag(p, 5, WireWriter::kLengthDelimited);
      p = WireWriter::put_varint(p, packed);
      for (Axis& a : axes_) {
        a.varint_at = static_cast<std::size_t>(p - data);
        p = WireWriter::put_varint(p, a.value);
      }
    }
    p = WireWriter::put_tag(p, 6, WireWriter::kLengthDelimited);
    p = WireWriter::put_varint(p, entry);
    p = put_bytes(p, DecisionVariableRun::kSubscriptsEntryStart);
    p = WireWriter::put_varint(p, json);
    *p++ = '[';
    for (std::size_t axis = 0; axis < axes_.size(); ++axis) {
      if (axis > 0) *p++ = ',';
      axes_[axis].digits_at = static_cast<std::size_t>(p - data);
      p = std::to_chars(p, p + kMaxDigits, static_cast<std::int64_t>(axes_[axis].value)).ptr;
    }
    *p++ = ']';
    p = put_bytes(p, tail_);
    size_ = static_cast<std::size_t>(p - data);
  }

  std::uint32_t field_;
  std::string_view middle_;
  std::string_view tail_;
  std::uint64_t id_;
  std::vector<Axis> axes_;
  std::vector<char> bytes_;
  std::size_t size_ = 0;
  std::size_t id_at_ = kNone;
  std::size_t id_size_ = 0;
};

}  // namespace

char* DecisionVariableRun::write_shape(char* out, const char* limit, std::uint32_t field,
                                       std::span<const std::uint64_t> dims, std::uint64_t first_id,
                                       std::uint64_t begin, std::uint64_t end) const {
  if (begin >= end) return out;
  support::InterruptCountdown countdown;
  ShapeRecord record(field, middle_, tail_, dims, first_id + begin, begin);
  out = record.put(out, limit);
  for (std::uint64_t k = begin + 1; k < end; ++k) {
    countdown.tick();
    record.step();
    out = record.put(out, limit);
  }
  return out;
}

std::optional<std::size_t> DecisionVariableRun::shape_size(std::uint32_t field,
                                                           std::span<const std::uint64_t> dims,
                                                           std::uint64_t first_id,
                                                           std::uint64_t begin,
                                                           std::uint64_t end) const {
  if (begin >= end) return 0;
  const std::uint64_t last_id = first_id + (end - 1);
  if (dims.empty() || last_id < first_id) return std::nullopt;
  // The largest and smallest of each element's varints and digits, from each axis's ends; the
  // values stay below 2^63, whose texts have no sign.
  std::size_t packed_min = 0, packed_max = 0, digits_min = 0, digits_max = 0;
  std::uint64_t elements = 1;
  for (const std::uint64_t dim : dims) {
    if (dim == 0 || dim - 1 > static_cast<std::uint64_t>(INT64_MAX) ||
        __builtin_mul_overflow(elements, dim, &elements))
      return std::nullopt;
    packed_min += 1;
    digits_min += 1;
    packed_max += WireWriter::varint_size(dim - 1);
    digits_max += decimal_size(static_cast<std::int64_t>(dim - 1));
  }
  // Room for every element's bytes in the sums below.
  if (end > elements || elements > (UINT64_MAX >> 8)) return std::nullopt;
  const std::size_t separators = 2 + (dims.size() - 1);  // the brackets and the commas
  auto entry = [&](std::size_t digits) {
    const std::size_t json = separators + digits;
    return kSubscriptsEntryStartSize + WireWriter::varint_size(json) + json;
  };
  const std::size_t entry_min = entry(digits_min), entry_max = entry(digits_max);
  const auto same_width = [](std::size_t a, std::size_t b) {
    return WireWriter::varint_size(a) == WireWriter::varint_size(b);
  };
  if (!same_width(packed_min, packed_max) ||
      !same_width(separators + digits_min, separators + digits_max) ||
      !same_width(entry_min, entry_max) ||
      !same_width(body_size(first_id + begin, middle_.size(), packed_min, separators + digits_min),
                  body_size(last_id, middle_.size(), packed_max, separators + digits_max)))
    return std::nullopt;
  // Every element's bytes but its id and its axes' varints and digits.
  const std::size_t json_min = separators + digits_min;
  const std::size_t fixed = WireWriter::tag_size(field) +
                            WireWriter::varint_size(body_size(last_id, middle_.size(), packed_max,
                                                              separators + digits_max)) +
                            middle_.size() + 1 + WireWriter::varint_size(packed_min) + 1 +
                            WireWriter::varint_size(entry_min) + kSubscriptsEntryStartSize +
                            WireWriter::varint_size(json_min) + separators + tail_.size();
  std::uint64_t bytes =
      (end - begin) * fixed + detail::id_fields_size(first_id + begin, last_id + 1);
  std::uint64_t stride = 1;
  for (std::size_t axis = dims.size(); axis-- > 0;) {
    bytes += axis_bytes_of_first(end, dims[axis], stride) -
             axis_bytes_of_first(begin, dims[axis], stride);
    stride *= dims[axis];
  }
  return static_cast<std::size_t>(bytes);
}

DecisionVariableRun::DecisionVariableRun(const DecisionVariable& shared) {
  // The same writers as write_fields(DecisionVariable), for the fields the run shares.
  WireWriter kind;
  detail::write_enum_if_set(kind, 2, shared.kind);
  kind_ = kind.take();
  WireWriter bound;
  if (shared.bound) detail::write_message_field(bound, 3, *shared.bound);
  const std::string bound_bytes = bound.take();
  shared_bound_size_ = bound_bytes.size();
  WireWriter name;
  if (shared.name) name.string_field(4, *shared.name);
  name_ = name.take();
  middle_ = kind_ + bound_bytes + name_;
  WireWriter tail;
  if (shared.description) tail.string_field(7, *shared.description);
  if (shared.substituted_value) tail.double_field(8, *shared.substituted_value);
  tail_ = tail.take();
}

DecisionVariableRun::Written DecisionVariableRun::write(WireWriter& out, std::uint32_t field,
                                                        std::uint64_t id,
                                                        std::string_view packed_subscripts,
                                                        std::string_view subscripts_json) const {
  return write_with(out, field, id, nullptr, packed_subscripts, subscripts_json);
}

DecisionVariableRun::Written DecisionVariableRun::write(WireWriter& out, std::uint32_t field,
                                                        std::uint64_t id, const Bound& bound,
                                                        std::string_view packed_subscripts,
                                                        std::string_view subscripts_json) const {
  return write_with(out, field, id, &bound, packed_subscripts, subscripts_json);
}

DecisionVariableRun::Written DecisionVariableRun::write_with(
    WireWriter& out, std::uint32_t field, std::uint64_t id, const Bound* bound,
    std::string_view packed_subscripts, std::string_view subscripts_json) const {
  const std::size_t packed = packed_subscripts.size();
  const std::size_t entry = DecisionVariableRun::kSubscriptsEntryStart.size() +
                            WireWriter::varint_size(subscripts_json.size()) +
                            subscripts_json.size();
  const std::size_t middle = bound ? own_bound_middle_size(*bound) : middle_.size();
  const std::size_t body = body_size(id, middle, packed, subscripts_json.size());

  char* const start = out.claim(WireWriter::tag_size(field) + 10 + body);
  Written written{id, 0, 0, 0, 0, 0, shared_bound_size_};
  char* p = WireWriter::put_tag(start, field, WireWriter::kLengthDelimited);
  p = WireWriter::put_varint(p, body);
  if (id != 0) {
    p = WireWriter::put_tag(p, 1, WireWriter::kVarint);
    written.id_at = static_cast<std::size_t>(p - start);
    p = WireWriter::put_varint(p, id);
  }
  written.bound_at = static_cast<std::size_t>(p - start) + kind_.size();
  if (bound) {
    p = put_bytes(p, kind_);
    written.bound_size = bound_size(*bound);
    p = put_bound(p, *bound);
    p = put_bytes(p, name_);
  } else {
    p = put_bytes(p, middle_);
  }
  if (packed != 0) {
    p = WireWriter::put_tag(p, 5, WireWriter::kLengthDelimited);
    p = WireWriter::put_varint(p, packed);
    written.packed_subscripts_at = static_cast<std::size_t>(p - start);
    p = put_bytes(p, packed_subscripts);
  }
  p = WireWriter::put_tag(p, 6, WireWriter::kLengthDelimited);
  p = WireWriter::put_varint(p, entry);
  p = put_bytes(p, DecisionVariableRun::kSubscriptsEntryStart);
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
  WireWriter::put_bytes(start, start - last.size, last.size);
  WireWriter::put_varint(start + last.id_at, id);
  out.commit(start + last.size);
  last.id = id;
  return start;
}

char* DecisionVariableRun::repeat(WireWriter& out, Written& last, std::uint64_t id,
                                  const Bound& bound) {
  if (bound_size(bound) != last.bound_size) return nullptr;
  char* const start = repeat(out, last, id);
  if (start != nullptr) put_bound(start + last.bound_at, bound);
  return start;
}

}  // namespace bq::ommx::v1
