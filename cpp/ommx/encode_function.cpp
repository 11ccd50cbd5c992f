// Encoders of the function messages: Linear, Quadratic, Polynomial and the Function oneof.
//
// Their sizes are computed before writing, so every nested length is written ahead of its
// body and nothing is moved afterwards; linear terms, the bulk of large instances, are
// encoded through one claim of the exact size.
#include <algorithm>
#include <bit>
#include <span>
#include <variant>
#include <vector>

#include "ommx/encode.h"
#include "ommx/encode_support.h"
#include "ommx/messages.h"
#include "support/huge_pages.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::ommx::v1 {

namespace {

using detail::double_if_set_size;
using detail::kDoubleField;
using detail::nested_size;
using detail::write_double_if_set;

using detail::is_nonzero;

std::size_t packed_varints_size(std::span<const std::uint64_t> values) {
  if (values.empty()) return 0;
  // One byte each, and one more for each 7 bits past the first 7 that a value uses (the ids of
  // a million pairs are sized twice). The first pass also finds the widest value, so ids below
  // 2^14 are read once.
  std::uint64_t used = 0;
  std::size_t size = values.size();
  for (const std::uint64_t v : values) {
    used |= v;
    size += is_nonzero(v >> 7);
  }
  for (unsigned bits = 14; bits < std::bit_width(used); bits += 7)
    for (const std::uint64_t v : values) size += is_nonzero(v >> bits);
  return nested_size(size);
}

// The packed rows' and columns' payloads of quadratic terms: the same counts as
// packed_varints_size, both lists in one read of the terms.
struct PairListSizes {
  std::size_t rows = 0;
  std::size_t columns = 0;
};

// The first read is spared when the merge recorded the ids' facts.
PairListSizes pair_list_sizes(const Quadratic& message) {
  const std::span<const std::pair<VariablePair, double>> terms = message.terms;
  PairListSizes sizes{terms.size(), terms.size()};
  std::uint64_t used = 0;
  if (message.id_facts) {
    used = message.id_facts->used;
    sizes.rows += message.id_facts->wide_lows;
    sizes.columns += message.id_facts->wide_highs;
  } else {
    for (const auto& [pair, value] : terms) {
      used |= pair.low | pair.high;
      sizes.rows += is_nonzero(pair.low >> 7);
      sizes.columns += is_nonzero(pair.high >> 7);
    }
  }
  for (unsigned bits = 14; bits < std::bit_width(used); bits += 7) {
    for (const auto& [pair, value] : terms) {
      sizes.rows += is_nonzero(pair.low >> bits);
      sizes.columns += is_nonzero(pair.high >> bits);
    }
  }
  return sizes;
}

// The three packed lists of quadratic terms (none when there are no terms), written in one
// pass over the terms into the room their sizes give: rows, columns, values.
void write_pair_lists(WireWriter& out, std::span<const std::pair<VariablePair, double>> terms,
                      const PairListSizes& sizes) {
  if (terms.empty()) return;
  const std::size_t values_size = 8 * terms.size();
  const std::size_t total =
      nested_size(sizes.rows) + nested_size(sizes.columns) + nested_size(values_size);
  char* const start = out.claim(total);
  const auto header = [](char* at, std::uint32_t field, std::size_t size) {
    return WireWriter::put_varint(WireWriter::put_tag(at, field, WireWriter::kLengthDelimited),
                                  size);
  };
  char* rows = header(start, 1, sizes.rows);
  char* const rows_end = rows + sizes.rows;
  char* columns = header(rows_end, 2, sizes.columns);
  char* const columns_end = columns + sizes.columns;
  char* values = header(columns_end, 3, values_size);
  support::InterruptCountdown countdown;
  for (const auto& [pair, value] : terms) {
    countdown.tick();
    rows = WireWriter::put_varint(rows, pair.low);
    columns = WireWriter::put_varint(columns, pair.high);
    values = WireWriter::put_fixed64(values, value);
  }
  support::check_invariant(rows == rows_end && columns == columns_end &&
                               static_cast<std::size_t>(values - start) == total,
                           "quadratic term lists' sizes differ from their encoding");
  out.commit(values);
}

// A Quadratic body whose lists have those sizes.
std::size_t quadratic_size(const Quadratic& message, const PairListSizes& lists) {
  std::size_t size = message.linear ? nested_size(encoded_size(*message.linear)) : 0;
  if (message.terms.empty()) return size;
  return size + nested_size(lists.rows) + nested_size(lists.columns) +
         nested_size(8 * message.terms.size());
}

// A LinearTerm body: the id (omitted when 0) and the coefficient (omitted when +0.0).
std::size_t term_body_size(const LinearTerm& term) {
  return (term.id == 0 ? 0 : 1 + WireWriter::varint_size(term.id)) +
         double_if_set_size(term.coefficient);
}

std::size_t monomial_body_size(const Monomial& term) {
  return packed_varints_size(term.ids) + double_if_set_size(term.coefficient);
}

// The message a Function holds: its field number and body size (0 fields for unset), and a
// quadratic one's list sizes (taken once: the lists are read in full to size them).
struct FunctionMember {
  std::uint32_t field = 0;
  std::size_t body = 0;
  PairListSizes lists = {};
};

FunctionMember function_member(const Function& message) {
  switch (message.value.index()) {
    case 2:
      return {.field = 2, .body = encoded_size(std::get<2>(message.value))};
    case 3: {
      const Quadratic& quadratic = std::get<3>(message.value);
      const PairListSizes lists = pair_list_sizes(quadratic);
      return {.field = 3, .body = quadratic_size(quadratic, lists), .lists = lists};
    }
    case 4:
      return {.field = 4, .body = encoded_size(std::get<4>(message.value))};
    default:
      return {};
  }
}

// The LinearTerm messages of `terms` from `p`; returns the end of what it wrote.
char* put_linear_terms(char* p, std::span<const LinearTerm> terms,
                       support::InterruptCountdown& countdown) {
  for (const auto& term : terms) {
    countdown.tick();
    *p++ = 0x0a;  // field 1, length-delimited
    char* length = p++;
    char* body = p;
    if (term.id != 0) {
      *p++ = 0x08;
      p = WireWriter::put_varint(p, term.id);
    }
    if (!is_default_double(term.coefficient)) {
      *p++ = 0x11;
      p = WireWriter::put_fixed64(p, term.coefficient);
    }
    *length = static_cast<char>(p - body);  // at most 20 bytes: one length byte
  }
  return p;
}

char* put_linear_constant(char* p, double constant) {
  if (is_default_double(constant)) return p;
  *p++ = 0x11;
  return WireWriter::put_fixed64(p, constant);
}

void write_linear_body(WireWriter& out, const Linear& message, std::size_t size) {
  char* const start = out.claim(size);
  support::InterruptCountdown countdown;
  char* p = put_linear_terms(start, message.terms, countdown);
  p = put_linear_constant(p, message.constant);
  support::check_invariant(static_cast<std::size_t>(p - start) == size,
                           "linear message size differs from its encoding");
  out.commit(p);
}

// A list of terms this long is given back as it is written (8 MiB of terms), a block of terms
// at a time (2 MiB of them): a LinearTerm message takes at most 22 bytes.
constexpr std::size_t kGivenBackTermsFrom = std::size_t{1} << 19;
constexpr std::size_t kTermsABlock = std::size_t{1} << 17;
constexpr std::size_t kLongestTerm = 22;
// The allocator writes its links in the first bytes of a freed block: their page is kept.
constexpr std::size_t kBlockLinks = 64;
constexpr std::uintptr_t kHugePageMask = (std::uintptr_t{2} << 20) - 1;

// The same body, its terms given back as they are written: each block's room is faulted in as
// it comes (not the whole body's at once), and the pages of the terms written before it are
// moved into the room ahead (or given back), so that the body's pages reuse them. The terms are
// dropped after.
void write_linear_body_giving_back(WireWriter& out, Linear& message, std::size_t size) {
  out.make_room(size);
  const std::span<const LinearTerm> terms = message.terms;
  // The terms up to here are given up: the first bytes (the allocator's links) are kept.
  const char* given = reinterpret_cast<const char*>(terms.data()) + kBlockLinks;
  support::InterruptCountdown countdown;
  std::size_t left = size;
  for (std::size_t first = 0; first < terms.size(); first += kTermsABlock) {
    const auto block = terms.subspan(first, std::min(kTermsABlock, terms.size() - first));
    char* const start = out.claim(std::min(left, kLongestTerm * block.size()));
    char* const end = put_linear_terms(start, block, countdown);
    left -= std::min(left, static_cast<std::size_t>(end - start));
    out.commit(end);
    const char* const read = reinterpret_cast<const char*>(block.data() + block.size());
    const std::span<char> room = out.room_ahead();
    support::give_read_pages_to(given, static_cast<std::size_t>(read - given), room.data(),
                                room.size());
    // Up to the last whole huge page before `read`; the rest of it goes with the next block.
    const auto read_page = reinterpret_cast<std::uintptr_t>(read) & ~kHugePageMask;
    if (read_page > reinterpret_cast<std::uintptr_t>(given))
      given = reinterpret_cast<const char*>(read_page);
  }
  char* const start = out.claim(left);
  char* const end = put_linear_constant(start, message.constant);
  support::check_invariant(static_cast<std::size_t>(end - start) == left,
                           "linear message size differs from its encoding");
  out.commit(end);
  std::vector<LinearTerm>().swap(message.terms);
}

void write_quadratic(WireWriter& out, const Quadratic& message, const PairListSizes& lists) {
  write_pair_lists(out, message.terms, lists);
  if (message.linear) {
    const std::size_t size = encoded_size(*message.linear);
    out.message_header(4, size);
    write_linear_body(out, *message.linear, size);
  }
}

void write_function_member(WireWriter& out, const Function& message, FunctionMember member) {
  out.message_header(member.field, member.body);
  switch (member.field) {
    case 2:
      write_linear_body(out, std::get<2>(message.value), member.body);
      break;
    case 3:
      write_quadratic(out, std::get<3>(message.value), member.lists);
      break;
    case 4:
      write_fields(out, std::get<4>(message.value));
      break;
  }
}

}  // namespace

std::size_t encoded_size(const Linear& message) {
  std::size_t size = double_if_set_size(message.constant);
  for (const auto& term : message.terms) size += 2 + term_body_size(term);
  return size;
}

std::size_t encoded_size(const Quadratic& message) {
  return quadratic_size(message, pair_list_sizes(message));
}

std::size_t encoded_size(const Polynomial& message) {
  std::size_t size = 0;
  for (const auto& term : message.terms) size += nested_size(monomial_body_size(term));
  return size;
}

std::size_t encoded_size(const Function& message) {
  if (message.value.index() == 1) return kDoubleField;
  const FunctionMember member = function_member(message);
  return member.field == 0 ? 0 : nested_size(member.body);
}

void write_fields(WireWriter& out, const Linear& message) {
  write_linear_body(out, message, encoded_size(message));
}

void write_fields(WireWriter& out, const Quadratic& message) {
  write_quadratic(out, message, pair_list_sizes(message));
}

void write_fields(WireWriter& out, const Polynomial& message) {
  for (const auto& term : message.terms) {
    support::poll_interrupt();
    out.message_header(1, monomial_body_size(term));
    out.packed_uint64_field(1, term.ids);
    write_double_if_set(out, 2, term.coefficient);
  }
}

void write_fields(WireWriter& out, const Function& message) {
  // A member of a oneof is written even when it holds its default value.
  if (message.value.index() == 1) {
    out.double_field(1, std::get<1>(message.value));
    return;
  }
  const FunctionMember member = function_member(message);
  if (member.field != 0) write_function_member(out, message, member);
}

namespace detail {

void write_message_field(WireWriter& out, std::uint32_t field, const Linear& message) {
  const std::size_t size = encoded_size(message);
  out.message_header(field, size);
  write_linear_body(out, message, size);
}

void write_message_field(WireWriter& out, std::uint32_t field, const Function& message) {
  if (message.value.index() == 1) {
    out.message_header(field, kDoubleField);
    out.double_field(1, std::get<1>(message.value));
    return;
  }
  const FunctionMember member = function_member(message);
  out.message_header(field, member.field == 0 ? 0 : nested_size(member.body));
  if (member.field != 0) write_function_member(out, message, member);
}

std::size_t room_for_giving_back(const Function& message) {
  const auto* linear = std::get_if<Linear>(&message.value);
  if (linear == nullptr || linear->terms.size() < kGivenBackTermsFrom) return 0;
  return linear->terms.size() * sizeof(LinearTerm) + 2 * (kHugePageMask + 1);
}

void write_message_field_giving_back(WireWriter& out, std::uint32_t field, Function& message) {
  auto* linear = std::get_if<Linear>(&message.value);
  if (linear == nullptr || linear->terms.size() < kGivenBackTermsFrom) {
    write_message_field(out, field, message);
    return;
  }
  const std::size_t body = encoded_size(*linear);
  out.message_header(field, nested_size(body));
  out.message_header(2, body);
  write_linear_body_giving_back(out, *linear, body);
}

}  // namespace detail

std::string encode(const Linear& message) { return detail::encode_message(message); }
std::string encode(const Quadratic& message) { return detail::encode_message(message); }
std::string encode(const Polynomial& message) { return detail::encode_message(message); }
std::string encode(const Function& message) { return detail::encode_message(message); }

}  // namespace bq::ommx::v1
