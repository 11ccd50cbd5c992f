// The records of compact sums and the trees they stand for.
#include "ast/term_sum.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <span>
#include <type_traits>
#include <unordered_map>

#include "ast/deep_recursion.h"
#include "ast/term_tree.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::ast {

// The coefficient is held as a 64-bit word whatever its type. This reading is meaningful only for
// a template whose shape has float_coefficient set; the bits of an integer would come out as an
// unrelated double.
double TermValues::float_coefficient() const { return std::bit_cast<double>(coefficient); }

// A binary wrap has a literal beside the operand it encloses, while a negation has the operand
// alone.
bool wrap_is_binary(WrapForm form) {
  switch (form) {
    case WrapForm::None:
    case WrapForm::Negated:
      return false;
    case WrapForm::TimesConstant:
    case WrapForm::ConstantTimes:
    case WrapForm::OverConstant:
      return true;
  }
  return false;
}

// Every form but OverConstant answers Mul, None and Negated included, so the result means
// something only for forms that wrap_is_binary accepts. The function `wrapped` switches on the
// form before asking.
BinaryNumericOp wrap_binary_op(WrapForm form) {
  return form == WrapForm::OverConstant ? BinaryNumericOp::Div : BinaryNumericOp::Mul;
}

// A layout lists the leaves of a term in written order, how many there are, and whether a product
// of three nests to the right. The layouts are static, so the returned reference stays valid for
// the whole run.
const TermLayout& term_layout(TermForm form) {
  using enum TermLeaf;
  static constexpr TermLayout kElement{{Element}, 1, false};
  static constexpr TermLayout kCoefficientElement{{Coefficient, Element}, 2, false};
  static constexpr TermLayout kElementCoefficient{{Element, Coefficient}, 2, false};
  static constexpr TermLayout kElementElement{{Element, Element}, 2, false};
  static constexpr TermLayout kCoefficientElementElement{{Coefficient, Element, Element}, 3, false};
  static constexpr TermLayout kElementCoefficientElement{{Element, Coefficient, Element}, 3, false};
  static constexpr TermLayout kElementElementCoefficient{{Element, Element, Coefficient}, 3, false};
  // The leaves are those of CoefficientElementElement; only the nesting differs. That form is (c *
  // x) * y and this one c * (x * y), and they must stay apart because expansion has to give back
  // the written tree.
  static constexpr TermLayout kCoefficientTimesElementElement{
      {Coefficient, Element, Element}, 3, true};
  static constexpr TermLayout kConstant{{Coefficient}, 1, false};
  static constexpr TermLayout kSquaredDifference{{Difference, Difference}, 2, false};
  static constexpr TermLayout kCoefficientSquaredDifference{
      {Coefficient, Difference, Difference}, 3, false};
  switch (form) {
    case TermForm::Element:
      return kElement;
    case TermForm::CoefficientElement:
      return kCoefficientElement;
    case TermForm::ElementCoefficient:
      return kElementCoefficient;
    case TermForm::ElementElement:
      return kElementElement;
    case TermForm::CoefficientElementElement:
      return kCoefficientElementElement;
    case TermForm::ElementCoefficientElement:
      return kElementCoefficientElement;
    case TermForm::ElementElementCoefficient:
      return kElementElementCoefficient;
    case TermForm::CoefficientTimesElementElement:
      return kCoefficientTimesElementElement;
    case TermForm::Constant:
      return kConstant;
    case TermForm::SquaredDifference:
      return kSquaredDifference;
    case TermForm::CoefficientSquaredDifference:
      return kCoefficientSquaredDifference;
  }
  support::throw_internal_error("a term form of an unknown kind");
}

// Counts the elements before leaf `k`, which is the element's own number when the leaf is one. For
// the leaves Element, Coefficient, Element, leaf 0 gives 0 and leaf 2 gives 1. Difference leaves
// are not counted.
std::size_t element_of_leaf(const TermLayout& layout, std::size_t k) {
  return static_cast<std::size_t>(
      std::count(layout.leaves.begin(), layout.leaves.begin() + k, TermLeaf::Element));
}

// The forms are listed one by one with no default, so a compiler that warns about unhandled
// enumerators points here when a form is added.
bool squares_difference(TermForm form) {
  switch (form) {
    case TermForm::SquaredDifference:
    case TermForm::CoefficientSquaredDifference:
      return true;
    case TermForm::Element:
    case TermForm::CoefficientElement:
    case TermForm::ElementCoefficient:
    case TermForm::ElementElement:
    case TermForm::CoefficientElementElement:
    case TermForm::ElementCoefficientElement:
    case TermForm::ElementElementCoefficient:
    case TermForm::CoefficientTimesElementElement:
    case TermForm::Constant:
      return false;
  }
  return false;
}

// The question is put to the templates, not to the records, so the cost follows the number of
// distinct templates and not the length of the sum.
bool squares_differences(const TermRecords& records) {
  for (std::uint32_t id = 0; id < records.template_count(); ++id)
    if (squares_difference(records.template_at(id).shape.form)) return true;
  return false;
}

// A Constant term counts as having a coefficient, since that is its single leaf. The layout table
// is the one source for this answer, so a new form needs no change here.
bool has_coefficient(TermForm form) {
  const TermLayout& layout = term_layout(form);
  for (std::size_t k = 0; k < layout.count; ++k)
    if (layout.leaves[k] == TermLeaf::Coefficient) return true;
  return false;
}

// Returns the highest id in [first, end) with this fingerprint, or `end` when there is none; an
// empty range gives `end` too. It goes down in blocks of four, then one by one: over 0 to 10 it
// tests ids 6 to 9, then 2 to 5, then 1 and 0.
std::uint32_t last_with_fingerprint(const std::uint64_t* fingerprints, std::uint32_t first,
                                    std::uint32_t end, std::uint64_t fingerprint) {
  std::uint32_t past = end;  // the ids from `past` on are told apart
  for (; past >= first + 4; past -= 4) {
    const std::uint64_t* f = fingerprints + past - 4;
    // The four comparisons are joined with | so that a block costs one branch. On a hit `past`
    // keeps the block's upper end, and the loop below then finds the latest match inside it.
    if ((f[0] == fingerprint) | (f[1] == fingerprint) | (f[2] == fingerprint) |
        (f[3] == fingerprint))
      break;
  }
  for (; past > first; --past)
    if (fingerprints[past - 1] == fingerprint) return past - 1;
  return end;
}

// The fingerprint is taken before the template is moved from; reading t.wraps in the same call as
// the move could find it emptied.
std::uint32_t TermRecords::add_template(TermTemplate t) {
  const std::uint64_t fingerprint = wraps_fingerprint(t.wraps);
  return add_template(std::move(t), fingerprint);
}

// The given fingerprint must be that of t.wraps, since nothing here checks it. The new id is the
// template's place in the store, and template_fingerprints is indexed by the same id, so the two
// lists must grow together.
std::uint32_t TermRecords::add_template(TermTemplate t, std::uint64_t fingerprint) {
  const auto id = static_cast<std::uint32_t>(store_->templates.size());
  // A template marked kOwnTerm gets its own id as term id. Others keep the one they came with,
  // which lets several templates share one typed term.
  if (t.term_id == TermTemplate::kOwnTerm) t.term_id = id;
  t.wraps_fingerprint = fingerprint;
  store_->template_fingerprints.push_back(t.wraps_fingerprint);
  // Slots hold id + 1, so that zero can mean that nothing was entered. They must follow every
  // addition once they exist: a search trusts an old entry as proof that no later template
  // matches.
  if (Store::FingerprintSlots* slots = store_->fingerprint_slots.get())
    slots->latest[Store::FingerprintSlots::slot_of(t.wraps_fingerprint)] = id + 1;
  store_->templates.push_back(std::move(t));
  return id;
}

namespace {

// Windows narrower than this are scanned: the slots would cost more than they save.
constexpr std::uint32_t kSlottedWindow = 32;

}  // namespace

// Answers as last_with_fingerprint does over [first, end), but can rule out a match in a long
// window without scanning it. The slots serve only to prove absence; an id that is returned always
// comes from a scan.
std::uint32_t TermRecords::last_template_with_fingerprint(std::uint32_t first, std::uint32_t end,
                                                          std::uint64_t fingerprint) {
  const std::uint64_t* fingerprints = store_->template_fingerprints.data();
  // The test for an empty window comes first because the subtraction is unsigned and would wrap to
  // a huge width.
  if (end <= first || end - first < kSlottedWindow)
    return last_with_fingerprint(fingerprints, first, end, fingerprint);
  using Slots = Store::FingerprintSlots;
  auto& slots = store_->fingerprint_slots;
  if (slots == nullptr) {
    // The first long search is scanned and merely counted; the slots are built on the second, so a
    // store searched once never pays for them.
    if (store_->scanned_searches++ == 0)
      return last_with_fingerprint(fingerprints, first, end, fingerprint);
    slots = std::make_unique<Slots>();
    // The slots cover ids from this one on. Those already present are entered in rising order, so
    // the latest id of each slot wins, and add_template enters the later ones.
    slots->from = first;
    const auto count = static_cast<std::uint32_t>(store_->template_fingerprints.size());
    for (std::uint32_t id = first; id < count; ++id)
      slots->latest[Slots::slot_of(fingerprints[id])] = id + 1;
  }
  // Slots made from a later id know nothing of the ids before it.
  if (slots->from <= first) {
    // The slot names the latest id that fell into it. If that lies before `first`, no template of
    // the window has the fingerprint: with a slot value of 10 the latest id is 9, so a search from
    // 20 ends at once. A later id proves nothing, as other fingerprints may share the slot, so the
    // scan decides.
    const std::uint32_t latest = slots->latest[Slots::slot_of(fingerprint)];
    if (latest == 0 || latest - 1 < first) return end;
  }
  return last_with_fingerprint(fingerprints, first, end, fingerprint);
}

// The template must have been added before its records: its shape says how many of the values'
// positions are stored. Positions lie end to end without separators, so readers depend on the same
// count.
void TermRecords::append(const TermValues& values) {
  store_->records.push_back(Entry{values.coefficient, values.template_id});
  const std::size_t k = store_->templates[values.template_id].shape.index_count;
  for (std::size_t i = 0; i < k; ++i) store_->indices.push_back(values.indices[i]);
}

// For callers that already know the template's index count, which spares the lookup. It must equal
// the count in the template's shape; otherwise readers, which advance by the shape, would take
// later records' positions from the wrong place.
void TermRecords::append(const TermValues& values, std::uint32_t template_id,
                         std::size_t index_count) {
  store_->records.push_back(Entry{values.coefficient, template_id});
  for (std::size_t i = 0; i < index_count; ++i) store_->indices.push_back(values.indices[i]);
}

// Positions are pushed from the last to the first so that they read forward in written order. The
// window's start then moves back by one record and `k` positions to take them in, which is why
// starts are signed and may fall below zero.
void TermRecords::prepend(const TermValues& values) {
  store_->records.push_front(Entry{values.coefficient, values.template_id});
  const std::size_t k = store_->templates[values.template_id].shape.index_count;
  for (std::size_t i = k; i-- > 0;) store_->indices.push_front(values.indices[i]);
  first_ -= 1;
  first_index_ -= static_cast<std::ptrdiff_t>(k);
}

// Drops what the store holds outside this window, and refuses when another holder shares the
// store, since that holder may still read those records. The counts are the window's length in
// records and in positions.
bool TermRecords::keep_window_only(std::size_t count, std::size_t index_count) {
  // A branch's records below its own are another store's (trees, the only callers, have none).
  if (store_.use_count() != 1 || store_->below != nullptr) return false;
  // Whoever held the store last let it go on this thread or another: what it read is done.
  std::atomic_thread_fence(std::memory_order_acquire);
  // Both lists are trimmed before the results are joined. Writing the two calls around && would
  // skip the positions whenever the first call returned false.
  const bool records =
      store_->records.keep_only(first_, first_ + static_cast<std::ptrdiff_t>(count));
  const bool indices = store_->indices.keep_only(
      first_index_, first_index_ + static_cast<std::ptrdiff_t>(index_count));
  return records && indices;
}

// Copies the window's first `count` records into a store of their own. The stretches run through
// the stores below as well, so the copy is flat. All templates are copied, used or not, so that
// the ids in the records keep their meaning.
std::shared_ptr<TermRecords> TermRecords::copy_prefix(std::size_t count,
                                                      std::size_t index_count) const {
  auto copy = std::make_shared<TermRecords>();
  copy->store_->templates = store_->templates;
  copy->store_->template_fingerprints = store_->template_fingerprints;
  record_stretches(*store_, first_, count,
                   [&](std::span<const Entry> e) { copy->store_->records.append(e); });
  index_stretches(*store_, first_index_, index_count,
                  [&](std::span<const std::int64_t> i) { copy->store_->indices.append(i); });
  return copy;
}

// The new window shares the store and copies no record. `index` must be the number of positions
// that the skipped records hold together; any other value would pair records with the positions of
// their neighbours.
std::shared_ptr<TermRecords> TermRecords::window_from(std::size_t record, std::size_t index) const {
  auto window = std::make_shared<TermRecords>(*this);
  window->first_ += static_cast<std::ptrdiff_t>(record);
  window->first_index_ += static_cast<std::ptrdiff_t>(index);
  return window;
}

namespace {

// A branch copies at most this many records of the one it is taken from, and goes at most this
// many stores deep (a record read at random walks them; a deeper one is a copy).
constexpr std::ptrdiff_t kBranchCopy = 256;
constexpr std::uint8_t kMaxBranchDepth = 8;

}  // namespace

// Gives a list that begins with this one's first `count` records and can grow without disturbing
// it. Usually that is a fresh store pointing at an older one with the length at which it parted
// from it. Depending on where the cut falls, the result is instead a flat copy, a sibling over the
// same older store, or the older store itself continued.
std::shared_ptr<TermRecords> TermRecords::branch(std::size_t count, std::size_t index_count) const {
  const Store& from = *store_;
  const auto n = static_cast<std::ptrdiff_t>(count);
  const auto n_indices = static_cast<std::ptrdiff_t>(index_count);
  // A tree's window may start anywhere and grow at the front: it is copied.
  if (first_ != 0 || first_index_ != 0 || from.records.begin() != 0 || from.indices.begin() != 0)
    return copy_prefix(count, index_count);
  // The cut falls within this branch's own records and few of them must be copied. With 1000
  // records below, a cut at 1100 copies 100 and stays at this depth; a cut at 1300 would copy 300,
  // above the limit of 256, and goes on to the deeper branch.
  if (from.below != nullptr && n >= from.below_records && n_indices >= from.below_indices &&
      n - from.below_records <= kBranchCopy) {
    // The branch's own records in the window, written after those of `to`.
    const auto write_own = [&](Store& to) {
      from.records.for_each_stretch(0, static_cast<std::size_t>(n - from.below_records),
                                    [&](std::span<const Entry> e) { to.records.append(e); });
      from.indices.for_each_stretch(0, static_cast<std::size_t>(n_indices - from.below_indices),
                                    [&](std::span<const std::int64_t> i) { to.indices.append(i); });
    };
    Store& below = *from.below;
    // The store below, when nothing but this branch holds it (what the others wrote past the
    // branch's start is dropped: the sums that did are dead) or nothing has grown it since,
    // takes the branch's own records and goes on in place, if they use its templates.
    const bool alone = from.below.use_count() == 1;
    // The first test makes sure this branch has added no template, so every id in its records also
    // exists in the store below. The next two make sure the cut lies in that store's own part and
    // not in one still deeper.
    if (from.templates.size() == from.below_templates &&
        from.below_records >= below.below_records && from.below_indices >= below.below_indices &&
        (alone || (below.records_end() == from.below_records &&
                   below.indices_end() == from.below_indices))) {
      if (alone) {
        std::atomic_thread_fence(std::memory_order_acquire);  // as keep_window_only
        // A store's lists count from its own start, so the lengths that its own lower store
        // provides are subtracted first.
        below.records.keep_only(0, from.below_records - below.below_records);
        below.indices.keep_only(0, from.below_indices - below.below_indices);
      }
      // This store is not disturbed by what is written below: it reads just the first
      // below_records there and finds its own records where they were.
      write_own(below);
      auto out = std::make_shared<TermRecords>(*this);
      out->store_ = from.below;
      return out;
    }
    // Else a branch beside this one, over the same store below: no deeper.
    auto out = std::make_shared<TermRecords>();
    Store& to = *out->store_;
    // The sibling parts from the lower store at the same place as this branch. It takes this
    // branch's templates whole, since the records copied next may use ones added after the
    // parting.
    to.below = from.below;
    to.below_records = from.below_records;
    to.below_indices = from.below_indices;
    to.below_templates = from.below_templates;
    to.depth = from.depth;
    to.templates = from.templates;
    to.template_fingerprints = from.template_fingerprints;
    write_own(to);
    return out;
  }
  // Each level adds a step to every random read, so at the depth limit the records are copied flat
  // and the depth starts again.
  if (from.depth >= kMaxBranchDepth) return copy_prefix(count, index_count);
  auto out = std::make_shared<TermRecords>();
  Store& to = *out->store_;
  // Holding the store keeps it alive for the branch. It may go on growing past `n`, which the
  // branch does not see, because it reads only the first `n` records there.
  to.below = store_;
  to.below_records = n;
  to.below_indices = n_indices;
  to.below_templates = from.templates.size();
  to.depth = static_cast<std::uint8_t>(from.depth + 1);
  // The templates are copied, not shared, so that both sides can add their own afterwards under
  // the same new ids without a clash.
  to.templates = from.templates;
  to.template_fingerprints = from.template_fingerprints;
  return out;
}

// `ids` gives, for each template id of `from`, the id of the matching template here. It must cover
// every template that the records use, and those templates must have the same index counts, since
// the positions are copied without change.
void TermRecords::append_records_of(const TermRecords& from, std::size_t count,
                                    std::size_t index_count, std::span<const std::uint32_t> ids) {
  // Records whose templates keep their ids here (a tree of pairs added to another that made its
  // template first) are appended as they are; else a stretch at a time through a small buffer,
  // their templates renumbered on the way.
  bool same_ids = !support::general_road_only();
  // A plain copy is right only when the mapping changes nothing: ids 0, 1, 2 qualify, while 3, 4
  // must be renumbered.
  for (std::size_t t = 0; t < ids.size() && same_ids; ++t) same_ids = ids[t] == t;
  constexpr std::size_t kBatch = 256;
  std::array<Entry, kBatch> batch;
  record_stretches(*from.store_, from.first_, count, [&](std::span<const Entry> entries) {
    if (same_ids) {
      store_->records.append(entries);
      return;
    }
    // Renumbered entries go through a buffer of 256, so a stretch of 600 is appended as 256, 256
    // and 88, and no memory is taken in proportion to its length.
    while (!entries.empty()) {
      const std::size_t take = std::min(entries.size(), kBatch);
      for (std::size_t k = 0; k < take; ++k)
        batch[k] = Entry{entries[k].coefficient, ids[entries[k].template_id]};
      store_->records.append(std::span<const Entry>(batch.data(), take));
      entries = entries.subspan(take);
    }
  });
  // The positions follow the records in order, whatever their templates.
  index_stretches(*from.store_, from.first_index_, index_count,
                  [&](std::span<const std::int64_t> i) { store_->indices.append(i); });
}

namespace {

// The stretches of two sequences of one length, walked side by side: `same` is called on each
// pair of equal-length pieces and stops the walk at its first false.
template <class T, class Same>
bool same_stretches(const std::vector<std::span<const T>>& a,
                    const std::vector<std::span<const T>>& b, Same&& same) {
  // The cuts of the two sides need not agree: pieces of 3 and 5 against 4 and 4 are compared as 3,
  // 1 and 4. Each round refills whichever side has run out, passing over empty pieces.
  std::size_t ia = 0, ib = 0;
  std::span<const T> sa, sb;
  for (;;) {
    while (sa.empty() && ia < a.size()) sa = a[ia++];
    while (sb.empty() && ib < b.size()) sb = b[ib++];
    // Equal only if both sides end together. Two empty sequences are equal.
    if (sa.empty() || sb.empty()) return sa.empty() && sb.empty();
    const std::size_t take = std::min(sa.size(), sb.size());
    if (!same(sa.first(take), sb.first(take))) return false;
    sa = sa.subspan(take);
    sb = sb.subspan(take);
  }
}

}  // namespace

// Compares stored bits: a coefficient of 0.0 differs from -0.0, and a NaN equals one with the same
// bits. Template ids are compared as numbers, so the answer means equal terms only when the caller
// knows that the ids of both stores name like templates.
bool TermRecords::same_records(const TermRecords& other, std::size_t count,
                               std::size_t index_count) const {
  // The stretches are gathered first because each walk drives its own callback, and two such walks
  // cannot be advanced side by side.
  std::vector<std::span<const Entry>> ea, eb;
  record_stretches(*store_, first_, count, [&](std::span<const Entry> e) { ea.push_back(e); });
  record_stretches(*other.store_, other.first_, count,
                   [&](std::span<const Entry> e) { eb.push_back(e); });
  const bool entries = same_stretches(ea, eb, [](auto x, auto y) {
    for (std::size_t k = 0; k < x.size(); ++k)
      if (x[k].coefficient != y[k].coefficient || x[k].template_id != y[k].template_id)
        return false;
    return true;
  });
  if (!entries) return false;
  std::vector<std::span<const std::int64_t>> ia, ib;
  index_stretches(*store_, first_index_, index_count,
                  [&](std::span<const std::int64_t> i) { ia.push_back(i); });
  index_stretches(*other.store_, other.first_index_, index_count,
                  [&](std::span<const std::int64_t> i) { ib.push_back(i); });
  return same_stretches(ia, ib, [](auto x, auto y) { return std::ranges::equal(x, y); });
}

// The records of `from` end up before the existing ones in their own order, with template ids
// replaced through `ids`.
void TermRecords::prepend_records_of(const TermRecords& from, std::size_t count,
                                     std::size_t index_count, std::span<const std::uint32_t> ids) {
  // From the last to the first, each read before anything is pushed (`from` may be this store).
  for (std::size_t k = count; k-- > 0;) {
    const Entry e = from.entry(k);
    store_->records.push_front(Entry{e.coefficient, ids[e.template_id]});
  }
  for (std::size_t k = index_count; k-- > 0;) {
    const std::int64_t i = from.index(k);
    store_->indices.push_front(i);
  }
  // The starts move only after both loops. Reads through `from` count from its window's start, so
  // moving it earlier would shift them when `from` is this same object.
  first_ -= static_cast<std::ptrdiff_t>(count);
  first_index_ -= static_cast<std::ptrdiff_t>(index_count);
}

// Moves the reader to the store holding the next record. Positions are kept relative to the
// current part, so they are first turned into positions in the whole sequence, then made relative
// to the part found. The walk goes down while the record lies before the place where a store
// parted from the one below.
void TermRecords::Reader::enter_part() {
  const std::ptrdiff_t next = next_ + part_records_;
  const std::ptrdiff_t next_index = next_index_ + part_indices_;
  const Store* above = nullptr;
  const Store* part = &store_;
  while (part->below != nullptr && next < part->below_records) {
    above = part;
    part = part->below.get();
  }
  records_ = &part->records;
  indices_ = &part->indices;
  part_records_ = part->below_records;
  part_indices_ = part->below_indices;
  next_ = next - part_records_;
  next_index_ = next_index - part_indices_;
  // A lower store may have grown past the parting, so the part ends where the store above takes
  // over. For 100 records below and an end at 120, the first part ends at 100; the next starts at
  // its own record 0 and ends at 20.
  part_end_ = (above != nullptr ? std::min(end_, above->below_records) : end_) - part_records_;
}

// Reads the next record into `out` and returns false at the end. Reaching the end of a part is not
// the end of the sequence, so the two are tested apart.
bool TermRecords::Reader::next(TermValues& out) {
  if (next_ == part_end_) {
    if (next_ + part_records_ == end_) return false;
    enter_part();
  }
  // A record's positions are in the store that holds it.
  const Entry& entry = (*records_)[next_++];
  out.coefficient = entry.coefficient;
  out.template_id = entry.template_id;
  // The shape comes from the top store, whichever part holds the record: a branch starts with all
  // the templates of the store below, so an id from there means the same here.
  const std::size_t k = store_.templates[entry.template_id].shape.index_count;
  // Only the first `k` positions are written. When one TermValues is used for many records, the
  // places after them still hold values of earlier records and must not be read.
  for (std::size_t i = 0; i < k; ++i)
    out.indices[i] = (*indices_)[next_index_ + static_cast<std::ptrdiff_t>(i)];
  next_index_ += static_cast<std::ptrdiff_t>(k);
  return true;
}

// Walks records from the last to the first. The end of the positions is moved back by the record's
// count before reading, so the positions of one record still come out in written order.
bool TermRecords::ReverseReader::next(TermValues& out) {
  if (left_ == 0) return false;
  const Entry& entry = records_.entry(--left_);
  out.coefficient = entry.coefficient;
  out.template_id = entry.template_id;
  const std::size_t k = records_.store_->templates[entry.template_id].shape.index_count;
  index_end_ -= k;
  for (std::size_t i = 0; i < k; ++i) out.indices[i] = records_.index(index_end_ + i);
  return true;
}

namespace {

// Folds one word into a running hash. The arithmetic is unsigned, so overflow wraps, and the
// result depends on the order in which the words are folded in.
std::uint64_t fingerprint_mix(std::uint64_t h, std::uint64_t v) {
  return (h ^ v) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL;
}

}  // namespace

namespace {

// kept_literal, inlined into keep_number: a wrapped chain keeps a wrap's number at every level.
[[gnu::always_inline]] inline KeptLiteral read_kept_literal(
    const ExprRef<LatexPhase>& literal_node) {
  using Value = LiteralValue<LatexPhase>;
  const auto* literal = literal_node->inner.get_if<LatexExpr::Literal>();
  // Anything that is not a literal node yields an empty result, and so does a literal that is
  // neither an integer nor a float; callers then keep the node itself.
  if (literal == nullptr) return {};
  const Value& value = literal->literal.inner;
  // Whether the number is all the literal writes (no span or metadata anywhere): what
  // TermWrap::constant makes again from the number alone.
  KeptLiteral kept;
  bool bare = false;
  if (const auto* i = value.get_if<Value::Integer>()) {
    kept.kept = KeptNumber::Integer;
    kept.bits = static_cast<std::uint64_t>(i->value.inner);
    bare = i->value.src_span.is_none() && i->ext.is_empty();
  } else if (const auto* f = value.get_if<Value::Float>()) {
    kept.kept = KeptNumber::Float;
    kept.bits = std::bit_cast<std::uint64_t>(f->value.inner);
    bare = f->value.src_span.is_none() && f->ext.is_empty();
  } else {
    return {};
  }
  // The node may go only if constant() can build an equal one from the number, so the number, the
  // literal and the node around it must all be free of spans and metadata. One span anywhere keeps
  // the node.
  kept.drops_node = bare && literal_node->src_span.is_none() &&
                    literal->literal.src_span.is_none() && literal->ext.is_empty() &&
                    support::fast_road(support::FastRoad::kChainsRead);
  return kept;
}

}  // namespace

KeptLiteral kept_literal(const ExprRef<LatexPhase>& literal_node) {
  return read_kept_literal(literal_node);
}

// Records the literal's number in the wrap so that comparing and hashing need not open the node,
// and lets the node go when the number says everything. A wrap without a node is left as it is, so
// a second call does no harm.
void keep_number(TermWrap& wrap) {
  if (!wrap.constant_node) return;
  const KeptLiteral kept = read_kept_literal(*wrap.constant_node);
  if (kept.kept == KeptNumber::None) return;
  wrap.kept = kept.kept;
  wrap.kept_bits = kept.bits;
  if (kept.drops_node) wrap.constant_node.reset();
}

// Gives a value only when the wrap no longer holds its node. While the node is there it is the one
// to use, because it may have spans and metadata that the number lacks.
std::optional<LiteralValue<LatexPhase>> TermWrap::number_alone() const {
  using Value = LiteralValue<LatexPhase>;
  if (constant_node) return std::nullopt;
  switch (kept) {
    case KeptNumber::None:
      return std::nullopt;
    case KeptNumber::Integer:
      return Value(Value::Integer{located(static_cast<std::int64_t>(kept_bits)), {}});
    case KeptNumber::Float:
      return Value(Value::Float{located(std::bit_cast<double>(kept_bits)), {}});
  }
  return std::nullopt;
}

// A dropped literal is built anew at each call, so two calls return equal literals in different
// cells. A wrap that has no literal, such as a negation, must not be asked.
ExprRef<LatexPhase> TermWrap::constant() const {
  if (constant_node) return *constant_node;
  std::optional<LiteralValue<LatexPhase>> value = number_alone();
  if (!value) support::throw_internal_error("a wrap without its literal asked for it");
  return ExprRef<LatexPhase>(
      located(LatexExpr(LatexExpr::Literal{located(std::move(*value)), {}})));
}

// Comparing the floats as doubles matters: their stored bits would make a NaN equal to itself and
// 0.0 different from -0.0, unlike the comparison of the written literals.
bool TermWrap::same_constant_kept(const TermWrap& a, const TermWrap& b) {
  if (a.has_constant() != b.has_constant()) return false;
  // Numbers alone compare as their literals would: integers by value, floats by IEEE equality.
  if (!a.constant_node && !b.constant_node && a.kept == b.kept)
    return a.kept == KeptNumber::Integer
               ? a.kept_bits == b.kept_bits
               : std::bit_cast<double>(a.kept_bits) == std::bit_cast<double>(b.kept_bits);
  // Reached when one side still holds its node or the kinds differ. Both literals are then
  // compared as trees.
  return a.constant() == b.constant();
}

namespace {

// The words 1 and 2 keep an integer apart from a float with the same bits. kept_number_fingerprint
// must use the same words and the same treatment of NaN, or a wrap's fingerprint would change when
// keep_number drops its node.
std::uint64_t literal_fingerprint(std::uint64_t h, const LiteralValue<LatexPhase>& value) {
  using Value = LiteralValue<LatexPhase>;
  if (const auto* i = value.get_if<Value::Integer>())
    return fingerprint_mix(fingerprint_mix(h, 1), static_cast<std::uint64_t>(i->value.inner));
  if (const auto* f = value.get_if<Value::Float>())
    return fingerprint_mix(
        fingerprint_mix(h, 2),
        std::isnan(f->value.inner) ? 0 : std::bit_cast<std::uint64_t>(f->value.inner));
  return h;
}

}  // namespace

namespace {

// A literal's number kept alone hashes as its literal would.
std::uint64_t kept_number_fingerprint(std::uint64_t h, KeptNumber kept, std::uint64_t bits) {
  switch (kept) {
    case KeptNumber::None:
      return h;
    case KeptNumber::Integer:
      return fingerprint_mix(fingerprint_mix(h, 1), bits);
    case KeptNumber::Float:
      return fingerprint_mix(fingerprint_mix(h, 2),
                             std::isnan(std::bit_cast<double>(bits)) ? 0 : bits);
  }
  return h;
}

}  // namespace

// Covers the form and the number, but neither annotations nor spans. Two wraps with one
// fingerprint may therefore still differ, and a match has to be confirmed by a full comparison.
std::uint64_t wrap_fingerprint(const TermWrap& wrap) {
  const std::uint64_t h = fingerprint_mix(0, static_cast<std::uint64_t>(wrap.form));
  if (!wrap.constant_node) return kept_number_fingerprint(h, wrap.kept, wrap.kept_bits);
  const auto* literal = (*wrap.constant_node)->inner.get_if<LatexExpr::Literal>();
  return literal == nullptr ? h : literal_fingerprint(h, literal->literal.inner);
}

std::uint64_t wrap_fingerprint(const WrapParts& wrap) {
  // The literal's number is kept whenever it is an integer or a float, which hashes as its
  // literal; any other literal hashes as none.
  return kept_number_fingerprint(fingerprint_mix(0, static_cast<std::uint64_t>(wrap.form)),
                                 wrap.number.kept, wrap.number.bits);
}

// An empty list gives 0. Each wrap is folded in turn, so the same wraps in another order are a
// different input to the hash.
std::uint64_t wraps_fingerprint(const std::vector<TermWrap>& wraps) {
  std::uint64_t h = 0;
  for (const TermWrap& wrap : wraps) h = fingerprint_mix(h, wrap_fingerprint(wrap));
  return h;
}

// The key names the typed term a record expands to: the term id in the upper 32 bits, two bits for
// each integer literal below. For term id 3, with an integer coefficient of class 1 and positions
// of classes 1 and 2, the lower part is (1 * 4 + 1) * 4 + 2 = 22. A float coefficient adds
// nothing.
std::uint64_t typed_term_key(const TermTemplate& t, const TermValues& values) {
  const TermShape& shape = t.shape;
  std::uint64_t classes = 0;
  if (has_coefficient(shape.form) && !shape.float_coefficient)
    classes = integer_literal_class(values.integer_coefficient());
  for (std::size_t i = 0; i < shape.index_count; ++i)
    classes = classes << 2 | integer_literal_class(values.indices[i]);
  return std::uint64_t{t.term_id} << 32 | classes;
}

// A binary search, so `terms` must be sorted by key. The pointer leads into that vector and lasts
// only until the vector is changed.
const TypedTermParts::Term* TypedTermParts::term_entry(std::uint64_t key) const {
  auto it = std::lower_bound(terms.begin(), terms.end(), key,
                             [](const Term& t, std::uint64_t k) { return t.key < k; });
  if (it == terms.end() || it->key != key) return nullptr;
  return &*it;
}

const ExprRef<TypedPhase>* TypedTermParts::term_for(std::uint64_t key) const {
  const Term* entry = term_entry(key);
  return entry != nullptr ? &entry->term : nullptr;
}

namespace {

template <class P>
ExprRef<P> literal_with_value(const ExprRef<P>& literal_node, std::uint64_t bits) {
  using E = AstExpr<P>;
  using L = LiteralValue<P>;
  // The node must be a literal; the pointer is used without a test. The template's literal decides
  // how `bits` is read, and its spans and annotation are kept: only the number changes.
  const auto& literal = *literal_node->inner.template get_if<typename E::Literal>();
  L value = literal.literal.inner;
  if (auto* i = std::get_if<typename L::Integer>(&value.node)) {
    i->value.inner = static_cast<std::int64_t>(bits);
  } else if (auto* f = std::get_if<typename L::Float>(&value.node)) {
    f->value.inner = std::bit_cast<double>(bits);
  } else {
    support::throw_internal_error("a compact sum's literal is neither an integer nor a float");
  }
  return located_expr<P>(
      typename E::Literal{Located<L>{std::move(value), literal.literal.src_span}, literal.ext},
      literal_node->src_span);
}

// An element with the record's positions from `first` on.
template <class P>
ExprRef<P> element_with_values(const ExprRef<P>& element, const TermValues& values,
                               std::size_t first) {
  using E = AstExpr<P>;
  // The element must be a subscript. Its body is shared with the template and the literals between
  // the brackets are made anew, taking as many positions from the record as the template has
  // subscripts.
  const auto& subscript = *element->inner.template get_if<typename E::Subscript>();
  SubscriptItems<P> indices;
  indices.reserve(subscript.subscripts.inner.size());
  for (std::size_t k = 0; k < subscript.subscripts.inner.size(); ++k) {
    indices.push_back(literal_with_value(subscript.subscripts.inner[k],
                                         static_cast<std::uint64_t>(values.indices[first + k])));
  }
  return located_expr<P>(
      typename E::Subscript{
          subscript.body,
          Located<SubscriptItems<P>>{std::move(indices), subscript.subscripts.src_span},
          subscript.ext},
      element->src_span);
}

// A difference of two elements with the record's positions, the second's from `second_first`.
template <class P>
ExprRef<P> difference_with_values(const ExprRef<P>& difference, const TermValues& values,
                                  std::size_t second_first) {
  using E = AstExpr<P>;
  // The first element takes its positions from the start of the record. The operator, annotations
  // and spans come from the template.
  const auto& d = *difference->inner.template get_if<typename E::OverloadedBinaryNumeric>();
  ExprRef<P> lhs = element_with_values(d.lhs, values, 0);
  ExprRef<P> rhs = element_with_values(d.rhs, values, second_first);
  return located_expr<P>(
      typename E::OverloadedBinaryNumeric{d.operator_, std::move(lhs), std::move(rhs), d.ext},
      difference->src_span);
}

// For nodes whose layout already says that they are products; a node of another kind would give a
// null pointer here.
template <class P>
const typename AstExpr<P>::OverloadedBinaryNumeric& product_of(const ExprRef<P>& node) {
  return *node->inner.template get_if<typename AstExpr<P>::OverloadedBinaryNumeric>();
}

// The term's products written again over the leaves `leaf(k, node)` gives, each product with
// its operator, annotation and span.
template <class P, class Leaf>
ExprRef<P> rebuilt_term(const ExprRef<P>& term, const TermLayout& layout, Leaf leaf) {
  using E = AstExpr<P>;
  // Takes operator, annotation and span from the template's node and gives it new operands, so the
  // rebuilt product differs from the template only in its leaves.
  const auto product = [](const ExprRef<P>& node, ExprRef<P> lhs, ExprRef<P> rhs) {
    const auto& p = product_of(node);
    return located_expr<P>(
        typename E::OverloadedBinaryNumeric{p.operator_, std::move(lhs), std::move(rhs), p.ext},
        node->src_span);
  };
  if (layout.count == 1) return leaf(0, term);
  const auto& top = product_of(term);
  if (layout.count == 2) {
    // The first leaf is made in a statement of its own, because the order in which call arguments
    // are evaluated is unspecified. This way `leaf` is called in written order.
    ExprRef<P> first = leaf(0, top.lhs);
    return product(term, std::move(first), leaf(1, top.rhs));
  }
  if (layout.right_nested) {
    ExprRef<P> first = leaf(0, top.lhs);
    const auto& inner = product_of(top.rhs);
    ExprRef<P> second = leaf(1, inner.lhs);
    return product(term, std::move(first), product(top.rhs, std::move(second), leaf(2, inner.rhs)));
  }
  // The left-nested case, (a * b) * c: the inner product is the left operand, and its two leaves
  // come before the outer right one.
  const auto& inner = product_of(top.lhs);
  ExprRef<P> first = leaf(0, inner.lhs);
  ExprRef<P> nested = product(top.lhs, std::move(first), leaf(1, inner.rhs));
  return product(term, std::move(nested), leaf(2, top.rhs));
}

template <class P>
const ExprRef<P>& term_of_record(const TermSumNode<P>& sum, const TermTemplate& t,
                                 const TermValues& values) {
  // In the typed phase one template may stand for several typed terms, since literals of different
  // classes have different types; the key built from the record's values picks the right one.
  // Other phases have one term per template.
  if constexpr (std::is_same_v<P, TypedPhase>) {
    const ExprRef<P>* term = sum.typed->term_for(typed_term_key(t, values));
    if (term == nullptr) support::throw_internal_error("a typed compact sum without a term");
    return *term;
  } else {
    return t.term;
  }
}

// The annotation of the addition node of `record` (below the last), `run` being where the
// annotation runs of a typed chain were last read.
// (A tree's additions take the place of records: `record` is the addition's place among them.)
template <class P>
typename P::Ext add_ext_at(const TermSumNode<P>& sum, std::size_t& run, std::size_t record,
                           const LaTeXMetadata& node_ext) {
  if constexpr (std::is_same_v<P, TypedPhase>) {
    return sum.typed->add_exts.at(record, run);
  } else if constexpr (std::is_same_v<P, LatexPhase>) {
    return node_ext;
  } else {
    return {};
  }
}

// Whether two sums' addition nodes of one record have equal annotations, record by record: a
// typed chain keeps each distinct annotation once, so each pair of them met is compared once
// (two typings of one written sum run alike; a difference added takes turns between two), not an
// annotation compared a record.
template <class P>
class SameAddExts {
 public:
  SameAddExts(const TermSumNode<P>& a, const TermSumNode<P>& b) : a_(a), b_(b) {}

  bool at(std::size_t record, const TermTemplate& ta, const TermTemplate& tb) {
    if constexpr (std::is_same_v<P, TypedPhase>) {
      const TypedExt& ea = a_.typed->add_exts.at(record, run_a_);
      const TypedExt& eb = b_.typed->add_exts.at(record, run_b_);
      // Unused entries hold null pointers, which match no annotation's address, so the table needs
      // no count of its filled places.
      for (const Compared& pair : compared_)
        if (pair.a == &ea && pair.b == &eb) return pair.same;
      const bool same = ea == eb;
      // The four places are reused in turn. Losing a pair costs one more comparison later and
      // cannot change an answer.
      compared_[next_++ % compared_.size()] = {&ea, &eb, same};
      return same;
    } else {
      return add_ext_at(a_, run_a_, record, ta.node_ext) ==
             add_ext_at(b_, run_b_, record, tb.node_ext);
    }
  }

 private:
  // A pair of annotations compared, by their places in their sums' tables (which do not move
  // while the sums are compared).
  struct Compared {
    const TypedExt* a = nullptr;
    const TypedExt* b = nullptr;
    bool same = false;
  };
  const TermSumNode<P>& a_;
  const TermSumNode<P>& b_;
  std::size_t run_a_ = 0, run_b_ = 0;
  std::array<Compared, 4> compared_{};
  std::size_t next_ = 0;
};

// The annotations of the wraps of a wrapped chain's records, wrap by wrap (the typed ones are
// kept in runs over the wraps, numbered in order).
template <class P>
class WrapExts {
 public:
  explicit WrapExts(const TermSumNode<P>& sum) : sum_(sum) {}

  typename P::Ext at(std::size_t number, const TermWrap& wrap) {
    if constexpr (std::is_same_v<P, TypedPhase>) {
      return sum_.typed->wrap_exts.at(number, run_);
    } else if constexpr (std::is_same_v<P, LatexPhase>) {
      return wrap.ext;
    } else {
      return {};
    }
  }

 private:
  const TermSumNode<P>& sum_;
  std::size_t run_ = 0;
};

// The literal of a wrap that has one, of the sum's phase: wrap `k` of its template's (`id`).
template <class P>
ExprRef<P> wrap_constant(const TermSumNode<P>& sum, const TermWrap& wrap, std::uint32_t id,
                         std::size_t k) {
  // Typed literals lie in one list, a template's wraps side by side from its starting place: with
  // a start of 4, wrap 1 is at 5. A template beyond the table, one marked as having none, or an
  // empty place falls through to typing the wrap's own literal on demand.
  if constexpr (std::is_same_v<P, TypedPhase>) {
    const TypedTermParts& typed = *sum.typed;
    const std::uint32_t from = id < typed.wrap_constants_from.size()
                                   ? typed.wrap_constants_from[id]
                                   : TypedTermParts::kNoWrapConstants;
    const std::size_t at = std::size_t{from} + k;
    if (from != TypedTermParts::kNoWrapConstants && at < typed.wrap_constants.size() &&
        typed.wrap_constants[at])
      return *typed.wrap_constants[at];
    if (typed.typed_wrap_literal == nullptr || !wrap.has_constant())
      support::throw_internal_error("a typed wrap without its literal");
    return typed.typed_wrap_literal(wrap.constant());
  } else if constexpr (std::is_same_v<P, LatexPhase>) {
    return wrap.constant();
  } else {
    support::throw_internal_error("a compact sum in the plain phase");
  }
}

// The literal of a tree's wrap step that has one, of the tree's phase: the wrap `id` of its
// steps.
template <class P>
ExprRef<P> tree_wrap_constant(const TermSumNode<P>& sum, const TermWrap& wrap, std::uint32_t id) {
  if constexpr (std::is_same_v<P, TypedPhase>) {
    const TypedTermParts& typed = *sum.typed;
    // A tree's wraps are numbered over all its steps, so the id indexes the list directly, without
    // a starting place for each template.
    if (id < typed.wrap_constants.size() && typed.wrap_constants[id])
      return *typed.wrap_constants[id];
    if (typed.typed_wrap_literal == nullptr || !wrap.has_constant())
      support::throw_internal_error("a typed tree's wrap without its literal");
    return typed.typed_wrap_literal(wrap.constant());
  } else if constexpr (std::is_same_v<P, LatexPhase>) {
    return wrap.constant();
  } else {
    support::throw_internal_error("a compact sum in the plain phase");
  }
}

// `operand` with the node `wrap` writes around it (its literal `constant()`, for a wrap that has
// one), annotated `ext` and located at `span`.
template <class P, class Constant>
ExprRef<P> wrapped(const TermWrap& wrap, ExprRef<P> operand, typename P::Ext ext,
                   const SrcSpan& span, Constant constant) {
  using E = AstExpr<P>;
  // `constant` is called only by the forms that have a literal. A negation thus never asks for
  // one, which would end in an internal error.
  const auto binary = [&](ExprRef<P> lhs, ExprRef<P> rhs) {
    return located_expr<P>(
        typename E::OverloadedBinaryNumeric{
            Located<BinaryNumericOp>{wrap_binary_op(wrap.form), wrap.op_span}, std::move(lhs),
            std::move(rhs), std::move(ext)},
        span);
  };
  switch (wrap.form) {
    case WrapForm::Negated:
      return located_expr<P>(
          typename E::OverloadedUnaryNumeric{
              Located<UnaryNumericOp>{UnaryNumericOp::Neg, wrap.op_span}, std::move(operand),
              std::move(ext)},
          span);
    case WrapForm::TimesConstant:
    case WrapForm::OverConstant:
      return binary(std::move(operand), constant());
    case WrapForm::ConstantTimes:
      return binary(constant(), std::move(operand));
    case WrapForm::None:
      break;
  }
  support::throw_internal_error("a wrap of no kind written out");
}

// A tree's additions made over its terms by a walk of its steps, each addition over the two
// operands made last; the k-th addition annotated as its typed run says (typed), as its step
// writes it (LaTeX).
template <class P>
ExprRef<P> expand_tree(const typename AstExpr<P>::TermSum& node, const SrcSpan& root_span,
                       TermSumTerms<P>& terms) {
  using E = AstExpr<P>;
  // The steps are in postfix order: a term is pushed, a wrap replaces the top, and an addition
  // replaces the top two by their sum. The steps term, term, add, term, add give (a + b) + c.
  const TermSumNode<P>& sum = *node.sum;
  const TermSteps& steps = *sum.steps;
  std::vector<ExprRef<P>> stack;
  const support::ReleaseInBackgroundOnUnwind abandoned(stack);
  std::size_t additions = 0, run = 0, wraps = 0;
  WrapExts<P> wrap_exts(sum);
  for (std::size_t k = 0; k < sum.step_count; ++k) {
    const std::uint32_t step = steps.at(k);
    if (step == TermSteps::kTerm) {
      std::optional<SumTerm<P>> t = terms.next();
      if (!t) support::throw_internal_error("a compact tree with fewer records than its steps");
      stack.push_back(std::move(t->term));
      continue;
    }
    if (TermSteps::is_wrap(step)) {
      if (stack.empty()) support::throw_internal_error("a compact tree wrapping a missing operand");
      // One word encodes a step: kTerm, an addition's id plus 1, or a wrap's id plus kWrap. Wraps
      // must be handled before the code below, which takes whatever remains for an addition.
      const std::uint32_t id = step - TermSteps::kWrap;
      const TermWrap& w = steps.wrap(id);
      stack.back() = wrapped<P>(w, std::move(stack.back()), wrap_exts.at(wraps++, w), w.node_span,
                                [&] { return tree_wrap_constant(sum, w, id); });
      continue;
    }
    if (stack.size() < 2) support::throw_internal_error("a compact tree adding a missing operand");
    const TermAddition& a = steps.addition(step - 1);
    // The right operand was made last, so it is popped first; swapping the two would reverse every
    // addition.
    ExprRef<P> rhs = std::move(stack.back());
    stack.pop_back();
    ExprRef<P> lhs = std::move(stack.back());
    stack.pop_back();
    // An addition in the last step is the root of the tree, so it takes the sum node's annotation
    // and the caller's span instead of those stored with the step.
    const bool root = k + 1 == sum.step_count;
    typename P::Ext ext = root ? node.ext : add_ext_at(sum, run, additions, a.node_ext);
    stack.push_back(located_expr<P>(
        typename E::OverloadedBinaryNumeric{a.op, std::move(lhs), std::move(rhs), std::move(ext)},
        root ? root_span : a.node_span));
    ++additions;
  }
  if (stack.size() != 1) support::throw_internal_error("a compact tree of other steps");
  return std::move(stack.back());
}

template <class P>
ExprRef<P> expand_sum(const typename AstExpr<P>::TermSum& node, const SrcSpan& root_span,
                      bool polls) {
  using E = AstExpr<P>;
  if constexpr (std::is_same_v<P, PlainPhase>) {
    support::throw_internal_error("a compact sum in the plain phase");
  } else {
    const TermSumNode<P>& sum = *node.sum;
    TermSumTerms<P> terms(node, root_span, polls);
    if (sum.form == TermSumForm::Tree) return expand_tree<P>(node, root_span, terms);
    // In a list the terms are not added to one another: they become the elements of a list node
    // under the fold operator. Such a sum must have its list annotation set.
    if (sum.form == TermSumForm::List) {
      std::vector<ExprRef<P>> elements;
      elements.reserve(sum.count);
      const support::ReleaseInBackgroundOnUnwind abandoned(elements);
      while (auto t = terms.next()) elements.push_back(std::move(t->term));
      ExprRef<P> list =
          located_expr<P>(typename E::List{std::move(elements), *sum.list_ext}, sum.list_span);
      return located_expr<P>(
          typename E::OverloadedNumericFold{sum.fold_op, std::move(list), node.ext}, root_span);
    }
    ExprRef<P> acc = *sum.base;
    // Stopped by Ctrl-C, the chain built so far dies on another thread.
    const support::ReleaseInBackgroundOnUnwind abandoned(acc);
    // Both chains start from the base and take records in order. With base b and terms s and t, a
    // left chain gives (b + s) + t and a right chain t + (s + b).
    const bool on_the_right = sum.form == TermSumForm::RightChain;
    WrapExts<P> wrap_exts(sum);
    std::size_t wrap_number = 0;
    for (std::size_t k = 0; auto t = terms.next(); ++k) {
      const std::uint32_t id = sum.records->template_id_of(k);
      const std::vector<TermWrap>& wraps = sum.records->template_at(id).wraps;
      // A record's wraps enclose what was built before it, so they are applied before its term is
      // added: a wrap times 2 on the second record gives (b + s) * 2 + t. wrap_number runs on over
      // all records, because the typed annotations are numbered that way.
      for (std::size_t w = 0; w < wraps.size(); ++w)
        acc = wrapped<P>(wraps[w], std::move(acc), wrap_exts.at(wrap_number++, wraps[w]),
                         wraps[w].node_span, [&] { return wrap_constant(sum, wraps[w], id, w); });
      // Just one of the two moves takes `acc` on either side, so the tree built so far is passed
      // along and not copied.
      ExprRef<P> lhs = on_the_right ? std::move(t->term) : std::move(acc);
      ExprRef<P> rhs = on_the_right ? std::move(acc) : std::move(t->term);
      acc =
          located_expr<P>(typename E::OverloadedBinaryNumeric{t->op, std::move(lhs), std::move(rhs),
                                                              std::move(*t->add_ext)},
                          t->node_span);
    }
    return acc;
  }
}

}  // namespace

// Writes the template term again with one record's numbers. Structure, annotations and spans come
// from `term`; `shape` must be that term's own, since its layout decides which node each leaf is.
template <class P>
ExprRef<P> term_with_values(const ExprRef<P>& term, const TermShape& shape,
                            const TermValues& values) {
  const TermLayout& layout = term_layout(shape.form);
  // The difference of a squared difference, made once and met at each of its leaves: the term
  // written in a loop holds one cell of it.
  std::optional<ExprRef<P>> difference;
  return rebuilt_term(term, layout, [&](std::size_t k, const ExprRef<P>& node) {
    switch (layout.leaves[k]) {
      case TermLeaf::Coefficient:
        return literal_with_value(node, values.coefficient);
      case TermLeaf::Element:
        // The second element's positions follow the first's.
        return element_with_values(node, values,
                                   element_of_leaf(layout, k) == 0 ? 0 : shape.first_axes);
      case TermLeaf::Difference:
        if (!difference) difference = difference_with_values(node, values, shape.first_axes);
        return *difference;
    }
    support::throw_internal_error("a term leaf of an unknown kind");
  });
}

template <class P>
TermSumTerms<P>::TermSumTerms(const typename AstExpr<P>::TermSum& node, const SrcSpan& root_span,
                              bool polls)
    : node_(node),
      root_span_(root_span),
      reader_(*node.sum->records, node.sum->count),
      polls_(polls) {}

template <class P>
std::optional<SumTerm<P>> TermSumTerms<P>::next() {
  if constexpr (std::is_same_v<P, PlainPhase>) {
    support::throw_internal_error("a compact sum in the plain phase");
  } else {
    const TermSumNode<P>& sum = *node_.sum;
    TermValues values;
    // The position is taken before reading, because the reader moves on; afterwards it would name
    // the next record.
    const std::size_t k = reader_.position();
    if (!reader_.next(values)) return std::nullopt;
    if (polls_) countdown_.tick();
    const TermTemplate& t = sum.records->template_at(values.template_id);
    SumTerm<P> out{term_with_values(term_of_record(sum, t, values), t.shape, values), t.op,
                   t.node_span, std::nullopt};
    if (is_chain(sum.form)) {
      // The last record's addition is the outermost node of the chain, so it gets the sum's own
      // annotation and span. With three records, 0 and 1 use the stored ones and 2 the sum's. For
      // lists and trees add_ext stays empty, and expand_tree annotates the additions itself.
      if (k + 1 == sum.count) {
        out.node_span = root_span_;
        out.add_ext = node_.ext;
      } else {
        out.add_ext = add_ext_at(sum, run_, k, t.node_ext);
      }
    }
    return out;
  }
}

template <class P>
std::optional<std::array<const ExprRef<P>*, 3>> term_leaf_nodes(const ExprRef<P>& term,
                                                                const TermLayout& layout) {
  using Product = typename AstExpr<P>::OverloadedBinaryNumeric;
  // Only multiplications count as a term's products. Another operator makes the whole function
  // return nothing, which tells the caller that the term is not of this layout.
  const auto product = [](const ExprRef<P>& node) {
    const auto* p = node->inner.template get_if<Product>();
    return p != nullptr && p->operator_.inner == BinaryNumericOp::Mul ? p : nullptr;
  };
  using Leaves = std::array<const ExprRef<P>*, 3>;
  // A layout with one leaf is the term itself, whatever kind of node that is: the function checks
  // the products and not the leaves. The pointers returned lead into `term` and must not outlive
  // it.
  if (layout.count == 1) return Leaves{&term, nullptr, nullptr};
  const Product* top = product(term);
  if (top == nullptr) return std::nullopt;
  if (layout.count == 2) return Leaves{&top->lhs, &top->rhs, nullptr};
  const Product* inner = product(layout.right_nested ? top->rhs : top->lhs);
  if (inner == nullptr) return std::nullopt;
  if (layout.right_nested) return Leaves{&top->lhs, &inner->lhs, &inner->rhs};
  return Leaves{&inner->lhs, &inner->rhs, &top->rhs};
}

template <class P>
TermLeaves<P> term_leaves(const ExprRef<P>& term, const TermShape& shape) {
  // Finds the coefficient, elements and difference inside a term without copying them. Here a term
  // that does not fit its shape is an internal error, whereas term_leaf_nodes merely reports it.
  const TermLayout& layout = term_layout(shape.form);
  const auto found = term_leaf_nodes(term, layout);
  if (!found) support::throw_internal_error("a compact sum's term is not of its form");
  const std::array<const ExprRef<P>*, 3>& nodes = *found;
  TermLeaves<P> out;
  std::size_t elements = 0;
  for (std::size_t k = 0; k < layout.count; ++k) {
    switch (layout.leaves[k]) {
      case TermLeaf::Coefficient:
        out.coefficient = nodes[k];
        break;
      case TermLeaf::Element:
        out.elements[elements++] = nodes[k];
        break;
      case TermLeaf::Difference: {
        const auto* d =
            (*nodes[k])->inner.template get_if<typename AstExpr<P>::OverloadedBinaryNumeric>();
        if (d == nullptr)
          support::throw_internal_error("a squared difference without its difference");
        out.difference = nodes[k];
        // Both leaves of a squared difference come through here, and the second visit replaces the
        // pointers of the first. The elements are the operands of the difference, so callers find
        // them as they do in a product.
        out.elements = {&d->lhs, &d->rhs};
        break;
      }
    }
  }
  return out;
}

// One pointer per record, in record order, so equal pointers mark records of one term. They lead
// into the sum, which must outlive them. In the plain phase the result is empty.
template <class P>
std::vector<const ExprRef<P>*> record_term_templates(const TermSumNode<P>& sum) {
  std::vector<const ExprRef<P>*> out;
  if constexpr (!std::is_same_v<P, PlainPhase>) {
    out.reserve(sum.count);
    TermRecords::Reader reader(*sum.records, sum.count);
    TermValues values;
    while (reader.next(values)) {
      const TermTemplate& t = sum.records->template_at(values.template_id);
      out.push_back(&term_of_record(sum, t, values));
    }
  }
  return out;
}

// Counts records by term, terms being told apart by address and listed as they first appear:
// records of A, A, B, A give A 3 and B 1.
template <class P>
std::vector<std::pair<const ExprRef<P>*, std::uint64_t>> record_term_counts(
    const TermSumNode<P>& sum) {
  std::vector<std::pair<const ExprRef<P>*, std::uint64_t>> out;
  if constexpr (!std::is_same_v<P, PlainPhase>) {
    std::unordered_map<const ExprRef<P>*, std::size_t> slot;
    TermRecords::Reader reader(*sum.records, sum.count);
    TermValues values;
    std::size_t last = 0;
    while (reader.next(values)) {
      const TermTemplate& t = sum.records->template_at(values.template_id);
      const ExprRef<P>* term = &term_of_record(sum, t, values);
      // Records mostly repeat the term before them: one comparison for those.
      if (out.empty() || out[last].first != term) {
        // The place is out.size() before the new pair is added, which is the index that pair will
        // have.
        auto [it, added] = slot.try_emplace(term, out.size());
        if (added) out.emplace_back(term, 0);
        last = it->second;
      }
      ++out[last].second;
    }
  }
  return out;
}

template <class P>
std::array<const ExprRef<P>*, 2> term_subscripted_names(const ExprRef<P>& term,
                                                        const TermShape& shape) {
  using E = AstExpr<P>;
  // Entries without an element stay null: a constant term leaves both empty and a single element
  // the second. Callers must test before use.
  std::array<const ExprRef<P>*, 2> out{};
  const TermLeaves<P> leaves = term_leaves(term, shape);
  for (std::size_t k = 0; k < 2; ++k)
    if (leaves.elements[k] != nullptr)
      out[k] = &(*leaves.elements[k])->inner.template get_if<typename E::Subscript>()->body;
  return out;
}

template <class P>
bool term_sum_mentions(const TermSumNode<P>& sum, std::span<const support::Symbol> names) {
  // Looks at the LaTeX terms of the templates in every phase, since they carry the names, and
  // reads no record. A chain's base is not examined. Each subscripted body must be a free
  // variable.
  const TermRecords& records = *sum.records;
  for (std::uint32_t id = 0; id < records.template_count(); ++id) {
    const TermTemplate& t = records.template_at(id);
    for (const ExprRef<LatexPhase>* subscripted : term_subscripted_names(t.term, t.shape)) {
      if (subscripted == nullptr) continue;
      const support::Symbol name = (*subscripted)->inner.get_if<LatexExpr::FVar>()->name;
      for (support::Symbol n : names)
        if (n == name) return true;
    }
  }
  return false;
}

template <class P>
ExprRef<P> wrap_literal(const TermSumNode<P>& sum, std::uint32_t template_id, std::size_t wrap) {
  // A wrap number beyond the template's list throws, because `at` checks the range.
  return wrap_constant(sum, sum.records->template_at(template_id).wraps.at(wrap), template_id,
                       wrap);
}

template <class P>
ExprRef<P> tree_wrap_literal(const TermSumNode<P>& sum, std::uint32_t wrap_id) {
  return tree_wrap_constant(sum, sum.steps->wrap(wrap_id), wrap_id);
}

// Builds the ordinary tree that a compact sum stands for, at the node's own span. The cost grows
// with the number of records, so the walk polls for an interrupt.
template <class P>
ExprRef<P> expand_term_sum(const Located<AstExpr<P>>& node) {
  const auto* sum = node.inner.template get_if<typename AstExpr<P>::TermSum>();
  if (sum == nullptr) support::throw_internal_error("expanding a node that is no compact sum");
  return expand_sum<P>(*sum, node.src_span, /*polls=*/true);
}

template <class P>
AstExpr<P> expanded_term_sum_root(const typename AstExpr<P>::TermSum& sum) {
  // Gives the bare expression, with no span for the root, and does not poll; the equality of sums
  // uses it, where spans play no part.
  return expand_sum<P>(sum, SrcSpan{}, /*polls=*/false)->inner;
}

// An expression that is no compact sum comes back as the same cell. Only the root is looked at, so
// sums deeper inside stay compact.
template <class P>
ExprRef<P> expanded_if_term_sum(const ExprRef<P>& expr) {
  if (!expr->inner.template is<typename AstExpr<P>::TermSum>()) return expr;
  return expand_term_sum(*expr);
}

namespace {

// Whether two typed sums of one form and length are equal by what they share in bulk: their
// records alike bit for bit, their templates alike (shape, term, and in a chain operator) with
// equal typed terms for every key, and in a chain equal annotations of the adding nodes. Each
// of same_terms's comparisons of a record then holds. False when any differs (which does not
// tell the sums apart: a coefficient -0.0 equals 0.0), and for other phases.
template <class P>
bool same_in_bulk(const TermSumNode<P>& a, const TermSumNode<P>& b) {
  if constexpr (!std::is_same_v<P, TypedPhase>) {
    return false;
  } else {
    // Every template of the two stores is compared, once: stores of many templates (sums of many
    // shapes) are left to the record loop.
    constexpr std::size_t kMostTemplates = 64;
    const TermRecords& ra = *a.records;
    const TermRecords& rb = *b.records;
    if (a.typed == nullptr || b.typed == nullptr || a.index_count != b.index_count ||
        ra.template_count() != rb.template_count() || ra.template_count() > kMostTemplates)
      return false;
    // Templates are compared id by id, so like templates stored in another order count as
    // different. Term ids must agree too, because the typed keys compared next are built from
    // them.
    for (std::uint32_t id = 0; id < ra.template_count(); ++id) {
      const TermTemplate& ta = ra.template_at(id);
      const TermTemplate& tb = rb.template_at(id);
      if (!(ta.shape == tb.shape) || ta.term_id != tb.term_id) return false;
      if (is_chain(a.form) && ta.op.inner != tb.op.inner) return false;
    }
    const auto& terms_a = a.typed->terms;
    const auto& terms_b = b.typed->terms;
    if (terms_a.size() != terms_b.size() || terms_a.size() > kMostTemplates * 8) return false;
    for (std::size_t k = 0; k < terms_a.size(); ++k)
      if (terms_a[k].key != terms_b[k].key || !(terms_a[k].term->inner == terms_b[k].term->inner))
        return false;
    // The annotation of the last addition belongs to the sum node, which leaves count - 1 to
    // compare and none for a single record.
    if (is_chain(a.form) && a.count > 1 &&
        !a.typed->add_exts.same_over(b.typed->add_exts, a.count - 1))
      return false;
    // The records come after the template tests, since equal ids in them mean equal terms only
    // once the templates are known to be alike.
    return ra.same_records(rb, a.count, a.index_count) &&
           support::fast_road(support::FastRoad::kSumsInBulk);
  }
}

// Two sums of one form and length, compared record by record as their expansions would be
// compared node by node, without building them. A term is compared through its values and,
// once per pair of templates and literal types, through the two templates written out with the
// same values.
template <class P>
bool same_terms(const TermSumNode<P>& a, const TermSumNode<P>& b) {
  if (!support::general_road_only() && same_in_bulk(a, b)) return true;
  struct KnownPair {
    std::uint32_t a_template, b_template;
    std::uint64_t key;
    bool same;
  };
  // Remembers the verdict for each pair of templates and key, so a long sum over few templates
  // builds a pair of terms once for each combination and after that compares numbers.
  std::vector<KnownPair> known;
  TermRecords::Reader ra(*a.records, a.count), rb(*b.records, b.count);
  TermValues va, vb;
  SameAddExts<P> exts(a, b);
  for (std::size_t k = 0; ra.next(va) && rb.next(vb); ++k) {
    const TermTemplate& ta = a.records->template_at(va.template_id);
    const TermTemplate& tb = b.records->template_at(vb.template_id);
    if (!(ta.shape == tb.shape)) return false;
    const bool float_coefficient = ta.shape.float_coefficient;
    // Float coefficients are compared as doubles, as literals in a tree are: NaN makes the sums
    // unequal, and 0.0 equals -0.0. Integers are compared by their bits.
    if (has_coefficient(ta.shape.form) &&
        (float_coefficient ? va.float_coefficient() != vb.float_coefficient()
                           : va.coefficient != vb.coefficient))
      return false;
    for (std::size_t i = 0; i < ta.shape.index_count; ++i)
      if (va.indices[i] != vb.indices[i]) return false;
    if (is_chain(a.form)) {
      // The root's annotation is the sums' own, compared by the caller.
      if (ta.op.inner != tb.op.inner) return false;
      if (k + 1 < a.count && !exts.at(k, ta, tb)) return false;
    }
    // One key serves both sides, because shapes, coefficients and positions have just been found
    // equal, so the literals of both records have the same classes.
    const std::uint64_t key = typed_term_key(ta, va);
    auto found = std::find_if(known.begin(), known.end(), [&](const KnownPair& p) {
      return p.a_template == va.template_id && p.b_template == vb.template_id && p.key == key;
    });
    if (found == known.end()) {
      // Each side's template is filled with its own record's values, so the numbers agree and a
      // difference can only come from names, annotations or types.
      const bool equal = term_with_values(term_of_record(a, ta, va), ta.shape, va)->inner ==
                         term_with_values(term_of_record(b, tb, vb), tb.shape, vb)->inner;
      found = known.insert(known.end(), {va.template_id, vb.template_id, key, equal});
    }
    if (!found->same) return false;
  }
  return true;
}

// Two trees of one length whose steps add alike: the same steps, each addition of the same
// operator and (but for the roots, the sums' own) annotation.
template <class P>
bool same_tree_steps(const TermSumNode<P>& a, const TermSumNode<P>& b) {
  if (a.step_count != b.step_count) return false;
  const TermSteps& sa = *a.steps;
  const TermSteps& sb = *b.steps;
  std::size_t additions = 0, run_a = 0, run_b = 0;
  for (std::size_t k = 0; k < a.step_count; ++k) {
    // The ids inside two steps may differ for the same content, as each tree numbers its own
    // additions and wraps. Only the kinds are compared here, and the contents they refer to
    // further down.
    const std::uint32_t x = sa.at(k), y = sb.at(k);
    if ((x == TermSteps::kTerm) != (y == TermSteps::kTerm) ||
        TermSteps::is_wrap(x) != TermSteps::is_wrap(y))
      return false;
    if (x == TermSteps::kTerm) continue;
    if (TermSteps::is_wrap(x)) {
      const TermWrap& wa = sa.wrap(x - TermSteps::kWrap);
      const TermWrap& wb = sb.wrap(y - TermSteps::kWrap);
      if (wa.form != wb.form || !(wa.ext == wb.ext) || !TermWrap::same_constant(wa, wb))
        return false;
      continue;
    }
    const TermAddition& ta = sa.addition(x - 1);
    const TermAddition& tb = sb.addition(y - 1);
    if (ta.op.inner != tb.op.inner) return false;
    // The last step is passed over because the root's annotation is the sum's own, which the
    // caller compares. `additions` counts additions alone, matching the numbering of the typed
    // annotations.
    if (k + 1 < a.step_count && !(add_ext_at(a, run_a, additions, ta.node_ext) ==
                                  add_ext_at(b, run_b, additions, tb.node_ext)))
      return false;
    ++additions;
  }
  return true;
}

}  // namespace

template <class P>
bool AstExpr<P>::TermSum::operator==(const TermSum& other) const {
  // Tries to decide without building trees. Sums of the same form and length are compared by their
  // parts; the rest are expanded and compared as trees, which is slower but settles every case.
  const TermSumNode<P>& a = *sum;
  const TermSumNode<P>& b = *other.sum;
  if constexpr (!std::is_same_v<P, PlainPhase>) {
    if (a.form == b.form && a.count == b.count && a.form == TermSumForm::Tree) {
      if (!(ext == other.ext)) return false;
      // The steps are compared before the terms: equal terms in equal order make equal trees only
      // when they are added in the same pattern.
      return same_tree_steps(a, b) && same_terms(a, b);
    }
    if (a.form == b.form && a.count == b.count) {
      if (!(ext == other.ext)) return false;
      if (a.form == TermSumForm::List) {
        if (!(a.fold_op == b.fold_op) || !(a.list_ext == b.list_ext)) return false;
      } else if (!((*a.base)->inner == (*b.base)->inner)) {
        return false;
      }
      // The same records and typed terms: the terms are equal.
      const bool same_records = a.records == b.records && a.typed == b.typed;
      // For wrapped chains same_terms is not enough, as it does not compare the wraps. Unless they
      // share records and typed terms, they go on to the expansion below.
      if (a.form != TermSumForm::WrappedChain) return same_records || same_terms(a, b);
      // A wrapped chain's wraps are compared in the trees (but for one over the same records).
      if (same_records) return true;
    }
  }
  // Sums of other lengths may still stand for one tree (a base holding the other's terms).
  return expanded_term_sum_root<P>(*this) == expanded_term_sum_root<P>(other);
}

// The templates are defined in this source file, so one that other sources use needs its line in
// this list; without it their calls would fail to link.
#define BQ_INSTANTIATE_TERM_SUM(P)                                                                 \
  template ExprRef<P> term_with_values<P>(const ExprRef<P>&, const TermShape&, const TermValues&); \
  template std::vector<const ExprRef<P>*> record_term_templates<P>(const TermSumNode<P>&);         \
  template std::vector<std::pair<const ExprRef<P>*, std::uint64_t>> record_term_counts<P>(         \
      const TermSumNode<P>&);                                                                      \
  template std::optional<std::array<const ExprRef<P>*, 3>> term_leaf_nodes<P>(const ExprRef<P>&,   \
                                                                              const TermLayout&);  \
  template TermLeaves<P> term_leaves<P>(const ExprRef<P>&, const TermShape&);                      \
  template std::array<const ExprRef<P>*, 2> term_subscripted_names<P>(const ExprRef<P>&,           \
                                                                      const TermShape&);           \
  template bool term_sum_mentions<P>(const TermSumNode<P>&, std::span<const support::Symbol>);     \
  template ExprRef<P> wrap_literal<P>(const TermSumNode<P>&, std::uint32_t, std::size_t);          \
  template ExprRef<P> tree_wrap_literal<P>(const TermSumNode<P>&, std::uint32_t);                  \
  template ExprRef<P> expand_term_sum<P>(const Located<AstExpr<P>>&);                              \
  template AstExpr<P> expanded_term_sum_root<P>(const typename AstExpr<P>::TermSum&);              \
  template ExprRef<P> expanded_if_term_sum<P>(const ExprRef<P>&);                                  \
  template bool AstExpr<P>::TermSum::operator==(const TermSum&) const;                             \
  template class TermSumTerms<P>;

// The plain phase is instantiated so that code generic over phases links, although expanding a sum
// in that phase ends in an internal error.
BQ_INSTANTIATE_TERM_SUM(LatexPhase)
BQ_INSTANTIATE_TERM_SUM(TypedPhase)
BQ_INSTANTIATE_TERM_SUM(PlainPhase)

#undef BQ_INSTANTIATE_TERM_SUM

}  // namespace bq::ast
