/*
 * Numbers the elements of a decision variable's domain, an array shape or a set of dictionary
 * keys, and converts between a subscript, its flat index and the integer subscripts given to OMMX.
 * Shapes and key products count with the last position running fastest; explicit keys are numbered
 * by their place in the set. The public functions choose the kind of domain and pass on to the
 * helpers. Shape indexing does not test for overflow, so element_count must have succeeded for the
 * domain first. Lookup hints and prepared label texts are optional shortcuts, and null is accepted
 * for both.
 */
#include "compiler/dvar/domain.h"

#include "compiler/state/label_texts.h"
#include "containers/json_text.h"
#include "support/hash_index.h"
#include "support/internal_error.h"

namespace bq::compiler {
namespace {

// What the key sets return for a missing key. It is turned into nullopt or false in this code, so
// callers never have to compare with it.
constexpr std::size_t kNotFound = support::HashIndex::npos;

// The factors are written out because their product cannot be represented: two factors of
// 4294967296 give "4294967296 * 4294967296".
ast::ConversionError count_out_of_range(const std::vector<std::uint64_t>& factors) {
  std::string product;
  for (std::size_t i = 0; i < factors.size(); ++i) {
    if (i > 0) product += " * ";
    product += std::to_string(factors[i]);
  }
  return ast::ConversionError::ValueOutOfRange{
      product, "the number of elements of a decision variable must fit in 64 bits"};
}

// The product of the factors, or ValueOutOfRange when it does not fit; 0 when any factor is 0.
std::expected<std::uint64_t, ast::ConversionError> checked_product(
    const std::vector<std::uint64_t>& factors) {
  // Starting from 1 makes the empty product 1: a shape without axes has one element.
  std::uint64_t n = 1;
  bool overflow = false;
  for (std::uint64_t f : factors) {
    if (f == 0) return 0;
    // An overflow is remembered rather than returned at once, because a later zero still makes the
    // count 0: the factors 2^40, 2^40, 0 give 0, while 2^40, 2^40 alone fail. After an overflow
    // `n` is no longer meaningful and is not returned.
    overflow = overflow || __builtin_mul_overflow(n, f, &n);
  }
  if (overflow) return std::unexpected(count_out_of_range(factors));
  return n;
}

// Row-major index, summed from the last axis. For dims {2, 3} the subscript (1, 2) gives 2 * 1 + 1
// * 3 = 5. A wrong number of components, a string, or a number outside its axis gives none.
std::optional<std::uint64_t> shape_flat_index(const std::vector<std::uint64_t>& dims,
                                              SubscriptView subscript) {
  if (subscript.size() != dims.size()) return std::nullopt;
  std::uint64_t index = 0;
  std::uint64_t stride = 1;
  for (std::size_t axis = dims.size(); axis-- > 0;) {
    const SubscriptKey& key = subscript[axis];
    if (!key.is_integer() || key.as_integer() < 0) return std::nullopt;
    const auto v = static_cast<std::uint64_t>(key.as_integer());
    // An axis of length 0 refuses every key here, so an empty shape has no index at all.
    if (v >= dims[axis]) return std::nullopt;
    index += v * stride;  // below the element count, which registration checked
    stride *= dims[axis];
  }
  return index;
}

// The inverse of shape_flat_index, peeling off one remainder per axis. For dims {2, 3} the index 5
// leaves 5 % 3 = 2, then 1 % 2 = 1, so (1, 2). The index 6 leaves a quotient of 1 after both axes
// and gives none.
std::optional<std::vector<std::uint64_t>> shape_coordinates(const std::vector<std::uint64_t>& dims,
                                                            std::uint64_t index) {
  std::vector<std::uint64_t> coordinates(dims.size());
  for (std::size_t axis = dims.size(); axis-- > 0;) {
    // An empty axis means there are no elements, and it would also make the remainder below divide
    // by zero.
    if (dims[axis] == 0) return std::nullopt;
    coordinates[axis] = index % dims[axis];
    index /= dims[axis];
  }
  if (index != 0) return std::nullopt;  // at or past the element count
  return coordinates;
}

// The position of a key among string labels.
std::optional<std::uint64_t> labels_index_of(const KeySet::Labels& labels,
                                             const SubscriptKey& key) {
  if (key.is_integer()) return std::nullopt;
  // Labels are symbols, so a text that was never interned cannot be one of them.
  const support::Symbol symbol = support::Symbol::find(key.as_string());
  if (!symbol.valid()) return std::nullopt;
  const std::size_t i = labels.strings.index_of(symbol);
  if (i == kNotFound) return std::nullopt;
  return i;
}

// The same, trying the positions `near` and `near + 1` by
// their texts first: labels looked up in their order (interned in that order, their texts side
// by side) are found without a lookup of the key's symbol and of its position.
std::optional<std::uint64_t> labels_index_near(const KeySet::Labels& labels,
                                               const SubscriptKey& key, std::uint64_t near) {
  if (key.is_integer()) return std::nullopt;
  const std::string_view text = key.as_string();
  // The bound on the size matters at the last label: with 3 labels and `near` 2 only position 2 is
  // tried, and a key that starts over at position 0 goes to the full lookup.
  for (std::uint64_t i = near; i < near + 2 && i < labels.strings.size(); ++i)
    if (labels.strings[i].text() == text) return i;
  return labels_index_of(labels, key);
}

// A hint where the last lookup found its key gives each position the component it found
// there (its digit of that index): keys looked up in the product's order are then found by a
// comparison at each position.
std::optional<std::uint64_t> product_flat_index(const DictKeyDomain::Product& product,
                                                SubscriptView subscript,
                                                support::LookupHint* hint) {
  if (subscript.size() != product.positions.size()) return std::nullopt;
  std::uint64_t near = hint != nullptr ? hint->near() : 0;
  ProductIndex index;
  // Positions are taken from the last to the first because the last runs fastest, and so that
  // `near` can be split in step. With sizes {2, 3} and `near` 4 the last position tries 4 % 3 = 1
  // and the first 4 / 3 = 1.
  for (std::size_t p = product.positions.size(); p-- > 0;) {
    const KeySet& set = product.positions[p];
    const std::uint64_t size = set.size();
    std::optional<std::uint64_t> position;
    if (const auto* values = std::get_if<KeySet::Values>(&set.node); values && hint != nullptr) {
      // An empty set has no digit to take; the test for size 0 avoids a remainder by zero.
      const std::size_t i = values->labels->index_near(subscript[p], size == 0 ? 0 : near % size);
      if (i != kNotFound) position = i;
    } else if (const auto* labels = std::get_if<KeySet::Labels>(&set.node);
               labels && hint != nullptr) {
      position = labels_index_near(*labels, subscript[p], size == 0 ? 0 : near % size);
    } else {
      // Ranges come here with or without a hint, as their index is the key itself and needs no
      // search.
      position = set.index_of(subscript[p]);
    }
    // An empty set finds no position, so this return also keeps the division below from dividing
    // by zero.
    if (!position || !index.take_before(*position, size)) return std::nullopt;
    near /= size;
  }
  // Moved only when every position was found; a failed lookup leaves the hint where it was.
  if (hint != nullptr) hint->found(index.index());
  return index.index();
}

}  // namespace

std::vector<std::uint64_t> key_set_sizes(const DictKeyProduct& product) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(product.positions.size());
  for (const KeySet& set : product.positions) sizes.push_back(set.size());
  return sizes;
}

// The running hash is mixed in at each step, so the order of the components counts. Equal
// subscripts get equal hashes as long as containers::hash_value gives equal keys equal values.
std::size_t DvarSubscriptHash::operator()(SubscriptView subscript) const {
  std::size_t h = 0x9e3779b97f4a7c15ull ^ subscript.size();
  for (const SubscriptKey& key : subscript) {
    h ^= containers::hash_value(key) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  }
  return h;
}

std::uint64_t KeySet::size() const {
  if (const auto* range = std::get_if<Range>(&node)) return range->n;
  if (const auto* labels = std::get_if<Labels>(&node)) return labels->strings.size();
  return std::get<Values>(node).labels->size();
}

std::optional<std::uint64_t> KeySet::index_of(const SubscriptKey& key) const {
  if (const auto* range = std::get_if<Range>(&node)) {
    // A range holds the integers from 0 up to but not including `n`, so a key is its own position
    // and only its type and limits need testing.
    if (!key.is_integer() || key.as_integer() < 0) return std::nullopt;
    const auto v = static_cast<std::uint64_t>(key.as_integer());
    if (v >= range->n) return std::nullopt;
    return v;
  }
  if (const auto* labels = std::get_if<Labels>(&node)) return labels_index_of(*labels, key);
  const std::size_t i = std::get<Values>(node).labels->index_of(key);
  if (i == kNotFound) return std::nullopt;
  return i;
}

// The inverse of index_of. `position` must be below size() and is not checked: a range would
// return a key that index_of refuses, and a label set would be read past its end.
SubscriptKey KeySet::key_at(std::uint64_t position) const {
  if (std::holds_alternative<Range>(node))
    return SubscriptKey::integer(static_cast<std::int64_t>(position));
  if (const auto* labels = std::get_if<Labels>(&node))
    return SubscriptKey::string(std::string(labels->strings[position].text()));
  return (*std::get<Values>(node).labels)[position];
}

DecisionVarDomain DecisionVarDomain::shape(std::vector<std::uint64_t> dims) {
  return DecisionVarDomain{Shape{std::move(dims)}};
}
DecisionVarDomain DecisionVarDomain::dict_keys(DictKeys keys) {
  // The keys sit behind a shared pointer to const, so copies of the domain share one key set
  // instead of duplicating it.
  return DecisionVarDomain{std::make_shared<const DictKeys>(std::move(keys))};
}

std::expected<std::uint64_t, ast::ConversionError> dict_keys_element_count(
    const DictKeyDomain& domain) {
  if (const auto* product = std::get_if<DictKeyDomain::Product>(&domain.node))
    return checked_product(key_set_sizes(*product));
  // Explicit keys are all held in memory, so their number needs no overflow check; only a product
  // can describe more elements than 64 bits can count.
  return std::get<DictKeyDomain::Explicit>(domain.node).size();
}

std::expected<std::uint64_t, ast::ConversionError> element_count(const DecisionVarDomain& domain) {
  if (domain.is_shape()) return checked_product(domain.dims());
  return dict_keys_element_count(domain.keys().domain);
}

bool dict_keys_contains(const DictKeyDomain& domain, SubscriptView subscript) {
  return dict_keys_flat_index(domain, subscript).has_value();
}

bool contains(const DecisionVarDomain& domain, SubscriptView subscript) {
  // Membership is defined as having an index, so the two answers cannot disagree.
  return flat_index(domain, subscript).has_value();
}

std::optional<std::uint64_t> dict_keys_flat_index(const DictKeyDomain& domain,
                                                  SubscriptView subscript,
                                                  support::LookupHint* hint) {
  if (const auto* product = std::get_if<DictKeyDomain::Product>(&domain.node))
    return product_flat_index(*product, subscript, hint);
  return std::get<DictKeyDomain::Explicit>(domain.node).index_of(subscript, hint);
}

std::optional<std::uint64_t> flat_index(const DecisionVarDomain& domain, SubscriptView subscript) {
  if (domain.is_shape()) return shape_flat_index(domain.dims(), subscript);
  const DictKeys& keys = domain.keys();
  // A subscript of the wrong length is refused before any lookup, for products and explicit keys
  // alike.
  if (subscript.size() != keys.kinds.size()) return std::nullopt;
  return dict_keys_flat_index(keys.domain, subscript);
}

// The inverse of dict_keys_flat_index; an index at or past the element count gives none.
std::optional<DvarSubscript> dict_keys_subscript_at(const DictKeyDomain& domain,
                                                    std::uint64_t index) {
  if (const auto* product = std::get_if<DictKeyDomain::Product>(&domain.node)) {
    DvarSubscript subscript(product->positions.size());
    for (std::size_t p = product->positions.size(); p-- > 0;) {
      const std::uint64_t size = product->positions[p].size();
      if (size == 0) return std::nullopt;
      // The remainder is below the size, as key_at requires. What is left of the index after the
      // first position must be 0, otherwise it lay past the last element.
      subscript[p] = product->positions[p].key_at(index % size);
      index /= size;
    }
    if (index != 0) return std::nullopt;
    return subscript;
  }
  const auto& keys = std::get<DictKeyDomain::Explicit>(domain.node);
  if (index >= keys.size()) return std::nullopt;
  return keys.tuple_at(index);
}

std::optional<DvarSubscript> subscript_at(const DecisionVarDomain& domain, std::uint64_t index) {
  if (!domain.is_shape()) return dict_keys_subscript_at(domain.keys().domain, index);
  std::optional<std::vector<std::uint64_t>> coordinates = shape_coordinates(domain.dims(), index);
  if (!coordinates) return std::nullopt;
  DvarSubscript subscript;
  subscript.reserve(coordinates->size());
  for (std::uint64_t c : *coordinates)
    subscript.push_back(SubscriptKey::integer(static_cast<std::int64_t>(c)));
  return subscript;
}

namespace {

void append_json_text(std::string* json, std::string_view text) {
  if (json != nullptr) containers::json_escape_str(*json, text);
}
void append_json_key(std::string* json, const SubscriptKey& key) {
  // Null means that the caller wants only the integer subscripts, so no text is made.
  if (json == nullptr) return;
  if (key.is_integer())
    containers::write_json_integer(*json, key.as_integer());
  else
    containers::json_escape_str(*json, key.as_string());
}

// The prepared text of the label at `position` of a label set, when `texts` has one at `at`.
const LabelTexts* texts_at(const DomainLabelTexts* texts, std::size_t at) {
  // No list, a list too short and a null entry all mean the same to the caller: write the text
  // from the key itself.
  if (texts == nullptr || at >= texts->size()) return nullptr;
  return (*texts)[at].get();
}

// The OMMX integer subscripts of a dictionary domain's element into `out`, and the JSON text of
// its subscript into `json` when given (a label's copied from `texts` where given); false past
// the last element. A product's component is found by its digit of the index, an explicit
// key's by its position: no lookup.
bool dict_element_subscripts(const DictKeyDomain& keys, std::uint64_t index,
                             std::vector<std::int64_t>& out, std::string* json,
                             const DomainLabelTexts* texts) {
  // Both buffers are overwritten, so callers can reuse them from element to element. After a false
  // return they may hold partial contents and must not be used.
  out.clear();
  if (json != nullptr) *json = '[';
  if (const auto* product = std::get_if<DictKeyDomain::Product>(&keys.node)) {
    out.resize(product->positions.size());
    // The digits come out last position first, but the text has to be written first position
    // first, hence the second loop. It starts only once the index is known to be in range.
    for (std::size_t p = product->positions.size(); p-- > 0;) {
      const std::uint64_t size = product->positions[p].size();
      if (size == 0) return false;
      out[p] = static_cast<std::int64_t>(index % size);
      index /= size;
    }
    if (index != 0) return false;
    for (std::size_t p = 0; p < out.size(); ++p) {
      if (json != nullptr && p > 0) *json += ',';
      const KeySet& set = product->positions[p];
      const auto position = static_cast<std::uint64_t>(out[p]);
      if (std::holds_alternative<KeySet::Range>(set.node)) {
        append_json_key(json, SubscriptKey::integer(out[p]));
      } else if (const auto* labels = std::get_if<KeySet::Labels>(&set.node)) {
        // A string label's integer subscript is its position in the set, which `out` already
        // holds; only the text is added here.
        append_json_text(json, labels->strings[position].text());
      } else {
        const SubscriptKey& label = (*std::get<KeySet::Values>(set.node).labels)[position];
        if (const LabelTexts* prepared = texts_at(texts, p); prepared != nullptr && json != nullptr)
          json->append(prepared->text(position));
        else
          append_json_key(json, label);
        // An integer label stands for itself instead of its position: in a set of 10 and "a", the
        // first gives 10 and the second 1. `position` was read before this overwrites it.
        if (label.is_integer()) out[p] = label.as_integer();
      }
    }
  } else {
    const auto& explicit_keys = std::get<DictKeyDomain::Explicit>(keys.node);
    if (index >= explicit_keys.size()) return false;
    if (explicit_keys.components) {
      // One position: a string's place in the set of components is the key's own.
      const SubscriptKey& key = (*explicit_keys.components)[index];
      out.push_back(key.is_integer() ? key.as_integer() : static_cast<std::int64_t>(index));
      if (const LabelTexts* prepared = texts_at(texts, 0); prepared != nullptr && json != nullptr)
        json->append(prepared->text(index));
      else
        append_json_key(json, key);
    } else {
      const DvarSubscript& tuple = explicit_keys.tuples[index];
      for (std::size_t p = 0; p < tuple.size(); ++p) {
        const SubscriptKey& key = tuple[p];
        if (json != nullptr && p > 0) *json += ',';
        append_json_key(json, key);
        // In a key of several positions an integer stands for itself, while a string needs a
        // search for its place among the values of its position. For the keys (1, "a"), (2, "b"),
        // the second gives [2, 1].
        if (key.is_integer()) {
          out.push_back(key.as_integer());
          continue;
        }
        // from_key_tuples makes a value set for every position where a string occurs, so a domain
        // built by it has one here.
        if (p >= explicit_keys.value_sets.size() || !explicit_keys.value_sets[p]) return false;
        const std::size_t position = explicit_keys.value_sets[p]->index_of(key);
        if (position == kNotFound) return false;
        out.push_back(static_cast<std::int64_t>(position));
      }
    }
  }
  if (json != nullptr) *json += ']';
  return true;
}

}  // namespace

std::optional<std::vector<std::int64_t>> ommx_subscripts(const DecisionVarDomain& domain,
                                                         std::uint64_t index) {
  // The coordinates of an array element are its integer subscripts as they are.
  if (domain.is_shape()) {
    std::optional<std::vector<std::uint64_t>> coordinates = shape_coordinates(domain.dims(), index);
    if (!coordinates) return std::nullopt;
    return std::vector<std::int64_t>(coordinates->begin(), coordinates->end());
  }
  std::vector<std::int64_t> out;
  if (!dict_element_subscripts(domain.keys().domain, index, out, nullptr, nullptr))
    return std::nullopt;
  return out;
}

DomainLabelTexts domain_label_texts(const DecisionVarDomain& domain, const LabelTextTable& table) {
  DomainLabelTexts texts;
  if (domain.is_shape()) return texts;
  const DictKeyDomain& keys = domain.keys().domain;
  if (const auto* product = std::get_if<DictKeyDomain::Product>(&keys.node)) {
    for (const KeySet& set : product->positions) {
      const auto* values = std::get_if<KeySet::Values>(&set.node);
      // A null entry is added for ranges and string label sets too, so that entry p keeps
      // belonging to key position p when the texts are read.
      texts.push_back(values != nullptr ? table.find(values->labels.get()) : nullptr);
    }
  } else if (const auto& explicit_keys = std::get<DictKeyDomain::Explicit>(keys.node);
             explicit_keys.components) {
    // Keys that are a category label's labels share its set; their texts, each written once
    // here, are worth copying only when a constraint family made them already.
    texts.push_back(table.find_made(explicit_keys.components.get()));
  }
  return texts;
}

bool write_ommx_subscripts(const DecisionVarDomain& domain, std::uint64_t index,
                           std::vector<std::int64_t>& out, std::string& json,
                           const DomainLabelTexts* texts) {
  if (!domain.is_shape())
    return dict_element_subscripts(domain.keys().domain, index, out, &json, texts);
  std::optional<DvarSubscript> subscript = subscript_at(domain, index);
  if (!subscript) return false;
  // Components of a shape's subscript are integers by construction, so they are read without a
  // test.
  out.clear();
  for (const SubscriptKey& key : *subscript) out.push_back(key.as_integer());
  json.clear();
  append_subscript_json(json, *subscript);
  return true;
}

// Searches the single components when they are present and the tuples otherwise. With components,
// a subscript of any other length than one matches nothing. The hint moves only when the key is
// found.
std::optional<std::uint64_t> DictKeyDomain::Explicit::index_of(SubscriptView subscript,
                                                               support::LookupHint* hint) const {
  const std::size_t near = hint != nullptr ? hint->near() : 0;
  std::size_t i = kNotFound;
  if (!components)
    i = hint != nullptr ? tuples.index_near(subscript, near) : tuples.index_of(subscript);
  else if (subscript.size() == 1)
    i = hint != nullptr ? components->index_near(subscript[0], near)
                        : components->index_of(subscript[0]);
  if (i == kNotFound) return std::nullopt;
  if (hint != nullptr) hint->found(i);
  return i;
}

DvarSubscript DictKeyDomain::Explicit::tuple_at(std::size_t position) const {
  if (components) return DvarSubscript{(*components)[position]};
  return tuples[position];
}

// Builds the explicit domain and, for each position holding strings, the set that gives those
// strings their integers. Keys of one position are stored as a plain set of components instead of
// tuples.
DictKeyDomain from_key_tuples(KeyTuples tuples) {
  DictKeyDomain::Explicit keys;
  // Without a first tuple there is no key length to read, so the empty set is stored as it is.
  if (tuples.empty()) {
    keys.tuples = std::move(tuples);
    return DictKeyDomain{std::move(keys)};
  }
  const std::size_t arity = tuples[0].size();
  if (arity == 1) {
    auto components = std::make_shared<model::CategoryLabelValues>();
    components->reserve(tuples.size());
    for (const DvarSubscript& tuple : tuples) {
      support::check_invariant(tuple.size() == 1, "a key tuple is longer than the first key tuple");
      components->insert(tuple[0]);
    }
    return from_key_components(std::move(components));
  }
  // A position holds strings when any tuple has one there (labels of one set may mix
  // integers and strings, in any order).
  std::vector<std::shared_ptr<model::CategoryLabelValues>> value_sets(arity);
  // The first pass only finds the positions that hold a string; values are added in the second.
  // With the keys (5, "x"), ("a", "x"), position 0 gets the values 5 and "a", so "a" is number 1.
  // Filling the sets in a single pass would miss the 5 and number it 0.
  for (const DvarSubscript& tuple : tuples) {
    // Keeps `p` within value_sets, which has one entry per component of the first tuple.
    support::check_invariant(tuple.size() <= arity,
                             "a key tuple is longer than the first key tuple");
    for (std::size_t p = 0; p < tuple.size(); ++p) {
      if (!tuple[p].is_integer() && !value_sets[p])
        value_sets[p] = std::make_shared<model::CategoryLabelValues>();
    }
  }
  for (const DvarSubscript& tuple : tuples) {
    for (std::size_t p = 0; p < tuple.size(); ++p) {
      if (value_sets[p]) value_sets[p]->insert(tuple[p]);
    }
  }
  // Positions with integers only keep a null entry, since their keys need no numbering. The tuples
  // are moved last because both passes read them.
  keys.value_sets.assign(value_sets.begin(), value_sets.end());
  keys.tuples = std::move(tuples);
  return DictKeyDomain{std::move(keys)};
}

DictKeyDomain from_key_components(model::SharedLabelValues components) {
  DictKeyDomain::Explicit keys;
  // `components` must not be null. An empty set is not kept, so a domain made here either has at
  // least one component or looks like one made from no tuples.
  if (components->empty()) return DictKeyDomain{std::move(keys)};  // as no tuples
  const bool strings = std::ranges::any_of(
      components->keys(), [](const SubscriptKey& key) { return !key.is_integer(); });
  // The components double as the value set of the single position, so a string's number equals its
  // flat index. The pointer has to be shared here before it is moved on the next line.
  keys.value_sets.push_back(strings ? components : nullptr);
  keys.components = std::move(components);
  return DictKeyDomain{std::move(keys)};
}

}  // namespace bq::compiler
