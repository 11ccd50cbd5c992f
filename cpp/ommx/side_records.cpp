#include "ommx/side_records.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "ommx/constraint_source.h"
#include "ommx/id_list.h"
#include "ommx/messages.h"
#include "ommx/wire_writer.h"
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

SideSetCapture::SideSetCapture(const SideRecords& records)
    : records_(&records), binaries_(records.binaries()), spans_(records.records().size(), Span{}) {
  const std::vector<SideRecord>& all = records.records();
  by_constraint_.resize(all.size());
  for (std::size_t k = 0; k < all.size(); ++k) by_constraint_[k] = k;
  auto by_id = [&](std::size_t a, std::size_t b) {
    return all[a].constraint_id < all[b].constraint_id;
  };
  // A family's records come in its constraints' order: checked in one pass, not sorted again.
  if (!std::is_sorted(by_constraint_.begin(), by_constraint_.end(), by_id))
    std::stable_sort(by_constraint_.begin(), by_constraint_.end(), by_id);
  bytes_.reserve(records.size_estimate());
}

SideSetCapture::SideSetCapture(const IdRuns& binaries) : records_(nullptr), binaries_(binaries) {}

void SideSetCapture::written(const Constraint& constraint) {
  if (const Linear* linear = linear_of(constraint))
    linear_written(constraint.id, constraint.equality, linear->terms, linear->constant);
}

void SideSetCapture::linear_written(std::uint64_t id, Equality equality,
                                    std::span<const LinearTerm> terms, double constant) {
  sets_of(id, equality, terms, constant, /*held=*/true, bytes_, next_,
          [&](std::size_t record, SideSetKind kind, Span span) { found(record, kind, id, span); });
}

template <class Found>
void SideSetCapture::sets_of(std::uint64_t id, Equality equality, std::span<const LinearTerm> terms,
                             double constant, bool held, std::string& bytes, std::size_t& next,
                             Found found) const {
  if (records_ == nullptr) {
    // Only the kind the sense allows can fit: the check of the sense comes first, so that a
    // constraint of another form costs a comparison or two.
    if (terms.empty()) return;
    const SideSetKind kind =
        equality == Equality::EqualToZero ? SideSetKind::OneHot : SideSetKind::AtMostOne;
    if (!side_sense_fits(kind, equality, terms.front().coefficient, constant)) return;
    if (const Span span = take(kind, equality, terms, constant, held, bytes); span.size != 0)
      found(kCandidate, kind, span);
    return;
  }
  const std::vector<SideRecord>& all = records_->records();
  while (next < by_constraint_.size() && all[by_constraint_[next]].constraint_id < id) ++next;
  for (std::size_t k = next;
       k < by_constraint_.size() && all[by_constraint_[k]].constraint_id == id; ++k) {
    const SideRecord& record = all[by_constraint_[k]];
    found(by_constraint_[k], record.kind,
          record.run_count != 0 ? Span{nullptr, record.run_count, 0,
                                       stepped_varints_size(record.run_first, 1, record.run_count),
                                       record.run_first, 1}
                                : take(record.kind, equality, terms, constant, held, bytes));
  }
}

template <class Found>
void SideSetCapture::sets_of_source(const ConstraintSource& source, std::size_t k,
                                    std::string& bytes, std::size_t& next, Found found) const {
  if (const std::optional<LinearParts> parts = source.linear_parts(k)) {
    sets_of(source.id(k), parts->equality, parts->terms, parts->constant, /*held=*/true, bytes,
            next, found);
    return;
  }
  const Constraint constraint = source.function_message(k);
  if (const Linear* linear = linear_of(constraint))
    sets_of(constraint.id, constraint.equality, linear->terms, linear->constant, /*held=*/false,
            bytes, next, found);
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
      sets_of_source(source, k, bytes_, next_,
                     [&](std::size_t record, SideSetKind kind, Span span) {
                       found(record, kind, source.id(k), span);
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
  struct Part {
    std::string bytes;
    std::vector<Found> found;
  };
  std::vector<Part> taken(parts);
  const std::vector<SideRecord>* all = records_ != nullptr ? &records_->records() : nullptr;
  support::run_parts(parts, [&](std::size_t part) {
    Part& out = taken[part];
    support::InterruptCountdown countdown;
    const std::size_t begin = first + support::part_begin(count, parts, part);
    const std::size_t stop = first + support::part_begin(count, parts, part + 1);
    std::size_t next = 0;
    if (all != nullptr) {
      const std::uint64_t id = source.id(begin);
      next = static_cast<std::size_t>(
          std::partition_point(by_constraint_.begin(), by_constraint_.end(),
                               [&](std::size_t r) { return (*all)[r].constraint_id < id; }) -
          by_constraint_.begin());
    }
    for (std::size_t k = begin; k < stop; ++k) {
      countdown.tick();
      sets_of_source(source, k, out.bytes, next,
                     [&](std::size_t record, SideSetKind kind, Span span) {
                       out.found.push_back(Found{record, kind, source.id(k), span});
                     });
    }
  });
  for (const Part& part : taken) {
    const std::size_t base = bytes_.size();
    bytes_.append(part.bytes);
    for (const Found& f : part.found) {
      Span span = f.span;
      if (span.in_bytes()) span.offset += base;
      found(f.record, f.kind, f.id, span);
    }
  }
  if (all != nullptr) {
    const std::uint64_t last = source.id(end - 1);
    while (next_ < by_constraint_.size() && (*all)[by_constraint_[next_]].constraint_id <= last)
      ++next_;
  }
}

void SideSetCapture::bind(const SideRecords& records) {
  records_ = &records;
  spans_.assign(records.records().size(), Span{});
  // Records come mostly in their constraints' order (a family's, one after the other): the
  // candidate after the one found before is tried first.
  auto next = candidates_.begin();
  for (std::size_t k = 0; k < spans_.size(); ++k) {
    const SideRecord& record = records.records()[k];
    auto at = next;
    if (at == candidates_.end() || at->constraint_id != record.constraint_id)
      at = std::lower_bound(
          candidates_.begin(), candidates_.end(), record.constraint_id,
          [](const Candidate& c, std::uint64_t id) { return c.constraint_id < id; });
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

std::optional<PackedIds> SideSetCapture::packed_ids(std::size_t k) const {
  const Span& span = spans_[k];
  if (span.size == 0) return std::nullopt;
  if (span.step != 0) return PackedIds::stepped(span.first, span.step, span.count, span.size);
  if (span.terms != nullptr) return PackedIds(std::span(span.terms, span.count), span.size);
  return PackedIds(std::string_view(bytes_).substr(span.offset, span.size));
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
  if (step_ != 0) return put_stepped_varints(out, first_, step_, count_);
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
    ++position;
    auto at = std::lower_bound(constraints.begin(), constraints.end(), side.constraint_id,
                               [](const Constraint& c, std::uint64_t id) { return c.id < id; });
    if (at == constraints.end() || at->id != side.constraint_id) continue;
    if (auto ids = side_set_ids(*at, kind, sides.binaries()))
      out.push_back(make(side.constraint_id, std::move(*ids)));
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
