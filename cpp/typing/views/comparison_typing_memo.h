// The typings of the comparisons defined last as constraints of their own, kept to type the
// next one without the checker when it differs from one of them only in its numbers: a
// constraint per row of a Python loop (`c[i] * x[i] + y[i] <= 1`) is built at the same call
// sites, whose spans are the same cells, with the row's integers and floats. A loop that
// defines a few constraints per iteration (a balance and a set-up row per period) meets each
// of them again every iteration: the last few distinct ones are kept. Typing reads an integer
// literal by its type alone, which follows the value's class (negative, 0 or 1, or above), and
// every float alike, so literals of the same classes put in their places give the tree typing would
// make. A string keying a dict whose keys are any string types its element alike whatever its
// text: it is put in its place with its own literal type. Only
// small trees of sums (of lists too), differences, negations and products of numbers
// and elements of arrays and dicts are taken; anything else (another cell, a node met twice, a node
// this does not know) is typed afresh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "support/interner.h"
#include "typing/type_terms.h"
#include "typing/views/row_cells.h"

namespace bq::typing {

class ComparisonTypingMemo {
 public:
  // A row served from a kept one: its sides typed, and the kept typed comparison, whose
  // operator, evidence and spans are the row's too. A constraint keeps a comparison's sides
  // alone, so the row's own comparison node is never made. The comparison is the memo's, read
  // before the memo is used again: no count of it is raised and lowered a row.
  struct Sides {
    const ExprRef& comparison;
    ExprRef lhs;
    ExprRef rhs;
    std::uint64_t typed_like = 0;  // the kept row's number (keep)
  };

  // The typed sides of `comparison` taken from the kept one; nothing when it does not serve.
  // `names` counts the namespace's items: a declaration since forgets it.
  std::optional<Sides> find(const ast::ExprRef<ast::LatexPhase>& comparison, std::size_t names);
  // Keeps a comparison typed afresh, under a number no other row kept by any memo has: the rows
  // served from it carry it (`Sides::typed_like`), and their sides are its sides but for the
  // values of their literals, each of its kind. Gives it, or 0 when the row is not kept.
  std::uint64_t keep(const ast::ExprRef<ast::LatexPhase>& comparison, std::size_t names,
                     const ExprRef& typed);

  // A literal's value: an integer, a float, or a string (interned) keying a dict whose keys are
  // any string, which typing reads by its kind alone.
  using Number = std::variant<std::int64_t, double, support::Symbol>;

  // An element of an array at integer indices made for a row before, by the kept subscript it
  // was made from and its indices: a row written with the same element (`y[j]` in a row per
  // pair i, j; `w[c]` per node and colour; `x[v, c]` in the conflicts of each edge of v) shares
  // it rather than making it anew. A new element takes the place of the one it meets in its
  // slot. A slot is one cache line: the slots are read at random, a line missed a look-up, and
  // a slot across two lines missed both. Its count of indices is the kept subscript's.
  using Cell = std::shared_ptr<const ast::Located<Expr>>;  // empty in a free slot
  struct alignas(64) Element {
    Cell kept;  // held, so that its cell is not another's meanwhile
    Cell made;
    std::array<std::int64_t, 4> indices{};  // zeros past the kept subscript's count
  };
  // Their slots: kFewestElements at first, four times as many each time the rows have made four
  // times as many elements as there are slots, up to kMostElements (1 MB): the elements of a
  // graph's far neighbours come back thousands of rows later. (Whether elements were found is
  // no sign of the room they need: elements coming back in a cycle longer than the slots are
  // spread over them evenly, each pushed out before it comes back.)
  struct Elements {
    std::vector<Element> slots;
    std::size_t made = 0;    // since the slots were last made
    std::size_t tidied = 0;  // the slot looked at next for a cell no row holds
  };
  static constexpr std::size_t kFewestElements = 1024;
  static constexpr std::size_t kMostElements = 16384;

  // A kept row's element sites (its subscripts at integer indices, in the walk's order) each
  // count their look-ups since one found its element. A site whose elements never come back
  // (`x[i, j]` in a row per pair, each pair once) pays a slot's cold line a row for nothing,
  // and its stores push out the elements other sites find: past kUnfoundBeforeSkipping
  // look-ups finding none, it makes its elements without the slots but for one element in
  // kProbeEvery (by its hash, the same ones each time), which it still looks up and keeps; a
  // probe that finds its element tells of elements coming back in a period longer than the
  // count, and the site looks every element up from then on. (A literal is looked up by its
  // kept cell, which a number written at one site and read at several places shares: what one
  // place keeps, the next finds.)
  static constexpr std::uint32_t kUnfoundBeforeSkipping = 2048;
  static constexpr std::uint32_t kProbeEvery = 64;

  // A literal made for a row before, by the kept literal it was made from and its value: an
  // index or a number that comes back at one place of a row (a colour or a product in a loop
  // over them, the same node in the rows of its edges, a demand of a few values) shares it. An
  // element of one index is shared whole instead (Element): its index is not kept here. A new
  // literal takes the place of the one it meets in its slot, a cache line as an element's.
  struct alignas(64) Literal {
    Cell kept;  // held, so that its cell is not another's meanwhile
    Cell made;
    Number value;
  };
  // Their slots: kFewestLiterals at first, four times as many each time the rows have made four
  // times as many literals as there are slots, up to kMostLiterals (1 MB): a long loop whose
  // numbers come back thousands of rows later (a period's index in the rows of each product)
  // still finds them.
  struct Literals {
    std::vector<Literal> slots;
    std::size_t made = 0;    // since the slots were last made
    std::size_t tidied = 0;  // the slot looked at next for a cell no row holds
  };
  static constexpr std::size_t kFewestLiterals = 1024;
  static constexpr std::size_t kMostLiterals = 16384;

  // A literal made (or found) for the row being served, for its twins (literals typed alike at
  // the same spans, which a number read at several places of a row gives): by its first twin
  // and its value's bits (twins are of one kind). Room of the memo's, reused row after row.
  struct RowLiteral {
    std::uint32_t twin = 0;
    std::uint64_t bits = 0;
    Cell made;
  };
  static constexpr std::size_t kRowLiterals = 4;

 private:
  // The sides `find` gives, walked guarded (ast::run_guarded) or not; an unguarded walk sets
  // `wants_guard` when a kept row parted from this one only at metadata it could not compare.
  std::optional<Sides> served(const ast::ExprRef<ast::LatexPhase>& comparison, std::size_t names,
                              bool guarded, bool& wants_guard);

  struct Kept {
    ast::ExprRef<ast::LatexPhase> comparison;
    std::size_t names = 0;
    ExprRef typed;
    std::vector<Number> numbers;  // the comparison's literals, in the walk's order
    // By the same order, each literal's first twin (a literal typed alike at the same spans), or
    // none: the rows served make a number read at twins once.
    std::vector<std::uint32_t> twins;
    std::uint64_t typed_like = 0;
    std::vector<std::uint32_t> unfound;  // by element site (kUnfoundBeforeSkipping)
    // Shared by the kept rows equal but for the classes of their integers (UntypedMatch).
    std::uint64_t form = 0;
    std::uint64_t classes = 0;  // integer_classes(numbers)
    std::uint64_t used = 0;     // the memo's count of uses (`uses_`) when it was kept or served
  };
  // The kept row of `kept`'s form whose integers are of the classes of `numbers`, or none.
  // Cold: a row whose classes changed since the last is rare, and the walk's code is laid out
  // (inlined) as well without it.
  // Its place among the kept rows, their count when there is none.
  [[gnu::cold, gnu::noinline]] std::size_t of_classes_of(const Kept& kept, std::size_t names,
                                                         std::span<const Number> numbers);

  // The rows a loop body may define in turn; a row of another body is told apart at its root
  // (another call site), so a miss costs little per entry.
  static constexpr std::size_t kKeptRows = 8;
  std::vector<Kept> kept_;       // in the order kept; the one used longest ago makes room
  std::size_t last_served_ = 0;  // the place of the row that served or was kept last
  std::uint64_t uses_ = 0;
  // Made on the first element kept.
  Elements elements_;
  // Made on the first literal kept.
  Literals literals_;
  // Room the walks reuse, row after row (the memo is used by one thread at a time).
  std::vector<Number> numbers_;
  std::vector<const void*> met_;
  std::array<RowLiteral, kRowLiterals> row_literals_;
  // Where the rows' typed nodes are made.
  RowCells cells_;
};

}  // namespace bq::typing
