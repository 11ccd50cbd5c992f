// Span-blind structural hashing, shared by the library's .cpp files (not a public header).
// It follows the fields that equality compares: spans, name hints and the order of dict
// entries never enter a hash.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "ast/deep_recursion.h"
#include "ast/expr.h"
#include "ast/term_sum.h"
#include "ast/term_sum_hash.h"
#include "ast/text_list.h"
#include "ast/type.h"
#include "support/internal_error.h"

namespace bq::ast::detail {

inline void hash_combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
concept HasFields = requires(const T& v) {
  v.fields();
};
template <class T>
concept HasNode = requires(const T& v) {
  v.node.index();
};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T, std::size_t N>
struct IsVector<SmallList<T, N>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsLocated : std::false_type {};
template <class T>
struct IsLocated<Located<T>> : std::true_type {};
template <class T>
struct IsRc : std::false_type {};
template <class T>
struct IsRc<Rc<T>> : std::true_type {};
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... T>
struct IsVariant<std::variant<T...>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class P>
std::size_t hash_dict_entries(const DictEntries<P>& entries);

// The position of `T` among the alternatives of a variant: the seed of a node's hash.
template <class T, class V>
struct AlternativeIndex;
template <class T, class... Ts>
struct AlternativeIndex<T, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    std::size_t index = 0;
    (void)((std::is_same_v<T, Ts> ? true : (++index, false)) || ...);
    return index;
  }();
};

// A field already hashed: a subtree whose hash is known, in the place of the subtree, when a
// node is hashed from its parts without being built (term_sum_hash.cpp).
struct KnownHash {
  std::size_t value;
};

// The recursive trees, whose hashes tree_impl.h compiles per phase (hash_tree_level).
template <class U>
concept IsTree = std::is_same_v<U, AstExpr<LatexPhase>> || std::is_same_v<U, AstExpr<TypedPhase>> ||
    std::is_same_v<U, AstExpr<PlainPhase>> || std::is_same_v<U, Type<LatexPhase>> ||
    std::is_same_v<U, Type<TypedPhase>> || std::is_same_v<U, Type<PlainPhase>>;

// A sequence hashes as its size and the hashes of its elements, or of a sample of them spread
// evenly over a long one (equal sequences sample alike, and equality decides the rest): a type
// that holds a list of a million literals is hashed at every lookup of the type.
constexpr std::size_t kHashedElements = 64;
template <class HashAt>
std::size_t hash_sample(std::size_t size, HashAt&& hash_at) {
  std::size_t seed = size;
  if (size <= kHashedElements) {
    for (std::size_t i = 0; i < size; ++i) hash_combine(seed, hash_at(i));
    return seed;
  }
  for (std::size_t k = 0; k < kHashedElements; ++k)
    hash_combine(seed, hash_at(k * (size - 1) / (kHashedElements - 1)));
  return seed;
}

template <class T>
std::size_t hash_field(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, KnownHash>) {
    return v.value;
  } else if constexpr (std::is_same_v<U, double>) {
    return std::hash<double>{}(v + 0.0);  // 0.0 and -0.0 are equal, so hash alike
  } else if constexpr (std::is_same_v<U, bool> || std::is_integral_v<U> || std::is_enum_v<U>) {
    return std::hash<U>{}(v);
  } else if constexpr (std::is_same_v<U, std::string>) {
    return std::hash<std::string>{}(v);
  } else if constexpr (std::is_same_v<U, LiteralText>) {
    return std::hash<std::string>{}(v.str());
  } else if constexpr (std::is_same_v<U, support::Symbol>) {
    return std::hash<support::Symbol>{}(v);
  } else if constexpr (IsLocated<U>::value) {
    return hash_field(v.inner);
  } else if constexpr (IsRc<U>::value) {
    return hash_field(*v);
  } else if constexpr (IsOptional<U>::value) {
    return v.has_value() ? hash_field(*v) * 31 + 1 : 0;
  } else if constexpr (IsVector<U>::value) {
    return hash_sample(v.size(), [&](std::size_t i) { return hash_field(v[i]); });
  } else if constexpr (IsPair<U>::value) {
    std::size_t seed = hash_field(v.first);
    hash_combine(seed, hash_field(v.second));
    return seed;
  } else if constexpr (IsTuple<U>::value) {
    std::size_t seed = std::tuple_size_v<U>;
    std::apply([&](const auto&... f) { (hash_combine(seed, hash_field(f)), ...); }, v);
    return seed;
  } else if constexpr (IsVariant<U>::value) {
    std::size_t seed = v.index();
    std::visit([&](const auto& alt) { hash_combine(seed, hash_field(alt)); }, v);
    return seed;
  } else if constexpr (IsTree<U>) {
    // Compiled once a phase (tree_<phase>.cpp): the files that hash a field holding a tree
    // call it rather than instantiate every node kind's hash again.
    return hash_value(v);
  } else if constexpr (requires { v.sum->records; }) {
    // Never reached: AstExpr hashes a compact sum from its records below.
    support::throw_internal_error("hashing a compact sum's record");
  } else if constexpr (requires { v.texts->texts; }) {
    // Never reached: AstExpr hashes a compact list of texts above.
    support::throw_internal_error("hashing a compact list's texts");
  } else if constexpr (HasFields<U>) {
    return hash_field(v.fields());
  } else if constexpr (HasNode<U>) {
    return hash_field(v.node);
  } else if constexpr (std::is_same_v<U, LaTeXMetadata>) {
    return hash_value(v);
  } else if constexpr (std::is_same_v<U, WithType>) {
    std::size_t seed = hash_field(v.type_);
    hash_combine(seed, hash_value(v.inner));
    return seed;
  } else if constexpr (std::is_same_v<U, TypedValueExt>) {
    // As the TypedExt holding it (its first alternative) hashes.
    std::size_t seed = 0;
    hash_combine(seed, hash_field(static_cast<const WithType&>(v)));
    return seed;
  } else if constexpr (std::is_same_v<U, WithTypeAndDictionary>) {
    std::size_t seed = hash_field(v.type_);
    hash_combine(seed, v.dictionary ? v.dictionary->hash() : 0);
    hash_combine(seed, hash_value(v.inner));
    return seed;
  } else if constexpr (std::is_same_v<U, NoExt> || std::is_same_v<U, UnaryLogicalOp>) {
    return 0;
  } else if constexpr (std::is_same_v<U, BoundVar>) {
    std::size_t seed = v.binder_index;
    hash_combine(seed, v.var_offset);
    return seed;
  } else if constexpr (std::is_same_v<U, ShapeOp>) {
    std::size_t seed = static_cast<std::size_t>(v.kind());
    if (v.is_len_at()) hash_combine(seed, v.axis().inner);
    return seed;
  } else if constexpr (std::is_same_v<U, Variants>) {
    const std::span<const support::Symbol> names = v.names();  // as the vector of them hashes
    return hash_sample(names.size(), [&](std::size_t i) { return hash_field(names[i]); });
  } else if constexpr (std::is_same_v<U, DictEntries<LatexPhase>> ||
                       std::is_same_v<U, DictEntries<TypedPhase>> ||
                       std::is_same_v<U, DictEntries<PlainPhase>>) {
    return hash_dict_entries(v);
  } else {
    static_assert(sizeof(U) == 0, "no span-blind hash for this field type");
  }
}

// One level of a recursive tree, a step of a depth-guarded traversal: only tree_impl.h's
// hash_value calls it.
template <class U>
requires IsTree<U> std::size_t hash_tree_level(const U& v) {
  return run_guarded([&] {
    RecursionStep step;
    if constexpr (requires { typename U::TermSum; }) {
      // A compact sum hashes as the tree it stands for, made from its records.
      if (const auto* sum = std::get_if<typename U::TermSum>(&v.node))
        return hash_term_sum<typename U::Phase>(*sum);
    }
    if constexpr (requires { typename U::TextList; }) {
      // So does a compact list of texts, without being written out.
      if (const auto* list = std::get_if<typename U::TextList>(&v.node))
        return hash_text_list<typename U::Phase>(*list);
    }
    return hash_field(v.node);
  });
}

// Entries enter the hash without their order (equality ignores it).
template <class P>
std::size_t hash_dict_entries(const DictEntries<P>& entries) {
  std::size_t sum = entries.size();
  for (const auto& [key, value] : entries) {
    std::size_t h = hash_field(key);
    hash_combine(h, hash_field(value));
    sum += h;
  }
  return sum;
}

}  // namespace bq::ast::detail
