// Long sums written term by term in Python, kept compact: `e = e + c * x[i]` in a loop (a chain
// of additions), `sum([c * x[i] * x[j] for ...])` (a sum over a list) and terms added in any
// grouping (a tree of pairs, term_tree.h). Each term is a record
// (its coefficient and its positions) of a template, an example term written at the same places
// of the user's code; the records of a chain live in one append-only buffer that every prefix of
// the chain shares, so a loop adds each term in constant time and space.
//
// A `TermSum` node stands for one exact tree (`expand_term_sum`): the chain of additions or the
// fold over the list, every node with its spans and extension. Typing, lowering and evaluation
// read the records in bulk; every other pass sees the tree it stands for, so the node prints,
// compares, hashes and fails exactly as that tree.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ast/expr.h"
#include "ast/shared_items.h"
#include "ast/typed_ext_runs.h"
#include "support/chunked_log.h"
#include "support/interrupt.h"

namespace bq::ast {

// Terms whose element has more positions are not kept compact.
inline constexpr std::size_t kMaxTermIndices = 8;

enum class TermSumForm : std::uint8_t {
  Chain,       // ((base op t1) op t2) ... op tn, each op an addition or a subtraction
  RightChain,  // tn op (... (t2 op (t1 op base))), each op an addition or a subtraction
  List,        // sum([t1, ..., tn])
  // A Chain whose records may write nodes around the sum before them (TermTemplate::wraps):
  // `e = -(e + t)`, `e = -e + t`, `e = (e + t) * c`, `e = c * (e + t)`, `e = (e + t) / c`, and
  // several in a row (`e = -e + t` right after `e = -(e + t)`).
  // Its root is its last addition (a wrap around it is a node of its own above the sum).
  WrappedChain,
  // Terms added in any grouping, `(t1 + t2) + (t3 + t4)`: the records in the order written, the
  // additions the steps of a walk (term_tree.h). No base.
  Tree,
};

// Whether the sum is a chain of binary nodes, one per record, each adding (or subtracting) its
// record's term to what the records before it make: the term on the right of the node in a
// Chain, on its left in a RightChain.
constexpr bool is_chain(TermSumForm form) {
  switch (form) {
    case TermSumForm::Chain:
    case TermSumForm::RightChain:
    case TermSumForm::WrappedChain:
      return true;
    case TermSumForm::List:
    case TermSumForm::Tree:
      return false;
  }
  return false;
}

// How a term is written: one or two elements (a free name subscripted by integer literals,
// `x[i1, ..., ik]`), with at most one integer or float literal coefficient, multiplied in the
// order and grouping written; or an integer or float literal alone (`e = e + t + 1.5`); or the
// square of a difference of two elements, `d * d` with `d = x[...] - y[...]` one cell met twice
// (the loop's `d`), scaled or not.
enum class TermForm : std::uint8_t {
  Element,                         // x[...]
  CoefficientElement,              // c * x[...]
  ElementCoefficient,              // x[...] * c
  ElementElement,                  // x[...] * y[...]
  CoefficientElementElement,       // c * x[...] * y[...], that is (c * x[...]) * y[...]
  ElementCoefficientElement,       // x[...] * c * y[...]
  ElementElementCoefficient,       // x[...] * y[...] * c
  CoefficientTimesElementElement,  // c * (x[...] * y[...])
  Constant,                        // c
  SquaredDifference,               // d * d, d = x[...] - y[...] one cell
  CoefficientSquaredDifference,    // c * d * d, that is (c * d) * d, d one cell
};
inline constexpr TermForm kTermForms[] = {TermForm::Element,
                                          TermForm::CoefficientElement,
                                          TermForm::ElementCoefficient,
                                          TermForm::ElementElement,
                                          TermForm::CoefficientElementElement,
                                          TermForm::ElementCoefficientElement,
                                          TermForm::ElementElementCoefficient,
                                          TermForm::CoefficientTimesElementElement,
                                          TermForm::Constant,
                                          TermForm::SquaredDifference,
                                          TermForm::CoefficientSquaredDifference};

// A form's leaves in the order written. Two are one product; three are ((a * b) * c), or
// (a * (b * c)) when `right_nested`. A Difference is `x[...] - y[...]`, the term's two elements;
// the Difference leaves of a layout are one cell.
enum class TermLeaf : std::uint8_t { Coefficient, Element, Difference };
struct TermLayout {
  std::array<TermLeaf, 3> leaves;
  std::uint8_t count;
  bool right_nested;
};
const TermLayout& term_layout(TermForm form);
bool has_coefficient(TermForm form);
// Which element (0 or 1) the leaf at `k` of a layout is. Precondition: it is an element.
std::size_t element_of_leaf(const TermLayout& layout, std::size_t k);
// Whether the form squares a difference (its leaves but the coefficient one Difference cell).
bool squares_difference(TermForm form);

struct TermShape {
  TermForm form = TermForm::Element;
  bool float_coefficient = false;
  std::uint8_t index_count = 0;  // the positions of all its elements
  std::uint8_t first_axes = 0;   // those of its first element; the rest are the second's

  friend bool operator==(const TermShape&, const TermShape&) = default;
};

// One term's values: its template, its coefficient (the bits of an int64 or of a double, as the
// template's literal is) and its positions.
struct TermValues {
  std::uint32_t template_id = 0;
  std::uint64_t coefficient = 0;
  std::array<std::int64_t, kMaxTermIndices> indices{};

  std::int64_t integer_coefficient() const { return static_cast<std::int64_t>(coefficient); }
  double float_coefficient() const;
};

// A node that a wrapped chain writes around an operand: none, a negation `-a`, or a product or
// quotient with a numeric literal `c` (its operator's span, the node's span and metadata, and
// the literal's node, the same at every record of the template).
enum class WrapForm : std::uint8_t {
  None,
  Negated,        // -a
  TimesConstant,  // a * c
  ConstantTimes,  // c * a
  OverConstant,   // a / c
};
// The number of a wrap's literal as kept in the wrap: none kept, or an integer's or a float's bits.
enum class KeptNumber : std::uint8_t { None, Integer, Float };
struct TermWrap {
  WrapForm form = WrapForm::None;
  SrcSpan op_span;
  SrcSpan node_span;
  LaTeXMetadata ext;
  // The literal's node (the forms with a literal), unless the wrap keeps the literal as its
  // number alone (keep_number): a chain read back scaled by a new factor at every level kept a
  // literal cell a level, more than the wrap itself.
  std::optional<ExprRef<LatexPhase>> constant_node;
  // The literal's number, read where the wrap is made from the literal's node (keep_number):
  // a compile reads a long chain's factors long after its build, one literal cell a level, cold
  // by then. None for a wrap made otherwise, whose readers read the literal.
  KeptNumber kept = KeptNumber::None;
  std::uint64_t kept_bits = 0;  // of the number kept

  bool has_constant() const { return constant_node.has_value() || kept != KeptNumber::None; }
  // The literal's node: the one kept, or one made from the number, equal to the node it was
  // read from. Precondition: has_constant().
  ExprRef<LatexPhase> constant() const;
  // The literal's value when the wrap keeps its number alone, else nothing: a number's type is
  // its value's, read without a node.
  std::optional<LiteralValue<LatexPhase>> number_alone() const;

  // The kept number is the literal's, so two wraps compare by what they write.
  friend bool operator==(const TermWrap& a, const TermWrap& b) {
    return a.form == b.form && a.op_span == b.op_span && a.node_span == b.node_span &&
           a.ext == b.ext && same_constant(a, b);
  }
  // Whether the two literals are equal nodes (both none, or equal as their cells compare).
  static bool same_constant(const TermWrap& a, const TermWrap& b) {
    if (a.constant_node && b.constant_node) return *a.constant_node == *b.constant_node;
    if (!a.has_constant() && !b.has_constant()) return true;
    return same_constant_kept(a, b);
  }
  // same_constant when a wrap keeps its number alone.
  static bool same_constant_kept(const TermWrap& a, const TermWrap& b);
};
// Keeps in `wrap` the number of its literal, when the literal is an integer or a float, and
// drops the literal's node when it is that number alone (no span, no metadata): constant()
// makes it again.
void keep_number(TermWrap& wrap);
// What keep_number keeps of a wrap whose literal's node is `literal`: the number, and whether the
// node is dropped.
struct KeptLiteral {
  KeptNumber kept = KeptNumber::None;
  std::uint64_t bits = 0;
  bool drops_node = false;
};
KeptLiteral kept_literal(const ExprRef<LatexPhase>& literal);
// A wrap read where it is written, its parts borrowed from the nodes (wrap_parts_of,
// term_sum_builder.h): what the wrap made of them would hold, once keep_number has kept its
// number, without copying its spans, metadata and literal.
struct WrapParts {
  WrapForm form = WrapForm::None;
  const SrcSpan* op_span = nullptr;
  const SrcSpan* node_span = nullptr;
  const LaTeXMetadata* ext = nullptr;
  const ExprRef<LatexPhase>* literal = nullptr;  // none for a negation
  KeptLiteral number;
  // Whether the wrap made of these parts holds the literal's node.
  bool keeps_literal() const { return literal != nullptr && !number.drops_node; }
};
// The operator of a wrap's node: Neg for a negation, Mul or Div for the others.
bool wrap_is_binary(WrapForm form);
BinaryNumericOp wrap_binary_op(WrapForm form);

// What the terms of one template share: a term written that way (its nodes, spans and
// extensions; only its literal values differ from term to term), its shape and, in a chain, the
// node that adds it (operator with its span, the node's span and extension).
struct TermTemplate {
  ExprRef<LatexPhase> term;
  TermShape shape;
  Located<BinaryNumericOp> op{BinaryNumericOp::Add, {}};
  SrcSpan node_span;
  LaTeXMetadata node_ext;
  // In a WrappedChain, the nodes written around the sum before the term (the base for the first
  // record), innermost first, the outermost the left operand of the node adding the term; none
  // in other sums. Never of the form None.
  std::vector<TermWrap> wraps;
  // The template whose term this one's is (the same cell), the first written alike: templates
  // that differ only in their wraps (a chain scaled by a factor that changes at every level)
  // share one term and one typed term per key. Its own id unless add_template is given another.
  std::uint32_t term_id = kOwnTerm;
  static constexpr std::uint32_t kOwnTerm = ~std::uint32_t{0};
  // wraps_fingerprint(wraps), set by add_template: a search among many templates that differ
  // only in their wraps' literals tells most apart without reading their wraps.
  std::uint64_t wraps_fingerprint = 0;
};
// A hash of the form of a wrap and the value of its literal: equal for wraps written alike with
// equal values (the bits of the integer or of the float, any NaN one value); of several in turn.
std::uint64_t wrap_fingerprint(const TermWrap& wrap);
// The same of the wrap made of these parts, read from them.
std::uint64_t wrap_fingerprint(const WrapParts& wrap);
std::uint64_t wraps_fingerprint(const std::vector<TermWrap>& wraps);
// The last id in [first, end) whose fingerprint is `fingerprint`, or `end` when none is: a scan
// of the contiguous fingerprints alone, four at a time.
std::uint32_t last_with_fingerprint(const std::uint64_t* fingerprints, std::uint32_t first,
                                    std::uint32_t end, std::uint64_t fingerprint);

class TermSteps;

// The records and templates of the terms of compact sums, a window of a store shared with other
// sums. A chain's window starts at the store's first record and the store grows at its end, so
// that sums that share a prefix (the successive values of `e` in a loop) share the store; a
// tree's may grow at either end (term_tree.h). Positions given to and read from a TermRecords
// are the window's, from 0; copying one copies the window, not the store.
//
// A chain grown from a prefix that is no longer its store's end (`e + t` built after `e - t`)
// goes on in a branch: a store whose first records are read from the one below it, which it
// keeps (a few levels at most), so that branching costs no copy of the prefix. A branch of a
// branch whose store below is held by nothing else, or has not grown since (the other spellings
// died, or were never grown), writes its few own records there instead and goes on in place.
class TermRecords {
  struct Entry;
  struct Store;

 public:
  TermRecords() : store_(std::make_shared<Store>()) {}

  // The records from the window's first one to the end of the store.
  std::size_t size() const { return static_cast<std::size_t>(store_->records_end() - first_); }
  std::size_t index_size() const {
    return static_cast<std::size_t>(store_->indices_end() - first_index_);
  }
  std::size_t template_count() const { return store_->templates.size(); }
  const TermTemplate& template_at(std::uint32_t id) const { return store_->templates[id]; }
  // The store of the templates, which windows and copies of a window share: its templates only
  // grow, so that a store met again with as many templates holds the same ones. Held weakly by
  // what remembers a search through them.
  std::weak_ptr<const void> templates_owner() const { return store_; }
  const void* templates_address() const { return store_.get(); }
  // Each template's wraps_fingerprint, in one array: a search through many templates that differ
  // only in their wraps' literals reads them without reading each template.
  const std::uint64_t* template_fingerprints() const {
    return store_->template_fingerprints.data();
  }
  const TermTemplate& template_of_record(std::size_t record) const {
    return store_->templates[entry(record).template_id];
  }
  std::uint32_t template_id_of(std::size_t record) const { return entry(record).template_id; }
  // Whether the window starts at the store's first record and position; whether the `count`
  // records from its start, which use `index_count` positions, reach the store's end.
  bool at_front() const {
    return first_ == store_->records.begin() && first_index_ == store_->indices.begin();
  }
  bool at_back(std::size_t count, std::size_t index_count) const {
    return first_ + static_cast<std::ptrdiff_t>(count) == store_->records_end() &&
           first_index_ + static_cast<std::ptrdiff_t>(index_count) == store_->indices_end();
  }

  std::uint32_t add_template(TermTemplate t);
  // The same, given the wraps' fingerprint already. Precondition: it is wraps_fingerprint(t.wraps).
  std::uint32_t add_template(TermTemplate t, std::uint64_t fingerprint);
  // The last template id in [first, end) whose wraps_fingerprint is `fingerprint`, or `end` when
  // none is: last_with_fingerprint over template_fingerprints(), which a wide window of a store
  // that has met it before mostly answers without the scan (a chain scaled by a new factor at
  // every level finds no template of its factor among the last ones).
  std::uint32_t last_template_with_fingerprint(std::uint32_t first, std::uint32_t end,
                                               std::uint64_t fingerprint);
  // A record after the store's last.
  void append(const TermValues& values);
  // The same, of template `template_id` (whose terms use `index_count` positions) whatever
  // `values.template_id` says.
  void append(const TermValues& values, std::uint32_t template_id, std::size_t index_count);
  // A record before the store's first, the window's first from now on. Precondition: at_front().
  void prepend(const TermValues& values);
  // When this window is the store's only one: drops the store's records and positions outside
  // the window's first `count` records (which use `index_count` positions), which sums that have
  // died wrote there, and says whether the window holds the whole store now. False, dropping
  // nothing, while another window shares the store.
  bool keep_window_only(std::size_t count, std::size_t index_count);
  // Whether another window holds the store too: this one dies without it then.
  bool shares_store() const { return store_.use_count() > 1; }
  // A new store with the window's first `count` records (which use `index_count` positions) and
  // every template.
  std::shared_ptr<TermRecords> copy_prefix(std::size_t count, std::size_t index_count) const;
  // A window of the same store from this one's `record`-th record and `index`-th position on: a
  // sum over a stretch of this one's records.
  std::shared_ptr<TermRecords> window_from(std::size_t record, std::size_t index) const;
  // Records whose first `count` are the window's first (which use `index_count` positions) and
  // that end at their store's end, so that what is appended follows them: a branch (see above),
  // or a copy when the window is a tree's or its branches are already deep.
  std::shared_ptr<TermRecords> branch(std::size_t count, std::size_t index_count) const;
  // Calls `visit(id)` with the template of each of the first `count` records, in order.
  template <class Visit>
  void for_each_template_id(std::size_t count, Visit&& visit) const {
    record_stretches(*store_, first_, count, [&](std::span<const Entry> entries) {
      for (const Entry& entry : entries) visit(entry.template_id);
    });
  }
  // Appends the first `count` records of `from` (which use `index_count` positions), each of
  // template `ids[t]` here for its template `t` there (every template they use has one); the
  // same as appending each as Reader reads it. `from` may be a window of this store.
  void append_records_of(const TermRecords& from, std::size_t count, std::size_t index_count,
                         std::span<const std::uint32_t> ids);
  // Prepends them alike, before the window's first record, in their order: the same as
  // prepending each as ReverseReader reads it. Precondition: at_front().
  void prepend_records_of(const TermRecords& from, std::size_t count, std::size_t index_count,
                          std::span<const std::uint32_t> ids);

  // Whether the first `count` records of this window and of `other`'s (which use `index_count`
  // positions in each) are alike bit for bit: the same template ids, coefficients' bits and
  // positions, record by record. Read a stretch at a time, without a reader.
  bool same_records(const TermRecords& other, std::size_t count, std::size_t index_count) const;

  // Reads the first `count` records in order.
  class Reader {
   public:
    Reader(const TermRecords& records, std::size_t count)
        : store_(*records.store_),
          first_(records.first_),
          end_(records.first_ + static_cast<std::ptrdiff_t>(count)),
          next_(records.first_),
          next_index_(records.first_index_) {
      enter_part();
    }
    // The next record in `out`; false after the last.
    bool next(TermValues& out);
    std::size_t position() const {
      return static_cast<std::size_t>(next_ + part_records_ - first_);
    }

   private:
    // Reads from the store (of a branch's, the one below) that holds the next record.
    void enter_part();

    const Store& store_;    // the templates of every record
    std::ptrdiff_t first_;  // in the store
    std::ptrdiff_t end_;
    // The part read now: the own records and positions of one store, numbered from the first
    // record and position of the part (`part_records_`, `part_indices_` in the store).
    const support::TwoEndedLog<Entry>* records_ = nullptr;
    const support::TwoEndedLog<std::int64_t>* indices_ = nullptr;
    std::ptrdiff_t part_records_ = 0;
    std::ptrdiff_t part_indices_ = 0;
    std::ptrdiff_t next_;
    std::ptrdiff_t next_index_;
    std::ptrdiff_t part_end_ = 0;  // where the part stops being read, at most end_
  };
  // Reads the first `count` records, which use `index_count` positions, from the last to the
  // first.
  class ReverseReader {
   public:
    ReverseReader(const TermRecords& records, std::size_t count, std::size_t index_count)
        : records_(records), left_(count), index_end_(index_count) {}
    // The next record in `out`; false after the first.
    bool next(TermValues& out);

   private:
    const TermRecords& records_;
    std::size_t left_;
    std::size_t index_end_;
  };

 private:
  struct Entry {
    std::uint64_t coefficient;
    std::uint32_t template_id;
  };
  struct Store {
    // Its own records and positions, numbered from `below_records` and `below_indices`.
    support::TwoEndedLog<Entry> records;
    support::TwoEndedLog<std::int64_t> indices;
    SharedItems<TermTemplate> templates;               // grows without moving its items
    std::vector<std::uint64_t> template_fingerprints;  // each template's wraps_fingerprint
    // Made by the second wide search of the store's fingerprints, kept by add_template: for each
    // slot of a fingerprint's hash, the latest template id from `from` on that falls in it, plus
    // one (0: none), so that a slot whose latest id is before a window's start tells that no
    // template of the window has that fingerprint. Neither copied nor shared.
    struct FingerprintSlots {
      static constexpr unsigned kBits = 10;
      std::uint32_t from = 0;
      std::array<std::uint32_t, std::size_t{1} << kBits> latest{};
      static std::size_t slot_of(std::uint64_t fingerprint) {
        return static_cast<std::size_t>((fingerprint * 0x9e3779b97f4a7c15ULL) >> (64 - kBits));
      }
    };
    std::unique_ptr<FingerprintSlots> fingerprint_slots;
    // Wide searches scanned before the slots are made: a branch searched once, for the one
    // record it takes before the sums around it die, makes none.
    std::uint8_t scanned_searches = 0;
    // A branch: its first records and positions are read from `below` (which keeps them as they
    // are while a branch holds it), and its first `below_templates` templates are `below`'s too.
    std::shared_ptr<Store> below;
    std::ptrdiff_t below_records = 0;
    std::ptrdiff_t below_indices = 0;
    std::size_t below_templates = 0;
    std::uint8_t depth = 0;  // the stores below it

    std::ptrdiff_t records_end() const { return below_records + records.end(); }
    std::ptrdiff_t indices_end() const { return below_indices + indices.end(); }
    // The store that holds record `k` as its own.
    const Store& holder_of_record(std::ptrdiff_t k) const {
      const Store* s = this;
      while (s->below != nullptr && k < s->below_records) s = s->below.get();
      return *s;
    }
    const Store& holder_of_index(std::ptrdiff_t k) const {
      const Store* s = this;
      while (s->below != nullptr && k < s->below_indices) s = s->below.get();
      return *s;
    }
  };
  const Entry& entry(std::size_t record) const {
    const std::ptrdiff_t k = first_ + static_cast<std::ptrdiff_t>(record);
    const Store& s = store_->holder_of_record(k);
    return s.records[k - s.below_records];
  }
  std::int64_t index(std::size_t k) const {
    const std::ptrdiff_t i = first_index_ + static_cast<std::ptrdiff_t>(k);
    const Store& s = store_->holder_of_index(i);
    return s.indices[i - s.below_indices];
  }
  // The `count` entries of `log` (the records or the positions, numbered from `below_count`)
  // from `first` on as stretches in order, those of the stores below first.
  template <class T, class Visit>
  static void stretches_of(const Store& s, support::TwoEndedLog<T> Store::*log,
                           std::ptrdiff_t Store::*below_count, std::ptrdiff_t first,
                           std::size_t count, Visit&& visit) {
    const std::ptrdiff_t below = s.*below_count;
    if (s.below != nullptr && first < below) {
      const auto take = std::min(count, static_cast<std::size_t>(below - first));
      stretches_of(*s.below, log, below_count, first, take, visit);
      first += static_cast<std::ptrdiff_t>(take);
      count -= take;
    }
    if (count > 0) (s.*log).for_each_stretch(first - below, count, visit);
  }
  template <class Visit>
  static void record_stretches(const Store& s, std::ptrdiff_t first, std::size_t count,
                               Visit&& visit) {
    stretches_of(s, &Store::records, &Store::below_records, first, count, visit);
  }
  template <class Visit>
  static void index_stretches(const Store& s, std::ptrdiff_t first, std::size_t count,
                              Visit&& visit) {
    stretches_of(s, &Store::indices, &Store::below_indices, first, count, visit);
  }

  std::shared_ptr<Store> store_;
  std::ptrdiff_t first_ = 0;  // the window's first record and position in the store
  std::ptrdiff_t first_index_ = 0;
};

// The typed form of a sum's terms: the typed term of each template and each combination of the
// types its literals get (integer literals are typed by their range), and in a chain the
// annotation of the node that adds each record.
struct TypedTermParts {
  struct Term {
    std::uint64_t key;  // typed_term_key
    ExprRef<TypedPhase> term;
  };
  std::vector<Term> terms;  // ordered by key
  // Runs of the adding nodes' annotations in record order; the first run starts at record 0. A
  // tree's runs are over its additions in the order of its steps (the k-th addition, from 0).
  // Each distinct annotation is held once: a tree of differences added to a sum takes turns
  // between two of them at every term.
  TypedExtRuns add_exts;

  // The entry of `key` (its position among `terms` is where it lies), or null.
  const Term* term_entry(std::uint64_t key) const;
  const ExprRef<TypedPhase>* term_for(std::uint64_t key) const;
  // A WrappedChain: (first wrap, annotation) runs of the nodes the records wrap around the sum
  // before them, the wraps numbered in record order and, within a record, innermost first (a
  // run's annotation is that of every wrap from its first on). A tree: runs over its wrap steps,
  // numbered in the order of its steps.
  TypedExtRuns wrap_exts;
  // The typed literals of the wraps that have one (null for the others), in one list: a chain's
  // template `id` holds those of its wraps in order from `wrap_constants_from[id]` on
  // (kNoWrapConstants when it has none typed), so that a chain scaled by a new factor at every
  // level, a template a level, makes no list per template. A tree's are by the id of the wrap in
  // its steps' store.
  std::vector<std::optional<ExprRef<TypedPhase>>> wrap_constants;
  std::vector<std::uint32_t> wrap_constants_from;
  static constexpr std::uint32_t kNoWrapConstants = ~std::uint32_t{0};
  // Makes the typed literal of a chain's or a tree's wrap that has none in `wrap_constants` from
  // the wrap's literal (a number, whose typed literal reads nothing but its node), when it is
  // asked for: a sum scaled by a new factor at every level keeps no typed literal a level that
  // only printing and saving read. Null when every one is listed.
  ExprRef<TypedPhase> (*typed_wrap_literal)(const ExprRef<LatexPhase>& literal) = nullptr;
};

// The class of an integer literal's type: negative, 0 or 1, above 1.
inline std::uint8_t integer_literal_class(std::int64_t value) {
  return value < 0 ? 0 : value <= 1 ? 1 : 2;
}
// Which typed term a record of template `t` takes: the template of its term and the classes of
// its literals.
std::uint64_t typed_term_key(const TermTemplate& t, const TermValues& values);

template <class P>
struct TermSumNode {
  using Phase = P;
  TermSumForm form = TermSumForm::Chain;
  std::shared_ptr<TermRecords> records;
  std::size_t count = 0;        // the records of this sum: the first `count` of the buffer
  std::size_t index_count = 0;  // the positions those records use
  // A chain: the innermost operand (the leftmost of a Chain, the rightmost of a RightChain),
  // and the operator of the root (the last record's).
  std::optional<ExprRef<P>> base;
  BinaryNumericOp top_op = BinaryNumericOp::Add;
  // A list: the fold's operator, the list node's span and extension.
  Located<OverloadedFoldOp> fold_op{OverloadedFoldOp::Sum, {}};
  SrcSpan list_span;
  std::optional<typename P::Ext> list_ext;
  // A tree: its steps, the first `step_count` of the log.
  std::shared_ptr<TermSteps> steps;
  std::size_t step_count = 0;
  // Typed sums only.
  std::shared_ptr<const TypedTermParts> typed;
};

// A sum of another phase over the same records: all but the base, the list's annotation and the
// typed terms, which the caller gives.
template <class To, class From>
std::shared_ptr<TermSumNode<To>> sum_over_same_records(const TermSumNode<From>& from) {
  auto to = std::make_shared<TermSumNode<To>>();
  to->form = from.form;
  to->records = from.records;
  to->count = from.count;
  to->index_count = from.index_count;
  to->top_op = from.top_op;
  to->fold_op = from.fold_op;
  to->list_span = from.list_span;
  to->steps = from.steps;
  to->step_count = from.step_count;
  return to;
}

// The tree a TermSum node stands for, located at the node's span. Building it polls for Ctrl-C
// (a sum written in a loop may stand for millions of nodes); the root alone below does not, as
// hashing and comparing read it.
template <class P>
ExprRef<P> expand_term_sum(const Located<AstExpr<P>>& node);
// The root node of that tree.
template <class P>
AstExpr<P> expanded_term_sum_root(const typename AstExpr<P>::TermSum& sum);
// The expanded form of `expr` when it is a TermSum node, else `expr` itself.
template <class P>
ExprRef<P> expanded_if_term_sum(const ExprRef<P>& expr);

// The terms of a sum in order, each written out with its values as the tree the sum stands for
// holds it and, in a chain, with the node that adds it: what a walk of that tree meets, a term at
// a time, without building the rest. Polls for Ctrl-C when `polls`.
template <class P>
struct SumTerm {
  ExprRef<P> term;
  // Chains: the adding node's operator, span and annotation (the last is the root: the sum's).
  Located<BinaryNumericOp> op;
  SrcSpan node_span;
  std::optional<typename P::Ext> add_ext;  // chains only
};
template <class P>
class TermSumTerms {
 public:
  TermSumTerms(const typename AstExpr<P>::TermSum& node, const SrcSpan& root_span,
               bool polls = true);
  std::optional<SumTerm<P>> next();

 private:
  const typename AstExpr<P>::TermSum& node_;
  SrcSpan root_span_;
  TermRecords::Reader reader_;
  std::size_t run_ = 0;  // the annotation run of typed chains
  bool polls_;
  support::InterruptCountdown countdown_;
};

// The literal of wrap `wrap` of template `template_id` (a product or a quotient), of the sum's
// phase.
template <class P>
ExprRef<P> wrap_literal(const TermSumNode<P>& sum, std::uint32_t template_id, std::size_t wrap);
// The literal of a tree's wrap step `wrap_id` (a product or a quotient), of the tree's phase.
template <class P>
ExprRef<P> tree_wrap_literal(const TermSumNode<P>& sum, std::uint32_t wrap_id);

// For each record in order, the term it is written as, up to its literal values: the template's
// term (typed: the typed term of its key). The names a sum mentions are those of these terms.
template <class P>
std::vector<const ExprRef<P>*> record_term_templates(const TermSumNode<P>& sum);

// The base (when the sum has one) and `record_term_templates` in the order a walk of the
// expanded tree meets them, each given to `visit`: a Chain's base first, then its terms; a
// RightChain's terms from the last record to the first, then its base.
template <class P, class Visit>
void for_each_written_operand(const TermSumNode<P>& sum, Visit&& visit) {
  const std::vector<const ExprRef<P>*> terms = record_term_templates(sum);
  // A wrapped chain's wraps (negations) have no operands of their own.
  if (sum.form == TermSumForm::RightChain) {
    for (auto term = terms.rbegin(); term != terms.rend(); ++term) visit(**term);
    if (sum.base) visit(*sum.base);
    return;
  }
  if (sum.base) visit(*sum.base);
  for (const ExprRef<P>* term : terms) visit(*term);
}

// The distinct terms of `record_term_templates`, each with the number of records written as it,
// in the order they first occur: what a walk needs that costs a term once per record.
template <class P>
std::vector<std::pair<const ExprRef<P>*, std::uint64_t>> record_term_counts(
    const TermSumNode<P>& sum);

// The leaf nodes of `term` in the order written, when its products are grouped as `layout`
// says (products written with `*`); nothing otherwise. The kinds of the leaves are not checked.
template <class P>
std::optional<std::array<const ExprRef<P>*, 3>> term_leaf_nodes(const ExprRef<P>& term,
                                                                const TermLayout& layout);

// The leaves of a term of `shape`: its coefficient literal (null when it has none) and its
// elements in the order written (the second null when it has one); a squared difference's are
// the difference's operands, and `difference` the difference (null in other forms).
template <class P>
struct TermLeaves {
  const ExprRef<P>* coefficient = nullptr;
  std::array<const ExprRef<P>*, 2> elements{};
  const ExprRef<P>* difference = nullptr;
};
template <class P>
TermLeaves<P> term_leaves(const ExprRef<P>& term, const TermShape& shape);

// The subscripted names of a term of `shape` (its elements' bodies, free variables), in the
// order written; the second null when it has one element.
template <class P>
std::array<const ExprRef<P>*, 2> term_subscripted_names(const ExprRef<P>& term,
                                                        const TermShape& shape);

// Whether a template of the records squares a difference (their readers by monomials read
// such sums as the trees they stand for).
bool squares_differences(const TermRecords& records);

// Whether the terms of the sum may mention one of `names` (the free name each term subscripts).
template <class P>
bool term_sum_mentions(const TermSumNode<P>& sum, std::span<const support::Symbol> names);

// The term of one record written out: the template's term with the record's literal values.
template <class P>
ExprRef<P> term_with_values(const ExprRef<P>& term, const TermShape& shape,
                            const TermValues& values);

}  // namespace bq::ast
