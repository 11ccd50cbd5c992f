// Type equivalence on normal forms, and the subtype comparison derived from the join.
#include <algorithm>
#include <optional>
#include <span>

#include "ast/deep_recursion.h"
#include "ast/dictionary.h"
#include "ast/stream_dict.h"
#include "support/interrupt.h"
#include "typing/subtyping/normal_form.h"

namespace bq::typing {
namespace {}  // namespace

namespace detail {
namespace {

// A type is equivalent to itself: a shared cell needs no walk.
bool equivalent_refs(const TypeRef& a, const TypeRef& b) {
  return a.same_cell(b) || equivalent_normal(a->inner, b->inner);
}

// Expressions embedded in types carry recorded types that no traversal entered.
bool recorded_types_equivalent(const ExprRef& a, const ExprRef& b) {
  return types_equivalent(recorded_type(*a), recorded_type(*b));
}

// A set written as the conversion of a stream into a stream is that stream.
const ExprRef& unwrap_stream_conversions(const ExprRef& set) {
  const ExprRef* current = &set;
  // Peels one conversion per turn: a stream converted twice, both times with `Stream` evidence,
  // gives the stream itself. A conversion with other evidence, or with an annotation that has no
  // dictionary, ends the walk and stays part of the set.
  while (const auto* to_stream = (*current)->inner.get_if<Expr::ToStream>()) {
    const auto* annotated = std::get_if<ast::WithTypeAndDictionary>(&to_stream->ext);
    if (annotated == nullptr) break;
    const auto* evidence = ast::dictionary_record<ast::ToStreamDict>(annotated->dictionary);
    if (evidence == nullptr || !std::holds_alternative<ast::ToStreamDict::Stream>(evidence->node))
      break;
    current = &to_stream->operand;
  }
  return *current;
}

// The flat shape and innermost element of nested arrays of one kind.
template <class Node>
void flatten(const Type& type, std::vector<const DimSpec*>& shape, const Type*& element) {
  // A tensor of shape [p, q] whose element is a tensor of shape [r] gives [p, q, r] and the inner
  // element. The walk stops at an array of the other kind, so a jagged array inside a tensor stays
  // an element. The pointers collected refer into `type`, which must outlive them.
  const Type* current = &type;
  while (const auto* array = current->get_if<Node>()) {
    for (const DimSpec& dim : array->spec.shape) shape.push_back(&dim);
    current = &array->spec.element->inner;
  }
  element = current;
}

template <class Node>
bool arrays_equivalent(const Type& a, const Type& b) {
  std::vector<const DimSpec*> shape_a, shape_b;
  const Type* element_a = nullptr;
  const Type* element_b = nullptr;
  flatten<Node>(a, shape_a, element_a);
  flatten<Node>(b, shape_b, element_b);
  if (shape_a.size() != shape_b.size()) return false;
  for (std::size_t i = 0; i < shape_a.size(); ++i) {
    const DimSpec& x = *shape_a[i];
    const DimSpec& y = *shape_b[i];
    if (x.is_inferred() != y.is_inferred()) return false;
    if (!x.is_inferred() && !equivalent_refs(*x.specified, *y.specified)) return false;
  }
  return equivalent_normal(*element_a, *element_b);
}

bool is_bottom(const Type& type) { return type.is<Type::Bottom>(); }

// Never against a type other than Never.
bool equivalent_to_bottom(const Type& other) {
  if (const auto* literal = other.get_if<Type::LiteralString>())
    return literal->variants.inner.empty();
  if (const auto* dict = other.get_if<Type::TotalDict>()) {
    // The value may itself be equivalent to Never: a total dictionary from K to a total dictionary
    // from L to Never is Never, provided neither K nor L is. With a key equivalent to Never the
    // answer is false, whatever the values.
    return !equivalent_normal(dict->key->inner, bottom_type()) &&
           equivalent_normal(dict->value->inner, bottom_type());
  }
  return false;
}

bool range_equals_element_of(const Type::RangeNat& range, const Type::ElementOf& element_of) {
  // The normalising step rewrites such an element only when n's recorded type is at most the
  // static natural, so this pair can still turn up in normal forms. Unlike for two ranges, no
  // separate check of recorded types is made.
  const auto* to_stream = element_of.set->inner.get_if<Expr::ToStream>();
  return to_stream != nullptr && range.upper_bound->inner == to_stream->operand->inner;
}

bool pair_equivalent(const TypeRef& a1, const TypeRef& a2, const TypeRef& b1, const TypeRef& b2) {
  return equivalent_refs(a1, b1) && equivalent_refs(a2, b2);
}

}  // namespace

bool equivalent_normal(const Type& a, const Type& b) {
  ast::RecursionStep step;
  // The order of the cases matters. Never, and a range against an element, can be equivalent to a
  // type with another tag, so they come before the tag comparison; after it both sides hold the
  // same variant and `get_if` below cannot give null. Both arguments must already be normalised.
  if (is_bottom(a)) return is_bottom(b) || equivalent_to_bottom(b);
  if (is_bottom(b)) return equivalent_to_bottom(a);
  if (const auto* range = a.get_if<Type::RangeNat>()) {
    if (const auto* other = b.get_if<Type::RangeNat>()) {
      return recorded_types_equivalent(range->upper_bound, other->upper_bound) &&
             range->upper_bound->inner == other->upper_bound->inner;
    }
    if (const auto* element_of = b.get_if<Type::ElementOf>())
      return range_equals_element_of(*range, *element_of);
    return false;
  }
  if (const auto* element_of = a.get_if<Type::ElementOf>()) {
    if (const auto* range = b.get_if<Type::RangeNat>())
      return range_equals_element_of(*range, *element_of);
    if (const auto* other = b.get_if<Type::ElementOf>()) {
      // Unwrapping both sides first makes an element of a stream and an element of that stream
      // converted to a stream the same type.
      const ExprRef& s1 = unwrap_stream_conversions(element_of->set);
      const ExprRef& s2 = unwrap_stream_conversions(other->set);
      return recorded_types_equivalent(s1, s2) && s1->inner == s2->inner;
    }
    return false;
  }
  if (a.tag() != b.tag()) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using N = std::decay_t<decltype(x)>;
        const N& y = *b.get_if<N>();
        if constexpr (std::is_same_v<N, Type::LiteralString>) {
          const ast::Variants& vx = x.variants.inner;
          const ast::Variants& vy = y.variants.inner;
          // With equal sizes, finding each name of one set in the other is enough, which rests on
          // names not repeating within a set; the order of listing plays no part.
          if (vx.size() != vy.size()) return false;
          if (ast::listed_alike(vx, vy)) return true;  // one set shared, often
          support::InterruptCountdown countdown;
          for (support::Symbol name : vx) {
            countdown.tick();
            if (!vy.contains(name)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<N, Type::CategoryLabel>) {
          return x.name.inner == y.name.inner;
        } else if constexpr (std::is_same_v<N, Type::Scalar>) {
          return x.mode == y.mode && x.kind == y.kind;
        } else if constexpr (std::is_same_v<N, Type::Tensor> || std::is_same_v<N, Type::Jagged>) {
          return arrays_equivalent<N>(a, b);
        } else if constexpr (std::is_same_v<N, Type::Tuple>) {
          if (x.components.size() != y.components.size()) return false;
          for (std::size_t i = 0; i < x.components.size(); ++i)
            if (!equivalent_refs(x.components[i], y.components[i])) return false;
          return true;
        } else if constexpr (std::is_same_v<N, Type::Stream>) {
          return equivalent_refs(x.element, y.element);
        } else if constexpr (std::is_same_v<N, Type::Arrow>) {
          return pair_equivalent(x.domain, x.codomain, y.domain, y.codomain);
        } else if constexpr (std::is_same_v<N, Type::Comparison>) {
          return pair_equivalent(x.lhs, x.rhs, y.lhs, y.rhs);
        } else if constexpr (std::is_same_v<N, Type::PartialDict> ||
                             std::is_same_v<N, Type::TotalDict>) {
          return pair_equivalent(x.key, x.value, y.key, y.value);
        } else {
          return true;  // Bool, String, Slice
        }
      },
      a.node);
}

std::optional<Type> on_join_meet_forms(const Type& a, const Type& b, NormalCombiner combine) {
  // `combine` may rely on both operands being in the form of the join and meet steps, and it runs
  // inside the guard too. Those steps leave an element of ToStream(n) as an element and do not
  // make it a range.
  return ast::run_guarded([&] {
    const TypeRef na = normalize_everywhere(unlocated(a), join_meet_steps());
    const TypeRef nb = normalize_everywhere(unlocated(b), join_meet_steps());
    return inner_of(combine(na, nb));
  });
}

std::optional<Type> inner_of(const std::optional<TypeRef>& result) {
  if (!result) return std::nullopt;
  return (*result)->inner;
}

namespace {

// Whether `node` holds exactly the children (the same cells) and values of `operand`.
bool holds_same_parts(const Type& node, const Type& operand) {
  // Children are compared as cells, not by content, so their depth adds no cost. Answering false
  // for children of equal content does no harm: `settle` then keeps the newly built type.
  if (node.tag() != operand.tag()) return false;
  const auto same = [](const TypeRef& x, const TypeRef& y) { return x.same_cell(y); };
  return std::visit(
      [&](const auto& x) -> bool {
        using N = std::decay_t<decltype(x)>;
        const N& y = *operand.get_if<N>();
        if constexpr (std::is_same_v<N, Type::Tuple>) {
          return std::ranges::equal(x.components, y.components, same);
        } else if constexpr (std::is_same_v<N, Type::Stream>) {
          return same(x.element, y.element);
        } else if constexpr (std::is_same_v<N, Type::Arrow>) {
          return same(x.domain, y.domain) && same(x.codomain, y.codomain);
        } else if constexpr (std::is_same_v<N, Type::Comparison>) {
          return same(x.lhs, y.lhs) && same(x.rhs, y.rhs);
        } else if constexpr (std::is_same_v<N, Type::PartialDict> ||
                             std::is_same_v<N, Type::TotalDict>) {
          return same(x.key, y.key) && same(x.value, y.value);
        } else if constexpr (std::is_same_v<N, Type::Tensor> || std::is_same_v<N, Type::Jagged>) {
          return same(x.spec.element, y.spec.element) &&
                 std::ranges::equal(x.spec.shape, y.spec.shape,
                                    [&](const DimSpec& d, const DimSpec& e) {
                                      if (d.is_inferred() || e.is_inferred())
                                        return d.is_inferred() && e.is_inferred();
                                      return same(*d.specified, *e.specified);
                                    });
        } else if constexpr (std::is_same_v<N, Type::RangeNat>) {
          return x.upper_bound.same_cell(y.upper_bound);
        } else if constexpr (std::is_same_v<N, Type::ElementOf>) {
          return x.set.same_cell(y.set);
        } else {
          return x == y;  // leaves: scalars, literals (in order), labels (names), units
        }
      },
      node.node);
}

// An operand as a result: without span.
TypeRef spanless(const TypeRef& operand) {
  // Handing back the operand's own cell when it has no span keeps `same_cell` true for later
  // checks.
  return operand->src_span.is_none() ? operand : unlocated(operand->inner);
}

}  // namespace

// Gives back an operand's cell in place of a new one with the same parts, so that callers can
// recognise the operand by `same_cell` and its subtree stays shared. `a` is tried first, so it is
// the one returned when both fit. An absent result stays absent.
std::optional<TypeRef> settle(std::optional<Type> result, const TypeRef& a, const TypeRef& b) {
  if (!result) return std::nullopt;
  if (holds_same_parts(*result, a->inner)) return spanless(a);
  if (holds_same_parts(*result, b->inner)) return spanless(b);
  return unlocated(std::move(*result));
}

std::optional<TypeRef> unlocated_result(std::optional<Type> type) {
  if (!type) return std::nullopt;
  return unlocated(std::move(*type));
}

bool same_expression(const ExprRef& a, const ExprRef& b) {
  return a.same_cell(b) || a->inner == b->inner;
}

}  // namespace detail

bool types_equivalent(const Type& a, const Type& b) {
  return ast::run_guarded([&] {
    const Type na = detail::normalize_everywhere(a, default_steps());
    const Type nb = detail::normalize_everywhere(b, default_steps());
    return detail::equivalent_normal(na, nb);
  });
}

namespace {

// The memo of the innermost open scope on this thread, or null when none is open; a borrowed
// pointer that `TypeOrderMemoScope` sets and restores.
thread_local TypeOrderMemo* open_type_order_memo = nullptr;

// Two sets of string literals are ordered by inclusion; asked of one key against a variable's
// many keys, this looks the key up where the general order would copy the keys to join them.
std::optional<TypeOrder> literal_string_order(const Type& a, const Type& b) {
  const auto* la = a.get_if<Type::LiteralString>();
  const auto* lb = b.get_if<Type::LiteralString>();
  if (la == nullptr || lb == nullptr) return std::nullopt;
  const ast::Variants& va = la->variants.inner;
  const ast::Variants& vb = lb->variants.inner;
  if (ast::listed_alike(va, vb)) return TypeOrder::Equal;
  const bool a_smaller = va.size() <= vb.size();
  const ast::Variants& small = a_smaller ? va : vb;
  const ast::Variants& large = a_smaller ? vb : va;
  support::InterruptCountdown countdown;
  // Looks the smaller set up in the larger. For {x} against {x, y}, x is found, the sizes 1 and 2
  // differ and `a` is the smaller, so the answer is Less; {x, z} against {x, y} stops at z with
  // Unordered. An empty set needs no lookup and is Less than a set with names.
  for (support::Symbol name : small) {
    countdown.tick();
    if (!large.contains(name)) return TypeOrder::Unordered;
  }
  if (va.size() == vb.size()) return TypeOrder::Equal;
  return a_smaller ? TypeOrder::Less : TypeOrder::Greater;
}

TypeOrder compare_unequal_types(const Type& a, const Type& b) {
  if (std::optional<TypeOrder> order = literal_string_order(a, b)) return *order;
  return ast::run_guarded([&] {
    // The cells are made once, so that `join_form` can tell by `same_cell` whether the default
    // steps changed anything.
    const TypeRef ua = unlocated(a);
    const TypeRef ub = unlocated(b);
    const TypeRef na = detail::normalize_everywhere(ua, default_steps());
    const TypeRef nb = detail::normalize_everywhere(ub, default_steps());
    if (detail::equivalent_normal(na->inner, nb->inner)) return TypeOrder::Equal;
    // A type that no default step changes is in normal form under the join steps too (they
    // are a subset), so the join can start from it as it is.
    const auto join_form = [](const TypeRef& original, const TypeRef& normal) {
      // A changed type is normalised afresh from the original, because the default steps also turn
      // elements of ToStream(n) into ranges, which the join steps leave alone.
      return normal.same_cell(original) ? original
                                        : detail::normalize_everywhere(original, join_meet_steps());
    };
    const std::optional<TypeRef> join = detail::join_normal(join_form(ua, na), join_form(ub, nb));
    if (!join) return TypeOrder::Unordered;
    // `na` and `nb` are in default form, so the join has to be brought to that form before it is
    // compared with them.
    const TypeRef nj = detail::normalize_everywhere(*join, default_steps());
    // For static Binary against static Natural the join is Natural: not equivalent to `na`, but
    // equivalent to `nb`, so the answer is Less. Greater is tested first and wins if the join
    // matches both.
    if (detail::equivalent_normal(nj->inner, na->inner)) return TypeOrder::Greater;
    if (nj.same_cell(nb) || detail::equivalent_normal(nj->inner, nb->inner)) return TypeOrder::Less;
    return TypeOrder::Unordered;
  });
}

}  // namespace

TypeOrder compare_types(const Type& a, const Type& b) {
  // Types written alike are equivalent: a subscript checked against its own dimension's type
  // meets that most often, and normalising both costs far more than comparing them.
  if (ast::run_guarded([&] { return a == b; })) return TypeOrder::Equal;
  TypeOrderMemo* memo = open_type_order_memo;
  // Looked up after the `==` test, so pairs written alike never take up an entry. The order is
  // copied out at once, since the pointer leads into the memo and a later `keep` may move or
  // overwrite the entry.
  if (memo != nullptr)
    if (const TypeOrder* known = memo->find(a, b)) return *known;
  const TypeOrder order = compare_unequal_types(a, b);
  if (memo != nullptr) memo->keep(a, b, order);
  return order;
}

namespace {

// Whether a kept type is the one asked about: one set's elements (the same expression cell)
// or types written alike. An element of a list of 10^6 labels written in the model has such a
// type, and comparing its list element by element cost more than typing the subscript.
bool same_asked_type(const Type& kept, const Type& asked) {
  const auto* kept_element = kept.get_if<Type::ElementOf>();
  const auto* asked_element = asked.get_if<Type::ElementOf>();
  if (kept_element != nullptr && asked_element != nullptr &&
      kept_element->set.same_cell(asked_element->set))
    return true;
  return kept == asked;
}

}  // namespace

const TypeOrder* TypeOrderMemo::find(const Type& a, const Type& b) const {
  return ast::run_guarded([&]() -> const TypeOrder* {
    // Scans at most 32 entries and matches them in the order asked: an entry for (a, b) does not
    // answer (b, a), whose order may differ.
    for (const Entry& entry : entries_)
      if (same_asked_type(entry.a, a) && same_asked_type(entry.b, b)) return &entry.order;
    return nullptr;
  });
}

void TypeOrderMemo::keep(const Type& a, const Type& b, TypeOrder order) {
  // Fills 32 entries, then overwrites them in turn: the 33rd pair replaces entry 0, the 34th entry
  // 1, and after entry 31 `next_` is back at 0. Repeats are not looked for here; `compare_types`
  // calls this after `find` has missed.
  if (entries_.size() < kEntries) {
    entries_.push_back(Entry{a, b, order});
    return;
  }
  entries_[next_] = Entry{a, b, order};
  next_ = (next_ + 1) % kEntries;
}

// The initialiser saves the memo open so far before the body replaces it, which lets scopes nest.
// The memo is held by pointer and must outlive the scope.
TypeOrderMemoScope::TypeOrderMemoScope(TypeOrderMemo& memo) : outer_(open_type_order_memo) {
  open_type_order_memo = &memo;
}

// Scopes must close in reverse order of opening, on the thread that opened them, or the wrong memo
// would be put back.
TypeOrderMemoScope::~TypeOrderMemoScope() { open_type_order_memo = outer_; }

bool is_subtype(const Type& a, const Type& b) { return accepts(compare_types(a, b)); }

}  // namespace bq::typing
