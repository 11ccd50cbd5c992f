// Writes a run of constraints that share their name, their equality and the layout of their
// function (as many linear terms each and one constant, or one constant function) and whose
// subscripts are integers, each also the text of a parameter, or labels of a set of prepared
// texts, each the text of a parameter and a component of its own: what they share is encoded once,
// and each constraint costs its own bytes. A stretch of the run is counted first, exactly, and
// then written in one pass that puts every length behind its body (its width taken from the
// count), so nothing is measured twice. The bytes are those of the constraints' messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ommx/messages.h"

namespace bq::ommx::v1 {

// The characters of an integer's decimal text, its sign included.
std::size_t decimal_size(std::int64_t value);

class ConstraintRun {
 public:
  // A short text (a piece every constraint writes alike, a label's) is copied as one block of
  // this many bytes wherever the stretch has room past it.
  static constexpr std::size_t kBlock = 32;

  // The labels a subscript position holds: a cell there is a label's number p, whose
  // parameter text is texts[starts[p], starts[p + 1]) and whose subscript component is
  // components[p]. At least kBlock bytes can be read from each text's start; no text is
  // longer than `longest`.
  struct LabelColumn {
    const char* texts = nullptr;  // none: the position holds integers
    std::span<const std::size_t> starts;
    std::span<const std::int64_t> components;
    std::size_t longest = 0;
  };

  // What every constraint of the run has alike.
  struct Layout {
    std::string_view name;
    Equality equality = Equality::Unspecified;
    // Linear terms with the constant; otherwise a constant function (0.0 for the zero one).
    bool linear = false;
    double constant = 0.0;
    std::size_t terms = 0;  // of each constraint, when linear
    // The parameter key of each subscript position; the parameter's value is the decimal text
    // of the subscript, or a label's text.
    std::span<const std::string> keys;
    // By position, when some positions hold labels; empty when every subscript is an integer.
    std::span<const LabelColumn> labels;
  };

  // Each constraint's own data: constraint k has the id ids[k] (first_id + k when `ids` is
  // empty), the terms terms[(k - terms_first) * Layout::terms, ...) (`terms` may begin at a
  // later constraint than the others) and the subscripts cells[k * arity, (k + 1) * arity).
  struct Columns {
    std::uint64_t first_id = 0;
    std::span<const std::uint64_t> ids;
    std::span<const LinearTerm> terms;
    std::span<const std::int64_t> cells;
    std::size_t terms_first = 0;
  };

  // What a stretch's count found: its bytes and, for the writer, the narrowest width each of
  // its lengths takes.
  struct Count {
    std::size_t bytes = 0;
    std::uint8_t linear_width = 1;
    std::uint8_t function_width = 1;
    std::uint8_t body_width = 1;
  };

  // The run as fields `field` of the message being written.
  ConstraintRun(std::uint32_t field, const Layout& layout);

  // Whether the run can write such constraints: keys of a few dozen bytes at most and labels'
  // texts short enough beside them, which keep every parameter's lengths one byte wide.
  static bool writes(const Layout& layout);

  // The most bytes a label's text takes beside a key of `key` bytes in a run.
  static std::size_t longest_label(std::size_t key);

  // The constraints [first, end) of `columns`.
  Count count(const Columns& columns, std::size_t first, std::size_t end) const;
  // Writes them at `out`, the room `count` gave for them; returns their end. Polls for Ctrl-C.
  char* write(char* out, const Columns& columns, std::size_t first, std::size_t end,
              const Count& count) const;

 private:
  // The count from the stretch's lists as a whole, where every constraint's lengths take the
  // widths their bounds give; none otherwise.
  std::optional<Count> count_flat(const Columns& columns, std::size_t first, std::size_t end) const;

  // Bytes every constraint writes alike, kept with padding after them: a short piece is
  // copied as one block of kBlock bytes wherever the stretch has room past it, the bytes after
  // the piece being written over next.
  struct Piece {
    // The piece, then zeros up to kBlock bytes: in place when it fits, which a run made for
    // each of 10^5 constraints under their own names (one run each) makes without allocating.
    std::array<char, kBlock> block{};
    std::string longer;  // a piece longer than kBlock
    std::size_t size = 0;
    const char* data() const { return size <= kBlock ? block.data() : longer.data(); }
  };
  static Piece piece(std::string bytes);
  static char* put(char* out, const Piece& piece, const char* limit);

  // Each label's parameter entry written out once (its tag and length, the key's field, the
  // value's tag, length and text) beside its cell's bytes, for the label columns of a stretch of
  // at least kConstraintsPerLabel constraints for each of the column's labels: a cell is then
  // the copy of one block. The cells of a column of more labels are put piece by piece.
  class LabelEntries {
   public:
    static constexpr std::size_t kConstraintsPerLabel = 8;

    LabelEntries(const ConstraintRun& run, std::size_t constraints);

    bool prepared(std::size_t i) const { return !columns_.empty() && columns_[i].prepared; }
    // The cell's text and varint bytes, as cell_bytes counts them.
    std::size_t cell_bytes(std::size_t i, std::size_t label) const {
      return columns_[i].cell_bytes[label];
    }
    // Puts the label's entry at `out`, as put() puts a piece.
    char* put(char* out, std::size_t i, std::size_t label, const char* limit) const;

   private:
    struct Column {
      bool prepared = false;
      std::string bytes;                // the entries, then kBlock bytes
      std::vector<std::size_t> starts;  // label p's entry is [starts[p], starts[p + 1])
      std::vector<std::size_t> cell_bytes;
    };
    std::vector<Column> columns_;  // by position; empty when no position holds labels
  };

  // The bytes of cell `cell` at position i: its parameter's text and its subscript's varint.
  std::size_t cell_bytes(std::size_t i, std::int64_t cell) const;
  // The same summed over whole constraints' cells, with the least and the most one
  // constraint's cells take.
  struct CellBytes {
    std::uint64_t bytes = 0;
    std::size_t least = 0;
    std::size_t most = 0;
  };
  CellBytes label_cell_bytes(std::span<const std::int64_t> cells,
                             const LabelEntries& entries) const;

  std::uint32_t field_;
  std::size_t arity_;
  bool linear_;
  double constant_;
  std::size_t terms_;
  std::uint64_t equality_;
  Piece head_;  // the field's tag
  // The fixed bytes of a constraint apart from its three lengths: of the function's body
  // (linear), of the function's field (a constant function's is all fixed) and of the rest.
  std::size_t linear_fixed_ = 0;
  std::size_t function_fixed_ = 0;
  std::size_t body_fixed_ = 0;
  Piece equality_field_;
  Piece constant_field_;                // the function's constant, when it is written
  std::vector<Piece> key_fields_;       // by position: the entry's key field and value tag
  std::vector<std::size_t> key_order_;  // positions in the order of their keys
  std::vector<LabelColumn> labels_;     // Layout::labels
  Piece name_field_;
};

}  // namespace bq::ommx::v1
