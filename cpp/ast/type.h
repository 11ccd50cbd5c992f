// Type terms of the model language, generic over the phase of the expression tree
// (a RangeNat or ElementOf type embeds an expression of the same phase).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <variant>
#include <vector>

#include "ast/leaf.h"
#include "ast/located.h"
#include "ast/phase.h"
#include "ast/rc.h"
#include "support/interner.h"
#include "support/ordered_set.h"

namespace bq::ast {

template <class P>
struct AstExpr;

template <class P>
using TypeRef = Rc<Located<Type<P>>>;
template <class P>
using ExprRef = Rc<Located<AstExpr<P>>>;

// An insertion-ordered set of interned names (the names of a LiteralString type).
// The order is significant for equality. Copies share one set until one of them inserts: the
// type of a list of 10^6 strings is copied with every typed node and every type built from it,
// and a copy of the names each time made such a list cost gigabytes and seconds. Each string
// of such a list has a type of its own, of one name: one name is kept in place, and a few are
// searched in order, without a hash index.
class Variants {
 public:
  Variants() = default;
  // Keeps the first occurrence of each name.
  explicit Variants(const std::vector<support::Symbol>& names);

  // Adds a name at the end unless present; returns whether it was added.
  bool insert(support::Symbol name);
  // insert of each name in order, polling for Ctrl-C; a large set's index is looked up a few
  // names ahead, so that its cache misses overlap.
  void insert_all(std::span<const support::Symbol> names);
  void reserve(std::size_t n) {
    if (n > 1) writable().reserve(n);
  }
  bool contains(support::Symbol name) const {
    return names_ ? names_->contains(name) : single_.valid() && single_ == name;
  }
  std::size_t size() const { return names_ ? names_->keys.size() : single_.valid() ? 1 : 0; }
  bool empty() const { return size() == 0; }
  std::span<const support::Symbol> names() const;
  auto begin() const { return names().begin(); }
  auto end() const { return names().end(); }

  // Two sets shared by copies are equal at once; others name by name, polling for Ctrl-C.
  friend bool operator==(const Variants& a, const Variants& b) {
    return (a.names_ != nullptr && a.names_ == b.names_) ||
           (a.size() == b.size() && equal_names(a, b));
  }

 private:
  struct Names {
    // Sets of at most this many names have no index.
    static constexpr std::size_t kSearchedInOrder = 8;
    // Sets made of at least this many distinct names are indexed at once.
    static constexpr std::size_t kIndexedAtOnce = std::size_t{1} << 16;

    std::vector<support::Symbol> keys;
    support::HashIndex index;  // of every key once there are more than kSearchedInOrder

    bool contains(support::Symbol name) const;
    bool insert(support::Symbol name);
    void insert_all(std::span<const support::Symbol> names);
    void reserve(std::size_t n);
  };
  static bool equal_names(const Variants& a, const Variants& b);
  // The set to insert into: this copy's own, copied first if another copy shares it, and
  // holding the name kept in place.
  Names& writable() {
    if (!names_ || names_.use_count() != 1) unshare();
    return *names_;
  }
  void unshare();

  std::shared_ptr<Names> names_;
  support::Symbol single_;  // the only name while there is no set
};

// Whether two sets list the same names in the same or in the reverse order (a list's literal
// type gathers its names from its last element): equal sets shown by a walk over both, without a
// lookup of each name.
bool listed_alike(const Variants& a, const Variants& b);

// One axis of a shape: InferredFromData (no type) or Specified with a located type.
template <class P>
struct DimSpec {
  std::optional<TypeRef<P>> specified;

  static DimSpec inferred_from_data() { return DimSpec{}; }
  static DimSpec of(TypeRef<P> type) { return DimSpec{std::move(type)}; }
  bool is_inferred() const { return !specified.has_value(); }

  bool operator==(const DimSpec&) const = default;
  auto fields() const { return std::tie(specified); }
};

// Shape (first axis first; empty for a 0-dimensional array) and element type.
template <class P>
struct TensorSpec {
  std::vector<DimSpec<P>> shape;
  TypeRef<P> element;

  bool operator==(const TensorSpec&) const = default;
  auto fields() const { return std::tie(shape, element); }
};

template <class P>
struct JaggedSpec {
  std::vector<DimSpec<P>> shape;
  TypeRef<P> element;

  bool operator==(const JaggedSpec&) const = default;
  auto fields() const { return std::tie(shape, element); }
};

template <class P>
struct Type {
  struct Bool {
    bool operator==(const Bool&) const = default;
    auto fields() const { return std::tie(); }
  };
  struct String {
    bool operator==(const String&) const = default;
    auto fields() const { return std::tie(); }
  };
  struct LiteralString {
    Located<Variants> variants;
    bool operator==(const LiteralString&) const = default;
    auto fields() const { return std::tie(variants); }
  };
  struct CategoryLabel {
    Located<support::Symbol> name;
    bool operator==(const CategoryLabel&) const = default;
    auto fields() const { return std::tie(name); }
  };
  struct Scalar {
    Stage mode = Stage::Static;
    ScalarKind kind = kDefaultScalarKind;
    bool operator==(const Scalar&) const = default;
    auto fields() const { return std::tie(mode, kind); }
  };
  struct Tensor {
    TensorSpec<P> spec;
    bool operator==(const Tensor&) const = default;
    auto fields() const { return std::tie(spec); }
  };
  struct Jagged {
    JaggedSpec<P> spec;
    bool operator==(const Jagged&) const = default;
    auto fields() const { return std::tie(spec); }
  };
  struct Tuple {
    std::vector<TypeRef<P>> components;
    bool operator==(const Tuple&) const = default;
    auto fields() const { return std::tie(components); }
  };
  struct Stream {
    TypeRef<P> element;
    bool operator==(const Stream&) const = default;
    auto fields() const { return std::tie(element); }
  };
  struct Arrow {
    TypeRef<P> domain;
    TypeRef<P> codomain;
    bool operator==(const Arrow&) const = default;
    auto fields() const { return std::tie(domain, codomain); }
  };
  struct Comparison {
    TypeRef<P> lhs;
    TypeRef<P> rhs;
    bool operator==(const Comparison&) const = default;
    auto fields() const { return std::tie(lhs, rhs); }
  };
  struct RangeNat {
    ExprRef<P> upper_bound;
    bool operator==(const RangeNat&) const = default;
    auto fields() const { return std::tie(upper_bound); }
  };
  struct ElementOf {
    ExprRef<P> set;
    bool operator==(const ElementOf&) const = default;
    auto fields() const { return std::tie(set); }
  };
  struct Slice {
    bool operator==(const Slice&) const = default;
    auto fields() const { return std::tie(); }
  };
  struct Bottom {
    bool operator==(const Bottom&) const = default;
    auto fields() const { return std::tie(); }
  };
  struct PartialDict {
    TypeRef<P> key;
    TypeRef<P> value;
    bool operator==(const PartialDict&) const = default;
    auto fields() const { return std::tie(key, value); }
  };
  struct TotalDict {
    TypeRef<P> key;
    TypeRef<P> value;
    bool operator==(const TotalDict&) const = default;
    auto fields() const { return std::tie(key, value); }
  };

  // The variant index is the tag.
  using Variant = std::variant<Bool, String, LiteralString, CategoryLabel, Scalar, Tensor, Jagged,
                               Tuple, Stream, Arrow, Comparison, RangeNat, ElementOf, Slice, Bottom,
                               PartialDict, TotalDict>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> Type(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  // Construction compiled once per phase (tree_<phase>.cpp), as AstExpr's.
  Type(const Type&);
  Type(Type&&) noexcept;
  Type& operator=(const Type&) = default;
  Type& operator=(Type&&) = default;
  ~Type();

  std::size_t tag() const { return node.index(); }
  template <class V>
  bool is() const {
    return std::holds_alternative<V>(node);
  }
  template <class V>
  const V* get_if() const {
    return std::get_if<V>(&node);
  }

  // Span-blind structural equality (defined for the three phases in the library).
  bool operator==(const Type& other) const;
};

template <class P>
std::size_t hash_value(const Type<P>& type);

// Small builders for common terms (no source span).
template <class P>
TypeRef<P> located_type(Type<P> type, SrcSpan span = {}) {
  return TypeRef<P>(Located<Type<P>>{std::move(type), std::move(span)});
}
template <class P>
Type<P> scalar_type(Stage mode, ScalarKind kind) {
  return typename Type<P>::Scalar{mode, kind};
}

inline constexpr std::size_t kTypeVariantCount = 17;

// The members defined outside this header are compiled once per phase, in tree_<phase>.cpp (see
// expr.h).

}  // namespace bq::ast
