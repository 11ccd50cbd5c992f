/*
 * Packs an expression node of a simple shape into a small fixed record, and falls back to the
 * address of the node's encoded bytes for the others. `KeptNode::of` chooses the form, `read`
 * unpacks a record into a message, and `length_prefix` gives back the address of the byte form.
 * Both forms use the words `a` and `b`, so `as_bytes` has to be asked before either is
 * interpreted. A record in byte form can be used only while the bytes it points to live.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protobuf/expr_messages.h"

namespace bq::protobuf {

namespace {

bool fits_byte(std::int32_t value) { return value >= 0 && value <= 0xFF; }
bool fits_word(std::uint64_t value) { return value <= UINT32_MAX; }

}  // namespace

// The byte form is built first, so that each test below that meets a value the record has no room
// for can just return it.
KeptNode KeptNode::of(const ExprNodeMsg& node, const std::uint8_t* length_prefix) {
  KeptNode bytes;
  const auto address = reinterpret_cast<std::uintptr_t>(length_prefix);
  bytes.a = static_cast<std::uint32_t>(address);
  bytes.b = static_cast<std::uint32_t>(static_cast<std::uint64_t>(address) >> 32);
  const bool plain = !node.latex.has_value() || node.latex->empty();
  if (!plain || node.text() != nullptr || node.bool_value || node.ref(2) || !node.list(1).empty())
    return bytes;
  KeptNode kept;
  kept.kind = static_cast<std::uint8_t>(node.kind);
  if (node.latex.has_value()) kept.flags |= kLatex;
  kept.literal = node.literal;
  if (node.literal == LiteralCase::Number) {
    // A literal's member has no other field.
    if (node.op != 0 || node.ref(0) || node.ref(1) || !node.list(0).empty() ||
        !fits_byte(node.number_type))
      return bytes;
    kept.small = static_cast<std::uint8_t>(node.number_type);
    // The 64-bit value is split over both words: 0x100000005 gives `a` = 5 and `b` = 1, which
    // `read` joins again.
    kept.a = static_cast<std::uint32_t>(node.number_value);
    kept.b = static_cast<std::uint32_t>(node.number_value >> 32);
    return kept;
  }
  if (node.literal != LiteralCase::None || node.number_type != 0 || node.number_value != 0 ||
      !fits_byte(node.op))
    return bytes;
  const std::span<const std::uint64_t> list = node.list(0);
  if (list.size() == 2) {
    // Packed: no `op`, no second reference, each id below the packed limit.
    const auto ref = node.ref(0);
    const auto below = [](std::uint64_t id) { return id < KeptNode::kPackedLimit; };
    if (node.op != 0 || node.ref(1) || (ref && !below(*ref)) || !below(list[0]) || !below(list[1]))
      return bytes;
    if (ref) kept.flags |= kRef0;
    kept.pack_two_entries(static_cast<std::uint32_t>(ref.value_or(0)),
                          static_cast<std::uint32_t>(list[0]), static_cast<std::uint32_t>(list[1]));
    return kept;
  }
  kept.small = static_cast<std::uint8_t>(node.op);
  // The flag tells a reference to id 0 from no reference, which `a` alone could not.
  if (const auto ref = node.ref(0)) {
    if (!fits_word(*ref)) return bytes;
    kept.flags |= kRef0;
    kept.a = static_cast<std::uint32_t>(*ref);
  }
  if (const auto ref = node.ref(1)) {
    if (!fits_word(*ref)) return bytes;
    kept.flags |= kRef1;
    kept.b = static_cast<std::uint32_t>(*ref);
  }
  if (!list.empty()) {
    // The single entry goes in `b`, the second reference's place, so a node with both stays as
    // bytes.
    if (list.size() != 1 || node.ref(1) || !fits_word(list[0])) return bytes;
    kept.flags |= kEntry;
    kept.b = static_cast<std::uint32_t>(list[0]);
  }
  return kept;
}

const std::uint8_t* KeptNode::length_prefix() const {
  const std::uint64_t address = static_cast<std::uint64_t>(b) << 32 | a;
  return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
}

bool KeptNode::read(ExprNodeMsg& out) const {
  // `out` is untouched here, and the caller has to read the node from its bytes.
  if (as_bytes()) return false;
  out.kind = static_cast<NodeKind>(kind);
  if ((flags & kLatex) != 0) out.latex.set_empty();
  out.literal = literal;
  if (literal == LiteralCase::Number) {
    out.number_type = small;
    out.number_value = static_cast<std::uint64_t>(b) << 32 | a;
    return true;
  }
  out.op = op();
  if ((flags & kRef0) != 0) out.set_ref(0, ref0());
  if ((flags & kRef1) != 0) out.set_ref(1, b);
  if ((flags & (kEntry | kTwoEntries)) != 0) {
    const std::array<std::uint32_t, 2> listed = entries();
    const std::size_t count = (flags & kTwoEntries) != 0 ? 2 : 1;
    out.append_to_list(0, [&](std::vector<std::uint64_t>& values, std::size_t at) {
      values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), listed.begin(),
                    listed.begin() + static_cast<std::ptrdiff_t>(count));
      return true;
    });
  }
  return true;
}

// Records of different forms are unequal without their bytes being read. Two in byte form compare
// by content, so equal bytes at different addresses match.
bool operator==(const KeptNode& x, const KeptNode& y) {
  if (x.as_bytes() != y.as_bytes()) return false;
  if (!x.as_bytes())
    return x.kind == y.kind && x.flags == y.flags && x.small == y.small && x.literal == y.literal &&
           x.a == y.a && x.b == y.b;
  const auto bx = node_in_place(x.length_prefix());
  const auto by = node_in_place(y.length_prefix());
  return std::equal(bx.begin(), bx.end(), by.begin(), by.end());
}

}  // namespace bq::protobuf
