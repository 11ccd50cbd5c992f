// Inference of tuples, list literals, dictionary literals and slices.
#include "ast/text_list.h"
#include "diagnostics/records/type_error.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/literals.h"
#include "typing/inference/tuple_joins.h"
#include "typing/inference/typing.h"
#include "typing/subtyping.h"

namespace bq::typing {

ExprRef infer_tuple(const InferCtx& ctx, const LatexNode::Tuple& node) {
  application_check(ctx, "a tuple expression");
  std::vector<ExprRef> components;
  std::vector<TypeRef> types;
  components.reserve(node.components.size());
  types.reserve(node.components.size());
  for (const LatexExprRef& component : node.components) {
    components.push_back(raising::infer_type(ctx.env, component));
    types.push_back(unlocated(recorded_type(*components.back())));
  }
  SharedType type = supertype_step(ctx, SharedType(Type(Type::Tuple{std::move(types)})));
  return typed_node(Expr::Tuple{std::move(components), with_type(std::move(type), node.ext)},
                    ctx.span());
}

namespace {

std::vector<diagnostics::TypedExprRef> expr_refs(const std::vector<ExprRef>& exprs) {
  std::vector<diagnostics::TypedExprRef> refs;
  refs.reserve(exprs.size());
  for (const ExprRef& e : exprs) refs.push_back(diagnostics::TypedExprRef(e.shared()));
  return refs;
}

diagnostics::DictEntryRefs entry_refs(const ast::DictEntries<Phase>& entries) {
  diagnostics::DictEntryRefs refs;
  refs.reserve(entries.size());
  for (const auto& [key, value] : entries) {
    refs.emplace_back(diagnostics::TypedExprRef(key.shared()),
                      diagnostics::TypedExprRef(value.shared()));
  }
  return refs;
}

// Joins the types of a literal's elements, folding from the last one back to the first.
// Joining two literal strings unites their names in order, so a run of literal strings is
// gathered into one set in place: the fold's result, without copying the set at every element
// (which made a list of n distinct strings cost n^2). A run of tuples of one arity is joined
// component by component, a run of arrays (lists of lists) element beside shape, the names of
// their literal string components and elements gathered the same way (`TupleJoins`). Any other join
// can copy what it joins: each one polls for Ctrl-C.
template <class TypeAt>
std::optional<Type> join_backwards(std::size_t count, TypeAt type_at) {
  std::optional<Type> joined = type_at(count - 1);
  std::vector<support::Symbol> run;  // the names of the run being gathered, in order
  const auto gather_run = [&] {
    if (run.empty()) return;
    std::get<Type::LiteralString>(joined->node).variants.inner.insert_all(run);
    run.clear();
  };
  bool gathering = false;
  std::optional<TupleJoins> tuples;  // the run of tuples or arrays joined, `joined` before it
  support::InterruptCountdown countdown;
  for (std::size_t i = count - 1; i-- > 0 && joined;) {
    countdown.tick();
    const Type& next = type_at(i);
    if (tuples && tuples->takes(next)) {
      if (!tuples->join(next)) joined.reset();
      continue;
    }
    if (tuples) {
      joined = tuples->result();
      tuples.reset();
    }
    auto* gathered = std::get_if<Type::LiteralString>(&joined->node);
    const auto* names = next.get_if<Type::LiteralString>();
    if (gathered && names) {
      if (!gathering) {
        gathered->variants.src_span = {};  // as the join leaves it
        run.reserve(i + 1);
      }
      gathering = true;
      for (support::Symbol name : names->variants.inner) run.push_back(name);
      continue;
    }
    gather_run();
    gathering = false;
    if (TupleJoins::pair_off(*joined, next) && support::fast_road(support::FastRoad::kTupleJoins)) {
      tuples.emplace(*joined);
      if (!tuples->join(next)) joined.reset();
      continue;
    }
    support::poll_interrupt();
    joined = join_types(*joined, next);
  }
  if (joined && tuples) joined = tuples->result();
  if (joined) gather_run();
  return joined;
}

}  // namespace

Type list_literal_type(Type joined, std::int64_t count) {
  DimSpec axis = DimSpec::of(make_range_nat_type(typed_integer_literal(count)));
  if (const auto* tensor = joined.get_if<Type::Tensor>()) {
    TensorSpec spec = tensor->spec;
    spec.shape.insert(spec.shape.begin(), std::move(axis));
    return Type::Tensor{std::move(spec)};
  }
  return Type::Tensor{make_tensor_spec({std::move(axis)}, unlocated(std::move(joined)))};
}

namespace {

// The copies one part of a list's typing records in place of the cells every literal of the
// list shares (the call site's span, the type of strings): equal values whose counts no other
// thread touches, where each literal's count on the shared cells made the threads wait on one
// another. Past a few distinct cells the shared ones are recorded.
class PartCells {
 public:
  PartCells() {
    spans_.reserve(kMostCopies);  // a copy handed out stays where it is
    types_.reserve(kMostCopies);
  }
  const ast::SrcSpan& span(const ast::SrcSpan& shared) {
    const ast::RealSrcSpan* real = shared.get_if();
    if (real == nullptr) return shared;
    for (const auto& [from, copy] : spans_)
      if (from == real) return copy;
    if (spans_.size() == kMostCopies) return shared;
    return spans_.emplace_back(real, ast::SrcSpan::real(*real)).second;
  }
  ast::Rc<Type> own_type(const ast::LiteralValue<ast::LatexPhase>& literal) {
    ast::Rc<Type> shared = shared_literal_value_type(literal);
    for (const auto& [from, copy] : types_)
      if (from == shared.get()) return copy;
    if (types_.size() == kMostCopies) return shared;
    return types_.emplace_back(shared.get(), ast::Rc<Type>(Type(*shared))).second;
  }

 private:
  static constexpr std::size_t kMostCopies = 4;
  std::vector<std::pair<const ast::RealSrcSpan*, ast::SrcSpan>> spans_;
  std::vector<std::pair<const Type*, ast::Rc<Type>>> types_;
};

// From this many literals a part of a list's typing is worth a thread.
constexpr std::size_t kLiteralsTypedPerPart = std::size_t{1} << 15;

// The elements of a long list of literals only (10^6 labels written in Python), typed in parts
// at once on the helper threads, their texts interned first, in order (the symbol table is
// locked for each). Nothing when the list is short or holds any other element.
std::optional<std::vector<ExprRef>> literals_typed_in_parts(const LatexNode::List& node) {
  const std::size_t count = node.elements.size();
  const std::size_t parts = support::parallel_parts(count, kLiteralsTypedPerPart);
  if (parts <= 1) return std::nullopt;
  std::vector<support::Symbol> names(count);
  support::InterruptCountdown countdown;
  for (std::size_t i = 0; i < count; ++i) {
    countdown.tick();
    const auto* literal = node.elements[i]->inner.get_if<LatexNode::Literal>();
    if (literal == nullptr) return std::nullopt;
    if (const auto* text =
            literal->literal.inner.get_if<ast::LiteralValue<ast::LatexPhase>::String>())
      names[i] = support::Symbol::intern(text->value.inner);
  }
  std::vector<std::vector<ExprRef>> typed(parts);
  const support::ReleaseInBackgroundOnUnwind release_on_interrupt(typed);
  support::run_parts(parts, [&](std::size_t part) {
    support::InterruptCountdown part_countdown;
    PartCells cells;
    const std::size_t end = support::part_begin(count, parts, part + 1);
    const std::size_t begin = support::part_begin(count, parts, part);
    typed[part].reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
      part_countdown.tick();
      const LatexExprRef& element = node.elements[i];
      const auto& literal = *element->inner.get_if<LatexNode::Literal>();
      typed[part].push_back(
          typed_literal(literal, names[i],
                        {cells.span(element->src_span), cells.span(literal.literal.src_span),
                         cells.own_type(literal.literal.inner)}));
    }
  });
  std::vector<ExprRef> elements;
  elements.reserve(count);
  for (std::vector<ExprRef>& piece : typed)
    for (ExprRef& element : piece) elements.push_back(std::move(element));
  return elements;
}

}  // namespace

ExprRef infer_list(const InferCtx& ctx, const LatexNode::List& node) {
  application_check(ctx, "a list expression");
  std::vector<ExprRef> elements;
  elements.reserve(node.elements.size());
  // Ctrl-C while a million elements are typed: the user is not kept waiting for their release.
  const support::ReleaseInBackgroundOnUnwind release_on_interrupt(elements);
  // A literal element is typed on the spot: its typing cannot fail, open a binder or be
  // shared, so the entry's guards, error frames and memo lookup would only cost (in a list of
  // 10^6 strings written in Python, more than typing the strings themselves).
  const PendingArgs no_args;
  support::InterruptCountdown countdown;
  if (std::optional<std::vector<ExprRef>> literals = literals_typed_in_parts(node)) {
    elements = std::move(*literals);
  } else {
    for (const LatexExprRef& element : node.elements) {
      if (const auto* literal = element->inner.get_if<LatexNode::Literal>()) {
        countdown.tick();
        elements.push_back(infer_literal(InferCtx{ctx.env, element, no_args}, *literal));
      } else {
        elements.push_back(raising::infer_type(ctx.env, element));
      }
    }
  }
  if (elements.empty()) {
    raise_type_error({diagnostics::TypeErrorMessage::CouldNotInferEmptyListType{{}, ctx.span()}});
  }
  std::optional<Type> joined = join_backwards(
      elements.size(), [&](std::size_t i) -> const Type& { return recorded_type(*elements[i]); });
  if (!joined) {
    std::vector<diagnostics::TypeRef> types;
    for (const ExprRef& e : elements) types.push_back(type_ref(recorded_shared_type(*e)));
    raise_type_error({diagnostics::TypeErrorMessage::IncompatibleTypesForList{
        expr_refs(elements), std::move(types), ctx.span()}});
  }
  Type type = list_literal_type(std::move(*joined), static_cast<std::int64_t>(elements.size()));
  SharedType final_type = supertype_step(ctx, SharedType(std::move(type)));
  return typed_node(Expr::List{std::move(elements), with_type(std::move(final_type), node.ext)},
                    ctx.span());
}

ExprRef infer_text_list(const InferCtx& ctx, const LatexNode::TextList& node) {
  application_check(ctx, "a list expression");
  const ast::TextListTexts& list = *node.texts;
  const std::size_t count = list.texts.size();
  if (count == 0) {
    raise_type_error({diagnostics::TypeErrorMessage::CouldNotInferEmptyListType{{}, ctx.span()}});
  }
  // The join of the literals' types, as `join_backwards` gathers it: one literal string type of
  // the distinct texts, from the last back to the first, located at the last literal when it
  // is the only one.
  ast::Variants names;
  names.reserve(count);
  const std::vector<support::Symbol> last_first(list.texts.rbegin(), list.texts.rend());
  names.insert_all(last_first);
  Type joined =
      Type::LiteralString{ast::located(std::move(names), count == 1 ? list.span : ast::SrcSpan{})};
  Type type = list_literal_type(std::move(joined), static_cast<std::int64_t>(count));
  SharedType final_type = supertype_step(ctx, SharedType(std::move(type)));
  return typed_node(Expr::TextList{node.texts, with_type(std::move(final_type), node.ext)},
                    ctx.span());
}

ExprRef infer_dict(const InferCtx& ctx, const LatexNode::Dict& node) {
  application_check(ctx, "a dict expression");
  std::vector<ast::DictEntries<Phase>::Entry> typed;
  typed.reserve(node.entries.size());
  for (const auto& [key, value] : node.entries) {
    ExprRef typed_key = raising::infer_type(ctx.env, key);
    ExprRef typed_value = raising::infer_type(ctx.env, value);
    typed.emplace_back(std::move(typed_key), std::move(typed_value));
  }
  ast::DictEntries<Phase> entries(std::move(typed));
  if (entries.empty()) {
    raise_type_error({diagnostics::TypeErrorMessage::CouldNotInferEmptyDictType{{}, ctx.span()}});
  }
  const auto& list = entries.entries();
  std::optional<Type> key = join_backwards(
      list.size(), [&](std::size_t i) -> const Type& { return recorded_type(*list[i].first); });
  std::optional<Type> value;
  if (key) {
    value = join_backwards(
        list.size(), [&](std::size_t i) -> const Type& { return recorded_type(*list[i].second); });
  }
  if (!key || !value) {
    std::vector<std::pair<diagnostics::TypeRef, diagnostics::TypeRef>> types;
    for (const auto& [k, v] : list) {
      types.emplace_back(type_ref(recorded_shared_type(*k)), type_ref(recorded_shared_type(*v)));
    }
    raise_type_error({diagnostics::TypeErrorMessage::IncompatibleTypesForDict{
        entry_refs(entries), std::move(types), ctx.span()}});
  }
  Type type = make_partial_dict_type(unlocated(std::move(*key)), unlocated(std::move(*value)));
  SharedType final_type = supertype_step(ctx, SharedType(std::move(type)));
  return typed_node(Expr::Dict{std::move(entries), with_type(std::move(final_type), node.ext)},
                    ctx.span());
}

ExprRef infer_slice(const InferCtx& ctx, const LatexNode::Slice& node) {
  application_check(ctx, "a slice expression");
  const ast::SliceSpec<ast::LatexPhase>& spec = node.spec->inner;
  auto bound = [&](const std::optional<LatexExprRef>& b) -> std::optional<ExprRef> {
    if (!b) return std::nullopt;
    return raising::check_static_int(ctx.env, *b);
  };
  ast::SliceSpec<Phase> typed;
  typed.start = bound(spec.start);
  typed.stop = bound(spec.stop);
  typed.step = bound(spec.step);
  SharedType type = supertype_step(ctx, SharedType(Type(Type::Slice{})));
  return typed_node(Expr::Slice{ast::located(std::move(typed), node.spec->src_span),
                                with_type(std::move(type), node.ext)},
                    ctx.span());
}

}  // namespace bq::typing
