/*
 * Replaces and empties the fields of a node record, finds an encoded node behind its length
 * prefix, and hashes records. Both lists share one vector split at `first_list_size_`, so a change
 * to the vector must keep that split in step. Records that compare equal hash equal.
 */
#include "protobuf/expr_messages.h"

#include "support/hash.h"

namespace bq::protobuf {

// A node list holds one record per node: decoding large expressions is bound by their size.
static_assert(sizeof(void*) != 8 || sizeof(ExprNodeMsg) <= 112, "keep node records tight");

namespace {

std::size_t hash_text(const std::string* text) {
  return text ? support::hash_bytes(*text) : 0x51ed27u;
}

std::size_t hash_optional_text(const std::optional<std::string>& text) {
  return hash_text(text ? &*text : nullptr);
}

}  // namespace

// The other list stays as it was: with [1, 2] and [9], setting slot 0 to [5] leaves 5, 9 and a
// split of 1. `values` must not view this node's own lists, as the erase comes first.
void ExprNodeMsg::set_list(std::size_t slot, std::span<const std::uint64_t> values) {
  const auto first_end = list_values_.begin() + first_list_size_;
  if (slot == 0) {
    list_values_.erase(list_values_.begin(), first_end);
    list_values_.insert(list_values_.begin(), values.begin(), values.end());
    first_list_size_ = static_cast<std::uint32_t>(values.size());
  } else {
    list_values_.erase(first_end, list_values_.end());
    list_values_.insert(list_values_.end(), values.begin(), values.end());
  }
}

void ExprNodeMsg::clear_member_fields() {
  literal = LiteralCase::None;
  bool_value = false;
  presence_ = 0;
  op = 0;
  number_type = 0;
  // Zeroed along with the vector, or `list` would span more than is left.
  first_list_size_ = 0;
  number_value = 0;
  for (std::uint64_t& value : ref_values_) value = 0;
  list_values_.clear();
  text_.clear();
}

std::span<const std::uint8_t> node_in_place(const std::uint8_t* at) {
  std::size_t length = 0;
  // Seven bits a byte, low group first: AC 02 gives 44 + (2 << 7) = 300. The loop relies on a
  // prefix already checked.
  for (unsigned shift = 0;; shift += 7) {
    const std::uint8_t byte = *at++;
    length |= static_cast<std::size_t>(byte & 0x7Fu) << shift;
    if ((byte & 0x80u) == 0) break;
  }
  return {at, length};
}

std::size_t hash_value(const ExprNodeMsg& node) {
  using support::hash_combine;
  std::size_t h =
      hash_combine(static_cast<std::size_t>(node.kind), static_cast<std::uint32_t>(node.op));
  for (std::size_t slot = 0; slot < 3; ++slot) {
    const auto ref = node.ref(slot);
    // An absent reference gives 0, a present 0 gives 1.
    h = hash_combine(h, ref ? *ref * 2 + 1 : 0);
  }
  for (std::size_t slot = 0; slot < 2; ++slot) {
    const auto list = node.list(slot);
    // The length separates [1], [2] from [1, 2], [].
    h = hash_combine(h, list.size());
    for (const std::uint64_t id : list) h = hash_combine(h, id);
  }
  h = hash_combine(h, hash_text(node.text()));
  h = hash_combine(h, static_cast<std::size_t>(node.literal));
  h = hash_combine(h, node.number_value ^ static_cast<std::uint32_t>(node.number_type));
  h = hash_combine(h, node.bool_value ? 1 : 0);
  // Absent and present-but-empty settings hash alike, though `==` tells them apart.
  if (!node.latex->empty()) {
    const LatexMetadataMsg& latex = node.latex.value();
    h = hash_combine(h, hash_optional_text(latex.custom_latex));
    if (latex.set_style) {
      h = hash_combine(h, hash_optional_text(latex.set_style->element) +
                              static_cast<std::uint32_t>(latex.set_style->kind));
    }
    for (const std::int32_t style : latex.subscript_styles) {
      h = hash_combine(h, static_cast<std::uint32_t>(style));
    }
  }
  return h;
}

}  // namespace bq::protobuf
