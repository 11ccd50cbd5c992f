// The template of each written row, written flat while the rows are read for their difference
// of sides (hintless_definitions.h), so that grouping rows of one template
// (written_row_families.h) compares words rather than walking every row's tree again: a row's
// cells are then read once, while they are at hand, rather than fetched from memory twice.
//
// A row's template is its comparison's sense and trees, node by node, but for the integer
// literals it subscripts with, which are its slots; two rows have the same template when their
// words are the same. Only scalar comparisons of literals (integers and floats, a float by its
// bits), names, arithmetic and subscripts of a name have one: any other node, a tree deeper
// than 64 levels or walked past 4,096 nodes (shared sub-expressions counted once per path), or
// a row that expands far, makes the row no template. Written before a row is otherwise measured:
// a tree of a template is at most 4,096 nodes and its slots written out, so it cannot expand far.
//
// A row is first walked against the words of the last template written or taken (the row
// before's, or the last one's that had one), led by them, and is of that template when each of
// its nodes is the one they stand for: a loop's rows mostly are, and are then told so without
// their words written out and compared; then against the template before that one (rows of two
// templates in turn). A row apart from one only in up to four literals' values (a demand, a
// coefficient) takes its words with its own values. A row that differs otherwise is written
// out.
//
// A row with the words of a row written before shares that row's words instead of holding them
// again: the rows of a loop mostly differ in their slots alone, or are of a few templates in turn
// (a coefficient of a few values written as a literal), and 10^5 of them would otherwise hold a
// dozen words each, memory the reading touches fresh. Templates are held in a table by their
// words (up to 2^16 of them; rows of other templates past those share the words of the row
// before only), so that two rows of one template mostly have the same words' range: their key
// (`key`) tells them alike without comparing the words again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bq::model {
struct SimpleComparison;
}

namespace bq::constraint_detection {

class RowTemplates {
 public:
  // Writes the next definition's template: none when it has none. Returns the nodes its trees
  // hold written out (at most 4,096 and its slots), 0 when none.
  // `cells_asked`: the row's cells were all asked for already (rows_ahead.h), and its nodes'
  // children need not be as they are met.
  std::size_t add(const model::SimpleComparison& row, bool cells_asked = false);
  // The next definition has none.
  void add_none();
  // Room for `definitions` definitions, and for their slots once the first template tells how
  // many a row holds (twice as many, for rows of other templates that hold more): 10^5 rows
  // would otherwise touch twice the memory they hold, in copies.
  void reserve(std::size_t definitions);
  // The last definition written has none after all.
  void drop_last();

  // How many definitions were written.
  std::size_t size() const { return word_ranges_.size(); }
  // Whether definition `n` has a template.
  bool has(std::size_t n) const { return words(n).size() > 0; }
  // Whether definitions `a` and `b` have the same template (both have one). Their words' range
  // compared inline: rows of one template mostly share it, and a walk asks a row at a time.
  bool same(std::size_t a, std::size_t b) const {
    return word_ranges_[a] == word_ranges_[b] || same_words_of(a, b);
  }
  // Whether definition `n` has a template, the one of definition n - 1 (its words shared):
  // what depends only on a row's template was found for the row before already.
  bool as_before(std::size_t n) const {
    return n > 0 && has(n) && word_ranges_[n] == word_ranges_[n - 1];
  }
  // A key of definition `n`'s template (it has one), when its words are held in the table: two
  // definitions of one key have the same words, and two of the same words held there one key.
  // None for a template written past the table's room, whose words, given up with the row, may
  // leave their place to another's.
  std::optional<std::uint64_t> key(std::size_t n) const {
    const Range range = word_ranges_[n];
    if (range.to > table_words_end_) return std::nullopt;
    return range.from;
  }
  // Definition `n`'s slots, in walk order. Inline, as `words`: the walk asks for them a row at a
  // time.
  std::span<const std::int64_t> slots(std::size_t n) const {
    const std::size_t from = n == 0 ? 0 : slot_ends_[n - 1];
    return std::span(slots_).subspan(from, slot_ends_[n] - from);
  }
  // Definition `n`'s words: empty when it has no template.
  std::span<const std::uint64_t> words(std::size_t n) const { return words_at(word_ranges_[n]); }
  // How many names (of variables, placeholders or others) the last template written holds.
  std::size_t last_names() const { return last_.names; }
  // Whether the last template written only adds and subtracts (no product, power or quotient).
  bool last_linear() const { return last_.linear; }

 private:
  // Definition n's words, [from, to) of words_: empty when it has none, those of definition
  // n - 1 when it has the same.
  // In 32 bits: a million rows' ranges and ends take half the memory they would in 64 (past
  // 2^32 words or slots held, some 32 GB of them, a row has no template).
  struct Range {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    bool operator==(const Range&) const = default;
  };

  // Whether the words of definitions `a` and `b`, held apart, are the same.
  bool same_words_of(std::size_t a, std::size_t b) const;

  // The words of the templates held, each once (a template written past the table's room may
  // be held again).
  std::vector<std::uint64_t> words_;
  // The templates held, by a hash of their words, in open addressing (a range of 0 words: an
  // empty place): at least twice as many places as templates.
  struct Held {
    std::uint64_t hash = 0;
    Range range;
  };
  std::vector<Held> held_;
  std::size_t held_count_ = 0;
  // The words of every template in the table end here: those written past its room follow.
  std::size_t table_words_end_ = 0;
  // Whether the last definition written holds its words for itself alone, out of the table.
  bool last_fresh_ = false;
  // The range of the row's words, found in the table or held anew (there, unless it is full).
  Range held_range(std::span<const std::uint64_t> row_words);
  std::span<const std::uint64_t> words_at(Range range) const {
    return std::span(words_).subspan(range.from, range.to - range.from);
  }
  // The words of the row being written, before they are held or found the same as the row
  // before's: its room kept from one row to the next.
  std::vector<std::uint64_t> row_words_;
  std::vector<std::int64_t> slots_;
  std::vector<Range> word_ranges_;
  std::vector<std::uint32_t> slot_ends_;  // definition n's slots end here
  // What a template's words tell of its rows: the names, whether it only adds, the nodes
  // written out.
  // And the template in the table it is apart from in one literal's word at most (`base_at`),
  // when it was taken so: a coefficient of a few hundred values written as a literal makes
  // every row one literal apart from the one before, and from that first template alike.
  struct Facts {
    std::size_t names = 0;
    bool linear = false;
    std::size_t written_out = 0;
    std::uint32_t base_from = 0;
    std::uint32_t base_at = 0;  // 0: none (the sense is word 0)
  };
  // The template of the last row that had one, and its facts: the one the next row is walked
  // against first (a template in the table stays there when its row is left out after all).
  Range last_range_;
  Facts last_;
  // The template before that one, and its facts: the one the next row is walked against then.
  Range other_range_;
  Facts other_;
  // The range of the row's words, the row taken down with its slots, when it is of the template
  // of `range` (its words held anew when its literals are the row's own).
  // `facts` are those of `range`'s template, whose base they are given the row's.
  std::optional<Range> take_words_of(Range range, Facts& facts, const model::SimpleComparison& row,
                                     bool cells_asked);
  // The range of the words of `range`'s template with the literals `match` took down, out of
  // line: most rows take none, and their walk is kept as tight as it is without.
  template <class Match>
  [[gnu::noinline]] Range with_patches(Range range, Facts& facts,
                                       std::span<const std::uint64_t> template_words,
                                       const Match& match);
  // The templates in the table that rows one literal apart from a template in the table took,
  // by that template, the literal's word and its value: the row's template is then found
  // without its words copied, hashed and compared with those held. Both templates stay in the
  // table for good, so an entry never goes stale.
  struct Patched {
    std::uint32_t from = 0;
    std::uint32_t at = 0;  // 0 for an empty place (the sense is word 0)
    std::uint64_t word = 0;
    Range taken;
  };
  std::vector<Patched> patched_;
  Patched* patched_place(std::uint32_t from, std::uint32_t at, std::uint64_t word);
  std::size_t slots_room_for_ = 0;  // definitions whose slots are given room at the first template
};

}  // namespace bq::constraint_detection
