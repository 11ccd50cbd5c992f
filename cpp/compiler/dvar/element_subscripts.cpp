#include "compiler/dvar/element_subscripts.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "ommx/wire_writer.h"

namespace bq::compiler {

namespace {

// The longest text of one subscript: an int64 with its sign.
constexpr std::size_t kMaxDigits = 20;
constexpr std::size_t kMaxVarint = 10;

// Subscripts are written as int64, as the message's field holds them.
std::int64_t as_subscript(std::uint64_t value) { return static_cast<std::int64_t>(value); }

}  // namespace

void ElementSubscripts::set_shape_element(std::span<const std::uint64_t> dims, std::uint64_t k) {
  axes_.resize(dims.size());
  for (std::size_t axis = dims.size(); axis-- > 0;) {
    axes_[axis].dim = dims[axis];
    axes_[axis].value = k % dims[axis];
    k /= dims[axis];
  }
  // "[", then each axis's digits and a separator ("," or "]").
  json_.resize(1 + dims.size() * (kMaxDigits + 1) + 1);
  packed_.resize(dims.size() * kMaxVarint);
  json_[0] = '[';
  if (!axes_.empty()) {
    axes_[0].text_begin = 1;
    axes_[0].packed_begin = 0;
  }
  rewrite_axes_from(0);
}

std::size_t ElementSubscripts::advance() {
  std::size_t axis = axes_.size();
  while (axis > 0) {
    Axis& a = axes_[axis - 1];
    if (++a.value < a.dim) break;
    a.value = 0;
    --axis;
  }
  if (axis == axes_.size() && axis > 0 && step_last_axis_in_place()) return axis - 1;
  // A carry (or a wrap to the first element, axis 0) rewrites the axis it stopped at and after.
  const std::size_t first = axis > 0 ? axis - 1 : 0;
  const std::size_t json_size = json_size_, packed_size = packed_size_;
  rewrite_axes_from(first);
  return json_size == json_size_ && packed_size == packed_size_ && !axes_.empty() ? first
                                                                                  : kResized;
}

void ElementSubscripts::write_axes_from(std::size_t axis, char* packed, char* json) const {
  const Axis& a = axes_[axis];
  ommx::WireWriter::put_bytes(packed + a.packed_begin, packed_.data() + a.packed_begin,
                              packed_size_ - a.packed_begin);
  // The closing bracket too: a short copy.
  ommx::WireWriter::put_bytes(json + a.text_begin, json_.data() + a.text_begin,
                              json_size_ - a.text_begin);
}

bool ElementSubscripts::step_last_axis_in_place() {
  Axis& a = axes_.back();
  // Negative as int64 (values from 2^63 up) reads the digits the other way: rewrite those.
  if (as_subscript(a.value) <= 0) return false;
  const std::size_t varint_size = packed_size_ - a.packed_begin;
  if (ommx::WireWriter::varint_size(a.value) != varint_size) return false;
  char* const first = json_.data() + a.text_begin;
  char* digit = json_.data() + a.text_end;
  while (digit != first) {
    --digit;
    if (*digit != '9') {
      ++*digit;
      ommx::WireWriter::put_varint(packed_.data() + a.packed_begin, a.value);
      return true;
    }
    *digit = '0';
  }
  return false;  // all nines: one digit more
}

void ElementSubscripts::rewrite_axes_from(std::size_t first) {
  char* const text = json_.data();
  char* const bytes = packed_.data();
  char* t = first < axes_.size() ? text + axes_[first].text_begin : text + 1;
  char* v = first < axes_.size() ? bytes + axes_[first].packed_begin : bytes;
  for (std::size_t axis = first; axis < axes_.size(); ++axis) {
    if (axis > first) *t++ = ',';
    Axis& a = axes_[axis];
    a.text_begin = static_cast<std::size_t>(t - text);
    t = std::to_chars(t, t + kMaxDigits, as_subscript(a.value)).ptr;
    a.text_end = static_cast<std::size_t>(t - text);
    a.packed_begin = static_cast<std::size_t>(v - bytes);
    v = ommx::WireWriter::put_varint(v, a.value);
  }
  *t++ = ']';
  json_size_ = static_cast<std::size_t>(t - text);
  packed_size_ = static_cast<std::size_t>(v - bytes);
}

void ElementSubscripts::set(std::span<const std::int64_t> subscripts, std::string_view json) {
  axes_.clear();
  json_.assign(json);
  json_size_ = json_.size();
  packed_.resize(subscripts.size() * kMaxVarint);
  char* v = packed_.data();
  for (std::int64_t s : subscripts)
    v = ommx::WireWriter::put_varint(v, static_cast<std::uint64_t>(s));
  packed_size_ = static_cast<std::size_t>(v - packed_.data());
}

}  // namespace bq::compiler
