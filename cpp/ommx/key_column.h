// The keys one position of a keyed variable family's product takes, in their order, as the
// elements' messages carry them: each key's JSON text and its subscript component. The bytes
// both take are summed over the keys before each one, so that the bytes of any stretch of the
// product's elements follow from each position's sums without stepping through the elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bq::ommx::v1 {

class KeyColumn {
 public:
  // At least this many bytes can be read from any key's text on (the last one's padded).
  static constexpr std::size_t kPadding = 32;

  KeyColumn() = default;
  void reserve(std::size_t keys, std::size_t text_bytes);
  // The next key.
  void add(std::string_view text, std::int64_t component);

  std::size_t size() const { return components_.size(); }
  const char* text(std::size_t key) const { return texts_.data() + starts_[key]; }
  std::size_t text_size(std::size_t key) const { return starts_[key + 1] - starts_[key]; }
  std::int64_t component(std::size_t key) const { return components_[key]; }
  // The bytes of the texts and of the components' varints of the keys before `key`
  // (key <= size()).
  std::uint64_t bytes_before(std::size_t key) const { return bytes_before_[key]; }

  // Over all keys (0 without any).
  std::size_t shortest_text() const { return shortest_text_; }
  std::size_t longest_text() const { return longest_text_; }
  std::size_t narrowest_varint() const { return narrowest_varint_; }
  std::size_t widest_varint() const { return widest_varint_; }

 private:
  std::string texts_ = std::string(kPadding, '\0');  // the texts, then kPadding bytes
  std::vector<std::size_t> starts_ = {0};
  std::vector<std::int64_t> components_;
  std::vector<std::uint64_t> bytes_before_ = {0};
  std::size_t shortest_text_ = 0;
  std::size_t longest_text_ = 0;
  std::size_t narrowest_varint_ = 0;
  std::size_t widest_varint_ = 0;
};

}  // namespace bq::ommx::v1
