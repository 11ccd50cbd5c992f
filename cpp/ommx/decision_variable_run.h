// Writes decision variables that share their kind, bound, name and description and differ only
// in their ids, their subscripts and their one "subscripts" parameter (the elements of a
// variable family): the shared fields are encoded once, and each variable costs little more
// than its own bytes. A family whose elements have bounds of their own is written the same way,
// each variable's bound in place of the shared one. A variable whose parts have the sizes of the
// one before it can be written as a copy of that one with its parts overwritten (repeat). The bytes
// are those of the variable's message written field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ommx/encode_support.h"
#include "ommx/messages.h"
#include "ommx/wire_writer.h"

namespace bq::ommx::v1 {

class KeyColumn;

class DecisionVariableRun {
 public:
  // The shared fields are taken from `shared`; its id, subscripts and parameters are ignored.
  explicit DecisionVariableRun(const DecisionVariable& shared);

  // Where a written variable's parts lie, counted from the start of its field.
  struct Written {
    std::uint64_t id;
    std::size_t size;  // of the whole field
    std::size_t id_at;
    std::size_t packed_subscripts_at;
    std::size_t subscripts_json_at;
    std::size_t bound_at;  // the bound field's tag
    std::size_t bound_size;
  };

  // The variable as field `field` of the message `out` is writing. `packed_subscripts` holds the
  // subscripts as the varints of the packed field, one after another (empty: no subscripts).
  Written write(WireWriter& out, std::uint32_t field, std::uint64_t id,
                std::string_view packed_subscripts, std::string_view subscripts_json) const;
  // The same with the variable's own bound in place of the shared one.
  Written write(WireWriter& out, std::uint32_t field, std::uint64_t id, const Bound& bound,
                std::string_view packed_subscripts, std::string_view subscripts_json) const;

  // The bytes write() writes for such a variable, its tag and length included.
  std::size_t size(std::uint32_t field, std::uint64_t id, std::size_t packed_subscripts,
                   std::size_t subscripts_json) const {
    const std::size_t body = body_size(id, middle_.size(), packed_subscripts, subscripts_json);
    return WireWriter::tag_size(field) + WireWriter::varint_size(body) + body;
  }
  std::size_t size(std::uint32_t field, std::uint64_t id, const Bound& bound,
                   std::size_t packed_subscripts, std::size_t subscripts_json) const {
    const std::size_t body =
        body_size(id, own_bound_middle_size(bound), packed_subscripts, subscripts_json);
    return WireWriter::tag_size(field) + WireWriter::varint_size(body) + body;
  }

  // The bytes write() writes for the elements [begin, end) of a family of the shape `dims`,
  // counted in row-major order, element k with the id first_id + k, its subscripts and their
  // JSON text being its index along each axis: sized from the shape, not element by element.
  // None where a length's width changes within the family (it is then counted by size()).
  std::optional<std::size_t> shape_size(std::uint32_t field, std::span<const std::uint64_t> dims,
                                        std::uint64_t first_id, std::uint64_t begin,
                                        std::uint64_t end) const;

  // Writes the elements [begin, end) of a family of the shape `dims` (row-major, each below
  // 2^63) at `out`, as write() writes them one by one, element k with the id first_id + k and
  // its index along each axis as its subscripts; returns their end. Nothing at `limit` or past
  // it is written. Polls for Ctrl-C.
  char* write_shape(char* out, const char* limit, std::uint32_t field,
                    std::span<const std::uint64_t> dims, std::uint64_t first_id,
                    std::uint64_t begin, std::uint64_t end) const;

  // The bytes write() writes for the elements [begin, end) of a family keyed by the product of
  // `keys` (a column for each position, the last position fastest), element k with the id
  // first_id + k, its keys' components as its subscripts and their texts as its JSON text:
  // summed from the columns where no length changes width within the stretch, else counted
  // element by element.
  std::size_t product_size(std::uint32_t field, std::span<const KeyColumn> keys,
                           std::uint64_t first_id, std::uint64_t begin, std::uint64_t end) const;

  // Writes those elements at `out`, as write() writes them one by one; returns their end.
  // Nothing at `limit` or past it is written. Polls for Ctrl-C.
  char* write_product(char* out, const char* limit, std::uint32_t field,
                      std::span<const KeyColumn> keys, std::uint64_t first_id, std::uint64_t begin,
                      std::uint64_t end) const;

  // A copy of the variable written last (`last`, the end of what `out` holds) with the id `id`,
  // for the caller to overwrite its subscripts in place where they have the same sizes: where
  // the copy starts, or null (nothing written) when the id would not take the same bytes.
  static char* repeat(WireWriter& out, Written& last, std::uint64_t id);
  // The same for a variable written with a bound of its own, the copy taking `bound`: null
  // also when the bound would not take the same bytes as the copied one.
  static char* repeat(WireWriter& out, Written& last, std::uint64_t id, const Bound& bound);

  // The "subscripts" parameter's entry up to its value's length: the key "subscripts" (field 1)
  // and the value's tag (field 2).
  static constexpr std::string_view kSubscriptsEntryStart =
      "\x0a\x0a"
      "subscripts"
      "\x12";
  static constexpr std::size_t kSubscriptsEntryStartSize = kSubscriptsEntryStart.size();

 private:
  // Inline: a long family's parts are sized variable by variable.
  std::size_t body_size(std::uint64_t id, std::size_t middle, std::size_t packed,
                        std::size_t json) const {
    using detail::nested_size;
    const std::size_t entry = kSubscriptsEntryStartSize + WireWriter::varint_size(json) + json;
    return (id != 0 ? 1 + WireWriter::varint_size(id) : 0) + middle +
           (packed == 0 ? 0 : nested_size(packed)) + nested_size(entry) + tail_.size();
  }
  // The bound field: its tag, its length and each end that is not +0.0.
  static std::size_t bound_size(const Bound& bound) {
    return 2 + detail::double_if_set_size(bound.lower) + detail::double_if_set_size(bound.upper);
  }
  std::size_t own_bound_middle_size(const Bound& bound) const {
    return kind_.size() + bound_size(bound) + name_.size();
  }
  Written write_with(WireWriter& out, std::uint32_t field, std::uint64_t id, const Bound* bound,
                     std::string_view packed_subscripts, std::string_view subscripts_json) const;

  std::string middle_;  // kind, bound and name, between the id and the subscripts
  std::string kind_;    // the kind alone, before the bound
  std::string name_;    // the name alone, after the bound
  std::size_t shared_bound_size_ = 0;
  std::string tail_;  // description and substituted value, after the parameters
};

}  // namespace bq::ommx::v1
