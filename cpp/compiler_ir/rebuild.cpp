/*
 * Turns IR nodes back into LaTeX-phase expression trees, either whole or cut to a number of top
 * levels, with "..." standing where the rest is left out. Each request gets a fresh Rebuilder, run
 * through ast::run_guarded, and control passes between rebuild and rebuild_node as the children
 * are visited. The binder depth travels as an argument, while the levels still allowed sit in a
 * member that a node lowers for its children and puts back afterwards. Compact sums are the
 * exception to this walk: their additions are written out from stored records with levels worked
 * out by arithmetic, and of a compact sum only a chain's base goes back through rebuild.
 */
#include "compiler_ir/rebuild.h"

#include <algorithm>
#include <map>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ast/deep_recursion.h"
#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "ast/text_list.h"
#include "compiler_ir/ir_operands.h"
#include "compiler_ir/node_helpers.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "typing/evidence/fold_dicts.h"
#include "typing/evidence/pattern_dict.h"

namespace bq::compiler_ir {

using ast::LatexPhase;
using E = ast::LatexExpr;
using Pattern = ast::Pattern<LatexPhase>;

namespace {

RebuiltExpr wrap(E node) { return ast::located_expr<LatexPhase>(std::move(node)); }

// A typed literal's value as the literal IR node of it rebuilds (no span).
ast::LiteralValue<LatexPhase> untyped_literal(const ast::LiteralValue<ast::TypedPhase>& literal) {
  using From = ast::LiteralValue<ast::TypedPhase>;
  using To = ast::LiteralValue<LatexPhase>;
  // Alternatives are matched by exact type, so one added to the variant needs a branch of its own
  // here.
  return std::visit(
      [](const auto& v) -> To {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, From::Integer>)
          return To::Integer{ast::located(v.value.inner), {}};
        if constexpr (std::is_same_v<V, From::Float>)
          return To::Float{ast::located(v.value.inner), {}};
        if constexpr (std::is_same_v<V, From::Bool>)
          return To::Bool{ast::located(v.value.inner), {}};
        if constexpr (std::is_same_v<V, From::String>)
          return To::String{ast::located(v.value.inner), {}};
      },
      literal.node);
}

// Follows the shape of the dictionary recursively: a written variable becomes a BVar pattern, and
// a group becomes a tuple pattern with its parts in the same order. One hint list serves all
// nesting levels, since a variable is looked up by its own var_offset and not by its place within
// its group.
ast::PatternRef<LatexPhase> pattern_from_dict(const typing::PatternDict& dict,
                                              const NameHints& hints) {
  auto wrap_pattern = [](Pattern p) {
    return ast::PatternRef<LatexPhase>(ast::located(std::move(p)));
  };
  if (const auto* write = std::get_if<typing::PatternDict::WriteTo>(&dict.node)) {
    Pattern::BVar var{write->var_offset, std::nullopt, {}};
    // A hint is optional in two ways: the list may be shorter than the offset, or the entry may be
    // empty. With hints of {x, empty}, offset 0 is named x, while offsets 1 and 2 keep their
    // number and get no name.
    if (write->var_offset < hints.size() && hints[write->var_offset])
      var.name_hint = ast::located(ast::IrrelevantName{*hints[write->var_offset]});
    return wrap_pattern(Pattern(std::move(var)));
  }
  std::vector<ast::PatternRef<LatexPhase>> parts;
  auto add_parts = [&](const std::vector<typing::PatternDict>& members) {
    for (const auto& member : members) parts.push_back(pattern_from_dict(member, hints));
  };
  // Tensor, jagged and tuple groups all come out as the same tuple pattern, so the difference
  // between them is not kept in the rebuilt lambda.
  if (const auto* t = std::get_if<typing::PatternDict::Tensor>(&dict.node)) add_parts(t->parts);
  if (const auto* j = std::get_if<typing::PatternDict::Jagged>(&dict.node)) add_parts(j->parts);
  if (const auto* u = std::get_if<typing::PatternDict::Tuple>(&dict.node)) add_parts(u->parts);
  return wrap_pattern(Pattern(Pattern::Tuple{std::move(parts), {}}));
}

// Holds the state of one rebuild. Between calls levels_left_ is the number of levels the next node
// may use, itself included, so code that changes it has to put it back before a sibling is
// rebuilt.
class Rebuilder {
 public:
  // UINT64_MAX is the mark for a whole rebuild, not just a large limit: it is what turns on the
  // sharing of rebuilt cells. Any smaller number, however large, goes place by place.
  Rebuilder(const IrModule& module, const OuterBindings& outer, std::uint64_t max_levels)
      : m_(module), outer_(outer), levels_left_(max_levels), whole_(max_levels == UINT64_MAX) {}

  // The whole tree is rebuilt with each node once per binder depth, its cell shared by every
  // place it occupies: a node shared k levels deep stands for 2^k places. The top levels of a
  // tree are rebuilt place by place (what is elided depends on the level).
  RebuiltExpr rebuild(NodeId id, std::uint64_t depth) {
    if (!whole_) return rebuild_node(id, depth);
    countdown_.tick();
    // The depth belongs in the key because the same node can mean different things under different
    // binders: a variable with binder index 1 is bound inside the tree at depth 2, but at depth 1
    // it is outer binder 0.
    const std::pair<NodeId, std::uint64_t> key{id, depth};
    if (const auto found = rebuilt_.find(key); found != rebuilt_.end()) return found->second;
    RebuiltExpr out = rebuild_node(id, depth);
    rebuilt_.emplace(key, out);
    return out;
  }

 private:
  RebuiltExpr rebuild_node(NodeId id, std::uint64_t depth) {
    // The nesting follows that of the expression, so each frame holds a recursion step. tree_node
    // holds its own, as it recurses without coming back here.
    ast::RecursionStep step;
    const IrNode& n = m_.node(id);
    // A node with children on the last level would show only elisions: elide it whole.
    const NodeChildren children = node_children(n);
    // The literals of a LiteralList sit in a side table and not in child nodes, so the kind is
    // tested by name to count as having children.
    const bool has_children = children.single_count > 0 || children.list.has_value() ||
                              n.kind == IrKind::LiteralList;  // never empty
    // With a limit of 2, an application is shown at level 2 and its two sides are entered at level
    // 1: a variable there is written out, but a nested application becomes "...". Level 0 is what
    // a caller gets by asking for no levels.
    if (levels_left_ == 0 || (levels_left_ == 1 && has_children))
      return wrap(E::FVar{support::Symbol::intern("..."), {}});
    --levels_left_;
    // Gives the level back on every way out, the many returns of the switch and exceptions alike,
    // so that siblings start from the same count.
    struct Restore {
      std::uint64_t& levels;
      ~Restore() { ++levels; }
    } restore{levels_left_};
    // Children are entered at the same binder depth. Only a lambda's body goes deeper, which is
    // why that case calls rebuild itself.
    auto sub = [&](NodeId child) { return rebuild(child, depth); };
    auto list = [&](ChildRange range) {
      std::vector<RebuiltExpr> out;
      for (NodeId child : m_.children(range)) out.push_back(sub(child));
      return out;
    };
    // A slice part that was left out is stored as kAbsentNode, which must not be looked up as a
    // node, so it is turned into an empty optional first.
    auto optional_sub = [&](NodeId child) -> std::optional<RebuiltExpr> {
      if (child == kAbsentNode) return std::nullopt;
      return sub(child);
    };
    using namespace operands;
    switch (n.kind) {
      case IrKind::Literal:
        return wrap(E::Literal{ast::located(literal(n)), {}});
      case IrKind::FVar:
        return wrap(E::FVar{FVar::name(n), {}});
      case IrKind::BVar: {
        const std::uint32_t binder = BVar::binder_index(n);
        const std::uint32_t slot = BVar::var_offset(n);
        // Binder indices count outwards from the variable, so those below depth belong to lambdas
        // within the expression and stay as they are. The rest are renumbered from the first
        // binder outside: at depth 1, binder index 3 asks outer_ for binder 2. If outer_ has no
        // value for it, a placeholder name is written instead of failing.
        if (binder < depth) return wrap(E::BVar{ast::BoundVar{binder, slot}, {}});
        if (auto value = outer_.render(binder - depth, slot)) return *value;
        return wrap(E::FVar{support::Symbol::intern("<unbound variable>"), {}});
      }
      case IrKind::Tuple:
        return wrap(E::Tuple{list(Tuple::components(n)), {}});
      case IrKind::List:
        return wrap(E::List{list(List::elements(n)), {}});
      case IrKind::LiteralList:
        return literal_list(n);
      case IrKind::Dict: {
        // Keys and values alternate in one child list, so four children k0, v0, k1, v1 make the
        // entries (k0, v0) and (k1, v1). The test on k + 1 keeps an empty list out of the loop
        // without subtracting from an unsigned size.
        std::vector<RebuiltExpr> flat = list(Dict::entries(n));
        std::vector<ast::DictEntries<LatexPhase>::Entry> entries;
        for (std::size_t k = 0; k + 1 < flat.size(); k += 2)
          entries.emplace_back(std::move(flat[k]), std::move(flat[k + 1]));
        return wrap(E::Dict{ast::DictEntries<LatexPhase>(std::move(entries)), {}});
      }
      case IrKind::Slice: {
        ast::SliceSpec<LatexPhase> spec{optional_sub(Slice::start(n)), optional_sub(Slice::stop(n)),
                                        optional_sub(Slice::step(n))};
        return wrap(E::Slice{ast::located(std::move(spec)), {}});
      }
      case IrKind::Subscript: {
        RebuiltExpr body = sub(Subscript::body(n));
        return wrap(E::Subscript{
            std::move(body),
            ast::located(ast::SubscriptItems<LatexPhase>(list(Subscript::subscripts(n)))),
            {}});
      }
      case IrKind::Lam: {
        // The pattern is put together from two side tables: the dictionary gives its shape and
        // variable offsets, the name hints only the names to show.
        const auto& dict = m_.side_tables().lambda_dicts.at(Lam::dictionary(n));
        const auto* pattern_dict = ast::dictionary_record<typing::PatternDict>(dict);
        support::check_invariant(pattern_dict != nullptr,
                                 "lambda node without a pattern dictionary");
        auto pattern = pattern_from_dict(*pattern_dict,
                                         m_.side_tables().lambda_name_hints.at(Lam::name_hints(n)));
        // The body sits under one more binder, however many variables the pattern writes; those
        // are told apart by their offset within that binder.
        return wrap(E::Lam{std::move(pattern), std::nullopt, rebuild(Lam::body(n), depth + 1), {}});
      }
      case IrKind::App: {
        RebuiltExpr lhs = sub(App::lhs(n));
        return wrap(E::App{std::move(lhs), sub(App::rhs(n)), {}});
      }
      case IrKind::IterCategoryLabels:
        return wrap(E::IterCategoryLabels{IterCategoryLabels::name(n), {}});
      case IrKind::CategoryLabelCount:
        return wrap(E::CategoryLabelCount{CategoryLabelCount::name(n), {}});
      case IrKind::OverloadedShapeOp: {
        // The test is on whether an axis is present, not on its value: axis 0 gives len_at(0), and
        // only a missing axis gives the shape operation.
        const std::optional<std::uint32_t> axis = OverloadedShapeOp::axis(n);
        ast::ShapeOp op =
            axis ? ast::ShapeOp::len_at(ast::located<std::uint64_t>(*axis)) : ast::ShapeOp::shape();
        return wrap(E::OverloadedShapeOp{ast::located(op), sub(OverloadedShapeOp::arg(n)), {}});
      }
      case IrKind::OverloadedUnaryNumericScalar:  // shown as the general kind, whose operands
      case IrKind::OverloadedUnaryNumeric:        // the scalar kind keeps alike
        return wrap(E::OverloadedUnaryNumeric{
            ast::located(OverloadedUnaryNumeric::op(n)), sub(OverloadedUnaryNumeric::arg(n)), {}});
      case IrKind::OverloadedUnaryLogical:
        return wrap(E::OverloadedUnaryLogical{
            ast::located(ast::UnaryLogicalOp{}), sub(OverloadedUnaryLogical::operand(n)), {}});
      case IrKind::OverloadedBinaryNumericScalar:  // as for the unary kinds
      case IrKind::OverloadedBinaryNumeric: {
        using Binary = OverloadedBinaryNumeric;
        RebuiltExpr lhs = sub(Binary::lhs(n));
        return wrap(E::OverloadedBinaryNumeric{
            ast::located(Binary::op(n)), std::move(lhs), sub(Binary::rhs(n)), {}});
      }
      case IrKind::OverloadedBinaryLogical: {
        using Binary = OverloadedBinaryLogical;
        RebuiltExpr lhs = sub(Binary::lhs(n));
        return wrap(E::OverloadedBinaryLogical{
            ast::located(Binary::op(n)), std::move(lhs), sub(Binary::rhs(n)), {}});
      }
      case IrKind::OverloadedComparison: {
        RebuiltExpr lhs = sub(OverloadedComparison::lhs(n));
        return wrap(E::OverloadedComparison{new_comparison_node_meta(
            OverloadedComparison::op(n), std::move(lhs), sub(OverloadedComparison::rhs(n)), {})});
      }
      case IrKind::OverloadedNumericFold:
        return wrap(E::OverloadedNumericFold{ast::located(OverloadedNumericFold::op(n)),
                                             sub(OverloadedNumericFold::operand(n)),
                                             {}});
      case IrKind::FoldTensorLike:
        return wrap(E::FoldTensorLike{ast::located(FoldTensorLike::op(n)),
                                      sub(FoldTensorLike::arg(n)),
                                      folded_axes(FoldTensorLike::dictionary(n)),
                                      {}});
      case IrKind::Map: {
        RebuiltExpr func = sub(Map::func(n));
        return wrap(E::Map{std::move(func), sub(Map::arg(n)), {}});
      }
      case IrKind::Filter: {
        RebuiltExpr predicate = sub(Filter::predicate(n));
        return wrap(E::Filter{std::move(predicate), sub(Filter::operand(n)), {}});
      }
      case IrKind::FlatMap: {
        RebuiltExpr func = sub(FlatMap::func(n));
        return wrap(E::FlatMap{std::move(func), sub(FlatMap::arg(n)), {}});
      }
      case IrKind::Roll: {
        RebuiltExpr array = sub(Roll::array(n));
        std::optional<std::uint64_t> axis = Roll::axis(n);
        return wrap(E::Roll{std::move(array), sub(Roll::offset(n)), axis, {}});
      }
      case IrKind::Rows:
        return wrap(E::Rows{sub(Rows::operand(n)), {}});
      case IrKind::Indices:
        return wrap(E::Indices{sub(Indices::operand(n)), {}});
      case IrKind::Enumerate:
        return wrap(E::Enumerate{sub(Enumerate::operand(n)), {}});
      case IrKind::NDEnumerate:
        return wrap(E::NDEnumerate{sub(NDEnumerate::operand(n)), {}});
      case IrKind::ToStream:
        return wrap(E::ToStream{sub(ToStream::operand(n)), {}});
      case IrKind::Unique:
        return wrap(E::Unique{sub(Unique::operand(n)), {}});
      case IrKind::DictOp:
        return wrap(E::DictOp{ast::located(DictOp::op(n)), sub(DictOp::dict(n)), {}});
      case IrKind::GenArray: {
        RebuiltExpr func = sub(GenArray::func(n));
        return wrap(E::GenArray{std::move(func), list(GenArray::shape(n)), {}});
      }
      case IrKind::GenDict: {
        RebuiltExpr key_set = sub(GenDict::key_set(n));
        return wrap(E::GenDict{std::move(key_set), sub(GenDict::func(n)), {}});
      }
      case IrKind::RangeTo:
        return wrap(E::Range{ast::RangeSpec<LatexPhase>::To{sub(RangeTo::stop(n))}, {}});
      case IrKind::RangeFromTo: {
        RebuiltExpr start = sub(RangeFromTo::start(n));
        return wrap(E::Range{
            ast::RangeSpec<LatexPhase>::FromTo{std::move(start), sub(RangeFromTo::stop(n))}, {}});
      }
      case IrKind::RangeFromToStep: {
        RebuiltExpr start = sub(RangeFromToStep::start(n));
        RebuiltExpr stop = sub(RangeFromToStep::stop(n));
        return wrap(E::Range{ast::RangeSpec<LatexPhase>::FromToStep{
                                 std::move(start), std::move(stop), sub(RangeFromToStep::step(n))},
                             {}});
      }
      case IrKind::TermSum:
        // The depth goes along for the sake of the base, an ordinary node that may hold bound
        // variables. The terms themselves are written with free names and literal numbers.
        return term_sum(n, depth);
    }
    // Reached when the kind matches no case. The switch has no default, so a new kind needs its
    // own case or it ends here.
    support::throw_internal_error("IR node of an unknown kind");
  }

  ast::LiteralValue<LatexPhase> literal(const IrNode& n) const {
    using LV = ast::LiteralValue<LatexPhase>;
    using operands::Literal;
    switch (Literal::literal_kind(n)) {
      case LiteralKind::Integer:
        return LV::Integer{ast::located(Literal::integer(n)), {}};
      case LiteralKind::Float:
        return LV::Float{ast::located(Literal::floating(n)), {}};
      case LiteralKind::Bool:
        return LV::Bool{ast::located(Literal::boolean(n)), {}};
      case LiteralKind::String:
        return LV::String{ast::located(m_.string_literal(Literal::string(n))), {}};
    }
    support::throw_internal_error("IR literal of an unknown kind");
  }

  // A list of literals kept whole, rebuilt as the list of literal nodes it stands for: the
  // elements are leaves, so the list's level shows them all.
  RebuiltExpr literal_list(const IrNode& n) const {
    // The key holds its list in one of two forms: texts when that pointer is set, otherwise typed
    // elements. The second form is read without a null check, so elements must be set whenever
    // texts is not.
    const LiteralListKey& list =
        m_.side_tables().literal_lists.at(operands::LiteralList::literals(n));
    if (list.texts != nullptr)
      return wrap(E::List{ast::expanded_text_list_elements<ast::LatexPhase>(
                              ast::TextListTexts{list.texts->texts, {}}),
                          {}});
    // Every element has to be a typed literal, since the result of get_if is used directly.
    std::vector<RebuiltExpr> out;
    out.reserve(list.elements->size());
    for (const auto& element : *list.elements)
      out.push_back(
          wrap(E::Literal{ast::located(untyped_literal(
                              element->inner.get_if<ast::TypedExpr::Literal>()->literal.inner)),
                          {}}));
    return wrap(E::List{std::move(out), {}});
  }

  // A compact sum rebuilt as the nodes of the tree it stands for would be: a chain of
  // additions over its base (on either side), or a fold over a list, each term a literal times a
  // subscript, with the same elisions below the level limit. Called with this node's level already
  // taken.
  RebuiltExpr term_sum(const IrNode& n, std::uint64_t depth) {
    // The table entry must lead to a TermSum expression, as get_if is dereferenced here unchecked.
    // The reference points into data owned by the module's side tables.
    const ast::TermSumNode<ast::TypedPhase>& sum =
        *term_sum_node(m_.side_tables().term_sums.at(operands::TermSum::term_sum(n)))
             .inner.get_if<ast::TypedExpr::TermSum>()
             ->sum;
    // rebuild_node has lowered the count by one before calling, so one is added to get the level
    // of the sum's topmost node.
    const std::uint64_t levels = levels_left_ + 1;  // the level this node was entered at
    // These two forms work out their own levels and go through every record. What follows handles
    // the list and the plain chains.
    if (sum.form == ast::TermSumForm::WrappedChain) return wrapped_chain(n, sum, levels, depth);
    if (sum.form == ast::TermSumForm::Tree) return tree(sum, levels);
    std::vector<ast::TermValues> terms;
    // The records that show: all of a list (below its fold and list levels), the last ones of
    // a chain (one per addition level above the limit).
    const std::uint64_t shown =
        ast::is_chain(sum.form) ? std::min<std::uint64_t>(sum.count, levels - 1) : sum.count;
    ast::TermRecords::Reader reader(*sum.records, sum.count);
    ast::TermValues values;
    // Records are read from the first, which lies deepest in a chain, so the leading ones are
    // skipped. With 5 records entered at level 3, shown is 2 and the test k + 2 >= 5 keeps records
    // 3 and 4, whose additions stand at levels 2 and 3.
    for (std::size_t k = 0; reader.next(values); ++k)
      if (k + shown >= sum.count) terms.push_back(values);
    // Entered at level 4, the fold stands at 4, the list at 3 and the terms at 2, which leaves
    // level 1 for the factors of a product.
    if (sum.form == ast::TermSumForm::List) {
      // The fold took this level; the list takes the next.
      if (levels_left_ <= 1) return elided();
      std::vector<RebuiltExpr> elements;
      elements.reserve(terms.size());
      for (const ast::TermValues& t : terms) elements.push_back(term(sum, t, levels_left_ - 1));
      return wrap(E::OverloadedNumericFold{
          ast::located(sum.fold_op.inner), wrap(E::List{std::move(elements), {}}), {}});
    }
    // The addition of record k stands at level `levels - (count - 1 - k)`.
    RebuiltExpr acc = [&] {
      // If some record is cut off, the base below it is cut off too, and a single "..." stands for
      // all of them.
      if (shown < sum.count) return elided();
      const std::uint64_t saved = levels_left_;
      // The base lies one level under the lowest addition: with 2 records entered at level 5, the
      // additions take 5 and 4 and the base gets 3. Here sum.count is at most levels - 1, so the
      // subtraction leaves at least 1.
      levels_left_ = levels - sum.count;
      RebuiltExpr base = rebuild(operands::TermSum::base(n), depth);
      levels_left_ = saved;
      return base;
    }();
    // A chain on the right holds each term on the left of its addition.
    const bool on_the_right = sum.form == ast::TermSumForm::RightChain;
    for (std::size_t j = 0; j < terms.size(); ++j) {
      // With shown at 2 and levels at 3, the two terms get levels 1 and 2, each one less than its
      // addition.
      const std::uint64_t term_levels = levels - shown + j;  // the addition's children
      const ast::TermTemplate& t = sum.records->template_at(terms[j].template_id);
      RebuiltExpr written = term(sum, terms[j], term_levels);
      acc = on_the_right ? wrap(E::OverloadedBinaryNumeric{
                               ast::located(t.op.inner), std::move(written), std::move(acc), {}})
                         : wrap(E::OverloadedBinaryNumeric{
                               ast::located(t.op.inner), std::move(acc), std::move(written), {}});
    }
    return acc;
  }

  // A wrapped chain, its nodes from the base up (each record's wraps, then its addition), the
  // last addition at `levels` and each node below it a level lower; a node with children is
  // elided at one level left.
  RebuiltExpr wrapped_chain(const IrNode& n, const ast::TermSumNode<ast::TypedPhase>& sum,
                            std::uint64_t levels, std::uint64_t depth) {
    // All records are read before anything is built, because the number of wraps varies from
    // record to record and the level of the bottom node is known only once every node has been
    // counted.
    std::vector<ast::TermValues> records;
    records.reserve(sum.count);
    std::uint64_t nodes = 0;
    ast::TermRecords::Reader reader(*sum.records, sum.count);
    ast::TermValues values;
    while (reader.next(values)) {
      countdown_.tick();
      records.push_back(values);
      nodes += 1 + sum.records->template_at(values.template_id).wraps.size();
    }
    // The level of the node `below` nodes under the top.
    const auto level_of = [&](std::uint64_t below) { return below >= levels ? 0 : levels - below; };
    // Take two records, the first with one wrap, entered at level 4: there are 3 nodes, so below
    // starts at 2. The wrap stands at level 2 with the base at 1, the first addition at 3 with its
    // term at 2, and the last addition at 4 with its term at 3.
    std::uint64_t below = nodes - 1;  // the bottom node's
    RebuiltExpr acc = elided();
    // The base shows only if the bottom node does, which takes two levels: one for that node and
    // one for the base.
    if (level_of(below) >= 2) {
      const std::uint64_t saved = levels_left_;
      levels_left_ = level_of(below) - 1;
      acc = rebuild(operands::TermSum::base(n), depth);
      levels_left_ = saved;
    }
    for (const ast::TermValues& record : records) {
      countdown_.tick();
      const ast::TermTemplate& t = sum.records->template_at(record.template_id);
      // Each wrap goes around everything built so far, not around the record's own term. An elided
      // node replaces what was built under it, so the part below the limit ends up as one "...".
      // Lowering below needs no test here, as the record's addition is still to come.
      for (const ast::TermWrap& w : t.wraps) {
        acc = level_of(below) <= 1 ? elided() : wrapped(w, std::move(acc));
        --below;
      }
      const std::uint64_t level = level_of(below);
      acc = level <= 1
                ? elided()
                : wrap(E::OverloadedBinaryNumeric{
                      ast::located(t.op.inner), std::move(acc), term(sum, record, level - 1), {}});
      // The last addition is the top node, at below 0, where another step down would wrap the
      // unsigned count round.
      if (below > 0) --below;
    }
    return acc;
  }

  // A compact tree's node of its steps: a record, the addition of two nodes made before it, or
  // a wrap around the node made before it (its lhs).
  struct TreeNode {
    ast::TermSteps::Decoded step;
    // Both are positions in the list of nodes and lie before the node itself. Fields that a step's
    // kind does not use are filled with 0, which is also a real position, so read them only
    // according to the kind.
    std::size_t lhs, rhs;  // an addition's
    std::size_t record;    // a record's
  };

  // A compact tree, its additions from the root down to the level limit, the root at `levels`.
  RebuiltExpr tree(const ast::TermSumNode<ast::TypedPhase>& sum, std::uint64_t levels) {
    // The steps refer to records by order and not by position, so the records are unpacked into a
    // vector that next_record can count through.
    std::vector<ast::TermValues> records;
    records.reserve(sum.count);
    ast::TermRecords::Reader reader(*sum.records, sum.count);
    ast::TermValues values;
    while (reader.next(values)) records.push_back(values);
    std::vector<TreeNode> nodes;
    nodes.reserve(sum.step_count);
    // Works as the stack of a postfix calculation: it holds the nodes made so far that no later
    // node has taken as an operand.
    std::vector<std::size_t> open;
    std::size_t next_record = 0;
    // The steps Term, Term, Addition, Wrap make nodes 0 to 3: the addition takes 0 and 1, the wrap
    // takes 2, and node 3 is left alone on the stack as the root.
    for (std::size_t k = 0; k < sum.step_count; ++k) {
      countdown_.tick();
      const ast::TermSteps::Decoded step = sum.steps->step(k);
      switch (step.kind) {
        case ast::TermSteps::Kind::Term:
          nodes.push_back({step, 0, 0, next_record++});
          break;
        case ast::TermSteps::Kind::Wrap:
          support::check_invariant(!open.empty(), "a compact tree wrapping a missing operand");
          nodes.push_back({step, open.back(), 0, 0});
          open.pop_back();
          break;
        case ast::TermSteps::Kind::Addition: {
          support::check_invariant(open.size() >= 2, "a compact tree adding a missing operand");
          // The right operand was pushed last, so it comes off first. Swapping the two would turn
          // a - b into b - a.
          const std::size_t rhs = open.back();
          open.pop_back();
          const std::size_t lhs = open.back();
          open.pop_back();
          nodes.push_back({step, lhs, rhs, 0});
          break;
        }
      }
      open.push_back(nodes.size() - 1);
    }
    // A finished tree leaves a single root and has used every record. Anything else means that the
    // steps and the records do not belong together.
    support::check_invariant(open.size() == 1 && next_record == records.size(),
                             "a compact tree of other steps");
    return tree_node(sum, records, nodes, open.back(), levels);
  }

  // Goes down from the root by position, passing the level as an argument instead of using
  // levels_left_. Parts under an elided node are not visited at all.
  RebuiltExpr tree_node(const ast::TermSumNode<ast::TypedPhase>& sum,
                        const std::vector<ast::TermValues>& records,
                        const std::vector<TreeNode>& nodes, std::size_t at, std::uint64_t level) {
    ast::RecursionStep step;
    const TreeNode& node = nodes[at];
    switch (node.step.kind) {
      case ast::TermSteps::Kind::Term:
        // A term takes its level unchanged, because term decides for itself what to elide.
        return term(sum, records[node.record], level);
      case ast::TermSteps::Kind::Wrap:
        if (level <= 1) return elided();
        return wrapped(sum.steps->wrap(node.step.id),
                       tree_node(sum, records, nodes, node.lhs, level - 1));
      case ast::TermSteps::Kind::Addition:
        break;
    }
    if (level <= 1) return elided();
    RebuiltExpr lhs = tree_node(sum, records, nodes, node.lhs, level - 1);
    RebuiltExpr rhs = tree_node(sum, records, nodes, node.rhs, level - 1);
    return wrap(E::OverloadedBinaryNumeric{ast::located(sum.steps->addition(node.step.id).op.inner),
                                           std::move(lhs),
                                           std::move(rhs),
                                           {}});
  }

  // `operand` with the node `w` writes around it (its literal shown: the node is above one
  // level left).
  static RebuiltExpr wrapped(const ast::TermWrap& w, RebuiltExpr operand) {
    using LV = ast::LiteralValue<LatexPhase>;
    const auto literal = [&] {
      // The cell is held in a local because written refers to the literal inside it.
      const ast::ExprRef<LatexPhase> cell = w.constant();
      const auto& written = cell->inner.get_if<ast::LatexExpr::Literal>()->literal.inner;
      if (const auto* i = written.get_if<LV::Integer>())
        return wrap(
            E::Literal{ast::located(LV(LV::Integer{ast::located(i->value.inner), {}})), {}});
      // A constant that is not an integer is taken to be a float, with no check after this, so a
      // wrap may carry no other kind of literal.
      const auto* f = written.get_if<LV::Float>();
      return wrap(E::Literal{ast::located(LV(LV::Float{ast::located(f->value.inner), {}})), {}});
    };
    const auto binary = [&](RebuiltExpr lhs, RebuiltExpr rhs) {
      return wrap(E::OverloadedBinaryNumeric{
          ast::located(ast::wrap_binary_op(w.form)), std::move(lhs), std::move(rhs), {}});
    };
    // The side of the constant is kept as written: TimesConstant gives x * 2 and ConstantTimes
    // gives 2 * x. The constant is fetched only for forms that have one.
    switch (w.form) {
      case ast::WrapForm::Negated:
        return wrap(E::OverloadedUnaryNumeric{
            ast::located(ast::UnaryNumericOp::Neg), std::move(operand), {}});
      case ast::WrapForm::TimesConstant:
      case ast::WrapForm::OverConstant:
        return binary(std::move(operand), literal());
      case ast::WrapForm::ConstantTimes:
        return binary(literal(), std::move(operand));
      case ast::WrapForm::None:
        break;
    }
    return operand;
  }

  static RebuiltExpr elided() { return wrap(E::FVar{support::Symbol::intern("..."), {}}); }

  // A literal, subscript or product node at `levels` levels left: elided at none, and at one
  // when it has children.
  static RebuiltExpr term(const ast::TermSumNode<ast::TypedPhase>& sum, const ast::TermValues& v,
                          std::uint64_t levels) {
    // The template holds what its records have in common, such as the names, the layout and the
    // kind of coefficient. The record adds only the numbers.
    const ast::TermTemplate& t = sum.records->template_at(v.template_id);
    const ast::TermLayout& layout = ast::term_layout(t.shape.form);
    const auto names = ast::term_subscripted_names(t.term, t.shape);
    auto literal = [](std::uint64_t at, ast::LiteralValue<LatexPhase> value) {
      if (at == 0) return elided();
      return wrap(E::Literal{ast::located(std::move(value)), {}});
    };
    // The second element's positions follow the first's.
    auto element = [&](std::size_t which, std::uint64_t at) {
      if (at <= 1) return elided();
      const auto& name = (*names[which])->inner;
      // Both elements draw on one run of indices, split at first_axes. With first_axes 2 and
      // index_count 3, the first element gets indices 0 and 1 and the second gets index 2.
      const std::size_t first = which == 0 ? 0 : t.shape.first_axes;
      const std::size_t last = which == 0 ? t.shape.first_axes : t.shape.index_count;
      ast::SubscriptItems<LatexPhase> indices;
      for (std::size_t k = first; k < last; ++k)
        indices.push_back(literal(
            at - 1, ast::LiteralValue<LatexPhase>::Integer{ast::located(v.indices[k]), {}}));
      return wrap(E::Subscript{
          wrap(E::FVar{name.get_if<E::FVar>()->name, {}}), ast::located(std::move(indices)), {}});
    };
    using LV = ast::LiteralValue<LatexPhase>;
    // Turns the k-th factor of the layout into a node at the given level. element_of_leaf tells
    // which of the term's elements an Element leaf stands for, as its place among the leaves need
    // not be the same number.
    auto leaf = [&](std::size_t k, std::uint64_t at) {
      switch (layout.leaves[k]) {
        case ast::TermLeaf::Coefficient:
          return literal(at, t.shape.float_coefficient
                                 ? LV(LV::Float{ast::located(v.float_coefficient()), {}})
                                 : LV(LV::Integer{ast::located(v.integer_coefficient()), {}}));
        case ast::TermLeaf::Element:
          return element(ast::element_of_leaf(layout, k), at);
        case ast::TermLeaf::Difference:
          // The difference of the term's two elements, a node with children as they are.
          if (at <= 1) return elided();
          return wrap(E::OverloadedBinaryNumeric{
              ast::located(ast::BinaryNumericOp::Sub), element(0, at - 1), element(1, at - 1), {}});
      }
      support::throw_internal_error("a term leaf of an unknown kind");
    };
    auto product = [](RebuiltExpr lhs, RebuiltExpr rhs) {
      return wrap(E::OverloadedBinaryNumeric{
          ast::located(ast::BinaryNumericOp::Mul), std::move(lhs), std::move(rhs), {}});
    };
    // A single factor is not wrapped in a product, so it keeps the full level of the term.
    if (layout.count == 1) return leaf(0, levels);
    if (levels <= 1) return elided();
    if (layout.count == 2) return product(leaf(0, levels - 1), leaf(1, levels - 1));
    // Three leaves: the nested product one level further down.
    const std::size_t nested = layout.right_nested ? 1 : 0;
    RebuiltExpr inner =
        levels <= 2 ? elided() : product(leaf(nested, levels - 2), leaf(nested + 1, levels - 2));
    if (layout.right_nested) return product(leaf(0, levels - 1), std::move(inner));
    return product(std::move(inner), leaf(2, levels - 1));
  }

  // Gives the axes only for a partial fold. No dictionary, or one of another kind, gives an empty
  // optional, which differs from a partial fold whose list of axes happens to be empty.
  std::optional<std::vector<ast::Located<std::uint64_t>>> folded_axes(TableId dict_id) const {
    const auto* dict = ast::dictionary_record<typing::TensorFoldDict>(
        m_.side_tables().tensor_fold_dicts.at(dict_id));
    if (dict == nullptr) return std::nullopt;
    const auto* partial = std::get_if<typing::TensorFoldDict::Partial>(&dict->node);
    if (partial == nullptr) return std::nullopt;
    std::vector<ast::Located<std::uint64_t>> axes;
    for (std::uint64_t axis : partial->dict.folded_axes) axes.push_back(ast::located(axis));
    return axes;
  }

  // This and the next member are references, so the module and the outer bindings have to outlive
  // the Rebuilder.
  const IrModule& m_;
  const OuterBindings& outer_;
  std::uint64_t levels_left_;
  const bool whole_;
  // Filled only in a whole rebuild. Results cut by a level limit must not be put here, as the key
  // does not include the level.
  std::map<std::pair<NodeId, std::uint64_t>, RebuiltExpr> rebuilt_;
  support::InterruptCountdown countdown_;
};

}  // namespace

// Nothing is elided for lack of levels here. The depth is the number of binders already around the
// node that are to stay as bound variables: with 2, binder indices 0 and 1 are kept and higher
// ones are looked up in outer.
RebuiltExpr rebuild_expression(const IrModule& module, NodeId node, std::uint64_t depth,
                               const OuterBindings& outer) {
  return rebuild_expression_levels(module, node, depth, outer, UINT64_MAX);
}

RebuiltExpr rebuild_expression_levels(const IrModule& module, NodeId node, std::uint64_t depth,
                                      const OuterBindings& outer, std::uint64_t max_levels) {
  // The Rebuilder is made inside the guarded call and lives for that call alone, so no rebuilt
  // cells or level counts carry over to another request.
  return ast::run_guarded(
      [&] { return Rebuilder(module, outer, max_levels).rebuild(node, depth); });
}

}  // namespace bq::compiler_ir
