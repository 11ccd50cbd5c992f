// The domain of a decision variable: an array shape or a set of dictionary keys. It decides
// which subscripts exist, how many ids the variable takes, in which order (flat index), which
// integer subscripts OMMX gets for each element and how subscripts read in messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ast/conversion_error.h"
#include "containers/subscript.h"
#include "model/instance_data/resolved_dtype.h"
#include "support/interner.h"
#include "support/interrupt.h"
#include "support/lookup_hint.h"
#include "support/ordered_set.h"

namespace bq::compiler {

class LabelTexts;
class LabelTextTable;

// One component of a subscript: an integer or a text. A subscript is a list of them; the
// empty list is the subscript of a scalar.
using SubscriptKey = containers::SubscriptItem;
using DvarSubscript = std::vector<SubscriptKey>;
using SubscriptView = std::span<const SubscriptKey>;

// Hashes and compares a stored subscript with a viewed one, so that lookups copy nothing.
struct DvarSubscriptHash {
  std::size_t operator()(SubscriptView subscript) const;
};
struct DvarSubscriptEq {
  bool operator()(SubscriptView a, SubscriptView b) const { return std::ranges::equal(a, b); }
};
using KeyTuples = support::OrderedSet<DvarSubscript, DvarSubscriptHash, DvarSubscriptEq>;

// The declared kind of one key position.
struct DictKeyKind {
  struct Int {};
  struct String {};
  struct CategoryLabel {
    support::Symbol name;
  };
  std::variant<Int, String, CategoryLabel> node;
};

// The admissible keys of one position of a product domain.
struct KeySet {
  struct Range {
    std::uint64_t n = 0;  // the integers 0 .. n-1
  };
  struct Labels {
    support::OrderedSet<support::Symbol> strings;
  };
  struct Values {
    model::SharedLabelValues labels;  // the category label's compiled labels, shared
    support::Symbol name;
  };
  std::variant<Range, Labels, Values> node;

  std::uint64_t size() const;
  // The key's position in the set, if it is a member.
  std::optional<std::uint64_t> index_of(const SubscriptKey& key) const;
  // The key at a position below size().
  SubscriptKey key_at(std::uint64_t position) const;
};

// A product domain's positions (declared outside DictKeyDomain so that its default member
// initializer is complete where the domain's variant is default constructed).
struct DictKeyProduct {
  std::vector<KeySet> positions;
  // Given as the keys of a stream (`dict_keys=(A, B)` of category labels): messages list its
  // first keys, as they list explicit keys.
  bool listed = false;
};

struct DictKeyDomain {
  using Product = DictKeyProduct;
  // Key tuples in insertion order; per position, the distinct components met there when the
  // position holds strings (a string's integer subscript is then its position in that set; an
  // integer keeps its value). Keys of one position are kept as their components alone, shared
  // (a category label's labels serve as they are): `tuples` is then empty and the value set
  // of a position of strings is `components` itself.
  struct Explicit {
    KeyTuples tuples;
    model::SharedLabelValues components;
    std::vector<model::SharedLabelValues> value_sets;  // none for a position of integers
    // Texts listed in the model as the keys (`dict_keys=[...]`): messages show them as the one
    // set of texts they are, `({a, b})`.
    bool listed_texts = false;

    std::size_t size() const { return components ? components->size() : tuples.size(); }
    // The tuple's insertion position, if it is a key; a hint where the last lookup found its
    // key makes lookups in the keys' order cheap.
    std::optional<std::uint64_t> index_of(SubscriptView subscript,
                                          support::LookupHint* hint = nullptr) const;
    // The tuple at a position below size().
    DvarSubscript tuple_at(std::size_t position) const;
  };
  std::variant<Product, Explicit> node;
};

// The dictionary keys of a variable: one kind per key position, and the keys.
struct DictKeys {
  std::vector<DictKeyKind> kinds;
  DictKeyDomain domain;
};

struct DecisionVarDomain {
  struct Shape {
    std::vector<std::uint64_t> dims;  // empty: a scalar
  };
  using SharedDictKeys = std::shared_ptr<const DictKeys>;
  std::variant<Shape, SharedDictKeys> node;

  static DecisionVarDomain shape(std::vector<std::uint64_t> dims);
  static DecisionVarDomain dict_keys(DictKeys keys);
  bool is_shape() const { return node.index() == 0; }
  const std::vector<std::uint64_t>& dims() const { return std::get<Shape>(node).dims; }
  const DictKeys& keys() const { return *std::get<SharedDictKeys>(node); }
};

// The number of keys at each position of a product.
std::vector<std::uint64_t> key_set_sizes(const DictKeyProduct& product);

// The flat index of a product's element from its keys' positions in their sets, the last
// position fastest, taken from the last position back.
class ProductIndex {
 public:
  // The position of the key before the ones taken, in a set of `size` keys; false, taking
  // nothing, for a position at or past the size.
  bool take_before(std::uint64_t position, std::uint64_t size) {
    if (position >= size) return false;
    index_ += position * stride_;  // below the element count, which registration checked
    stride_ *= size;
    return true;
  }
  std::uint64_t index() const { return index_; }

 private:
  std::uint64_t index_ = 0;
  std::uint64_t stride_ = 1;
};

// The number of elements, checked: a count beyond 64 bits is ValueOutOfRange (TE 501), never
// a wrapped count that would hand out ids other variables own.
std::expected<std::uint64_t, ast::ConversionError> element_count(const DecisionVarDomain& domain);
std::expected<std::uint64_t, ast::ConversionError> dict_keys_element_count(
    const DictKeyDomain& domain);

bool contains(const DecisionVarDomain& domain, SubscriptView subscript);
bool dict_keys_contains(const DictKeyDomain& domain, SubscriptView subscript);
std::optional<std::uint64_t> flat_index(const DecisionVarDomain& domain, SubscriptView subscript);
std::optional<std::uint64_t> dict_keys_flat_index(const DictKeyDomain& domain,
                                                  SubscriptView subscript,
                                                  support::LookupHint* hint = nullptr);
// Row-major for shapes (last axis fastest), last position fastest for products, insertion
// order for explicit keys; none past the last element.
std::optional<DvarSubscript> subscript_at(const DecisionVarDomain& domain, std::uint64_t index);
std::optional<DvarSubscript> dict_keys_subscript_at(const DictKeyDomain& domain,
                                                    std::uint64_t index);
// The integer subscripts of the OMMX decision variable of one element: an integer component
// keeps its value, a string gives its position among its key position's keys.
std::optional<std::vector<std::int64_t>> ommx_subscripts(const DecisionVarDomain& domain,
                                                         std::uint64_t index);
// The prepared texts of a dictionary domain's category labels: one per position of a product
// (null where the position holds no category label's labels), made here if need be, or for
// explicit keys that are a category label's labels the texts made before, if any; empty for a
// shape and other keys.
using DomainLabelTexts = std::vector<std::shared_ptr<const LabelTexts>>;
DomainLabelTexts domain_label_texts(const DecisionVarDomain& domain, const LabelTextTable& table);
// The same written into `out` (its room reused), with the JSON text of the element's
// subscript into `json` (its labels' texts copied from `texts` where given); false, with both
// unspecified, past the last element. An encoder writes a million keyed elements this way
// without building their subscripts.
bool write_ommx_subscripts(const DecisionVarDomain& domain, std::uint64_t index,
                           std::vector<std::int64_t>& out, std::string& json,
                           const DomainLabelTexts* texts = nullptr);

// Explicit keys from key tuples; a position where any tuple holds a string gets the set of
// every component met there.
// Every tuple must have the first tuple's arity (a broken invariant otherwise).
DictKeyDomain from_key_tuples(KeyTuples tuples);
// Explicit keys of one position: the components in order, each its own one-component tuple.
DictKeyDomain from_key_components(model::SharedLabelValues components);

// Calls f(subscript) for every element in flat-index order; f returns false to stop.
template <class F>
void for_each_subscript(const DecisionVarDomain& domain, std::uint64_t count, F&& f) {
  for (std::uint64_t k = 0; k < count; ++k) {
    support::poll_interrupt();  // `f` may evaluate a function of the user's per subscript
    std::optional<DvarSubscript> subscript = subscript_at(domain, k);
    if (!subscript || !f(k, *subscript)) return;
  }
}

// The subscript as error records hold it.
inline support::Subscript subscript_of(SubscriptView subscript) {
  return support::Subscript{DvarSubscript(subscript.begin(), subscript.end())};
}

// Texts. A subscript for messages: (1,"a"), () for a scalar. Its JSON text: [1,"a"]. Its
// components as messages list them: 1 and "a".
std::string subscript_text(SubscriptView subscript);
std::string subscript_json(SubscriptView subscript);
void append_subscript_json(std::string& out, SubscriptView subscript);
std::vector<std::string> subscript_key_texts(SubscriptView subscript);
// A shape (2,3); a product (2, {a, b}, `L`); explicit keys [(1,"x"), (2,"y"), ...].
std::string domain_text(const DecisionVarDomain& domain);
std::string dict_key_domain_text(const DictKeyDomain& domain);
// "shape `(2,3)`" or "keys `...`", as the messages about fixed values describe a domain.
std::string describe_decision_var_domain(const DecisionVarDomain& domain);

}  // namespace bq::compiler
