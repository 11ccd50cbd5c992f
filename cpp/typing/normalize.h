// Normalisation of types by rewrite steps. Several spellings mean one type to the checker: a
// range of naturals below the constant 2 is `binary`, an element of the stream of the first n
// naturals is a range of naturals below n, an element of the labels of a category label is
// that label. A step rewrites the root of a type; `normalize_type` applies a list of steps to
// every node, children before parents, each node until no step changes it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "typing/type_terms.h"

namespace bq::typing {

// One rewrite step: looks at the root of `type` only, and either leaves it untouched and
// answers false, or replaces it and answers true. Steps hold no state.
class TypeTransform {
 public:
  virtual ~TypeTransform() = default;
  virtual bool transform(Type& type) const = 0;
  // Whether the step can change a type whose root variant has this tag (a filter that spares
  // the traversal copying nodes no step looks at).
  virtual bool may_apply(std::size_t tag) const { return true; }
};

// A list of steps in list order. Within one pass at a node the steps run from the last of the
// list to the first.
using TypeTransformList = std::span<const TypeTransform* const>;

// The five steps (shared, stateless objects).
// RangeNat whose bound evaluates to 2 (eval_const_int_expr): static binary.
const TypeTransform& range_nat_two_to_binary();
// ElementOf over ToStream(n), n's recorded type at most the static natural: RangeNat(n).
const TypeTransform& element_of_range_to_range_nat();
// ElementOf over the labels of a category label: that CategoryLabel (name without span).
const TypeTransform& element_of_label_set_to_label();
// Any RangeNat: static natural.
const TypeTransform& range_nat_to_natural();
// Any ElementOf: the element type of its set's stream type (without the element's span).
const TypeTransform& element_of_set_to_element();

// range_nat_two_to_binary, element_of_range_to_range_nat, element_of_label_set_to_label:
// equivalence and the operator rules.
TypeTransformList default_steps();
// range_nat_two_to_binary, element_of_label_set_to_label: join and meet.
TypeTransformList join_meet_steps();
// range_nat_to_natural, element_of_set_to_element, element_of_range_to_range_nat,
// element_of_label_set_to_label: dictionary keys under a subscript (every range a natural).
TypeTransformList subscript_steps();

// The normal form of `type` under `steps`. Children normalised (a tuple's components in
// order, a stream's element, an arrow's domain then codomain, a comparison's sides, a
// dictionary's key then value) before the steps run at the node; array specs and the
// expressions of RangeNat and ElementOf are not entered, and a node put in place by a step is
// revisited at its root only. Spans stay where they are. Never fails; any depth.
Type normalize_type(Type type, TypeTransformList steps);
// The same for a located type; shares every subtree that no step changed.
TypeRef normalize_located_type(const TypeRef& type, TypeTransformList steps);
// normalize_type of a copy with the default list.
Type normalize_type_default(const Type& type);
// The same without the copy: `type` itself when no step changes it (a scalar, most often),
// else the normal form, kept in `changed`.
const Type& normal_form_default(const Type& type, std::optional<Type>& changed);

// The bodies of element_of_set_to_element and element_of_range_to_range_nat, for the
// operator rules' retry with an element of a set replaced by the set's element type.
bool resolve_element_of_set(Type& type);
bool resolve_element_of_range(Type& type);

}  // namespace bq::typing
