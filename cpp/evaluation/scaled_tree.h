// A compact tree of sums, differences, negations and scalings by literals (`(a + b) * 1.5` at
// every level of pairs summed level by level, or on a spine `e = (e + t) * 1.5` nested either
// way) evaluated in one pass over its steps, each key's coefficient made by the float operations
// the conversion of the nested functions makes, in their order, without a function per level.
//
// The general evaluation makes a node per addition (a sum splicing the sums it adds), difference
// and wrap, and the conversion folds each key's coefficients through them: a sum folds its
// entries in order, a difference adds the negated right operand, a scaling multiplies every
// coefficient of its operand. Here the nodes an evaluation makes at the top of the tree (the
// additions that reach the root through additions, and each difference and run of wraps right
// below them, a term right below one of those made of its record) are made as the general
// evaluation makes them; their operands below, each a term map, are made as one sum of records
// per operand (ScaledRecordSum::take), which converts to the same map. A difference, or a run of
// wraps around an addition, right below such an addition (not at the root) is an operand of
// that kind itself: the sum adds each entry of its map, which holds a key once, to that key as
// its records would, so the records of a few keys are appended to the sum in place (`e = e +
// (x[i] - x[i + 1]) * c[i]`), and the maps and entries they came from are dropped then. Within
// those operands:
// - a sum's entries are kept apart until a difference or a wrap takes the sum (or it is taken
//   whole), and then folded in order: each entry joined to the fold of those before it;
// - a join of two maps walks the smaller one, finding a key's coefficient in the other through
//   the key's chain of entries in the order of the terms (a map holds a key once), so a tree
//   nested on one side costs a term per level;
// - a scaling is owed by every coefficient of its map: each map counts its scalings by one
//   factor or a short cycle of them (scaled_factors.h), each coefficient those it has had; a
//   coefficient is brought up to its map's count (multiplication for multiplication) when it is
//   joined or at the end; a factor that breaks a long cycle brings every coefficient of the map
//   first, one that breaks a short cycle starts a log of the map's factors, its coefficients
//   brought up a block at a time once it is long (scaled_lanes.h); a long log that went round
//   is owed as a long cycle, whose terms that start alike share their scalings once the map is
//   taken (scaled_record_sum.h). Signs are kept aside (negation is exact).
// Anything the conversion would treat otherwise than that arithmetic (two numbers combined, which
// fold; a wrap around a number; a product written first around another product, which converts
// as one product in another order; a product that is 0 or not finite; a sum of exactly 0, which
// removes its key; a term that is not finite) fails the tree, which then goes node by node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ast/operators.h"
#include "ast/term_tree.h"
#include "evaluation/record_keys.h"
#include "evaluation/scaled_factors.h"
#include "support/interrupt.h"
#include "values/function_repr.h"

namespace bq::evaluation::detail {

class ScaledTree {
 public:
  using WrapFunction = values::FunctionRepr (*)(const ast::TermWrap&, values::FunctionRepr);

  // The first `count` steps of `steps` are given to this in order; the nodes made as the general
  // evaluation makes them wrap with `wrapped`.
  ScaledTree(const ast::TermSteps& steps, std::size_t count, WrapFunction wrapped);

  // Each step in order; false when the tree is none this reading makes exactly (then nothing
  // more is given). A wrap's `factor` is the coefficient a product or quotient scales by,
  // nothing for a negation or when it scales by none.
  bool term(const values::FunctionRepr::SumTerm& term);
  bool addition(ast::BinaryNumericOp op);
  bool wrap(const ast::TermWrap& wrap, std::optional<double> factor);

  // The tree's function; nothing when the tree failed.
  std::optional<values::FunctionRepr> finish();

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // A term of a map, in its map's list (in the order of the terms) and in its key's chain (the
  // key's entries in every map not yet joined, in the order of the terms, after those of the
  // maps taken whole).
  struct Entry {
    TermMapKey key;
    double magnitude;      // the coefficient, but for its map's sign
    std::uint32_t scaled;  // its map's scalings it has had
    std::uint32_t map;
    std::uint32_t prev, next;
    std::uint32_t prev_same, next_same;
  };
  // A term map: its entries, its sign, and the scalings by its cycle of factors it counts.
  struct Map {
    std::uint32_t head = kNone, tail = kNone, count = 0;
    std::uint32_t scalings = 0;
    std::uint32_t settled = 0;         // its scalings when every coefficient had them all
    std::uint32_t next_entry = kNone;  // the next entry of a sum of maps not yet folded
    std::uint32_t factors = 0;         // its cycle in `cycles_`, from `settled` on
    // Instead of the cycle once a short one broke: its factors from `settled` on, in `logs_`.
    std::uint32_t log = kNone;
    bool negative = false;
    std::uint8_t logged_settles = 0;  // the logs its coefficients were brought up through
  };
  // An operand made and not yet combined: a function made as the general evaluation makes it
  // (`made`, in `made_`), or maps: one, or a sum's entries (`first` .. `last` through
  // next_entry) not yet folded. Small: a tree nested on the right keeps one waiting per level.
  struct Operand {
    std::uint32_t first = kNone, last = kNone;
    std::uint32_t made = kNone;
    // The first map and entry its terms made (every later one is its own while it is on top).
    std::uint32_t maps_from = kNone, entries_from = kNone;
    std::uint32_t term = kNone;  // a term alone that a made node takes: its record in `terms_`
    bool sum = false;
    bool bare = false;           // a term alone
    bool number = false;         // a term alone that is a number
    bool after_product = false;  // made last by a product wrap
  };

  bool step_built() { return built_[at_++]; }
  std::uint32_t fold(Operand& op);
  std::uint32_t join(std::uint32_t older, std::uint32_t newer);
  bool bring(Entry& e, const Map& map);
  // Every coefficient of `map` brought up, by its cycle or a block of them at a time through its
  // log; false when one is 0 or not finite.
  bool settle(Map& map);
  bool settle_logged(Map& map);
  void drop_log(Map& map);
  bool scale(Map& map, double factor);
  void unlink_from_list(std::uint32_t e);
  void unlink_from_chain(std::uint32_t e);
  // `last`: nothing reads the maps after this operand's, whose storage is then freed before its
  // records are made (those reuse its pages rather than the heap's fresh ones): the maps before
  // the records are read from the entries, the entries before the records become a sum.
  std::optional<values::FunctionRepr> function_of(Operand& op, bool last);
  // Whether no map is read after the operands `a` and `b` (which may be null): every step that
  // builds maps is done and no other operand waiting holds one.
  bool maps_read_last(const Operand* a, const Operand* b) const;
  // The maps, their keys' places and logs dropped; the entries are kept (a map's records are
  // read from them).
  void release_maps_but_entries();
  // The records function_of would make of a map of up to kFewRecords keys appended to `sum`
  // (TooMany, nothing done, past that).
  enum class Appended : std::uint8_t { Done, Failed, TooMany };
  static constexpr std::uint32_t kFewRecords = 16;
  Appended append_records(Operand& op, values::FunctionRepr::Sum& sum);
  void release(const Operand& op, std::uint32_t folded);
  Operand made_operand(values::FunctionRepr f);

  WrapFunction wrapped_;
  std::vector<bool> built_;  // per step: a node made as the general evaluation makes it
  std::size_t at_ = 0;
  // Past the last step that builds a map (no node made as the general evaluation makes it): the
  // constructor meets it first, reading the steps backwards.
  std::size_t maps_built_until_ = 0;
  std::vector<Entry> entries_;
  std::vector<Map> maps_;
  std::vector<Operand> operands_;  // a stack: no reference held across a push
  std::vector<values::FunctionRepr> made_;
  std::vector<values::FunctionRepr::SumTerm> terms_;
  TermMapKeyPlaces latest_;                      // each key's last entry in its chain
  std::size_t term_count_ = 0, terms_read_ = 0;  // the tree's terms, and those given so far
  std::size_t entries_made_ = 0;  // entries ever made (some dropped since): how many keys placed
  FactorCycles cycles_;
  std::vector<std::vector<double>> logs_;
  // Scalings of a cycle past which a factor that breaks it brings the map's coefficients up
  // through it rather than logging them (as a map made from records does, scaled_record_sum.h).
  static constexpr std::size_t kLoggedRun = 2048;
  // Operands waiting past which the maps are kept to the end rather than looked through.
  static constexpr std::size_t kOperandsLookedThrough = 16;
  bool failed_ = false;
  support::InterruptCountdown countdown_;
};

}  // namespace bq::evaluation::detail
