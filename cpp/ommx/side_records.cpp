#include "ommx/side_records.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "ommx/constraint_source.h"
#include "ommx/id_list.h"
#include "ommx/messages.h"
#include "ommx/wire_writer.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"

namespace bq::ommx::v1 {

namespace {

// The linear terms and constant of a function that can be a side set.
const Linear* linear_of(const Constraint& c) { return std::get_if<Linear>(&c.function.value); }

// The ids of terms that do not ascend, sorted; none when one repeats.
std::optional<std::vector<std::uint64_t>> sorted_ids(std::span<const LinearTerm> terms) {
  std::vector<std::uint64_t> ids(terms.size());
  for (std::size_t k = 0; k < terms.size(); ++k) ids[k] = terms[k].id;
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return std::nullopt;
  return ids;
}

// The bytes of the varints of strictly ascending ids: each id takes one byte, and one more
// past each power of 2^7 it reaches, so a few searches count them.
std::size_t ascending_varints_size(std::span<const LinearTerm> terms) {
  std::size_t size = terms.size();
  for (unsigned shift = 7; shift < 64 && terms.back().id >> shift != 0; shift += 7) {
    const auto from = std::partition_point(terms.begin(), terms.end(),
                                           [&](const LinearTerm& t) { return t.id >> shift == 0; });
    size += static_cast<std::size_t>(terms.end() - from);
  }
  return size;
}

// The bytes of the varints of the ids first + k·step, k < count (step > 0), counted without
// reading them: one more byte for each id past each power of 2^7.
std::size_t stepped_varints_size(std::uint64_t first, std::uint64_t step, std::size_t count) {
  std::size_t size = count;
  const std::uint64_t last = first + (count - 1) * step;
  for (unsigned shift = 7; shift < 64 && last >> shift != 0; shift += 7) {
    const std::uint64_t limit = std::uint64_t{1} << shift;
    const std::uint64_t below = first >= limit ? 0 : (limit - first + step - 1) / step;
    size += count - static_cast<std::size_t>(below);
  }
  return size;
}

// Whether the ids of the terms are first + k·step and each coefficient is `c`, which is neither 0
// nor NaN, so that equal bits are equal values: a few operations a term, no branch.
bool stepped_alike(std::span<const LinearTerm> terms, std::uint64_t step, double c) {
  const auto c_bits = std::bit_cast<std::uint64_t>(c);
  std::uint64_t expected = terms.front().id;
  std::uint64_t differ = 0;
  for (const LinearTerm& term : terms) {
    differ |= (term.id ^ expected) | (std::bit_cast<std::uint64_t>(term.coefficient) ^ c_bits);
    expected += step;
  }
  return differ == 0;
}

// The varint of an id that takes `Length` bytes, written without a branch per byte.
template <unsigned Length>
char* put_varint_of_length(char* out, std::uint64_t id) {
  for (unsigned b = 0; b + 1 < Length; ++b)
    out[b] = static_cast<char>(((id >> (7 * b)) & 0x7f) | 0x80);
  out[Length - 1] = static_cast<char>(id >> (7 * (Length - 1)));
  return out + Length;
}

// The varints of `count` strictly ascending ids, `id(k)` the k-th, a stretch of ids of one
// length at a time: `stretch_end(from, length)` is the end of the ids from `from` on that take
// at most `length` bytes.
template <class Id, class StretchEnd>
char* put_ascending_varints(char* out, std::size_t count, Id id, StretchEnd stretch_end) {
  std::size_t from = 0;
  auto put_stretch = [&]<unsigned Length>(std::size_t end) {
    for (std::size_t k = from; k < end; ++k) out = put_varint_of_length<Length>(out, id(k));
  };
  for (unsigned length = 1; from < count && length <= 4; ++length) {
    const std::size_t end = stretch_end(from, length);
    switch (length) {
      case 1:
        put_stretch.template operator()<1>(end);
        break;
      case 2:
        put_stretch.template operator()<2>(end);
        break;
      case 3:
        put_stretch.template operator()<3>(end);
        break;
      default:
        put_stretch.template operator()<4>(end);
        break;
    }
    from = end;
  }
  for (; from < count; ++from) out = WireWriter::put_varint(out, id(from));
  return out;
}

// The varints of the ids of strictly ascending terms.
char* put_term_varints(char* out, std::span<const LinearTerm> terms) {
  return put_ascending_varints(
      out, terms.size(), [&](std::size_t k) { return terms[k].id; },
      [&](std::size_t from, unsigned length) {
        return static_cast<std::size_t>(
            std::partition_point(terms.begin() + static_cast<std::ptrdiff_t>(from), terms.end(),
                                 [&](const LinearTerm& t) { return t.id >> (7 * length) == 0; }) -
            terms.begin());
      });
}

// The varints of the ids first + k·step, k < count (step > 0), computed instead of read.
char* put_stepped_varints(char* out, std::uint64_t first, std::uint64_t step, std::size_t count) {
  return put_ascending_varints(
      out, count, [&](std::size_t k) { return first + k * step; },
      [&](std::size_t from, unsigned length) {
        // The ids below 2^(7·length): the k with first + k·step < limit.
        const std::uint64_t limit = std::uint64_t{1} << (7 * length);
        if (first >= limit) return from;
        return std::max(from, static_cast<std::size_t>(std::min<std::uint64_t>(
                                  count, (limit - first + step - 1) / step)));
      });
}

}  // namespace

bool side_sense_fits(SideSetKind kind, Equality equality, double coefficient, double constant) {
  const bool sense_fits = kind == SideSetKind::AtMostOne
                              ? equality == Equality::LessThanOrEqualToZero && coefficient > 0.0
                              : equality == Equality::EqualToZero;
  return sense_fits && coefficient != 0.0 && constant == -coefficient;
}

IdRuns::IdRuns(std::vector<std::pair<std::uint64_t, std::uint64_t>> runs) : runs_(std::move(runs)) {
  std::sort(runs_.begin(), runs_.end());
}

const std::pair<std::uint64_t, std::uint64_t>* IdRuns::run_of(std::uint64_t id) const {
  auto run = std::upper_bound(runs_.begin(), runs_.end(), id,
                              [](std::uint64_t v, const auto& r) { return v < r.first; });
  if (run == runs_.begin() || id >= std::prev(run)->second) return nullptr;
  return &*std::prev(run);
}

bool IdRuns::contain_all(std::span<const std::uint64_t> ascending_ids) const {
  for (auto id = ascending_ids.begin(); id != ascending_ids.end();) {
    const auto* run = run_of(*id);
    if (run == nullptr) return false;
    id = std::lower_bound(id, ascending_ids.end(), run->second);  // the ids the run holds
  }
  return true;
}

bool IdRuns::contain_range(std::uint64_t first, std::uint64_t last) const {
  const auto* run = run_of(first);
  return run != nullptr && last < run->second;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> IdRuns::run_holding(
    std::uint64_t first, std::uint64_t last) const {
  const auto* run = run_of(first);
  if (run == nullptr || last >= run->second) return std::nullopt;
  return *run;
}

UnitSum unit_sum(SideSetKind kind, Equality equality, std::span<const LinearTerm> terms,
                 double constant) {
  if (terms.empty()) return UnitSum::None;
  const double c = terms.front().coefficient;
  if (!side_sense_fits(kind, equality, c, constant)) return UnitSum::None;
  // Without a branch per term: a read-back finds the terms out of the cache.
  bool alike = true;
  bool up = true;
  for (std::size_t k = 1; k < terms.size(); ++k) {
    alike &= terms[k].coefficient == c;
    up &= terms[k].id > terms[k - 1].id;
  }
  if (!alike) return UnitSum::None;
  return up ? UnitSum::Ascending : UnitSum::Unordered;
}

std::optional<std::vector<std::uint64_t>> side_set_ids(SideSetKind kind, Equality equality,
                                                       std::span<const LinearTerm> terms,
                                                       double constant, const IdRuns& binaries) {
  const UnitSum shape = unit_sum(kind, equality, terms, constant);
  std::optional<std::vector<std::uint64_t>> ids;
  if (shape == UnitSum::Ascending) {
    ids.emplace(terms.size());
    for (std::size_t k = 0; k < terms.size(); ++k) (*ids)[k] = terms[k].id;
  } else if (shape == UnitSum::Unordered) {
    ids = sorted_ids(terms);
  }
  if (!ids || !binaries.contain_all(*ids)) return std::nullopt;
  return ids;
}

std::optional<std::vector<std::uint64_t>> side_set_ids(const Constraint& c, SideSetKind kind,
                                                       const IdRuns& binaries) {
  const Linear* linear = linear_of(c);
  if (linear == nullptr) return std::nullopt;
  return side_set_ids(kind, c.equality, linear->terms, linear->constant, binaries);
}

SideRecordFields side_record_fields(SideSetKind kind) {
  switch (kind) {
    case SideSetKind::OneHot:
      return {2, 2};  // ConstraintHints.one_hot_constraints, OneHot.decision_variables
    case SideSetKind::AtMostOne:
      return {3, 3};  // ConstraintHints.sos1_constraints, Sos1.decision_variables
  }
  support::throw_internal_error("a side set kind without its record's fields");
}

void SideSetCapture::Run::add(Piece piece) {
  size += piece.size;
  if (!pieces.empty() && pieces.back().buffer == piece.buffer &&
      pieces.back().offset + pieces.back().size == piece.offset)
    pieces.back().size += piece.size;
  else
    pieces.push_back(piece);
}

SideSetCapture::SideSetCapture(const SideRecords& records)
    : records_(&records), binaries_(records.binaries()) {
  index(records);
}

SideSetCapture::SideSetCapture(const IdRuns& binaries) : records_(nullptr), binaries_(binaries) {}

namespace {

// The list sorted as std::stable_sort sorts it when it is at most kMostRuns ascending runs: each
// run merged into the ones before it, which keeps equal elements in their order. False, the list
// untouched, when it holds more runs.
template <class Less>
bool merged_ascending_runs(std::vector<std::size_t>& list, Less less) {
  constexpr std::size_t kMostRuns = 8;
  std::size_t starts[kMostRuns + 1];
  std::size_t runs = 0;
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (k > 0 && !less(list[k], list[k - 1])) continue;
    if (runs == kMostRuns) return false;
    starts[runs++] = k;
  }
  starts[runs] = list.size();
  for (std::size_t r = 1; r < runs; ++r)
    std::inplace_merge(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(starts[r]),
                       list.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]), less);
  return true;
}

}  // namespace

void SideSetCapture::index(const SideRecords& records) {
  const std::vector<SideRecord>& all = records.records();
  spans_.assign(all.size(), Span{});
  by_constraint_.clear();
  runs_.clear();
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (all[k].constraints <= 1) {
      by_constraint_.push_back(k);
      continue;
    }
    runs_.push_back(Run{
        k, all[k].kind, all[k].constraint_id, all[k].constraint_id + all[k].constraints, {}, 0});
  }
  auto by_id = [&](std::size_t a, std::size_t b) {
    return all[a].constraint_id < all[b].constraint_id;
  };
  // A family's records come in its constraints' order: checked in one pass, not sorted again.
  // Records of a few kinds, each kind's in order, are a few ascending runs, merged in turn.
  if (!std::is_sorted(by_constraint_.begin(), by_constraint_.end(), by_id) &&
      !merged_ascending_runs(by_constraint_, by_id))
    std::stable_sort(by_constraint_.begin(), by_constraint_.end(), by_id);
  for (std::vector<std::size_t>& order : runs_by_kind_) order.clear();
  for (std::size_t r = 0; r < runs_.size(); ++r)
    runs_by_kind_[static_cast<std::size_t>(runs_[r].kind)].push_back(r);
  for (std::vector<std::size_t>& order : runs_by_kind_)
    std::ranges::sort(order, {}, [&](std::size_t r) { return runs_[r].first; });
  // What the records take at least: the sets of records of one constraint, or, with runs, the
  // runs' records (whose sets taken as bytes are dropped once written into them).
  if (runs_.empty())
    bytes_.sets.reserve(records.size_estimate());
  else
    bytes_.records.reserve(records.size_estimate());
}

const SideSetCapture::Run* SideSetCapture::run_of(std::size_t k) const {
  const auto at = std::ranges::lower_bound(runs_, k, {}, &Run::record);
  return at != runs_.end() && at->record == k ? &*at : nullptr;
}

namespace {

// Room for the record of a set of `terms` ids of ten bytes each, besides its head.
std::size_t record_room(std::size_t terms) { return 32 + 10 * terms; }

// Room claimed at once for the records of constraints held each on its own: enough that the
// claim costs nothing per record, little enough that what is claimed past them is small.
constexpr std::size_t kRowRecordsRoom = std::size_t{64} << 10;

}  // namespace

// The run of binaries the last set lay in: the next one mostly lies there too.
class SideSetCapture::LastBinaries {
 public:
  explicit LastBinaries(const IdRuns& binaries) : binaries_(binaries) {}
  bool hold(std::uint64_t low, std::uint64_t high) {
    if (low >= last_.first && high < last_.second) return true;
    const auto holding = binaries_.run_holding(low, high);
    if (holding) last_ = *holding;
    return holding.has_value();
  }

 private:
  const IdRuns& binaries_;
  std::pair<std::uint64_t, std::uint64_t> last_{0, 0};
};

SideSetCapture::Cursor SideSetCapture::cursor_at(std::uint64_t id) const {
  Cursor cursor;
  if (records_ == nullptr) return cursor;
  const std::vector<SideRecord>& all = records_->records();
  cursor.single = static_cast<std::size_t>(
      std::partition_point(by_constraint_.begin(), by_constraint_.end(),
                           [&](std::size_t r) { return all[r].constraint_id < id; }) -
      by_constraint_.begin());
  for (std::size_t kind = 0; kind < 2; ++kind) {
    const std::vector<std::size_t>& order = runs_by_kind_[kind];
    cursor.runs[kind] = static_cast<std::size_t>(
        std::partition_point(order.begin(), order.end(),
                             [&](std::size_t r) { return runs_[r].end <= id; }) -
        order.begin());
  }
  return cursor;
}

void SideSetCapture::written(const Constraint& constraint) {
  if (const Linear* linear = linear_of(constraint))
    linear_written(constraint.id, constraint.equality, linear->terms, linear->constant);
}

void SideSetCapture::linear_written(std::uint64_t id, Equality equality,
                                    std::span<const LinearTerm> terms, double constant) {
  sets_of(
      id, equality, terms, constant, /*held=*/true, bytes_, next_,
      [&](std::size_t record, SideSetKind kind, Span span) { found(record, kind, id, span); },
      [&](std::size_t run, std::size_t offset, std::size_t size) {
        runs_[run].add({0, offset, size});
      });
}

template <class Found, class FoundRecords>
void SideSetCapture::sets_of(std::uint64_t id, Equality equality, std::span<const LinearTerm> terms,
                             double constant, bool held, Bytes& bytes, Cursor& cursor, Found found,
                             FoundRecords found_records) const {
  if (records_ == nullptr) {
    // Only the kind the sense allows can fit: the check of the sense comes first, so that a
    // constraint of another form costs a comparison or two.
    if (terms.empty()) return;
    const SideSetKind kind =
        equality == Equality::EqualToZero ? SideSetKind::OneHot : SideSetKind::AtMostOne;
    if (!side_sense_fits(kind, equality, terms.front().coefficient, constant)) return;
    if (const Span span = take(kind, equality, terms, constant, held, bytes.sets); span.size != 0)
      found(kCandidate, kind, span);
    return;
  }
  const std::vector<SideRecord>& all = records_->records();
  std::size_t& next = cursor.single;
  while (next < by_constraint_.size() && all[by_constraint_[next]].constraint_id < id) ++next;
  for (std::size_t k = next;
       k < by_constraint_.size() && all[by_constraint_[k]].constraint_id == id; ++k) {
    const SideRecord& record = all[by_constraint_[k]];
    found(by_constraint_[k], record.kind,
          record.run_count != 0 ? Span{nullptr, record.run_count, 0,
                                       stepped_varints_size(record.run_first, 1, record.run_count),
                                       record.run_first, 1}
                                : take(record.kind, equality, terms, constant, held, bytes.sets));
  }
  for (std::size_t kind = 0; kind < 2; ++kind) {
    const std::vector<std::size_t>& order = runs_by_kind_[kind];
    std::size_t& at = cursor.runs[kind];
    while (at < order.size() && runs_[order[at]].end <= id) ++at;
    if (at == order.size() || runs_[order[at]].first > id) continue;
    const Run& run = runs_[order[at]];
    const std::size_t offset = bytes.records.size();
    LastBinaries binaries(binaries_);
    bytes.records.resize_and_overwrite(
        offset + record_room(terms.size()), [&](char* data, std::size_t) {
          return static_cast<std::size_t>(put_record(data + offset, run.kind, id, equality, terms,
                                                     constant, binaries, bytes.sets) -
                                          data);
        });
    if (const std::size_t written = bytes.records.size() - offset; written != 0)
      found_records(order[at], offset, written);
  }
}

template <class Found, class FoundRecords>
void SideSetCapture::sets_of_source(const ConstraintSource& source, std::size_t k, Bytes& bytes,
                                    Cursor& cursor, Found found, FoundRecords found_records) const {
  // The general road reads the constraint's message.
  if (!support::general_road_only())
    if (const std::optional<LinearParts> parts = source.linear_parts(k)) {
      support::count_fast_road(support::FastRoad::kSideSetsInPlace);
      sets_of(source.id(k), parts->equality, parts->terms, parts->constant, /*held=*/true, bytes,
              cursor, found, found_records);
      return;
    }
  const Constraint constraint = source.function_message(k);
  if (const Linear* linear = linear_of(constraint))
    sets_of(constraint.id, constraint.equality, linear->terms, linear->constant, /*held=*/false,
            bytes, cursor, found, found_records);
}

void SideSetCapture::found(std::size_t record, SideSetKind kind, std::uint64_t id, Span span) {
  if (record == kCandidate)
    candidates_.push_back(Candidate{id, kind, span});
  else
    spans_[record] = span;
}

namespace {

// Constraints a part of a long stretch reads at least: its sets are long (an assignment's rows)
// or many.
constexpr std::size_t kConstraintsPerCapturePart = 16;
// The constraints' bytes a part reads the terms of at least: below a few hundred kilobytes the
// terms are still in the cache, and handing parts to helper threads costs more than it saves.
constexpr std::size_t kWrittenBytesPerCapturePart = std::size_t{1} << 20;

}  // namespace

void SideSetCapture::source_written(const ConstraintSource& source, std::size_t first,
                                    std::size_t end, std::size_t written_bytes) {
  if (runs_taken_at_once(source, first, end) || singles_taken_by_place(source, first, end)) return;
  const std::size_t count = end - first;
  const std::size_t parts =
      std::min(support::parallel_parts(count, kConstraintsPerCapturePart),
               support::parallel_parts(written_bytes, kWrittenBytesPerCapturePart));
  // Every constraint of a family is a candidate, mostly: room for them at once, growing as a
  // vector grows when a model has many short sources.
  if (const std::size_t wanted = candidates_.size() + count;
      records_ == nullptr && wanted > candidates_.capacity())
    candidates_.reserve(std::max(wanted, 2 * candidates_.capacity()));
  if (parts <= 1) {
    support::InterruptCountdown countdown;
    for (std::size_t k = first; k < end; ++k) {
      countdown.tick();
      sets_of_source(
          source, k, bytes_, next_,
          [&](std::size_t record, SideSetKind kind, Span span) {
            found(record, kind, source.id(k), span);
          },
          [&](std::size_t run, std::size_t offset, std::size_t size) {
            runs_[run].add({0, offset, size});
          });
    }
    return;
  }
  // The terms are read once more right after the source wrote them: in parts at once, each
  // into bytes of its own, the sets found then recorded in id order.
  struct Found {
    std::size_t record;
    SideSetKind kind;
    std::uint64_t id;
    Span span;
  };
  struct FoundRecords {
    std::size_t run;
    std::size_t offset;
    std::size_t size;
  };
  struct Part {
    Bytes bytes;
    std::vector<Found> found;
    std::vector<FoundRecords> records;  // merged where they follow each other
  };
  std::vector<Part> taken(parts);
  support::run_parts(parts, [&](std::size_t part) {
    Part& out = taken[part];
    support::InterruptCountdown countdown;
    const std::size_t begin = first + support::part_begin(count, parts, part);
    const std::size_t stop = first + support::part_begin(count, parts, part + 1);
    Cursor cursor = cursor_at(source.id(begin));
    for (std::size_t k = begin; k < stop; ++k) {
      countdown.tick();
      sets_of_source(
          source, k, out.bytes, cursor,
          [&](std::size_t record, SideSetKind kind, Span span) {
            out.found.push_back(Found{record, kind, source.id(k), span});
          },
          [&](std::size_t run, std::size_t offset, std::size_t size) {
            if (!out.records.empty() && out.records.back().run == run &&
                out.records.back().offset + out.records.back().size == offset)
              out.records.back().size += size;
            else
              out.records.push_back(FoundRecords{run, offset, size});
          });
    }
  });
  for (const Part& part : taken) {
    const std::size_t base = bytes_.sets.size();
    bytes_.sets.append(part.bytes.sets);
    for (const Found& f : part.found) {
      Span span = f.span;
      if (span.in_bytes()) span.offset += base;
      found(f.record, f.kind, f.id, span);
    }
    const std::size_t records_base = bytes_.records.size();
    bytes_.records.append(part.bytes.records);
    for (const FoundRecords& r : part.records)
      runs_[r.run].add({0, records_base + r.offset, r.size});
  }
  if (records_ != nullptr) next_ = cursor_at(source.id(end - 1) + 1);
}

void SideSetCapture::bind(const SideRecords& records) {
  records_ = &records;
  index(records);
  const std::vector<SideRecord>& all = records.records();
  // Records come mostly in their constraints' order (a family's, one after the other): the
  // candidate after the one found before is tried first.
  auto next = candidates_.begin();
  auto first_of = [&](std::uint64_t id) {
    return std::lower_bound(
        candidates_.begin(), candidates_.end(), id,
        [](const Candidate& c, std::uint64_t constraint) { return c.constraint_id < constraint; });
  };
  std::size_t runs_passed = 0;  // the runs are those of the records in order
  for (std::size_t k = 0; k < all.size(); ++k) {
    const SideRecord& record = all[k];
    auto at = next;
    if (at == candidates_.end() || at->constraint_id != record.constraint_id)
      at = first_of(record.constraint_id);
    if (record.constraints > 1) {
      // Each candidate of the run's constraints is its record.
      Run& run = runs_[runs_passed++];
      const std::uint64_t end = record.constraint_id + record.constraints;
      for (; at != candidates_.end() && at->constraint_id < end; ++at) {
        if (at->kind != record.kind) continue;
        const std::size_t offset = bytes_.records.size();
        append_record(bytes_.records, record.kind, at->constraint_id,
                      packed(at->span, bytes_.sets));
        run.add({0, offset, bytes_.records.size() - offset});
      }
      next = at;
      continue;
    }
    if (at == candidates_.end() || at->constraint_id != record.constraint_id) continue;
    next = std::next(at);
    if (at->kind == record.kind) spans_[k] = at->span;
  }
}

SideSetCapture::Span SideSetCapture::take(SideSetKind kind, Equality equality,
                                          std::span<const LinearTerm> terms, double constant,
                                          bool held, std::string& bytes) const {
  if (terms.empty() || !binaries_.contain_range(terms.front().id, terms.back().id) ||
      !side_sense_fits(kind, equality, terms.front().coefficient, constant))
    return take_checked(kind, equality, terms, constant, bytes);
  // The usual set: ascending ids of one run of binaries, checked while the terms were just
  // read; written from the terms when the record is.
  const double c = terms.front().coefficient;
  bool alike = true;
  bool up = true;
  if (held) {
    // Ids one step apart (a row or a column of a grid of variables) are written from the first
    // and the step, without the terms read once more.
    const std::uint64_t first = terms.front().id;
    if (terms.size() == 1 || terms[1].id > first) {
      const std::uint64_t step = terms.size() == 1 ? 1 : terms[1].id - first;
      if (stepped_alike(terms, step, c))
        return Span{nullptr, terms.size(), 0, stepped_varints_size(first, step, terms.size()),
                    first,   step};
    }
    for (std::size_t j = 1; j < terms.size(); ++j) {
      alike &= terms[j].coefficient == c;
      up &= terms[j].id > terms[j - 1].id;
    }
    if (!alike) return {};
    if (!up) return take_checked(kind, equality, terms, constant, bytes);
    return Span{terms.data(), terms.size(), 0, ascending_varints_size(terms)};
  }
  // Terms made for the moment: their varints are written now, dropped when a check fails.
  const std::size_t offset = bytes.size();
  bytes.resize_and_overwrite(offset + 10 * terms.size(), [&](char* data, std::size_t) {
    char* out = WireWriter::put_varint(data + offset, terms.front().id);
    for (std::size_t j = 1; j < terms.size(); ++j) {
      alike &= terms[j].coefficient == c;
      up &= terms[j].id > terms[j - 1].id;
      out = WireWriter::put_varint(out, terms[j].id);
    }
    return alike && up ? static_cast<std::size_t>(out - data) : offset;
  });
  if (!alike) return {};
  if (!up) return take_checked(kind, equality, terms, constant, bytes);
  return Span{nullptr, 0, offset, bytes.size() - offset};
}

SideSetCapture::Span SideSetCapture::take_checked(SideSetKind kind, Equality equality,
                                                  std::span<const LinearTerm> terms,
                                                  double constant, std::string& bytes) const {
  const std::optional<std::vector<std::uint64_t>> ids =
      side_set_ids(kind, equality, terms, constant, binaries_);
  if (!ids) return {};
  return append(*ids, bytes);
}

SideSetCapture::Span SideSetCapture::append(std::span<const std::uint64_t> ids,
                                            std::string& bytes) {
  const std::size_t offset = bytes.size();
  bytes.resize_and_overwrite(offset + 10 * ids.size(), [&](char* data, std::size_t) {
    char* out = data + offset;
    for (std::uint64_t id : ids) out = WireWriter::put_varint(out, id);
    return static_cast<std::size_t>(out - data);
  });
  return Span{nullptr, 0, offset, bytes.size() - offset};
}

PackedIds SideSetCapture::packed(const Span& span, std::string_view sets) {
  if (span.step != 0) return PackedIds::stepped(span.first, span.step, span.count, span.size);
  if (span.terms != nullptr) return PackedIds(std::span(span.terms, span.count), span.size);
  return PackedIds(sets.substr(span.offset, span.size));
}

std::optional<PackedIds> SideSetCapture::packed_ids(std::size_t k) const {
  const Span& span = spans_[k];
  if (span.size == 0) return std::nullopt;
  return packed(span, bytes_.sets);
}

namespace {

// The bytes of the record of constraint `id` whose set's varints take `ids_size` bytes.
std::size_t side_record_size(SideRecordFields fields, std::uint64_t id, std::size_t ids_size) {
  const std::size_t body = (id != 0 ? 1 + WireWriter::varint_size(id) : 0) +
                           WireWriter::tag_size(fields.ids) + WireWriter::varint_size(ids_size) +
                           ids_size;
  return WireWriter::tag_size(fields.record) + WireWriter::varint_size(body) + body;
}

// The record up to its set's varints, which follow. Its fields' tags take a byte each.
inline char* put_side_record_head(char* out, SideRecordFields fields, std::uint64_t id,
                                  std::size_t ids_size) {
  const std::size_t body = (id != 0 ? 1 + WireWriter::varint_size(id) : 0) + 1 +
                           WireWriter::varint_size(ids_size) + ids_size;
  *out++ = static_cast<char>(fields.record << 3 | WireWriter::kLengthDelimited);
  out = WireWriter::put_varint(out, body);
  if (id != 0) {
    *out++ = static_cast<char>(1 << 3 | WireWriter::kVarint);
    out = WireWriter::put_varint(out, id);
  }
  *out++ = static_cast<char>(fields.ids << 3 | WireWriter::kLengthDelimited);
  return WireWriter::put_varint(out, ids_size);
}

// The most ids of a set written one by one rather than by stretches of one length.
constexpr std::size_t kShortSet = 16;

// The bytes of the varints of a short set's ids low + k·step, k < count.
std::size_t short_stepped_size(std::uint64_t low, std::uint64_t step, std::size_t count) {
  std::size_t size = 0;
  for (std::size_t k = 0; k < count; ++k) size += WireWriter::varint_size(low + k * step);
  return size;
}

// The record of constraint `id` whose set is those ids, their varints `ids_size` bytes, written
// one by one; returns its end.
char* put_short_stepped_record(char* out, SideRecordFields fields, std::uint64_t id,
                               std::uint64_t low, std::uint64_t step, std::size_t count,
                               std::size_t ids_size) {
  out = put_side_record_head(out, fields, id, ids_size);
  for (std::size_t k = 0; k < count; ++k) out = WireWriter::put_varint(out, low + k * step);
  return out;
}

// Constraints whose records a stretch writes at once, with room claimed for them: enough that the
// claim costs nothing per record, few enough that the room claimed past their bytes is small.
constexpr std::size_t kRecordsPerClaim = 4096;

}  // namespace

void SideSetCapture::append_record(std::string& out, SideSetKind kind, std::uint64_t id,
                                   const PackedIds& ids) {
  const SideRecordFields fields = side_record_fields(kind);
  const std::size_t size = side_record_size(fields, id, ids.size());
  const std::size_t at = out.size();
  out.resize_and_overwrite(at + size, [&](char* data, std::size_t) {
    char* end = ids.put(put_side_record_head(data + at, fields, id, ids.size()));
    support::check_invariant(end == data + at + size, "a side record of another size");
    return at + size;
  });
}

bool SideSetCapture::runs_taken_at_once(const ConstraintSource& source, std::size_t first,
                                        std::size_t end) {
  // The general road takes each constraint's set.
  if (records_ == nullptr || runs_.empty() || first >= end || support::general_road_only())
    return false;
  const std::uint64_t first_id = source.id(first);
  const std::uint64_t last_id = source.id(end - 1);
  if (last_id - first_id != end - 1 - first) return false;  // ids one after the other
  // None of them has a record of its own.
  const std::vector<SideRecord>& all = records_->records();
  std::size_t& single = next_.single;
  while (single < by_constraint_.size() && all[by_constraint_[single]].constraint_id < first_id)
    ++single;
  if (single < by_constraint_.size() && all[by_constraint_[single]].constraint_id <= last_id)
    return false;
  // A source holding its constraints alike gives their terms at once; another (rows of a few
  // kinds written one by one, gathered into one source) each constraint's, only those of runs
  // read.
  const std::optional<ConstraintSource::UniformLinear> uniform = source.uniform_linear(first, end);
  for (std::size_t kind = 0; kind < 2; ++kind) {
    const std::vector<std::size_t>& order = runs_by_kind_[kind];
    std::size_t& at = next_.runs[kind];
    while (at < order.size() && runs_[order[at]].end <= first_id) ++at;
    for (std::size_t r = at; r < order.size() && runs_[order[r]].first <= last_id; ++r) {
      Run& run = runs_[order[r]];
      const std::size_t from = static_cast<std::size_t>(std::max(run.first, first_id) - first_id);
      const std::size_t to = static_cast<std::size_t>(std::min(run.end, last_id + 1) - first_id);
      take_run_records(run, from, to, [&](std::size_t begin, std::size_t stop, std::string& out) {
        if (uniform)
          write_run_records(run.kind, *uniform, first_id, begin, stop, out);
        else
          write_row_records(run.kind, source, first, first_id, begin, stop, out);
      });
    }
  }
  support::count_fast_road(support::FastRoad::kSideRecordRuns);
  return true;
}

namespace {

// A source's constraints per record of one constraint among them from which the records'
// constraints are found by their ids rather than every constraint's terms read in turn: a
// search from the record before's constraint reads a few ids when the records lie a few
// constraints apart (every other row a side), where the walk reads each constraint between.
constexpr std::size_t kConstraintsPerRecordByPlace = 2;

}  // namespace

bool SideSetCapture::singles_taken_by_place(const ConstraintSource& source, std::size_t first,
                                            std::size_t end) {
  if (records_ == nullptr || first >= end) return false;
  const std::uint64_t first_id = source.id(first);
  const std::uint64_t last_id = source.id(end - 1);
  // The cursor passes the records below the stretch, as the walk would (sources come in id
  // order: a source of rows of two templates in turn is met a constraint at a time).
  const std::vector<SideRecord>& all = records_->records();
  std::size_t& single = next_.single;
  while (single < by_constraint_.size() && all[by_constraint_[single]].constraint_id < first_id)
    ++single;
  // No run holds any of them: a run's records are written for each of its constraints.
  for (std::size_t kind = 0; kind < 2; ++kind) {
    const std::vector<std::size_t>& order = runs_by_kind_[kind];
    std::size_t& at = next_.runs[kind];
    while (at < order.size() && runs_[order[at]].end <= first_id) ++at;
    if (at < order.size() && runs_[order[at]].first <= last_id) return false;
  }
  const std::size_t begin = single;
  std::size_t past = begin;
  const std::size_t most = (end - first) / kConstraintsPerRecordByPlace;
  while (past < by_constraint_.size() && all[by_constraint_[past]].constraint_id <= last_id) {
    if (past - begin == most) return false;
    ++past;
  }
  if (!support::fast_road(support::FastRoad::kSideSetsByPlace)) return false;
  // Ids ascend with the constraints: each record's constraint is searched for past the one
  // before's, galloping first. A record naming an id the source does not hold matches none, as
  // in the walk.
  support::InterruptCountdown countdown;
  std::size_t from = first;
  for (std::size_t r = begin; r < past; ++r) {
    const std::uint64_t id = all[by_constraint_[r]].constraint_id;
    if (r > begin && id == all[by_constraint_[r - 1]].constraint_id) continue;
    countdown.tick();
    // The first constraint of an id not below `id`: ids below it lie before `low`, and
    // [low, high) holds it or `high` is it.
    std::size_t bound = 1;
    while (from + bound - 1 < end && source.id(from + bound - 1) < id) bound *= 2;
    std::size_t low = from + bound / 2;
    std::size_t high = std::min(end, from + bound);
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (source.id(middle) < id)
        low = middle + 1;
      else
        high = middle;
    }
    from = low;
    if (low == end || source.id(low) != id) continue;
    sets_of_source(
        source, low, bytes_, next_,
        [&](std::size_t record, SideSetKind kind, Span span) { found(record, kind, id, span); },
        [&](std::size_t, std::size_t, std::size_t) {
          support::throw_internal_error("a run's record among constraints no run holds");
        });
  }
  single = past;  // the records of the stretch's ids, passed as the walk's next source would
  return true;
}

namespace {

// Records a part of a family's writes at least: fewer are written faster on one thread than
// handed to helper threads.
constexpr std::size_t kRunRecordsPerPart = std::size_t{1} << 15;

}  // namespace

template <class Write>
void SideSetCapture::take_run_records(Run& run, std::size_t from, std::size_t to, Write write) {
  const std::size_t count = to - from;
  const std::size_t parts = support::parallel_parts(count, kRunRecordsPerPart);
  if (parts <= 1) {
    const std::size_t offset = bytes_.records.size();
    write(from, to, bytes_.records);
    if (const std::size_t written = bytes_.records.size() - offset; written != 0)
      run.add({0, offset, written});
    return;
  }
  // Each part into bytes of its own, kept as they are: a part's bytes are not copied again
  // until they are written into the instance.
  std::vector<std::string> written(parts);
  support::run_parts(parts, [&](std::size_t part) {
    write(from + support::part_begin(count, parts, part),
          from + support::part_begin(count, parts, part + 1), written[part]);
  });
  for (std::string& bytes : written) {
    if (bytes.empty()) continue;
    const std::size_t size = bytes.size();
    record_buffers_.push_back(std::move(bytes));
    run.add({record_buffers_.size(), 0, size});
  }
}

char* SideSetCapture::put_record(char* out, SideSetKind kind, std::uint64_t id, Equality equality,
                                 std::span<const LinearTerm> terms, double constant,
                                 LastBinaries& binaries, std::string& scratch) const {
  if (terms.empty()) return out;
  const std::size_t per = terms.size();
  const double c = terms.front().coefficient;
  if (!side_sense_fits(kind, equality, c, constant)) return out;
  const SideRecordFields fields = side_record_fields(kind);
  // The usual set: ids one step apart, of one run of binaries, one coefficient.
  const std::uint64_t low = terms.front().id;
  if (per == 1 || terms[1].id > low) {
    const std::uint64_t step = per == 1 ? 1 : terms[1].id - low;
    if (stepped_alike(terms, step, c) && binaries.hold(low, terms.back().id)) {
      // A short set (a row's few terms): its ids one by one.
      if (per <= kShortSet)
        return put_short_stepped_record(out, fields, id, low, step, per,
                                        short_stepped_size(low, step, per));
      const std::size_t size = stepped_varints_size(low, step, per);
      out = put_side_record_head(out, fields, id, size);
      return step == 1 ? IdList::put_varints(out, IdList::Run{low, per})
                       : put_stepped_varints(out, low, step, per);
    }
  }
  // Varints made for the moment go past the end of `scratch`: written into the record, dropped.
  const std::size_t mark = scratch.size();
  const Span span = take(kind, equality, terms, constant, /*held=*/true, scratch);
  if (span.size == 0) return out;
  const PackedIds ids = packed(span, scratch);
  out = ids.put(put_side_record_head(out, fields, id, ids.size()));
  scratch.resize(mark);
  return out;
}

char* SideSetCapture::put_pair_record(char* out, SideSetKind kind, std::uint64_t id,
                                      Equality equality, std::span<const LinearTerm> terms,
                                      double constant, LastBinaries& binaries,
                                      std::string& scratch) const {
  const LinearTerm& low = terms[0];
  const LinearTerm& high = terms[1];
  // What put_record writes for such a pair (a short set one step apart), without its loops.
  if (high.id > low.id &&
      std::bit_cast<std::uint64_t>(high.coefficient) ==
          std::bit_cast<std::uint64_t>(low.coefficient) &&
      side_sense_fits(kind, equality, low.coefficient, constant) &&
      binaries.hold(low.id, high.id)) {
    out = put_side_record_head(out, side_record_fields(kind), id,
                               WireWriter::varint_size(low.id) + WireWriter::varint_size(high.id));
    return WireWriter::put_varint(WireWriter::put_varint(out, low.id), high.id);
  }
  return put_record(out, kind, id, equality, terms, constant, binaries, scratch);
}

void SideSetCapture::write_run_records(SideSetKind kind,
                                       const ConstraintSource::UniformLinear& uniform,
                                       std::uint64_t first_id, std::size_t from, std::size_t to,
                                       std::string& records) const {
  const std::size_t per = uniform.per;
  const std::size_t room_per_record = record_room(per);
  const bool pairs = per == 2 && support::fast_road(support::FastRoad::kPairSideRecords);
  LastBinaries binaries(binaries_);
  std::string scratch;         // the varints of a set made for the moment
  std::size_t list_first = 0;  // the first instance of the list
  for (const std::span<const LinearTerm> list : uniform.lists) {
    const std::size_t list_count = list.size() / per;
    const std::size_t begin = std::max(from, list_first);
    const std::size_t stop = std::min(to, list_first + list_count);
    for (std::size_t claim_first = begin; claim_first < stop; claim_first += kRecordsPerClaim) {
      support::poll_interrupt();
      const std::size_t claim_end = std::min(stop, claim_first + kRecordsPerClaim);
      const std::size_t offset = records.size();
      records.resize_and_overwrite(
          offset + (claim_end - claim_first) * room_per_record, [&](char* data, std::size_t) {
            char* out = data + offset;
            for (std::size_t i = claim_first; i < claim_end; ++i) {
              const std::span<const LinearTerm> terms = list.subspan((i - list_first) * per, per);
              out = pairs ? put_pair_record(out, kind, first_id + i, uniform.equality, terms,
                                            uniform.constant, binaries, scratch)
                          : put_record(out, kind, first_id + i, uniform.equality, terms,
                                       uniform.constant, binaries, scratch);
            }
            return static_cast<std::size_t>(out - data);
          });
    }
    list_first += list_count;
  }
}

void SideSetCapture::write_row_records(SideSetKind kind, const ConstraintSource& source,
                                       std::size_t first, std::uint64_t first_id, std::size_t from,
                                       std::size_t to, std::string& records) const {
  LastBinaries binaries(binaries_);
  std::string scratch;  // the varints of a set made for the moment
  Constraint made;      // a constraint whose source holds no linear parts of it
  // Constraint i's equality, terms and constant, read in place where the source holds them.
  bool in_place = false;
  auto parts_of = [&](std::size_t i) -> std::optional<LinearParts> {
    if (std::optional<LinearParts> parts = source.linear_parts(first + i)) {
      in_place = true;
      return parts;
    }
    made = source.function_message(first + i);
    const Linear* linear = linear_of(made);
    if (linear == nullptr) return std::nullopt;
    return LinearParts{made.equality, linear->terms, linear->constant};
  };
  const bool pairs = !support::general_road_only();
  bool paired = false;  // a record of two terms written by put_pair_record
  std::size_t i = from;
  std::size_t room = kRowRecordsRoom;
  while (i < to) {
    support::poll_interrupt();
    const std::size_t offset = records.size();
    std::size_t wanted = 0;  // the room of a record past a whole claim
    records.resize_and_overwrite(offset + room, [&](char* data, std::size_t) {
      char* out = data + offset;
      char* const limit = out + room;
      for (; i < to; ++i) {
        const std::optional<LinearParts> parts = parts_of(i);
        if (!parts) continue;
        const std::size_t needed = record_room(parts->terms.size());
        if (static_cast<std::size_t>(limit - out) < needed) {
          if (out == data + offset) wanted = needed;
          break;
        }
        if (pairs && parts->terms.size() == 2) {
          out = put_pair_record(out, kind, first_id + i, parts->equality, parts->terms,
                                parts->constant, binaries, scratch);
          paired = true;
        } else {
          out = put_record(out, kind, first_id + i, parts->equality, parts->terms, parts->constant,
                           binaries, scratch);
        }
      }
      return static_cast<std::size_t>(out - data);
    });
    room = std::max(kRowRecordsRoom, wanted);
  }
  if (in_place) support::count_fast_road(support::FastRoad::kSideSetsInPlace);
  if (paired) support::count_fast_road(support::FastRoad::kPairSideRecords);
}

std::size_t SideSetCapture::records_size(std::size_t k) const {
  const Run* run = run_of(k);
  return run != nullptr ? run->size : 0;
}

void SideSetCapture::write_records(std::size_t k, WireWriter& out) const {
  const Run* run = run_of(k);
  if (run == nullptr) return;
  for (const Piece& piece : run->pieces) {
    const std::string& bytes =
        piece.buffer == 0 ? bytes_.records : record_buffers_[piece.buffer - 1];
    char* at = out.claim(piece.size);
    std::memcpy(at, bytes.data() + piece.offset, piece.size);
    out.commit(at + piece.size);
  }
}

PackedIds PackedIds::stepped(std::uint64_t first, std::uint64_t step, std::size_t count,
                             std::size_t size) {
  PackedIds ids({}, size);
  ids.first_ = first;
  ids.step_ = step;
  ids.count_ = count;
  return ids;
}

char* PackedIds::put(char* out) const {
  // Consecutive ids are written from their run a block at a time.
  if (step_ == 1) return IdList::put_varints(out, IdList::Run{first_, count_});
  if (step_ != 0) {
    // A short set (a row's few terms): its ids one by one, without finding stretches first.
    if (count_ > kShortSet) return put_stepped_varints(out, first_, step_, count_);
    for (std::size_t k = 0; k < count_; ++k) out = WireWriter::put_varint(out, first_ + k * step_);
    return out;
  }
  if (terms_.empty()) {
    std::memcpy(out, bytes_.data(), bytes_.size());
    return out + bytes_.size();
  }
  // Strictly ascending ids as many as their span are consecutive: written from the run, the
  // terms between the ends unread.
  if (terms_.back().id - terms_.front().id == terms_.size() - 1)
    return IdList::put_varints(out, IdList::Run{terms_.front().id, terms_.size()});
  return put_term_varints(out, terms_);
}

namespace {

// Bytes of sets a part of the writing fills at least: fewer are written faster on one thread
// than handed to helper threads.
constexpr std::size_t kSideBytesPerPart = std::size_t{1} << 19;

}  // namespace

void SideIdsWriter::write(WireWriter& out, const PackedIds& ids) {
  char* at = out.claim(ids.size());
  out.commit(at + ids.size());
  rooms_.push_back(Room{out.size() - ids.size(), ids});
  bytes_ += ids.size();
}

void SideIdsWriter::finish(WireWriter& out) {
  const std::size_t count = rooms_.size();
  if (count == 0) return;
  // Where the writer's bytes start now: the rooms' offsets hold wherever they moved.
  char* const base = out.claim(0) - out.size();
  const std::size_t parts =
      std::min(count, std::max<std::size_t>(1, support::parallel_parts(bytes_, kSideBytesPerPart)));
  support::run_parts(parts, [&](std::size_t part) {
    support::InterruptCountdown countdown;
    const std::size_t end = support::part_begin(count, parts, part + 1);
    for (std::size_t k = support::part_begin(count, parts, part); k < end; ++k) {
      countdown.tick();
      char* const at = base + rooms_[k].offset;
      support::check_invariant(rooms_[k].ids.put(at) == at + rooms_[k].ids.size(),
                               "a side set's ids differ from their size");
    }
  });
  rooms_.clear();
  bytes_ = 0;
}

namespace {

template <class Listed, class Make>
std::vector<Listed> merged(const std::vector<Listed>& listed, const SideRecords& sides,
                           SideSetKind kind, std::span<const Constraint> constraints, Make make) {
  std::vector<Listed> out;
  std::size_t next = 0;
  std::size_t position = 0;
  for (const SideRecord& side : sides.records()) {
    if (side.kind != kind) continue;
    for (; position < side.position && next < listed.size(); ++position)
      out.push_back(listed[next++]);
    position += side.constraints;
    for (std::uint64_t id = side.constraint_id; id < side.constraint_id + side.constraints; ++id) {
      auto at = std::lower_bound(constraints.begin(), constraints.end(), id,
                                 [](const Constraint& c, std::uint64_t v) { return c.id < v; });
      if (at == constraints.end() || at->id != id) continue;
      if (auto ids = side_set_ids(*at, kind, sides.binaries()))
        out.push_back(make(id, std::move(*ids)));
    }
  }
  while (next < listed.size()) out.push_back(listed[next++]);
  return out;
}

}  // namespace

ConstraintHints listed_hints(const ConstraintHints& hints,
                             std::span<const Constraint> constraints) {
  if (!hints.side_records) return hints;
  ConstraintHints out;
  out.one_hot_constraints =
      merged(hints.one_hot_constraints, *hints.side_records, SideSetKind::OneHot, constraints,
             [](std::uint64_t id, std::vector<std::uint64_t> ids) {
               return OneHot{id, std::move(ids)};
             });
  out.sos1_constraints = merged(hints.sos1_constraints, *hints.side_records, SideSetKind::AtMostOne,
                                constraints, [](std::uint64_t id, std::vector<std::uint64_t> ids) {
                                  return Sos1{id, {}, std::move(ids)};
                                });
  return out;
}

}  // namespace bq::ommx::v1
