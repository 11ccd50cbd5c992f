// The lowered body of the family compiled last (and a few before it written at the same place),
// kept to lower the next one without the walk
// when the two typed bodies differ only in the values of integer, float and string literals: a
// family defined for each row in a Python loop (`lambda j: x[i, j] <= y[j]`) is typed from the
// first row's tree with the row's index put in (typing/views/family_typing_memo.h), so its body
// shares every other cell with the kept one; a constraint side written in a Python loop
// (`c[i] * x[i] + x[i + 1]`) is built at the same call sites, whose spans are the same cells,
// each row with its own numbers. The kept module is taken with those literal nodes set to the
// new values, which is the module lowering gives when no node merges or parts by the change;
// anything else (another cell, a shared sub-expression, a value met elsewhere) is lowered as
// before.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compiler_ir/lower.h"
#include "compiler_ir/module.h"
#include "evaluation/address_filter.h"
#include "evaluation/entry_points.h"
#include "evaluation/equal_cell_pairs.h"
#include "evaluation/literal_places.h"
#include "evaluation/eval_context.h"
#include "evaluation/written_side_plan.h"

namespace bq::evaluation {

struct LoweredBody {
  compiler_ir::IrModuleRef module;
  compiler_ir::LoweredRoot root;
};

// For the families of one compile; it points into the model, which outlives it.
class FamilyBodyMemo {
 public:
  LoweredBody lower(const CheckedExpr& body) { return lower(body, false, 0); }
  // As `lower`, for a side of a single comparison evaluated at once (entry_points.h): a module
  // taken from the kept one is the memo's own copy of it, its literals set in place row after
  // row while nothing but the memo and its kept context holds it, not a copy per row.
  LoweredBody lower_row_side(const CheckedExpr& body);

  // A row's side typed like the kept body (the number `expect_row_typed_like` gave) when that
  // body is one element read of a tensor at integer literals (`x[i, j]`) which a row before read
  // in place in the kept context: the element's record read at the row's literals, given in
  // `sum` as the plan gives it (planned_value), with no module set for the row. False when
  // `lower_row_side` is to take the side.
  bool read_lone_side(const SharedNameResolver& resolver, const CheckedExpr& body,
                      SumRecordsOut& sum);
  // As read_lone_side for a row typed like the kept body (`typed_like`), when the kept body's
  // literals are its subscript's items alone (`x[i, j]`): the items read straight from the row's
  // subscript, no list of literals made. False, with nothing changed, where read_lone_side is to
  // take the side.
  bool read_lone_element(const SharedNameResolver& resolver, const CheckedExpr& body,
                         std::uint64_t typed_like, SumRecordsOut& sum);
  // Whether the kept body is such an element read, its places listed (read_lone_element's first
  // condition, asked before a side's type is looked up).
  bool keeps_a_lone_element() const { return placed_ && places_ && places_->items_alone(); }

  // A row's side typed like the kept body (`typed_like`) when the kept plan reads that body as
  // records (`x[u, c] + x[v, c]`, `s[t - 1] + m[t] - s[t]`, `cap * on[t]`) and a row before read
  // its element reads in place in the kept context: what the plan gives for the module
  // `lower_row_side` would take from the kept one, read at the row's literals with no module
  // set, the records in `sum` or the function at `function` (held by the memo until the next
  // row; null when records are given). False, with no records given, where `lower_row_side` is
  // to take the side (the literals meet one another, a read falls past its tensor, the records
  // road gives up).
  bool read_planned_side(const SharedNameResolver& resolver, const CheckedExpr& body,
                         std::uint64_t typed_like, values::Value*& function, SumRecordsOut& sum);
  // Whether the kept body is such a side, its places listed (read_planned_side's first
  // condition, asked before a side's type is looked up).
  bool keeps_a_planned_side() const {
    return placed_ && places_ && plan_ && context_ && plan_->reads_records_in(context_);
  }

  // The typing memo's number of the row whose side `lower_row_side` lowers next
  // (model::SimpleComparison::typed_like; 0 for none), until `lower_row_side` takes it. A memo
  // takes one hand's sides (compiler/problem/side_memos.h keeps the two apart): a side typed like
  // the kept body (the same number) is its tree but for its literals' values, which are read at
  // their places (literal_places.h) rather than matched against the kept body.
  void expect_row_typed_like(std::uint64_t typed_like) { next_typed_like_ = typed_like; }

  // Whether the body kept was written where `body` is (the same cell of its span): a row of the
  // loop that wrote it, which `lower` may take from it.
  bool keeps_a_side_written_at(const CheckedExpr& body) const {
    if (written_at(body_, body)) return true;
    for (const KeptBody& before : before_)
      if (written_at(before.body, body)) return true;
    return false;
  }

  // Whether the type recorded on a body was found a subtype of `expected` before: the typing
  // memo gives a row's sides the type cells of the row before, or cells of equal types (a row
  // whose indices are typed apart), so the check is made once. A cell found equal to one kept
  // is kept first: the rows after it share it, and are known by the cell alone. A few cells are
  // kept, for rows whose sides are typed a few ways in turn, each compared as a record once.
  bool known_subtype(const ast::TypedType& recorded, const ast::TypedType& expected) {
    if (&expected != supertype_ || subtypes_[0] == nullptr) return false;
    for (const ast::TypedType* known : subtypes_)
      if (known == &recorded) return true;
    for (const ast::TypedType* known : subtypes_) {
      if (known == nullptr || !(recorded == *known)) continue;
      keep_first(recorded);
      return true;
    }
    return false;
  }
  void keep_subtype(const ast::TypedType& recorded, const ast::TypedType& expected) {
    if (&expected != supertype_) subtypes_.fill(nullptr);
    supertype_ = &expected;
    keep_first(recorded);
  }

  // The value the module lowered last evaluated to, when it is a number made of literals alone
  // (no name in the module, so no data read): a row's side such as the `0` of `... <= 0` lowers
  // to the kept module itself, row after row, and is not evaluated again.
  const values::Value* known_value(const compiler_ir::IrModuleRef& module) const;
  void keep_value(const compiler_ir::IrModuleRef& module, const values::Value& value);

  // The evaluation context for the module `lower` gave last: the one kept with the module
  // that module was taken from (the same nodes, literals aside), its module set to it, when
  // nothing else holds it and it keeps no shared sub-expression's value; a new one otherwise.
  // A context's cells depend on a module's nodes, not on its literals' values (the values of
  // its free names, how its subscripts read their operands), so a row of a Python loop reads
  // its names and plans its subscripts once, not row after row.
  EvalContextRef context(const SharedNameResolver& resolver,
                         const compiler_ir::IrModuleRef& module);

  // The value of the module `lower` gave last in `ctx` (the context `context` gave for it) from
  // the plan of the kept module's nodes (written_side_plan.h), when it was taken from the kept
  // module and the plan covers its nodes; none when the general evaluation is to give it.
  // Given `sum`, a side the plan reads as a sum of records is given there, and no value
  // (WrittenSidePlan).
  std::optional<values::Value> planned_value(const EvalContextRef& ctx,
                                             SumRecordsOut* sum = nullptr);

  // What matches found of the kept body and its module, for the next rows that match it: kept
  // with the body (the current one in `Scratch`, the ones before in `KeptBody`).
  struct KeptCaches {
    // The cells of the kept body `kept_cells_of` (sorted; listed unless it is one a match does
    // not walk whole).
    std::vector<const CheckedExpr*> kept_cells;
    AddressFilter kept_cells_filter;  // of the cells listed, searched before them
    const CheckedExpr* kept_cells_of = nullptr;
    bool kept_cells_listed = false;
    // The literal nodes (integers first) and passed cells of the kept module `apart_of` that
    // `others`, `other_floats` and whether no passed cell reaches a literal set were found for.
    std::vector<std::int64_t> others;
    std::vector<double> other_floats;
    std::vector<std::string> other_strings;
    const compiler_ir::IrModule* apart_of = nullptr;
    std::vector<compiler_ir::NodeId> apart_nodes;
    std::size_t apart_integers = 0;
    std::vector<compiler_ir::NodeId> apart_passed;
    bool apart_unreached = false;
    // Whether the fields above were found for the nodes of the kept body's literal places, with
    // no cell passed (read_planned_side's rows, which then skip finding the nodes again).
    bool apart_for_places = false;
  };

  // The lists a match of two bodies works in, kept from one family to the next.
  struct Scratch : KeptCaches {
    std::vector<std::pair<compiler_ir::NodeId, std::int64_t>> literals;
    std::vector<std::pair<compiler_ir::NodeId, double>> floats;
    // A string literal's node and the next body's text, held by its typed literal.
    std::vector<std::pair<compiler_ir::NodeId, const std::string*>> strings;
    // The texts the string literals set take (IrModule::with_literals).
    std::vector<std::string> texts;
    std::vector<compiler_ir::NodeId> passed;
    std::vector<bool> changed;
    std::vector<bool> reaches;
    std::vector<std::pair<compiler_ir::NodeId, compiler_ir::IrNode>> replaced;
    std::vector<std::pair<compiler_ir::NodeId, compiler_ir::IrNode>> restored;
    // The cells with other holders met in the next body, and a walk's stack.
    std::vector<const CheckedExpr*> met_shared;
    std::vector<const CheckedExpr*> walk;
    // The pairs of cells (kept, next) a match has still to compare, with the kept module's
    // node of each and the next cell's holder (none for the root).
    struct PendingPair {
      const CheckedExpr* kept;
      const CheckedExpr* next;
      const ast::ExprRef<ast::TypedPhase>* next_cell;
      compiler_ir::NodeId node;
    };
    std::vector<PendingPair> pending;
    // Typing cells of the bodies matched found to hold equal records, whichever bodies they are
    // cells of.
    EqualCellPairs equal_pairs;
  };

 private:
  LoweredBody lower(const CheckedExpr& body, bool row_side, std::uint64_t typed_like);
  // The kept module with `scratch_.replaced` set: the working copy for a row's side.
  compiler_ir::IrModuleRef taken_module(bool row_side);
  // Whether nothing but the memo (and its kept context, held by nothing else) holds the copy.
  bool working_unheld() const;

  // What is kept of the bodies kept before the current one, the latest first: a loop whose rows
  // are typed a few ways (`c[i] * x[i]` with `c[i]` the ints 1, 2 and -1: a binary, a natural and
  // an integer literal) lowers each kind from its own kept body rather than each row afresh.
  // Their fields are those of the current body below, swapped with them whole (`swap_kept`).
  static constexpr std::size_t kBodiesBefore = 3;
  // The typing memo's numbers of the rows typed like a kept body (its own row's, and those of
  // rows matched against it since, the latest first; 0 for none): a row whose numbers are typed
  // a few ways in turn (its bound 0 or 1 in some rows, above 1 in others) is served from a few
  // kept typings, each the body's tree.
  static constexpr std::size_t kTypedLike = 4;
  using TypedLike = std::array<std::uint64_t, kTypedLike>;
  struct KeptBody {
    const CheckedExpr* body = nullptr;
    LoweredBody lowered;
    EvalContextRef context;
    std::shared_ptr<compiler_ir::IrModule> working;
    std::vector<compiler_ir::NodeId> working_set;
    std::optional<WrittenSidePlan> plan;
    bool planned = false;
    TypedLike typed_like{};
    std::optional<LiteralPlaces> places;
    bool placed = false;
    KeptCaches caches;
  };
  static bool written_at(const CheckedExpr* kept, const CheckedExpr& body) {
    return kept != nullptr && kept->src_span.get_if() == body.src_span.get_if();
  }
  // Whether a row's side other than the kept body may be read as the kept element read is, in
  // the kept context (read_lone_side's conditions but for the row's literals).
  bool lone_read_kept(const SharedNameResolver& resolver, const CheckedExpr& body) const;
  // Whether the kept context is the one `context` would give again, with the cells the plan
  // found in it, for a row's side other than the kept body.
  bool kept_context_free(const SharedNameResolver& resolver, const CheckedExpr& body) const;
  bool typed_like_kept(std::uint64_t typed_like) const {
    return typed_like != 0 &&
           std::find(typed_like_.begin(), typed_like_.end(), typed_like) != typed_like_.end();
  }
  // The current body and one kept before it trade places.
  void swap_kept(KeptBody& before);
  // The kept module for `body`, when the current body matches it (lower's fast road).
  std::optional<LoweredBody> from_current(const CheckedExpr& body, bool row_side,
                                          std::uint64_t typed_like);
  // Whether `body`, typed like the current body, had its literals read at their places into the
  // match's lists (BodyMatch, family_body_memo.cpp): the lists `match` gathers in otherwise.
  bool read_at_places(const CheckedExpr& body, std::uint64_t typed_like);

  const CheckedExpr* body_ = nullptr;
  std::array<KeptBody, kBodiesBefore> before_;
  // Types in the model and the expected type's one cell (entry_points.cpp).
  static constexpr std::size_t kKnownSubtypes = 4;
  // The cells found subtypes of `supertype_`, the latest first (none after the first null).
  std::array<const ast::TypedType*, kKnownSubtypes> subtypes_{};
  const ast::TypedType* supertype_ = nullptr;
  void keep_first(const ast::TypedType& recorded) {
    for (std::size_t k = kKnownSubtypes; k-- > 1;) subtypes_[k] = subtypes_[k - 1];
    subtypes_[0] = &recorded;
  }
  LoweredBody lowered_;
  Scratch scratch_;
  // Whether the module `lower` gave last is the kept one or was taken from it.
  bool from_kept_ = false;
  EvalContextRef context_;  // for the kept module's nodes
  // The copy of the kept module a row's side was last taken as, and the nodes set in it.
  std::shared_ptr<compiler_ir::IrModule> working_;
  std::vector<compiler_ir::NodeId> working_set_;
  // The plan of the kept module's nodes, made when a module is first taken from it.
  std::optional<WrittenSidePlan> plan_;
  bool planned_ = false;
  // The typing memo's numbers of the rows typed like the current body, and its literals' places,
  // listed when such a row first comes.
  TypedLike typed_like_{};
  std::optional<LiteralPlaces> places_;
  bool placed_ = false;
  std::uint64_t next_typed_like_ = 0;
  compiler_ir::IrModuleRef valued_module_;
  std::optional<values::Value> value_;
  // The function read_planned_side gave last; kept, as a value made anew a row is cleared whole.
  std::optional<values::Value> planned_function_;
};

// The body lowered into a module of its own, without a memo.
LoweredBody lower_body(const CheckedExpr& body);

}  // namespace bq::evaluation
