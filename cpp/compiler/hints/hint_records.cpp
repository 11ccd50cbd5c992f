#include "compiler/hints/hint_records.h"

#include <algorithm>
#include <atomic>
#include <concepts>
#include <span>
#include <utility>
#include <vector>

#include "support/interrupt.h"
#include "support/parallel_parts.h"

namespace bq::compiler {

namespace {

// The position of `id` in an ascending list, trying `guess` first: the k-th big-M constraint
// of a family usually ties its k-th variable to the k-th binary.
std::optional<std::size_t> position_of(std::span<const std::uint64_t> ascending, std::uint64_t id,
                                       std::size_t guess) {
  if (guess < ascending.size() && ascending[guess] == id) return guess;
  auto it = std::lower_bound(ascending.begin(), ascending.end(), id);
  if (it == ascending.end() || *it != id) return std::nullopt;
  return static_cast<std::size_t>(it - ascending.begin());
}

// The linear parts of a message's function, when it is linear.
std::optional<ommx::v1::LinearParts> linear_parts_of(const ommx::v1::Constraint& c) {
  const auto* linear = std::get_if<ommx::v1::Linear>(&c.function.value);
  if (linear == nullptr) return std::nullopt;
  return ommx::v1::LinearParts{c.equality, linear->terms, linear->constant};
}

// The variable and the binary a constraint a·v − b·z ≤ 0 (a, b > 0) ties; none for anything else.
std::optional<std::pair<std::uint64_t, std::uint64_t>> tie_of(
    const std::optional<ommx::v1::LinearParts>& c) {
  if (!c || c->equality != ommx::v1::Equality::LessThanOrEqualToZero || c->terms.size() != 2 ||
      c->constant != 0.0)
    return std::nullopt;
  const ommx::v1::LinearTerm* v = &c->terms[0];
  const ommx::v1::LinearTerm* z = &c->terms[1];
  if (v->coefficient < 0.0) std::swap(v, z);
  if (!(v->coefficient > 0.0 && z->coefficient < 0.0)) return std::nullopt;
  return std::pair{v->id, z->id};
}

// Big-M constraints a part of a family's check reads at least.
constexpr std::size_t kTiesPerPart = std::size_t{1} << 14;
// The same for constraints held as pairs of terms, read without a call a constraint.
constexpr std::size_t kPairTiesPerPart = std::size_t{1} << 16;

// Whether the big-M constraint at position k of `source` has id `id` and ties `variable` to
// `binary`.
bool ties_at(const ommx::v1::ConstraintSource& source, std::size_t k, std::uint64_t id,
             std::uint64_t variable, std::uint64_t binary) {
  if (source.id(k) != id) return false;
  const std::optional<ommx::v1::LinearParts> parts = source.linear_parts(k);
  if (!parts) return false;
  const auto tie = tie_of(parts);
  return tie && tie->first == variable && tie->second == binary;
}

// A sequence laid out in pieces one after the other (a list's runs of ids, a source's lists of
// pairs), walked from any position on a piece at a time: `Length` says how many positions a
// piece holds.
template <class Piece, std::size_t (*Length)(const Piece&)>
class PieceWalk {
 public:
  explicit PieceWalk(std::span<const Piece> pieces) : pieces_(pieces) {
    begins_.reserve(pieces.size());
    std::size_t position = 0;
    for (const Piece& piece : pieces) {
      begins_.push_back(position);
      position += Length(piece);
    }
  }
  class Cursor {
   public:
    Cursor(std::span<const Piece> pieces, std::size_t piece, std::size_t offset)
        : pieces_(pieces), piece_(piece), offset_(offset) {}
    // The piece of the position, the position's offset in it, and the positions left there.
    const Piece& piece() const { return pieces_[piece_]; }
    std::size_t offset() const { return offset_; }
    std::size_t left() const { return Length(piece()) - offset_; }
    // A step past n positions (at most those left), and past empty pieces.
    void advance(std::size_t n) {
      offset_ += n;
      while (piece_ < pieces_.size() && offset_ == Length(pieces_[piece_])) {
        ++piece_;
        offset_ = 0;
      }
    }
    // Of a list's runs: the id at the position, and that id with a step past it.
    std::uint64_t peek() const requires std::same_as<Piece, ommx::IdList::Run> {
      return piece().first + offset_;
    }
    std::uint64_t next() requires std::same_as<Piece, ommx::IdList::Run> {
      const std::uint64_t id = peek();
      advance(1);
      return id;
    }

   private:
    std::span<const Piece> pieces_;
    std::size_t piece_;
    std::size_t offset_;
  };
  // At position k (below the sequence's length); empty pieces are passed over.
  Cursor at(std::size_t k) const {
    const auto after = std::upper_bound(begins_.begin(), begins_.end(), k);
    const std::size_t piece = static_cast<std::size_t>(after - begins_.begin()) - 1;
    return Cursor(pieces_, piece, k - begins_[piece]);
  }

 private:
  std::span<const Piece> pieces_;
  std::vector<std::size_t> begins_;
};

std::size_t run_length(const ommx::IdList::Run& run) { return run.count; }
std::size_t pair_count(const std::span<const ommx::v1::LinearTerm>& list) {
  return list.size() / 2;
}
// The ids of a list from any position on, one after the other.
using RunWalk = PieceWalk<ommx::IdList::Run, run_length>;
// The pairs of terms of a source's lists from any position on.
using PairWalk = PieceWalk<std::span<const ommx::v1::LinearTerm>, pair_count>;

// The same over a source holding its constraints as pairs of terms, from position `first`:
// the constraints' ids are those of the big-M list, and each pair ties the variable and binary
// of its position, read a block at a time without a branch a constraint.
bool pairs_tie_in_order(const ommx::v1::ConstraintSource& source,
                        const ommx::v1::ConstraintSource::PairTerms& pairs, std::size_t first,
                        const RunWalk& binary_walk, const RunWalk& variable_walk,
                        const RunWalk& big_m_walk, const ommx::IdList& big_m_ids) {
  if (pairs.equality != ommx::v1::Equality::LessThanOrEqualToZero) return false;
  const std::size_t count = big_m_ids.size();
  // The source's ids ascend strictly: a run of them with the list's ends is the list.
  if (big_m_ids.runs().size() == 1) {
    if (source.id(first + count - 1) != big_m_ids.back()) return false;
  } else {
    RunWalk::Cursor id = big_m_walk.at(0);
    for (std::size_t k = 0; k < count; ++k)
      if (source.id(first + k) != id.next()) return false;
  }
  const PairWalk pair_walk(pairs.lists);
  const std::size_t parts = support::parallel_parts(count, kPairTiesPerPart);
  std::atomic<bool> hold{true};
  support::run_parts(parts, [&](std::size_t part) {
    const std::size_t begin = support::part_begin(count, parts, part);
    const std::size_t end = support::part_begin(count, parts, part + 1);
    if (begin == end) return;
    RunWalk::Cursor binary = binary_walk.at(begin);
    RunWalk::Cursor variable = variable_walk.at(begin);
    PairWalk::Cursor pair = pair_walk.at(first + begin);
    constexpr std::size_t kBlock = 4096;
    for (std::size_t block = begin; block < end; block += kBlock) {
      support::poll_interrupt();
      if (!hold.load(std::memory_order_relaxed)) return;
      bool ties = true;
      const std::size_t stop = std::min(end, block + kBlock);
      // A stretch where both id lists go on in one run and the pairs in one list: the j-th
      // ids are offsets of j.
      for (std::size_t k = block; k < stop;) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>({stop - k, binary.left(), variable.left(), pair.left()}));
        const std::uint64_t binary_base = binary.peek();
        const std::uint64_t variable_base = variable.peek();
        const ommx::v1::LinearTerm* terms = pair.piece().data() + 2 * pair.offset();
        for (std::size_t j = 0; j < n; ++j) {
          const ommx::v1::LinearTerm& a = terms[2 * j];
          const ommx::v1::LinearTerm& b = terms[2 * j + 1];
          const bool a_first = a.coefficient > 0.0;
          const ommx::v1::LinearTerm& v = a_first ? a : b;
          const ommx::v1::LinearTerm& z = a_first ? b : a;
          ties &= (v.coefficient > 0.0) & (z.coefficient < 0.0) & (v.id == variable_base + j) &
                  (z.id == binary_base + j);
        }
        binary.advance(n);
        variable.advance(n);
        pair.advance(n);
        k += n;
      }
      if (!ties) {
        hold.store(false, std::memory_order_relaxed);
        return;
      }
    }
  });
  return hold.load();
}

// The usual order of a family: the k-th constraint ties the k-th variable to the k-th binary,
// so every variable is tied, each to a binary of its own. A family's big-M constraints follow
// one another in the source that holds them: they are read there in parts at once, long after
// the source wrote them (its terms out of the cache); the lists are walked by their runs. False
// says only that this order does not hold.
bool ties_in_order(CompiledConstraints& constraints, const ommx::IdList& binaries,
                   const ommx::IdList& variables, const ommx::IdList& big_m_ids) {
  if (big_m_ids.size() != variables.size() || variables.size() > binaries.size()) return false;
  if (big_m_ids.empty()) return true;
  const std::size_t count = big_m_ids.size();
  const RunWalk binary_walk(binaries.runs()), variable_walk(variables.runs()),
      big_m_walk(big_m_ids.runs());
  if (const auto at = constraints.source_of(big_m_ids.front());
      at && count <= at->first->size() - at->second) {
    const ommx::v1::ConstraintSource& source = *at->first;
    const std::size_t first = at->second;
    if (auto pairs = source.pair_terms())
      return pairs_tie_in_order(source, *pairs, first, binary_walk, variable_walk, big_m_walk,
                                big_m_ids);
    const std::size_t parts = support::parallel_parts(count, kTiesPerPart);
    std::atomic<bool> hold{true};
    support::run_parts(parts, [&](std::size_t part) {
      support::InterruptCountdown countdown;
      const std::size_t begin = support::part_begin(count, parts, part);
      const std::size_t end = support::part_begin(count, parts, part + 1);
      if (begin == end) return;
      RunWalk::Cursor binary = binary_walk.at(begin);
      RunWalk::Cursor variable = variable_walk.at(begin);
      RunWalk::Cursor big_m = big_m_walk.at(begin);
      for (std::size_t k = begin; k < end; ++k) {
        countdown.tick();
        if (!ties_at(source, first + k, big_m.next(), variable.next(), binary.next())) {
          hold.store(false, std::memory_order_relaxed);
          return;
        }
        if ((k & 1023) == 0 && !hold.load(std::memory_order_relaxed)) return;
      }
    });
    return hold.load();
  }
  RunWalk::Cursor binary = binary_walk.at(0);
  RunWalk::Cursor variable = variable_walk.at(0);
  RunWalk::Cursor big_m = big_m_walk.at(0);
  for (std::size_t k = 0; k < count; ++k) {
    auto tie = tie_of(constraints.linear(big_m.next()));
    if (!tie || tie->first != variable.next() || tie->second != binary.next()) return false;
  }
  return true;
}

}  // namespace

bool is_ascending(std::span<const std::uint64_t> ids) {
  return std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end();
}

const ommx::v1::Constraint* CompiledConstraints::find(std::uint64_t id) {
  if (const ommx::v1::Constraint* listed = find_listed(id)) return listed;
  return find_in_sources(id);
}

std::optional<ommx::v1::LinearParts> CompiledConstraints::linear(std::uint64_t id) {
  // The sources first: a family's big-M constraints are read one after the other there (ids
  // are an instance's own, in its list or in one source).
  const std::optional<std::pair<std::size_t, std::size_t>> at = source_position(id);
  if (!at) {
    if (const ommx::v1::Constraint* listed = find_listed(id)) return linear_parts_of(*listed);
    return std::nullopt;
  }
  if (auto parts = sources_[at->first]->linear_parts(at->second)) return parts;
  made_ = sources_[at->first]->function_message(at->second);
  return linear_parts_of(made_);
}

bool CompiledConstraints::holds(std::uint64_t id) {
  return find_listed(id) != nullptr || source_position(id).has_value();
}

std::optional<std::size_t> CompiledConstraints::linear_term_count(std::uint64_t id) {
  const ommx::v1::Constraint* found = find_listed(id);
  if (found == nullptr) {
    const std::optional<std::pair<std::size_t, std::size_t>> at = source_position(id);
    if (!at) return std::nullopt;
    if (auto parts = sources_[at->first]->linear_parts(at->second)) return parts->terms.size();
    made_ = sources_[at->first]->function_message(at->second);
    found = &made_;
  }
  const auto* linear = std::get_if<ommx::v1::Linear>(&found->function.value);
  return linear == nullptr ? 0 : linear->terms.size();
}

const ommx::v1::Constraint* CompiledConstraints::find_listed(std::uint64_t id) {
  if (all_.empty()) return nullptr;  // every constraint in sources (a compile's)
  // Gallop from where the last lookup ended, then search the bracket found.
  std::size_t low = next_ < all_.size() && all_[next_].id <= id ? next_ : 0;
  std::size_t step = 1;
  while (low + step < all_.size() && all_[low + step].id < id) {
    low += step;
    step *= 2;
  }
  const std::size_t high = std::min(all_.size(), low + step + 1);
  auto it =
      std::lower_bound(all_.begin() + static_cast<std::ptrdiff_t>(low),
                       all_.begin() + static_cast<std::ptrdiff_t>(high), id,
                       [](const ommx::v1::Constraint& c, std::uint64_t i) { return c.id < i; });
  next_ = static_cast<std::size_t>(it - all_.begin());
  if (it != all_.end() && it->id == id) return &*it;
  return nullptr;
}

CompiledConstraints::CompiledConstraints(
    std::span<const ommx::v1::Constraint> sorted,
    std::span<const std::shared_ptr<const ommx::v1::ConstraintSource>> sources)
    : all_(sorted), sources_(sources) {
  for (std::size_t s = 0; s < sources.size(); ++s)
    if (const std::size_t n = sources[s]->size(); n > 0)
      ranges_.push_back(Range{sources[s]->id(0), sources[s]->id(n - 1), s, 0});
  std::sort(ranges_.begin(), ranges_.end(),
            [](const Range& a, const Range& b) { return a.first < b.first; });
  std::uint64_t last = 0;
  for (Range& range : ranges_) range.last_so_far = last = std::max(last, range.last);
}

std::optional<std::size_t> CompiledConstraints::position_in(std::size_t s, std::uint64_t id) {
  const ommx::v1::ConstraintSource& source = *sources_[s];
  const std::size_t n = source.size();
  if (s == source_ && source_next_ < n && source.id(source_next_) == id) return source_next_;
  std::size_t low = 0;
  std::size_t high = n;
  if (s == source_ && source_next_ < n && source.id(source_next_) < id) {
    // Gallop from where the last lookup ended, then search the bracket found: the hints of a
    // family's every other row (rows of two templates in turn) look up ids a few apart.
    low = source_next_;
    std::size_t step = 1;
    while (low + step < n && source.id(low + step) <= id) {
      low += step;
      step *= 2;
    }
    high = std::min(n, low + step);
  }
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    if (source.id(middle) <= id)
      low = middle;
    else
      high = middle;
  }
  if (source.id(low) != id) return std::nullopt;
  return low;
}

std::optional<std::pair<const ommx::v1::ConstraintSource*, std::size_t>>
CompiledConstraints::source_of(std::uint64_t id) {
  const std::optional<std::pair<std::size_t, std::size_t>> at = source_position(id);
  if (!at) return std::nullopt;
  return std::pair{sources_[at->first].get(), at->second};
}

std::optional<std::pair<const ommx::v1::ConstraintSource*, std::size_t>>
CompiledConstraints::source_of_run(std::uint64_t first, std::uint64_t end) {
  const auto at = source_of(first);
  if (!at || first >= end) return std::nullopt;
  const auto [source, position] = *at;
  // Ids ascend strictly in a source: the last in place makes every one between there.
  if (end - first > source->size() - position ||
      source->id(position + (end - first) - 1) != end - 1)
    return std::nullopt;
  return at;
}

bool CompiledConstraints::source_holds_run(std::uint64_t first, std::uint64_t end) {
  return source_of_run(first, end).has_value();
}

std::optional<std::size_t> CompiledConstraints::source_run_terms(std::uint64_t first,
                                                                 std::uint64_t end) {
  const auto at = source_of_run(first, end);
  if (!at) return std::nullopt;
  const auto [source, position] = *at;
  const std::uint64_t count = end - first;
  if (auto total = source->linear_term_total(position, position + count)) return total;
  std::size_t total = 0;
  for (std::size_t k = position; k < position + count; ++k)
    if (const auto parts = source->linear_parts(k)) total += parts->terms.size();
  return total;
}

const ommx::v1::Constraint* CompiledConstraints::find_in_sources(std::uint64_t id) {
  const std::optional<std::pair<std::size_t, std::size_t>> at = source_position(id);
  if (!at) return nullptr;
  made_ = sources_[at->first]->function_message(at->second);
  return &made_;
}

std::optional<std::pair<std::size_t, std::size_t>> CompiledConstraints::source_position(
    std::uint64_t id) {
  if (ranges_.empty()) return std::nullopt;
  // A family's constraints are mostly looked up one after the other.
  if (source_next_ < sources_[source_]->size() && sources_[source_]->id(source_next_) == id)
    return std::pair{source_, source_next_++};
  // Or every other one (the hints of rows of two templates in turn, one of them sides).
  if (source_next_ + 1 < sources_[source_]->size() &&
      sources_[source_]->id(source_next_ + 1) == id) {
    source_next_ += 2;
    return std::pair{source_, source_next_ - 1};
  }
  // And so are sources of a constraint or a few each (rows written in a loop): the next source
  // is tried before a search of them all.
  if (range_ + 1 < ranges_.size() && ranges_[range_ + 1].first == id) {
    ++range_;
    source_ = ranges_[range_].source;
    source_next_ = 1;
    return std::pair{source_, std::size_t{0}};
  }
  // The sources whose first id is at most `id`, latest first, while one of them may reach it.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), id,
                             [](std::uint64_t i, const Range& r) { return i < r.first; });
  while (it != ranges_.begin()) {
    --it;
    if (it->last_so_far < id) break;
    if (it->last < id) continue;
    if (auto position = position_in(it->source, id)) {
      range_ = static_cast<std::size_t>(it - ranges_.begin());
      source_ = it->source;
      source_next_ = *position + 1;
      return std::pair{it->source, *position};
    }
  }
  return std::nullopt;
}

std::optional<ommx::IdList> side_set_runs(ommx::v1::SideSetKind kind,
                                          const ommx::v1::LinearParts& constraint,
                                          const ommx::v1::IdRuns& binaries) {
  const std::span<const ommx::v1::LinearTerm> terms = constraint.terms;
  if (terms.empty()) return std::nullopt;
  // The usual set, consecutive ids of one run of binaries (an array's), found in one pass
  // without a branch a term.
  const double c = terms.front().coefficient;
  const std::uint64_t first = terms.front().id;
  bool alike = true;
  bool consecutive = true;
  for (std::size_t k = 1; k < terms.size(); ++k) {
    alike &= terms[k].coefficient == c;
    consecutive &= terms[k].id == first + k;
  }
  if (alike && consecutive &&
      ommx::v1::side_sense_fits(kind, constraint.equality, c, constraint.constant) &&
      binaries.contain_range(first, first + (terms.size() - 1))) {
    ommx::IdList out;
    out.append_run(first, terms.size());
    return out;
  }
  // Anything else id by id.
  auto ids =
      ommx::v1::side_set_ids(kind, constraint.equality, terms, constraint.constant, binaries);
  if (!ids) return std::nullopt;
  return ommx::IdList(*ids);
}

bool big_m_ties_hold(CompiledConstraints& constraints, const ommx::IdList& binary_list,
                     const ommx::IdList& variable_list, const ommx::IdList& big_m_list) {
  if (ties_in_order(constraints, binary_list, variable_list, big_m_list)) return true;
  // Any other order: the lists one id at a time.
  const std::vector<std::uint64_t> binaries = binary_list.to_vector();
  const std::vector<std::uint64_t> big_m_ids = big_m_list.to_vector();
  std::vector<std::uint64_t> variables = variable_list.to_vector();
  if (!is_ascending(variables)) std::sort(variables.begin(), variables.end());
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  constexpr std::size_t kMany = static_cast<std::size_t>(-2);
  // Per variable: the binary it is tied to, kMany when tied to several, kNone when to none.
  std::vector<std::size_t> tied(variables.size(), kNone);
  for (std::size_t k = 0; k < big_m_ids.size(); ++k) {
    auto tie = tie_of(constraints.linear(big_m_ids[k]));
    if (!tie) return false;
    std::optional<std::size_t> at = position_of(variables, tie->first, k);
    std::optional<std::size_t> binary = position_of(binaries, tie->second, k);
    if (!at || !binary) return false;
    std::size_t& slot = tied[*at];
    slot = slot == kNone || slot == *binary ? *binary : kMany;
  }
  // At most one binary is 1: two variables tied to one binary alone could both be non-zero.
  std::vector<bool> taken(binaries.size(), false);
  for (std::size_t binary : tied) {
    if (binary == kNone) return false;
    if (binary == kMany) continue;
    if (taken[binary]) return false;
    taken[binary] = true;
  }
  return true;
}

}  // namespace bq::compiler
