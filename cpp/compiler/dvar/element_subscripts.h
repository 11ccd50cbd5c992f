// The subscripts of one element of a variable family in the two forms its message carries:
// packed varints (the subscripts field) and JSON text (the "subscripts" parameter). The elements
// of a shape family are stepped through in place: a step rewrites only the axes it changed, and
// mostly it just adds one to the last axis's digits and varint.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bq::compiler {

class ElementSubscripts {
 public:
  // Element `k`, counted in row-major order, of the shape `dims`.
  void set_shape_element(std::span<const std::uint64_t> dims, std::uint64_t k);
  // Where an element's subscripts take other sizes than the one's before it.
  static constexpr std::size_t kResized = static_cast<std::size_t>(-1);
  // The element after the current one of the shape last set (after the last one, the first).
  // When its packed subscripts and their text keep their sizes, the first axis that changed
  // (mostly the last one): the previous element's message, with write_axes_from() of that axis
  // over its copy, is then this one's. Otherwise kResized.
  std::size_t advance();
  // The varints and digits of the axes from `axis` on over the packed subscripts at `packed`
  // and the JSON text at `json` of an element whose axes before it and whose sizes are this
  // one's.
  void write_axes_from(std::size_t axis, char* packed, char* json) const;
  // Subscripts of any other domain, with their text.
  void set(std::span<const std::int64_t> subscripts, std::string_view json);

  std::string_view packed() const { return {packed_.data(), packed_size_}; }
  std::string_view json() const { return {json_.data(), json_size_}; }

 private:
  struct Axis {
    std::uint64_t value;
    std::uint64_t dim;
    std::size_t text_begin;  // where its digits start in json_
    std::size_t text_end;
    std::size_t packed_begin;  // where its varint starts in packed_
  };

  // The last axis, one up, when neither its digit count nor its varint size changes.
  bool step_last_axis_in_place();
  // Rewrites the text and varints of the axes from `first` on (the ones before stay).
  void rewrite_axes_from(std::size_t first);

  std::vector<Axis> axes_;  // of the shape last set; empty for other domains
  // Buffers sized once for the longest text and varints; only their first *_size_ bytes count.
  std::string json_;
  std::size_t json_size_ = 0;
  std::string packed_;
  std::size_t packed_size_ = 0;
};

}  // namespace bq::compiler
