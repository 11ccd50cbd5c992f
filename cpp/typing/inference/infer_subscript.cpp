// Inference of subscripts, and their rule: each axis of an array is indexed by a natural
// number (the axis disappears), a slice or a stream of naturals (the axis stays), or nothing
// (the axis is kept whole); a tuple by a literal position; a dictionary by its key. Index
// values are checked against natural, keys against the key type, from the types their
// inference recorded (check_inferred), so no subscript is typed twice.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ast/dictionary.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "support/fast_roads.h"
#include "typing/inference/infer_kinds.h"
#include "typing/inference/literals.h"
#include "typing/inference/subscript_rule.h"
#include "typing/inference/typing.h"
#include "typing/normalize.h"
#include "typing/phase_mapping.h"

namespace bq::typing {

namespace {

using Frame = diagnostics::TypingFrame;
using Message = diagnostics::TypeErrorMessage;

// One subscript: as inferred, and as written (cells of the caller's, not copied).
struct Component {
  const ExprRef* typed;
  const LatexExprRef* source;
};
using Components = std::span<const Component>;

// One cell for every subscript checked against natural.
const TypeRef& natural_ref() {
  static const TypeRef natural = unlocated(static_natural());
  return natural;
}

// A failure of a term that did not have the expected type, with its CheckTerm frame.
[[noreturn]] void raise_term_mismatch(std::string expected, std::string actual,
                                      diagnostics::MismatchedTerm term, const ast::SrcSpan& loc,
                                      const ast::SrcSpan& term_loc) {
  TypingFailure failure{
      wrap_type_error_with_call_stack(type_mismatch(expected, std::move(actual), term, loc)),
      nullptr};
  failure.error.push_item(Frame{Frame::CheckTerm{term.rendered, std::move(expected), term_loc}});
  throw failure;
}

// The positions of an axis must be naturals (those of an axis of unspecified type are).
void check_dimension(TypingEnv& env, const DimSpec& entry) {
  if (!entry.specified) return;
  const TypeRef& dim = *entry.specified;
  if (env.natural_axis && env.natural_axis->same_cell(dim)) return;
  if (!fits(dim->inner, static_natural()))
    raise_type_error(
        {Message::InvalidDimension{"natural number", type_ref(dim->inner), dim->src_span}});
  env.natural_axis = dim;
}

// How one axis is indexed by one subscript. Errors about the axis point at the axis's type;
// errors about the subscript name it as their term.
SubscriptComponent resolve_index_component(TypingEnv& env, const DimSpec& entry,
                                           const Component& c) {
  const ast::SrcSpan dim_loc = entry.specified ? (*entry.specified)->src_span : ast::SrcSpan{};
  const Type* index = &recorded_type(**c.typed);
  if (const auto* e = index->get_if<Type::ElementOf>())
    index = &element_of_set_element(e->set)->inner;
  if (index->is<Type::Scalar>() || index->is<Type::RangeNat>()) {
    check_dimension(env, entry);
    check_inferred(env, *c.source, *c.typed, natural_ref());
    return SubscriptComponent::SingleIndex{};
  }
  const auto* slice = (*c.typed)->inner.get_if<Expr::Slice>();
  if (slice != nullptr) {
    const auto& spec = slice->spec->inner;
    if (!spec.start && !spec.stop && !spec.step) return SubscriptComponent::TakeAll{};
  }
  if (slice != nullptr || fits(*index, Type::Slice{})) {
    // The positions a slice selects are naturals; its bounds are not looked at here.
    check_dimension(env, entry);
    return SubscriptComponent::TakeImage{ImageKind::Slice{}};
  }
  if (const auto* stream = index->get_if<Type::Stream>()) {
    check_dimension(env, entry);
    const Type& element = stream->element->inner;
    if (!fits(element, static_natural())) {
      diagnostics::MismatchedTerm term = boxed_expression_text(env, *c.typed);
      const ast::SrcSpan term_loc = term.loc;
      raise_term_mismatch("stream containing " + diagnostics::type_text(static_natural()),
                          "stream containing " + diagnostics::type_text(element), std::move(term),
                          dim_loc, term_loc);
    }
    return SubscriptComponent::TakeImage{ImageKind::AlongStreamOfElement{}};
  }
  raise_term_mismatch("indexable type", diagnostics::type_text(*index),
                      boxed_expression_text(env, *c.typed), dim_loc, (*c.typed)->src_span);
}

SubscriptOutcome array_subscript(TypingEnv& env, const Shape& shape, const TypeRef& element,
                                 bool is_tensor, Components cs, const ast::SrcSpan& loc) {
  std::vector<SubscriptComponent> plan;
  plan.reserve(shape.size());
  for (std::size_t k = 0; k < shape.size(); ++k) {
    plan.push_back(k < cs.size() ? resolve_index_component(env, shape[k], cs[k])
                                 : SubscriptComponent::TakeAll{});
  }
  if (cs.size() > shape.size()) {
    std::vector<diagnostics::TypeRef> types;
    for (const Component& c : cs) types.push_back(type_ref(recorded_type(**c.typed)));
    raise_type_error({Message::DimensionMismatch{shape_entries(shape), std::move(types), loc}});
  }
  Shape result;
  for (std::size_t k = 0; k < shape.size(); ++k) {
    const auto& node = plan[k].node;
    if (std::holds_alternative<SubscriptComponent::SingleIndex>(node)) continue;
    const auto* image = std::get_if<SubscriptComponent::TakeImage>(&node);
    if (image && std::holds_alternative<ImageKind::AlongStreamOfElement>(image->image.node)) {
      result.push_back(DimSpec::of(natural_ref()));
    } else {
      result.push_back(shape[k]);
    }
  }
  if (result.empty()) {
    ArraySubscript into{ArraySubscript::IntoElement{std::move(plan)}};
    return {element->inner, is_tensor ? SubscriptDict(SubscriptDict::Tensor{std::move(into)})
                                      : SubscriptDict(SubscriptDict::Jagged{std::move(into)})};
  }
  ArraySubscript image{ArraySubscript::TakingImage{std::move(plan)}};
  if (is_tensor) {
    return {Type::Tensor{make_tensor_spec(std::move(result), element)},
            SubscriptDict::Tensor{std::move(image)}};
  }
  return {Type::Jagged{JaggedSpec{std::move(result), element}},
          SubscriptDict::Jagged{std::move(image)}};
}

SubscriptOutcome tuple_subscript(TypingEnv& env, const Type& body, const Type::Tuple& tuple,
                                 Components cs, const ast::SrcSpan& loc) {
  if (cs.empty()) return {body, SubscriptDict::Tuple{}};
  if (cs.size() >= 2) {
    raise_type_error({Message::InstanceNotFound{std::to_string(cs.size()) + "-ary subscript",
                                                type_ref(body), loc}});
  }
  const ExprRef& c = *cs.front().typed;
  const Type& index = recorded_type(*c);
  const std::size_t size = tuple.components.size();
  if (fits(index, static_natural())) {
    const auto position = expect_literal_unsigned<Phase>(*c);
    const auto* k = std::get_if<std::uint64_t>(&position);
    if (k != nullptr && *k < size) return {tuple.components[*k]->inner, SubscriptDict::Tuple{}};
  }
  raise_term_mismatch("literal natural number < " + std::to_string(size),
                      diagnostics::type_text(index), boxed_expression_text(env, c), loc,
                      c->src_span);
}

SubscriptOutcome dict_subscript(TypingEnv& env, const TypeRef& key_ref, const TypeRef& value,
                                Components cs, const ast::SrcSpan& loc) {
  const Type* key_ptr = &key_ref->inner;
  if (const auto* e = key_ptr->get_if<Type::ElementOf>())
    key_ptr = &element_of_set_element(e->set)->inner;
  const Type& key = *key_ptr;
  const Type normal = normalize_type(key, subscript_steps());
  if (cs.size() == 1) {
    check_inferred(env, *cs.front().source, *cs.front().typed, unlocated(normal));
    return {value->inner, SubscriptDict::Dict{}};
  }
  const auto* parts = normal.get_if<Type::Tuple>();
  if (parts != nullptr && parts->components.size() == cs.size()) {
    for (std::size_t i = 0; i < cs.size(); ++i)
      check_inferred(env, *cs[i].source, *cs[i].typed, parts->components[i]);
    return {value->inner, SubscriptDict::Dict{}};
  }
  std::vector<TypeRef> types;
  for (const Component& c : cs)
    types.push_back(ast::located_type<Phase>(recorded_type(**c.typed), (*c.typed)->src_span));
  const Type actual = Type::Tuple{std::move(types)};
  if (fits(actual, normal)) return {value->inner, SubscriptDict::Dict{}};
  ast::SrcSpan merged = cs.empty() ? ast::SrcSpan{} : (*cs.front().typed)->src_span;
  std::string text;
  std::vector<diagnostics::TypedExprRef> typed;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (i > 0) {
      merged = ast::merge_optional_spans(merged, (*cs[i].typed)->src_span);
      text += ", ";
    }
    text += boxed_expression_text(env, *cs[i].typed).rendered;
    typed.emplace_back(cs[i].typed->shared());
  }
  TypingFailure failure{wrap_type_error_with_call_stack(type_mismatch(
                            diagnostics::type_text(key), diagnostics::type_text(actual),
                            boxed_text_with_span("(" + text + ")", merged), loc)),
                        nullptr};
  failure.error.push_item(Frame{Frame::CheckTuple{std::move(typed), type_ref(normal), merged}});
  throw failure;
}

SubscriptOutcome subscript_case(TypingEnv& env, const Type& body, Components cs,
                                const ast::SrcSpan& loc);

SubscriptOutcome checked_subscript(TypingEnv& env, const Type& body, Components cs,
                                   const ast::SrcSpan& loc) {
  try {
    return subscript_case(env, body, cs, loc);
  } catch (TypingFailure& failure) {
    std::vector<diagnostics::TypedExprRef> indices;
    indices.reserve(cs.size());
    for (const Component& c : cs) indices.emplace_back(c.typed->shared());
    failure.error.push_item(Frame{Frame::CheckSubscript{type_ref(body), std::move(indices), loc}});
    throw;
  }
}

SubscriptOutcome subscript_case(TypingEnv& env, const Type& body, Components cs,
                                const ast::SrcSpan& loc) {
  if (const auto* t = body.get_if<Type::Tensor>())
    return array_subscript(env, t->spec.shape, t->spec.element, true, cs, loc);
  if (const auto* j = body.get_if<Type::Jagged>())
    return array_subscript(env, j->spec.shape, j->spec.element, false, cs, loc);
  if (const auto* tuple = body.get_if<Type::Tuple>())
    return tuple_subscript(env, body, *tuple, cs, loc);
  if (const auto* d = body.get_if<Type::TotalDict>())
    return dict_subscript(env, d->key, d->value, cs, loc);
  if (const auto* d = body.get_if<Type::PartialDict>())
    return dict_subscript(env, d->key, d->value, cs, loc);
  // An element of a set of subscriptable values is subscripted as the set's element.
  Type resolved = body;
  if (resolve_element_of_set(resolved)) return checked_subscript(env, resolved, cs, loc);
  raise_type_error({Message::NotSubscriptable{type_ref(body), loc}});
}

}  // namespace

SubscriptOutcome type_subscript(TypingEnv& env, const Type& body,
                                std::span<const ExprRef> components, const ast::SrcSpan& loc,
                                std::span<const LatexExprRef> sources) {
  const std::size_t count = components.size();
  std::vector<LatexExprRef> converted;  // the written forms, when the caller has none
  if (sources.empty() && count > 0) {
    converted.reserve(count);
    for (const ExprRef& c : components) converted.push_back(located_expr_to_annotated(*c));
    sources = converted;
  }
  // An array takes a few subscripts: their pairs sit on the stack, past that on the heap.
  constexpr std::size_t kInlineComponents = 4;
  std::array<Component, kInlineComponents> inline_pairs{};
  std::vector<Component> heap_pairs(count > kInlineComponents ? count : 0);
  Component* pairs = count > kInlineComponents ? heap_pairs.data() : inline_pairs.data();
  for (std::size_t i = 0; i < count; ++i) pairs[i] = Component{&components[i], &sources[i]};
  return checked_subscript(env, body, Components(pairs, count), loc);
}

namespace {

std::optional<LiteralSubscriptKey> literal_subscript_key(const InferCtx& ctx,
                                                         const LatexNode::Subscript& node) {
  const auto* name = node.body->inner.get_if<LatexNode::FVar>();
  const ast::SubscriptItems<ast::LatexPhase>& sources = node.subscripts.inner;
  if (!ctx.args.empty() || name == nullptr || sources.empty() || sources.size() > 4 ||
      support::general_road_only())
    return std::nullopt;
  LiteralSubscriptKey key;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const auto* literal = sources[k]->inner.get_if<LatexNode::Literal>();
    if (literal == nullptr ||
        literal->literal.inner.get_if<ast::LiteralValue<ast::LatexPhase>::String>() != nullptr)
      return std::nullopt;
    key.indices[k] = &shared_literal_value_type(literal->literal.inner);
  }
  key.array = ctx.env.lookup(name->name);
  if (key.array == nullptr || !(*key.array)->is<Type::Tensor>()) return std::nullopt;
  key.count = static_cast<std::uint8_t>(sources.size());
  return key;
}

// Whether `known` holds the outcome of `key`; compared cell by cell: std::equal calls memcmp,
// for one to four pointers.
bool known_outcome_of(const TypingEnv::KnownSubscript& known, const LiteralSubscriptKey& key) {
  if (!known.array || known.array->get() != key.array->get() || known.count != key.count)
    return false;
  for (std::uint8_t k = 0; k < key.count; ++k)
    if (known.indices[k] != key.indices[k]->get()) return false;
  return true;
}

TypingEnv::KnownSubscript* known_subscript(TypingEnv& env, const LiteralSubscriptKey& key) {
  if (!env.known_subscripts) return nullptr;
  const auto matches = [&](const TypingEnv::KnownSubscript& known) {
    return known_outcome_of(known, key);
  };
  // The slot found last first: the subscripts of a loop's term (x[i] and x[i + 1]) find one.
  std::array<TypingEnv::KnownSubscript, 4>& slots = *env.known_subscripts;
  if (matches(slots[env.last_known_subscript])) return &slots[env.last_known_subscript];
  for (std::uint8_t k = 0; k < slots.size(); ++k) {
    if (k == env.last_known_subscript || !matches(slots[k])) continue;
    env.last_known_subscript = k;
    return &slots[k];
  }
  return nullptr;
}

void keep_known_subscript(TypingEnv& env, support::Symbol name, const LiteralSubscriptKey& key,
                          const SharedType& type, const ast::DictionaryRef& evidence) {
  if (!type->is<Type::Scalar>()) return;
  if (!env.known_subscripts) env.known_subscripts.emplace();
  TypingEnv::KnownSubscript& slot = (*env.known_subscripts)[env.next_known_subscript];
  env.next_known_subscript = (env.next_known_subscript + 1) % env.known_subscripts->size();
  std::array<const Type*, 4> indices{};
  for (std::uint8_t k = 0; k < key.count; ++k) indices[k] = key.indices[k]->get();
  slot = {*key.array, indices, key.count, type, evidence, std::nullopt, name, env.types};
}

// The subscript typed from a known outcome: its name typed as infer_free_var types it, in the
// declared cell the key found, and its literals as their own inference types them (neither can
// fail here: the name is declared, no argument is pending), the node given the outcome's type
// and evidence.
// The typed literals of a subscript's components, made where the typed subscript holds them (a
// part of ast::node_in_cell), each as infer_literal types a number under no argument, in the
// type cell the key read.
struct TypedIndexLiterals {
  const LiteralSubscriptKey& key;
  const ast::Located<ast::SubscriptItems<ast::LatexPhase>>& sources;

  operator ast::Located<ast::SubscriptItems<ast::TypedPhase>>() && {  // NOLINT(implicit)
    ast::Located<ast::SubscriptItems<ast::TypedPhase>> typed{{}, sources.src_span};
    typed.inner.reserve(sources.inner.size());
    for (std::size_t k = 0; k < sources.inner.size(); ++k) {
      const LatexExprRef& s = sources.inner[k];
      const auto& literal = *s->inner.get_if<LatexNode::Literal>();
      typed.inner.push_back(typed_literal(
          literal, support::Symbol(), {s->src_span, literal.literal.src_span, *key.indices[k]}));
    }
    return typed;
  }
};

// The typed name of a known subscript: the one typed at the last subscript served, when it
// names the same variable at the same span cell with the same LaTeX record (what typing it
// again would make), else a new one, kept for the next.
const ExprRef& typed_subscript_name(const LatexExprRef& source, TypingEnv::KnownSubscript& known) {
  const LatexNode::FVar& name = *source->inner.get_if<LatexNode::FVar>();
  if (known.typed_name) {
    const ExprRef& kept = *known.typed_name;
    const auto& kept_name = *kept->inner.get_if<Expr::FVar>();
    if (kept_name.name == name.name && kept->src_span.get_if() == source->src_span.get_if() &&
        ast::typed_ext_latex(kept_name.ext) == name.ext)
      return kept;
  }
  known.typed_name = ast::node_in_cell<Phase, Expr::FVar>(source->src_span, name.name,
                                                          TypeAnnotation{*known.array, name.ext});
  return *known.typed_name;
}

// Flattened: its literals' and node's cells are taken and filled in a few instructions each,
// which calls doubled.
[[gnu::flatten]] ExprRef subscript_of_known_outcome(const InferCtx& ctx,
                                                    const LatexNode::Subscript& node,
                                                    const LiteralSubscriptKey& key,
                                                    TypingEnv::KnownSubscript& known) {
  ExprRef body = typed_subscript_name(node.body, known);
  return ast::node_in_cell<Phase, Expr::Subscript>(
      ctx.span(), std::move(body), TypedIndexLiterals{key, node.subscripts},
      EvidenceAnnotation{*known.element, known.evidence, node.ext});
}

}  // namespace

ExprRef subscript_of_last_known(const InferCtx& ctx, const LatexNode::Subscript& node,
                                const LiteralSubscriptKey& key) {
  support::count_fast_road(support::FastRoad::kKnownSubscripts);
  return subscript_of_known_outcome(ctx, node, key,
                                    (*ctx.env.known_subscripts)[ctx.env.last_known_subscript]);
}

ExprRef infer_subscript(const InferCtx& ctx, const LatexNode::Subscript& node) {
  const std::optional<LiteralSubscriptKey> key = literal_subscript_key(ctx, node);
  if (key) {
    if (TypingEnv::KnownSubscript* known = known_subscript(ctx.env, *key);
        known != nullptr && support::fast_road(support::FastRoad::kKnownSubscripts))
      return subscript_of_known_outcome(ctx, node, *key, *known);
  }
  ExprRef body = raising::infer_type(ctx.env, node.body);
  const ast::SubscriptItems<ast::LatexPhase>& sources = node.subscripts.inner;
  ast::SubscriptItems<ast::TypedPhase> components;
  components.reserve(sources.size());
  for (const LatexExprRef& s : sources) components.push_back(raising::infer_type(ctx.env, s));
  SubscriptOutcome result =
      type_subscript(ctx.env, recorded_type(*body), components, ctx.span(), sources);
  SharedType type = supertype_step(ctx, SharedType(std::move(result.type)));
  ast::DictionaryRef evidence = ast::make_dictionary(std::move(result.evidence));
  if (key)
    keep_known_subscript(ctx.env, node.body->inner.get_if<LatexNode::FVar>()->name, *key, type,
                         evidence);
  return typed_node(
      Expr::Subscript{std::move(body),
                      ast::located(std::move(components), node.subscripts.src_span),
                      with_type_and_dictionary(std::move(type), std::move(evidence), node.ext)},
      ctx.span());
}

}  // namespace bq::typing
