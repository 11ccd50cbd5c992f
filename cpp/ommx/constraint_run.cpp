#include "ommx/constraint_run.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <numeric>
#include <optional>

#include "ommx/encode_support.h"
#include "ommx/wire_writer.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::ommx::v1 {

namespace {

using W = WireWriter;

// Keys up to this long keep a parameter entry's lengths one byte wide: the key's field, the
// value's tag and length and the longest integer's 20 characters stay below 128 bytes.
constexpr std::size_t kLongestKey = 64;
// The bytes of a term are at most 20 (an id's tag and varint, a coefficient): one length byte.

std::size_t varint_size(std::uint64_t value) { return W::varint_size(value); }

std::uint8_t width(std::size_t length) { return static_cast<std::uint8_t>(varint_size(length)); }

// The bytes a term's body takes: its id unless 0, its coefficient unless +0.0.
std::size_t term_body(const LinearTerm& term) {
  return (term.id == 0 ? 0 : 1 + varint_size(term.id)) +
         (is_default_double(term.coefficient) ? 0 : 9);
}

// Ends a length-delimited body that starts at `body`, behind room of `reserved` bytes for its
// length, and ends at `end`: writes the length there, first moving the body on when its
// length is wider (`reserved` is the narrowest of a stretch, so it never is narrower); returns
// the body's new end.
char* close_length(char* body, std::size_t reserved, char* end) {
  const auto length = static_cast<std::size_t>(end - body);
  const std::size_t wide = varint_size(length);
  if (wide != reserved) [[unlikely]] {
    std::memmove(body + (wide - reserved), body, length);
    body += wide - reserved;
  }
  W::put_varint(body - wide, length);
  return body + length;
}

using detail::is_nonzero;

// The constraints whose lists one chunk of a flat count reads: some hundreds of kilobytes.
constexpr std::size_t kChunk = std::size_t{1} << 14;

// The sums of a stretch's variable parts, over its flat lists, each in passes the compiler runs
// on several values at once, and what bounds one constraint's share of them.
struct FlatSums {
  std::uint64_t bytes = 0;
  std::uint64_t widest = 0;  // every value's bits ored: at least the largest
};

// The terms' bodies: a tag and a varint for an id but 0 (one byte more for each 7 bits past the
// first 7), a tag and 8 bytes for a coefficient but +0.0.
FlatSums term_sums(std::span<const LinearTerm> terms) {
  FlatSums sums;
  for (const LinearTerm& term : terms) {
    sums.widest |= term.id;
    sums.bytes += 2 * is_nonzero(term.id) + is_nonzero(term.id >> 7) +
                  9 * is_nonzero(std::bit_cast<std::uint64_t>(term.coefficient));
  }
  for (unsigned bits = 14; bits < std::bit_width(sums.widest); bits += 7)
    for (const LinearTerm& term : terms) sums.bytes += is_nonzero(term.id >> bits);
  return sums;
}

// The subscripts' varints and decimal digits, none of them negative (else none: a sign and
// ten varint bytes are left to the count of each constraint).
std::optional<FlatSums> cell_sums(std::span<const std::int64_t> cells) {
  FlatSums sums;
  for (const std::int64_t cell : cells) {
    const auto value = static_cast<std::uint64_t>(cell);
    sums.widest |= value;
    sums.bytes += 2 + is_nonzero(value >> 7);
  }
  if (sums.widest >> 63 != 0) return std::nullopt;
  for (unsigned bits = 14; bits < std::bit_width(sums.widest); bits += 7)
    for (const std::int64_t cell : cells)
      sums.bytes += is_nonzero(static_cast<std::uint64_t>(cell) >> bits);
  // One digit more from each power of ten a value reaches: power - 1 - value is then negative.
  for (std::uint64_t power = 10; power <= sums.widest; power *= 10) {
    for (const std::int64_t cell : cells)
      sums.bytes += (power - 1 - static_cast<std::uint64_t>(cell)) >> 63;
    if (power > UINT64_MAX / 10) break;
  }
  return sums;
}

}  // namespace

ConstraintRun::LabelEntries::LabelEntries(const ConstraintRun& run, std::size_t constraints) {
  if (run.labels_.empty()) return;
  columns_.resize(run.labels_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const LabelColumn& labels = run.labels_[i];
    if (labels.texts == nullptr || labels.starts.empty()) continue;
    const std::size_t count = std::min(labels.starts.size() - 1, labels.components.size());
    if (count > constraints / kConstraintsPerLabel) continue;
    Column& column = columns_[i];
    const Piece& key = run.key_fields_[i];
    column.starts.reserve(count + 1);
    column.starts.push_back(0);
    column.cell_bytes.reserve(count);
    for (std::size_t p = 0; p < count; ++p) {
      const std::size_t start = labels.starts[p];
      const std::size_t size = labels.starts[p + 1] - start;
      // One length byte each: writes() kept the texts short enough beside their key.
      column.bytes += '\x2a';
      column.bytes += static_cast<char>(key.size + 1 + size);
      column.bytes.append(key.data(), key.size);
      column.bytes += static_cast<char>(size);
      column.bytes.append(labels.texts + start, size);
      column.starts.push_back(column.bytes.size());
      column.cell_bytes.push_back(size +
                                  varint_size(static_cast<std::uint64_t>(labels.components[p])));
    }
    column.bytes.append(kBlock, '\0');
    column.prepared = true;
  }
}

char* ConstraintRun::LabelEntries::put(char* out, std::size_t i, std::size_t label,
                                       const char* limit) const {
  const Column& column = columns_[i];
  const std::size_t start = column.starts[label];
  const std::size_t size = column.starts[label + 1] - start;
  if (size <= kBlock && limit - out >= static_cast<std::ptrdiff_t>(kBlock))
    std::memcpy(out, column.bytes.data() + start, kBlock);
  else
    std::memcpy(out, column.bytes.data() + start, size);
  return out + size;
}

std::size_t decimal_size(std::int64_t value) {
  static constexpr std::uint64_t kPowers[20] = {1ull,
                                                10ull,
                                                100ull,
                                                1000ull,
                                                10000ull,
                                                100000ull,
                                                1000000ull,
                                                10000000ull,
                                                100000000ull,
                                                1000000000ull,
                                                10000000000ull,
                                                100000000000ull,
                                                1000000000000ull,
                                                10000000000000ull,
                                                100000000000000ull,
                                                1000000000000000ull,
                                                10000000000000000ull,
                                                100000000000000000ull,
                                                1000000000000000000ull,
                                                10000000000000000000ull};
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  // log10 from log2 (1233 / 4096 is just above log10(2)), corrected by one comparison.
  const auto estimate =
      static_cast<std::size_t>(((64 - __builtin_clzll(magnitude | 1)) * 1233) >> 12);
  const std::size_t digits = estimate + (estimate < 20 && magnitude >= kPowers[estimate] ? 1 : 0);
  return (digits == 0 ? 1 : digits) + (value < 0 ? 1 : 0);
}

std::size_t ConstraintRun::longest_label(std::size_t key) {
  // An entry of the key's field (a tag, a length, the key) and the value's tag, length and
  // text takes one length byte up to 127 bytes.
  return key > 123 ? 0 : 123 - key;
}

bool ConstraintRun::writes(const Layout& layout) {
  if (!layout.labels.empty() && layout.labels.size() != layout.keys.size()) return false;
  for (std::size_t i = 0; i < layout.keys.size(); ++i) {
    const std::size_t key = layout.keys[i].size();
    if (key > kLongestKey) return false;
    if (!layout.labels.empty() && layout.labels[i].texts != nullptr &&
        layout.labels[i].longest > longest_label(key))
      return false;
  }
  return true;
}

std::size_t ConstraintRun::cell_bytes(std::size_t i, std::int64_t cell) const {
  if (!labels_.empty() && labels_[i].texts != nullptr) {
    const LabelColumn& labels = labels_[i];
    const auto p = static_cast<std::size_t>(cell);
    return labels.starts[p + 1] - labels.starts[p] +
           varint_size(static_cast<std::uint64_t>(labels.components[p]));
  }
  return decimal_size(cell) + varint_size(static_cast<std::uint64_t>(cell));
}

ConstraintRun::CellBytes ConstraintRun::label_cell_bytes(std::span<const std::int64_t> cells,
                                                         const LabelEntries& entries) const {
  CellBytes out;
  out.least = SIZE_MAX;
  for (std::size_t at = 0; at < cells.size(); at += arity_) {
    std::size_t one = 0;
    for (std::size_t i = 0; i < arity_; ++i)
      one += entries.prepared(i) ? entries.cell_bytes(i, static_cast<std::size_t>(cells[at + i]))
                                 : cell_bytes(i, cells[at + i]);
    out.bytes += one;
    out.least = std::min(out.least, one);
    out.most = std::max(out.most, one);
  }
  return out;
}

ConstraintRun::Piece ConstraintRun::piece(std::string bytes) {
  const std::size_t size = bytes.size();
  if (size > kBlock) return Piece{.block = {}, .longer = std::move(bytes), .size = size};
  Piece out{.block = {}, .longer = {}, .size = size};
  std::memcpy(out.block.data(), bytes.data(), size);
  return out;
}

char* ConstraintRun::put(char* out, const Piece& piece, const char* limit) {
  if (piece.size <= kBlock && limit - out >= static_cast<std::ptrdiff_t>(kBlock))
    std::memcpy(out, piece.block.data(), kBlock);  // one block, without a call
  else
    std::memcpy(out, piece.data(), piece.size);
  return out + piece.size;
}

ConstraintRun::ConstraintRun(std::uint32_t field, const Layout& layout)
    : field_(field),
      arity_(layout.keys.size()),
      linear_(layout.linear),
      constant_(layout.constant),
      terms_(layout.linear ? layout.terms : 0),
      equality_(static_cast<std::uint64_t>(static_cast<std::int32_t>(layout.equality))) {
  support::check_invariant(writes(layout), "a constraint run of keys too long for it");
  // A varint field's bytes: its tag byte and the varint.
  auto varint_field = [](char tag, std::uint64_t value) {
    std::string bytes(11, '\0');
    bytes[0] = tag;
    bytes.resize(static_cast<std::size_t>(W::put_varint(bytes.data() + 1, value) - bytes.data()));
    return bytes;
  };
  std::string head(5, '\0');
  head.resize(
      static_cast<std::size_t>(W::put_tag(head.data(), field, W::kLengthDelimited) - head.data()));
  head_ = piece(std::move(head));
  equality_field_ = piece(equality_ != 0 ? varint_field(0x10, equality_) : std::string());
  std::string constant;
  if (linear_ && !is_default_double(constant_)) {
    constant.resize(9);
    constant[0] = 0x11;
    W::put_fixed64(constant.data() + 1, constant_);
  }
  constant_field_ = piece(std::move(constant));
  labels_.assign(layout.labels.begin(), layout.labels.end());
  for (const std::string& key : layout.keys) {
    // The entry's key (field 1) and its value's tag (field 2).
    key_fields_.push_back(
        piece(std::string(1, '\x0a') + static_cast<char>(key.size()) + key + '\x12'));
  }
  key_order_.resize(arity_);
  std::iota(key_order_.begin(), key_order_.end(), std::size_t{0});
  // The parameters are a map written in key order.
  std::sort(key_order_.begin(), key_order_.end(),
            [&](std::size_t a, std::size_t b) { return layout.keys[a] < layout.keys[b]; });
  name_field_ = piece(varint_field(0x32, layout.name.size()) + std::string(layout.name));

  // Each term's tag and length byte; the constant.
  linear_fixed_ = 2 * terms_ + constant_field_.size;
  // The linear message's tag, or a whole constant function.
  function_fixed_ = linear_ ? 1 : 9;
  // The equality, the function's tag, each parameter entry's tag, length and text length
  // around its key and value, the name, the packed subscripts' tag and length.
  body_fixed_ = equality_field_.size + 1 + name_field_.size + (arity_ > 0 ? 2 : 0);
  for (const Piece& key : key_fields_) body_fixed_ += 3 + key.size;
}

std::optional<ConstraintRun::Count> ConstraintRun::count_flat(const Columns& columns,
                                                              std::size_t first,
                                                              std::size_t end) const {
  const std::size_t n = end - first;
  // A chunk at a time, whose lists the passes after the first read from the cache; Ctrl-C
  // polled between chunks.
  FlatSums cells, terms;
  // Of labels: one constraint's cells at their least and at their most.
  CellBytes labels{.bytes = 0, .least = SIZE_MAX, .most = 0};
  const LabelEntries entries(*this, labels_.empty() ? 0 : n);
  for (std::size_t at = first; at < end; at += kChunk) {
    support::poll_interrupt();
    const std::size_t count = std::min(kChunk, end - at);
    const std::span<const std::int64_t> chunk = columns.cells.subspan(at * arity_, count * arity_);
    if (labels_.empty()) {
      const auto chunk_cells = cell_sums(chunk);
      if (!chunk_cells) return std::nullopt;
      cells.bytes += chunk_cells->bytes;
      cells.widest |= chunk_cells->widest;
    } else {
      const CellBytes chunk_labels = label_cell_bytes(chunk, entries);
      cells.bytes += chunk_labels.bytes;
      labels.least = std::min(labels.least, chunk_labels.least);
      labels.most = std::max(labels.most, chunk_labels.most);
    }
    const FlatSums chunk_terms =
        term_sums(columns.terms.subspan((at - columns.terms_first) * terms_, count * terms_));
    terms.bytes += chunk_terms.bytes;
    terms.widest |= chunk_terms.widest;
  }
  std::uint64_t low_id = 0, high_id = 0, ids = 0;
  if (columns.ids.empty()) {
    low_id = columns.first_id + first;
    high_id = columns.first_id + (end - 1);
    ids = detail::id_fields_size(low_id, high_id + 1);
  } else {
    // Ascending: the ends bound them.
    low_id = columns.ids[first];
    high_id = columns.ids[end - 1];
    for (const std::uint64_t id : columns.ids.subspan(first, n))
      ids += 2 * is_nonzero(id) + (varint_size(id) - 1);
  }
  // One constraint's lengths at their least and at their most: the same widths, or the
  // constraints are counted one by one.
  const std::size_t term_most = 1 + varint_size(terms.widest) + 9;
  const std::size_t cells_least = labels_.empty() ? 2 * arity_ : labels.least;
  const std::size_t cells_most =
      labels_.empty() ? arity_ * (varint_size(cells.widest) +
                                  decimal_size(static_cast<std::int64_t>(cells.widest)))
                      : labels.most;
  auto function = [&](std::size_t linear) {
    return linear_ ? function_fixed_ + varint_size(linear) + linear : function_fixed_;
  };
  const std::size_t linear_least = linear_fixed_, linear_most = linear_fixed_ + terms_ * term_most;
  const std::size_t function_least = function(linear_least), function_most = function(linear_most);
  const std::size_t body_least = body_fixed_ + (low_id == 0 ? 0 : 1 + varint_size(low_id)) +
                                 varint_size(function_least) + function_least + cells_least;
  const std::size_t body_most = body_fixed_ + 1 + varint_size(high_id) +
                                varint_size(function_most) + function_most + cells_most;
  if (width(linear_least) != width(linear_most) || width(function_least) != width(function_most) ||
      width(body_least) != width(body_most))
    return std::nullopt;
  Count out;
  out.linear_width = width(linear_least);
  out.function_width = width(function_least);
  out.body_width = width(body_least);
  const std::size_t each = head_.size + out.body_width + body_fixed_ + out.function_width +
                           function_fixed_ + (linear_ ? out.linear_width + linear_fixed_ : 0);
  out.bytes = n * each + ids + terms.bytes + cells.bytes;
  return out;
}

ConstraintRun::Count ConstraintRun::count(const Columns& columns, std::size_t first,
                                          std::size_t end) const {
  if (first >= end) return {};
  if (auto flat = count_flat(columns, first, end)) return *flat;
  support::InterruptCountdown countdown;
  Count out;
  std::uint8_t linear_width = 10, function_width = 10, body_width = 10;
  const LinearTerm* term = columns.terms.data() + (first - columns.terms_first) * terms_;
  const std::int64_t* cell = columns.cells.data() + first * arity_;
  std::size_t bytes = 0;
  for (std::size_t k = first; k < end; ++k) {
    countdown.tick();
    std::size_t function = function_fixed_;
    if (linear_) {
      std::size_t linear = linear_fixed_;
      for (const LinearTerm* stop = term + terms_; term != stop; ++term) linear += term_body(*term);
      linear_width = std::min(linear_width, width(linear));
      function += varint_size(linear) + linear;
    }
    const std::uint64_t id = columns.ids.empty() ? columns.first_id + k : columns.ids[k];
    std::size_t body =
        body_fixed_ + (id == 0 ? 0 : 1 + varint_size(id)) + varint_size(function) + function;
    function_width = std::min(function_width, width(function));
    for (std::size_t i = 0; i < arity_; ++i, ++cell) body += cell_bytes(i, *cell);
    body_width = std::min(body_width, width(body));
    bytes += varint_size(body) + body;
  }
  out.bytes = bytes + (end - first) * head_.size;
  if (end > first) {
    out.linear_width = linear_width;
    out.function_width = function_width;
    out.body_width = body_width;
  }
  return out;
}

char* ConstraintRun::write(char* p, const Columns& columns, std::size_t first, std::size_t end,
                           const Count& count) const {
  support::InterruptCountdown countdown;
  const char* const limit = p + count.bytes;
  const std::size_t linear_width = count.linear_width;
  const std::size_t function_width = count.function_width;
  const std::size_t body_width = count.body_width;
  const LinearTerm* term = columns.terms.data() + (first - columns.terms_first) * terms_;
  const std::int64_t* cell = columns.cells.data() + first * arity_;
  const LabelEntries entries(*this, end - first);
  for (std::size_t k = first; k < end; ++k, cell += arity_) {
    countdown.tick();
    p = put(p, head_, limit);
    char* const body = p + body_width;
    p = body;
    if (const std::uint64_t id = columns.ids.empty() ? columns.first_id + k : columns.ids[k]) {
      *p++ = 0x08;
      p = W::put_varint(p, id);
    }
    p = put(p, equality_field_, limit);
    *p++ = 0x1a;
    char* const function = p + function_width;
    p = function;
    if (linear_) {
      *p++ = 0x12;
      char* const linear = p + linear_width;
      p = linear;
      for (const LinearTerm* stop = term + terms_; term != stop; ++term) {
        *p++ = 0x0a;
        char* const length = p++;
        if (term->id != 0) {
          *p++ = 0x08;
          p = W::put_varint(p, term->id);
        }
        if (!is_default_double(term->coefficient)) {
          *p++ = 0x11;
          p = W::put_fixed64(p, term->coefficient);
        }
        *length = static_cast<char>(p - length - 1);
      }
      p = put(p, constant_field_, limit);
      p = close_length(linear, linear_width, p);
    } else {
      *p++ = 0x09;
      p = W::put_fixed64(p, constant_);
    }
    p = close_length(function, function_width, p);
    for (const std::size_t position : key_order_) {
      if (entries.prepared(position)) {
        p = entries.put(p, position, static_cast<std::size_t>(cell[position]), limit);
        continue;
      }
      *p++ = 0x2a;
      char* const entry = p++;
      p = put(p, key_fields_[position], limit);
      char* const text = p++;
      if (labels_.empty() || labels_[position].texts == nullptr) {
        p = std::to_chars(p, p + 20, cell[position]).ptr;
      } else {
        const LabelColumn& labels = labels_[position];
        const auto label = static_cast<std::size_t>(cell[position]);
        const std::size_t start = labels.starts[label];
        const std::size_t size = labels.starts[label + 1] - start;
        // As a piece is put: one block where the stretch has room past the text.
        if (size <= kBlock && limit - p >= static_cast<std::ptrdiff_t>(kBlock))
          std::memcpy(p, labels.texts + start, kBlock);
        else
          std::memcpy(p, labels.texts + start, size);
        p += size;
      }
      *text = static_cast<char>(p - text - 1);
      *entry = static_cast<char>(p - entry - 1);
    }
    p = put(p, name_field_, limit);
    if (arity_ > 0) {
      *p++ = 0x42;
      char* const packed = p++;
      for (std::size_t i = 0; i < arity_; ++i) {
        const bool label = !labels_.empty() && labels_[i].texts != nullptr;
        const std::int64_t component =
            label ? labels_[i].components[static_cast<std::size_t>(cell[i])] : cell[i];
        p = W::put_varint(p, static_cast<std::uint64_t>(component));
      }
      *packed = static_cast<char>(p - packed - 1);
    }
    p = close_length(body, body_width, p);
  }
  return p;
}

}  // namespace bq::ommx::v1
