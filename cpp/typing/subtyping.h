// The order on types: equivalence, the subtype comparison, joins (least common supertypes)
// and meets (greatest common subtypes). Types are compared after normalisation, never as
// written, and source spans never take part. Joins and meets are partial: an absent result
// is an ordinary answer that each caller turns into its own error or fallback.
//
// Every operation takes its arguments by reference and leaves them unchanged; the results
// share unchanged subtrees with the arguments. Each normalises its operands once and then
// works on normal forms, so the cost grows linearly with the size of the types; types and
// bound expressions of any depth are handled.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "typing/type_terms.h"

namespace bq::typing {

// Where a type stands against another; the values are the checker's signed bytes.
enum class TypeOrder : std::int8_t {
  Less = -1,      // a strict subtype of the other
  Equal = 0,      // equivalent
  Greater = 1,    // a strict supertype of the other
  Unordered = -2  // neither, or no join
};

// Whether a value of the first type is accepted where the second is expected: Less or Equal.
// No other reading of the comparison is used.
constexpr bool accepts(TypeOrder order) {
  return order == TypeOrder::Less || order == TypeOrder::Equal;
}

// Whether two types denote the same type (both normalised with the default steps). Empty
// literals and total dictionaries into Never are Never; a range of naturals below n and an
// element of the stream of n are one type; nested tensors equal flat ones. Symmetric, but not
// transitive through Never.
bool types_equivalent(const Type& a, const Type& b);

// a against b: Equal when equivalent; else by their join J: Greater when J is equivalent to
// a, Less when J is equivalent to b, Unordered otherwise or without a join.
TypeOrder compare_types(const Type& a, const Type& b);
// compare_types(a, b) is Less or Equal.
bool is_subtype(const Type& a, const Type& b);

// The orders compare_types found for the last few pairs of types, kept across a run of
// typings that compare the same pairs again (the definitions of one problem, each checking its
// subscripts against the same axes): while a TypeOrderMemoScope over it is open on a thread,
// compare_types answers a pair equal to one it holds without normalising either type.
class TypeOrderMemo {
 public:
  const TypeOrder* find(const Type& a, const Type& b) const;
  void keep(const Type& a, const Type& b, TypeOrder order);

 private:
  struct Entry {
    Type a;
    Type b;
    TypeOrder order;
  };
  static constexpr std::size_t kEntries = 32;
  std::vector<Entry> entries_;
  std::size_t next_ = 0;  // the entry the next pair replaces once all are taken
};

class TypeOrderMemoScope {
 public:
  explicit TypeOrderMemoScope(TypeOrderMemo& memo);
  ~TypeOrderMemoScope();
  TypeOrderMemoScope(const TypeOrderMemoScope&) = delete;
  TypeOrderMemoScope& operator=(const TypeOrderMemoScope&) = delete;

 private:
  TypeOrderMemo* outer_;
};

// The least common supertype. Never with t is t (an element of a set with Never is the set's
// element type); two ranges of naturals are bounded by the `max` of their bounds; element
// types of two sets join to the element type of their `||`; function domains and dictionary
// keys meet.
std::optional<Type> join_types(const Type& a, const Type& b);
// The join of the two inner types, without span.
std::optional<TypeRef> join_type_pair(const TypeRef& a, const TypeRef& b);
// Pairwise in order; absent for different lengths or the first pair without a join.
std::optional<std::vector<TypeRef>> join_type_lists(const std::vector<TypeRef>& a,
                                                    const std::vector<TypeRef>& b);
// Shapes merged leniently (an axis inferred from data takes the other's), elements joined.
std::optional<TensorSpec> join_array_specs(const TensorSpec& a, const TensorSpec& b);
std::optional<JaggedSpec> join_array_specs(const JaggedSpec& a, const JaggedSpec& b);

// The greatest common subtype. Never with anything but an element of a set is Never; two
// ranges are bounded by the `min` of their bounds; function domains and dictionary keys join;
// a component without a meet becomes Never where the type allows it (array and stream
// elements, codomains, comparison sides, dictionary values), and makes the meet absent
// elsewhere (tuple components, shapes, domains, keys).
std::optional<Type> meet_types(const Type& a, const Type& b);
// The meet of the two inner types, without span.
std::optional<TypeRef> meet_type_pair(const TypeRef& a, const TypeRef& b);
std::optional<std::vector<TypeRef>> meet_type_lists(const std::vector<TypeRef>& a,
                                                    const std::vector<TypeRef>& b);
// Shapes unified strictly (equal lengths, equivalent entries), elements met (Never if none).
std::optional<TensorSpec> meet_array_specs(const TensorSpec& a, const TensorSpec& b);
std::optional<JaggedSpec> meet_array_specs(const JaggedSpec& a, const JaggedSpec& b);

// The join of two scalar kinds is the later in Binary < Natural < Integer < Float
// (ast::join_scalar_kinds); the meet is the earlier.
constexpr ast::ScalarKind meet_scalar_kinds(ast::ScalarKind a, ast::ScalarKind b) {
  return a < b ? a : b;
}

}  // namespace bq::typing
