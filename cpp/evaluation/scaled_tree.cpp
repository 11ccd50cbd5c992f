#include "evaluation/scaled_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "evaluation/scaled_lanes.h"
#include "evaluation/scaled_record_sum.h"
#include "support/huge_pages.h"
#include "values/function_arith.h"
#include "values/sum_chain.h"

namespace bq::evaluation::detail {

using values::FunctionRepr;
using values::SumTerm;

namespace {

// A coefficient a term map keeps as it is: finite and not 0.
bool kept_coefficient(double c) { return std::isfinite(c) && c != 0.0; }

// Where a step's node stands: at the root, right below a sum the general evaluation makes, below
// a difference or wrap it makes (a term there keeps its record, a run of wraps is made too, a sum
// is a map), or inside an operand made as a map.
enum class Slot : std::uint8_t { Root, BelowMadeSum, BelowMadeStep, InMap };

// Whether the step at `k` (an operand of a sum made as the general evaluation makes it) is read
// as a map: a difference, or wraps around an addition (a wrap around a term alone may wrap a
// number, which folds).
bool below_sum_as_map(const ast::TermSteps& steps, const std::vector<std::uint32_t>& order,
                      std::size_t k) {
  std::size_t inner = k;
  while (inner > 0 && ast::TermSteps::is_wrap(order[inner])) --inner;
  const ast::TermSteps::Decoded step = ast::TermSteps::decode(order[inner]);
  if (step.kind != ast::TermSteps::Kind::Addition) return false;
  return inner != k || steps.addition(step.id).op.inner == ast::BinaryNumericOp::Sub;
}

}  // namespace

ScaledTree::ScaledTree(const ast::TermSteps& steps, std::size_t count, WrapFunction wrapped)
    : wrapped_(wrapped), built_(count, false) {
  // The steps laid out once: read backwards below, where a window of the store would be looked
  // up step by step.
  std::vector<std::uint32_t> order(count);
  std::size_t laid = 0;
  steps.for_each_step(count, [&](std::uint32_t step) {
    order[laid++] = step;
    term_count_ += step == ast::TermSteps::kTerm ? 1 : 0;
  });
  // Read from the root down (the steps backwards, each operand's slot pushed as its node is
  // met): an addition reached from the root through additions is made as the general evaluation
  // makes it, as is a difference or a run of wraps right below one; their operands are maps.
  std::vector<Slot> slots{Slot::Root};
  std::size_t terms = 0, kept_terms = 0;  // each counted as its step is met
  // The operands waiting at once, at the deepest (a tree nested on the right keeps one a
  // level): each term's step pushes one and each addition's takes one, so after the k-th step
  // (in order) `waiting_from(0) - waiting_from(k + 1)` wait, where waiting_from(k) sums what the
  // steps from the k-th on add; read backwards, the least of the sums past the first step gives
  // the deepest. The stack's room is then taken once, where doubling it took a block each time
  // and left the freed ones between the compile's later blocks, fresh pages all.
  std::ptrdiff_t waiting_from = 0, least_from = 0;
  const auto counted = [&](std::ptrdiff_t adds, std::size_t step) {
    waiting_from += adds;
    if (step > 0) least_from = std::min(least_from, waiting_from);
  };
  for (std::size_t k = count; k-- > 0;) {
    countdown_.tick();
    if (slots.empty()) {
      failed_ = true;
      return;
    }
    const Slot slot = slots.back();
    slots.pop_back();
    if (slot == Slot::BelowMadeSum && below_sum_as_map(steps, order, k)) {
      // A term of a sum the general evaluation makes that is a difference or wraps around an
      // operand of several terms: its function, a map of one entry per key, converts as the sum
      // of its map's records does, and the sum adds each entry to its key as those records add,
      // so the records join the sum in its place (`e + (x[i] - x[i + 1]) * c[i]`), not a node
      // of its own for the conversion to make a map of.
      slots.push_back(Slot::InMap);
      ++k;
      continue;
    }
    if (slot == Slot::InMap) {
      // A map's operand: nothing in it is made, so only its steps are counted off (the
      // operands they still owe) to where it starts.
      if (maps_built_until_ == 0) maps_built_until_ = k + 1;
      for (std::size_t owed = 1;; --k) {
        const std::uint32_t step = order[k];
        if (step == ast::TermSteps::kTerm) {
          --owed;
          ++terms;
          counted(1, k);
        } else if (!ast::TermSteps::is_wrap(step)) {
          ++owed;
          counted(-1, k);
        }
        if (owed == 0) break;
        if (k == 0) {
          failed_ = true;  // an operand with no step to make it
          return;
        }
        countdown_.tick();
      }
      continue;
    }
    const ast::TermSteps::Decoded step = ast::TermSteps::decode(order[k]);
    switch (step.kind) {
      case ast::TermSteps::Kind::Term:
        built_[k] = true;  // its record kept for the node that takes it
        ++kept_terms;
        ++terms;
        counted(1, k);
        break;
      case ast::TermSteps::Kind::Addition: {
        counted(-1, k);
        Slot below = Slot::InMap;
        if (slot == Slot::Root || slot == Slot::BelowMadeSum) {
          built_[k] = true;
          below = steps.addition(step.id).op.inner == ast::BinaryNumericOp::Add
                      ? Slot::BelowMadeSum
                      : Slot::BelowMadeStep;
        } else if (maps_built_until_ == 0) {
          maps_built_until_ = k + 1;
        }
        slots.push_back(below);
        slots.push_back(below);
        break;
      }
      case ast::TermSteps::Kind::Wrap:
        built_[k] = true;
        slots.push_back(Slot::BelowMadeStep);
        break;
    }
  }
  if (!slots.empty()) failed_ = true;
  // Room for what the terms make, exactly: a map each, an entry each but for numbers, the
  // records of those kept. Room left unwritten between blocks the compile writes is fresh
  // memory again when the instance's bytes are written over it.
  entries_.reserve(terms);
  maps_.reserve(terms);
  latest_.reserve(terms);
  terms_.reserve(kept_terms);
  operands_.reserve(
      static_cast<std::size_t>(std::max<std::ptrdiff_t>(waiting_from - least_from, 0)));
}

bool ScaledTree::term(const SumTerm& term) {
  if (failed_ || at_ >= built_.size()) return failed_ = true, false;
  const bool kept = step_built();
  ++terms_read_;
  TermMapKey key{};
  double c = 1.0;
  const RecordAdds adds = record_key_of(term, key, c);
  if (adds == RecordAdds::Failed) return failed_ = true, false;
  const auto map = static_cast<std::uint32_t>(maps_.size());
  const auto entries_from = static_cast<std::uint32_t>(entries_.size());
  Map& m = maps_.emplace_back();
  if (adds == RecordAdds::Kept) {
    const auto id = static_cast<std::uint32_t>(entries_.size());
    std::uint32_t& latest = latest_.place(key, entries_made_++);
    entries_.push_back(Entry{key, c, 0, map, kNone, kNone, latest, kNone});
    if (latest != kNone) entries_[latest].next_same = id;
    latest = id;
    m.head = m.tail = id;
    m.count = 1;
  }
  Operand& op = operands_.emplace_back();
  op.first = op.last = map;
  op.maps_from = map;
  op.entries_from = entries_from;
  op.bare = true;
  op.number = term.shape == SumTerm::Shape::Constant;
  if (kept) {
    op.term = static_cast<std::uint32_t>(terms_.size());
    terms_.push_back(term);
  }
  return true;
}

bool ScaledTree::addition(ast::BinaryNumericOp op) {
  if (failed_ || at_ >= built_.size() || operands_.size() < 2) return failed_ = true, false;
  const bool built = step_built();
  Operand& left = operands_[operands_.size() - 2];
  Operand& right = operands_.back();
  if (op != ast::BinaryNumericOp::Add && op != ast::BinaryNumericOp::Sub)
    return failed_ = true, false;
  if (built && op == ast::BinaryNumericOp::Add && left.made != kNone && right.made == kNone &&
      !right.bare && made_[left.made].kind() == FunctionRepr::Kind::Sum) {
    // A few records of a map joining a sum made so far: appended to it in place, as the sum of
    // the map's records would be spliced in (function_of).
    switch (append_records(right, std::get<FunctionRepr::Sum>(made_[left.made].node()))) {
      case Appended::Done:
        operands_.pop_back();
        return true;
      case Appended::Failed:
        return failed_ = true, false;
      case Appended::TooMany:
        break;
    }
  }
  if (built) {
    std::optional<FunctionRepr> lhs = function_of(left, false);
    std::optional<FunctionRepr> rhs =
        lhs ? function_of(right, maps_read_last(&left, &right)) : std::nullopt;
    if (!rhs) return failed_ = true, false;
    operands_.pop_back();
    operands_.back() =
        made_operand(values::combine_functions(op, std::move(*lhs), std::move(*rhs)));
    return true;
  }
  // Two numbers fold into one number; a map of made functions is none of this reading's.
  if ((left.number && right.number) || left.made != kNone || right.made != kNone)
    return failed_ = true, false;
  if (op == ast::BinaryNumericOp::Add) {
    // The sum splices its operands' entries, folded once a node takes the sum.
    maps_[left.last].next_entry = right.first;
    left.last = right.last;
    left.sum = true;
  } else {
    const std::uint32_t lhs = fold(left);
    const std::uint32_t rhs = lhs == kNone ? kNone : fold(right);
    if (rhs == kNone) return failed_ = true, false;
    maps_[rhs].negative = !maps_[rhs].negative;
    const std::uint32_t joined = join(lhs, rhs);
    if (joined == kNone) return failed_ = true, false;
    left.first = left.last = joined;
    left.sum = false;
  }
  left.bare = left.number = false;
  left.after_product = false;
  operands_.pop_back();
  return true;
}

bool ScaledTree::wrap(const ast::TermWrap& wrap, std::optional<double> factor) {
  if (failed_ || at_ >= built_.size() || operands_.empty()) return failed_ = true, false;
  Operand& op = operands_.back();
  if (step_built()) {
    std::optional<FunctionRepr> f = function_of(op, maps_read_last(&op, nullptr));
    if (!f) return failed_ = true, false;
    op = made_operand(wrapped_(wrap, std::move(*f)));
    return true;
  }
  if (wrap.form == ast::WrapForm::None) return true;
  // A number wrapped folds into a number.
  if (op.made != kNone || op.number) return failed_ = true, false;
  const bool product =
      wrap.form == ast::WrapForm::TimesConstant || wrap.form == ast::WrapForm::ConstantTimes;
  // A product written first around another converts as one product of the three factors, the
  // literal multiplied first.
  if (wrap.form == ast::WrapForm::ConstantTimes && op.after_product) return failed_ = true, false;
  if (wrap.form != ast::WrapForm::Negated && !factor) return failed_ = true, false;
  const std::uint32_t map = fold(op);
  if (map == kNone) return failed_ = true, false;
  if (wrap.form == ast::WrapForm::Negated)
    maps_[map].negative = !maps_[map].negative;
  else if (!scale(maps_[map], *factor))
    return failed_ = true, false;
  op.bare = false;
  op.after_product = product;
  return true;
}

std::optional<FunctionRepr> ScaledTree::finish() {
  if (failed_ || at_ != built_.size() || operands_.size() != 1) return std::nullopt;
  return function_of(operands_.back(), true);
}

std::uint32_t ScaledTree::fold(Operand& op) {
  if (!op.sum) return op.first;
  std::uint32_t acc = op.first;
  std::uint32_t next = maps_[acc].next_entry;
  while (next != kNone) {
    countdown_.tick();
    const std::uint32_t after = maps_[next].next_entry;
    acc = join(acc, next);
    if (acc == kNone) return kNone;
    next = after;
  }
  maps_[acc].next_entry = kNone;
  op.first = op.last = acc;
  op.sum = false;
  return acc;
}

bool ScaledTree::bring(Entry& e, const Map& map) {
  if (e.scaled == map.scalings) return true;
  const std::uint32_t from = e.scaled - map.settled;
  const std::uint32_t to = map.scalings - map.settled;
  if (map.log == kNone) {
    if (!cycles_[map.factors].bring(e.magnitude, from, to)) return false;
  } else {
    const std::vector<double>& log = logs_[map.log];
    for (std::uint32_t s = from; s < to; ++s) {
      e.magnitude *= log[s];
      if (!kept_coefficient(e.magnitude)) return false;
    }
  }
  e.scaled = map.scalings;
  return true;
}

bool ScaledTree::settle(Map& map) {
  if (map.log == kNone && cycles_[map.factors].period > FactorCycle::kLongest) {
    // A long cycle's factors owed laid out as a log, so that the coefficients are brought up
    // through them a block at a time rather than each one factor after another.
    const FactorCycle& cycle = cycles_[map.factors];
    std::vector<double> log(map.scalings - map.settled);
    for (std::uint32_t k = 0; k < log.size(); ++k) log[k] = cycle.at(k);
    map.log = static_cast<std::uint32_t>(logs_.size());
    logs_.push_back(std::move(log));
  }
  if (map.log != kNone) return settle_logged(map);
  for (std::uint32_t e = map.head; e != kNone; e = entries_[e].next) {
    countdown_.tick();
    if (!bring(entries_[e], map)) return false;
  }
  map.settled = map.scalings;
  return true;
}

bool ScaledTree::settle_logged(Map& map) {
  std::vector<std::uint32_t> ids;
  ids.reserve(map.count);
  for (std::uint32_t e = map.head; e != kNone; e = entries_[e].next) ids.push_back(e);
  const bool kept_all = multiply_items_from_their_places(
      ids, [&](std::uint32_t e) -> double& { return entries_[e].magnitude; },
      [&](std::uint32_t e) { return entries_[e].scaled - map.settled; }, logs_[map.log]);
  if (!kept_all) return false;
  for (const std::uint32_t e : ids) entries_[e].scaled = map.scalings;
  drop_log(map);
  map.settled = map.scalings;
  map.factors = 0;  // no factor owed
  if (map.logged_settles < kLoggedRunDoublings) ++map.logged_settles;
  return true;
}

void ScaledTree::drop_log(Map& map) {
  if (map.log == kNone) return;
  logs_[map.log] = {};
  map.log = kNone;
}

bool ScaledTree::scale(Map& map, double factor) {
  if (!kept_coefficient(factor)) return false;
  if (factor < 0.0) map.negative = !map.negative;
  const double magnitude = std::fabs(factor);
  if (magnitude == 1.0) return true;  // exact: nothing to multiply
  if (map.scalings == std::numeric_limits<std::uint32_t>::max()) return false;
  const std::uint32_t n = map.scalings - map.settled;
  if (map.log != kNone) {
    logs_[map.log].push_back(magnitude);
  } else if (const FactorCycle& cycle = cycles_[map.factors];
             cycle.period == 0 || cycle.at(n) != magnitude) {
    if (std::optional<FactorCycle> next = cycle.after(n, magnitude)) {
      map.factors = cycles_.intern(*next);
    } else if (n >= kLoggedRun) {
      if (!settle(map)) return false;
      map.factors = cycles_.intern(FactorCycle::of(magnitude));
    } else {
      // A short cycle broken: its factors owed so far logged, then this one.
      std::vector<double> log;
      log.reserve(kLoggedRun);
      for (std::uint32_t k = 0; k < n; ++k) log.push_back(cycle.at(k));
      log.push_back(magnitude);
      map.log = static_cast<std::uint32_t>(logs_.size());
      logs_.push_back(std::move(log));
    }
  }
  ++map.scalings;
  if (map.log != kNone && logs_[map.log].size() >= logged_run(map.logged_settles)) {
    // A log that went round is owed as the cycle it is (scaled_record_sum.h): the terms that
    // start alike share their scalings once the map is taken.
    if (std::optional<FactorCycle> round = FactorCycle::repeated_in(logs_[map.log])) {
      map.factors = cycles_.intern(*round);
      drop_log(map);
      return true;
    }
    return settle(map);
  }
  return true;
}

void ScaledTree::unlink_from_list(std::uint32_t e) {
  Entry& x = entries_[e];
  Map& map = maps_[x.map];
  if (x.prev != kNone)
    entries_[x.prev].next = x.next;
  else
    map.head = x.next;
  if (x.next != kNone)
    entries_[x.next].prev = x.prev;
  else
    map.tail = x.prev;
  --map.count;
}

void ScaledTree::unlink_from_chain(std::uint32_t e) {
  const Entry& x = entries_[e];
  if (x.prev_same != kNone) entries_[x.prev_same].next_same = x.next_same;
  if (x.next_same != kNone)
    entries_[x.next_same].prev_same = x.prev_same;
  else
    latest_.place(x.key, entries_made_) = x.prev_same;
}

// The map of `older` and `newer` added (the terms of `older` first), made in the larger one: the
// smaller one's entries walked, each brought up to its map's scalings, joined to its key's
// coefficient in the larger map (the entry before or after it in its key's chain, when that is
// the larger map's) or moved in with the larger map's scalings.
std::uint32_t ScaledTree::join(std::uint32_t older, std::uint32_t newer) {
  const bool newer_smaller = maps_[newer].count <= maps_[older].count;
  const std::uint32_t small = newer_smaller ? newer : older;
  const std::uint32_t large = newer_smaller ? older : newer;
  const Map& s = maps_[small];
  const Map& g = maps_[large];
  const bool turned = s.negative != g.negative;
  for (std::uint32_t e = s.head; e != kNone;) {
    countdown_.tick();
    Entry& x = entries_[e];
    const std::uint32_t next = x.next;
    if (!bring(x, s)) return kNone;
    const double v = turned ? -x.magnitude : x.magnitude;
    const std::uint32_t other = newer_smaller ? x.prev_same : x.next_same;
    if (other != kNone && entries_[other].map == large) {
      Entry& y = entries_[other];
      if (!bring(y, g)) return kNone;
      // A sum of exactly 0 removes the key (and keeps a constant as 0): the general road's.
      const double sum = y.magnitude + v;
      if (!kept_coefficient(sum)) return kNone;
      // The older entry stays, where its key came first.
      Entry& stays = newer_smaller ? y : x;
      stays.magnitude = sum;
      stays.scaled = g.scalings;
      stays.map = large;
      const std::uint32_t gone = newer_smaller ? e : other;
      unlink_from_list(gone);
      unlink_from_chain(gone);
    } else {
      x.magnitude = v;
      x.scaled = g.scalings;
      x.map = large;
    }
    e = next;
  }
  drop_log(maps_[small]);
  // The lists joined, the older one's first.
  Map& a = maps_[older];
  Map& b = maps_[newer];
  const std::uint32_t head = a.head != kNone ? a.head : b.head;
  const std::uint32_t tail = b.tail != kNone ? b.tail : a.tail;
  if (a.tail != kNone && b.head != kNone) {
    entries_[a.tail].next = b.head;
    entries_[b.head].prev = a.tail;
  }
  const std::uint32_t count = a.count + b.count;
  Map& joined = maps_[large];
  joined.head = head;
  joined.tail = tail;
  joined.count = count;
  return large;
}

ScaledTree::Appended ScaledTree::append_records(Operand& op, FunctionRepr::Sum& sum) {
  const std::uint32_t folded = fold(op);
  if (folded == kNone) return Appended::Failed;
  Map& map = maps_[folded];
  if (map.count > kFewRecords) return Appended::TooMany;
  if (map.log != kNone && !settle(map)) return Appended::Failed;
  // The records function_of makes of the map, in its order: a map without a variable is another
  // kind of function than the sum of its records.
  bool has_variable = false;
  for (std::uint32_t e = map.head; e != kNone; e = entries_[e].next)
    has_variable = has_variable || entries_[e].key.kind != 0;
  if (!has_variable) return Appended::Failed;
  const bool backwards =
      map.head != kNone && entries_[map.tail].key.first < entries_[map.head].key.first;
  const std::size_t before = sum.terms.size();
  // Room for a record per term still to come at once: grown by doubling, a spine's sum would be
  // copied and faulted in again at every step.
  if (sum.terms.capacity() - before < map.count)
    support::reserve_in_huge_pages(sum.terms, before + map.count + (term_count_ - terms_read_));
  for (std::uint32_t e = backwards ? map.tail : map.head; e != kNone;
       e = backwards ? entries_[e].prev : entries_[e].next) {
    Entry& x = entries_[e];
    SumTerm record = values::var_sum_term(0);
    if (!bring(x, map) ||
        !record_of_key(x.key, map.negative ? -x.magnitude : x.magnitude, record)) {
      sum.terms.erase(sum.terms.begin() + static_cast<std::ptrdiff_t>(before), sum.terms.end());
      return Appended::Failed;
    }
    sum.terms.push_back(record);
  }
  release(op, folded);
  return Appended::Done;
}

// The maps and entries made since the operand's first term are all its own, joined into
// `folded` or gone: dropped, and its entries taken out of their keys' chains, so that a spine
// of small operands keeps a few of each in room already touched.
void ScaledTree::release(const Operand& op, std::uint32_t folded) {
  if (op.maps_from == kNone) return;
  for (std::uint32_t e = maps_[folded].head; e != kNone; e = entries_[e].next) unlink_from_chain(e);
  entries_.erase(entries_.begin() + op.entries_from, entries_.end());
  maps_.erase(maps_.begin() + op.maps_from, maps_.end());
}

ScaledTree::Operand ScaledTree::made_operand(FunctionRepr f) {
  Operand op;
  op.made = static_cast<std::uint32_t>(made_.size());
  made_.push_back(std::move(f));
  return op;
}

// The operand's function as a node made as the general evaluation makes it takes it: a term's
// own, a made function, or a map as one sum of records. Its entries stay in their keys' chains,
// at their old ends: the maps joined from now on are all read after it (an operand of a made
// node is read whole before the node, and a map never holds a made node), so a join, which
// looks at an entry's neighbours in the chain, meets them only as entries of another map.
std::optional<FunctionRepr> ScaledTree::function_of(Operand& op, bool last) {
  if (op.made != kNone) return std::move(made_[op.made]);
  if (op.bare) {
    if (op.term == kNone) return std::nullopt;  // read as a map's term: no record kept
    return values::simple_term_function(terms_[op.term]);
  }
  const std::uint32_t folded = fold(op);
  if (folded == kNone) return std::nullopt;
  if (maps_[folded].log != kNone && !settle(maps_[folded])) return std::nullopt;
  // A copy: when nothing reads the maps after this operand, every map goes before its records
  // are made, and the records take the room the maps (the last long block made) leave at the
  // heap's top rather than fresh pages past them.
  const Map map = maps_[folded];
  if (last) release_maps_but_entries();
  ScaledRecordSum records;
  records.reserve(map.count);
  records.owe(cycles_[map.factors], map.settled, map.scalings, map.negative);
  // The records by ascending ids where the terms came by descending ones (a tree nested on the
  // right): the conversion takes such a sum in order, and the term map is the same.
  const bool backwards =
      map.head != kNone && entries_[map.tail].key.first < entries_[map.head].key.first;
  for (std::uint32_t e = backwards ? map.tail : map.head; e != kNone;
       e = backwards ? entries_[e].prev : entries_[e].next) {
    countdown_.tick();
    records.push_owing(entries_[e].key, entries_[e].magnitude, entries_[e].scaled);
  }
  if (last) std::vector<Entry>().swap(entries_);
  std::optional<FunctionRepr::Sum> sum = std::move(records).take();
  if (!sum) return std::nullopt;
  return FunctionRepr::sum(std::move(*sum));
}

bool ScaledTree::maps_read_last(const Operand* a, const Operand* b) const {
  if (at_ < maps_built_until_ || operands_.size() > kOperandsLookedThrough) return false;
  for (const Operand& other : operands_)
    if (&other != a && &other != b && other.made == kNone && !other.bare) return false;
  return true;
}

void ScaledTree::release_maps_but_entries() {
  std::vector<Map>().swap(maps_);
  latest_ = TermMapKeyPlaces();
  std::vector<std::vector<double>>().swap(logs_);
}

}  // namespace bq::evaluation::detail
