// The checked value of one placeholder, converted from instance data against what its
// declaration asks (`PlaceholderSchema`). Values are immutable once built; copies share the
// array, the nested tree or the dictionary. A value is itself a source, so a converted
// sub-array can be read again by the same conversion.
#pragma once

#include <expected>
#include <memory>
#include <variant>
#include <vector>

#include "ast/conversion_error.h"
#include "containers/delayed_array.h"
#include "containers/nested_vec.h"
#include "model/instance_data/element_value.h"
#include "model/instance_data/listed_label_sets.h"
#include "model/instance_data/number_array.h"
#include "model/instance_data/resolved_dtype.h"
#include "model/instance_data/value_source.h"
#include "model/parameters/dict_keys.h"
#include "support/ndarray.h"
#include "support/ordered_map.h"

namespace bq::model {

struct PlaceholderSchema {
  struct Scalar {
    ResolvedDtype dtype;
  };
  struct Array {
    ResolvedDtype dtype;
    DeclaredShape shape;  // empty: as Scalar
  };
  // Nested lists as deep as `shape` has entries, lengths free where no size is declared.
  struct JaggedArray {
    ResolvedDtype dtype;
    DeclaredShape shape;
  };
  struct PartialDict {
    DictKeysSpec keys;
    ResolvedDtype dtype;
  };
  struct TotalDict {
    TotalDictKeysSpec keys;
    ResolvedDtype dtype;
  };
  std::variant<Scalar, Array, JaggedArray, PartialDict, TotalDict> node;
};

using ElementArray = support::NdArray<ElementValue>;
using JaggedValue = containers::JaggedArray<ElementValue>;
using DictValueMap = support::OrderedMap<DictKey, ElementValue, DictKeyHash>;

struct PlaceholderValue {
  struct Scalar {
    ElementValue element;
  };
  struct Array {
    ElementArray array;  // the array's storage is shared by copies
    // The axes the data did not tell (`[]` for more than one axis): each of length 0.
    containers::OpenAxes open_axes = {};
  };
  struct JaggedArray {
    std::shared_ptr<JaggedValue> jagged;
  };
  struct Dict {
    std::shared_ptr<DictValueMap> entries;
  };
  // An array of a numeric element type in compact form (what numeric NumPy arrays and lists of
  // numbers become); it reads exactly as the `Array` of the same numbers would.
  struct Numbers {
    NumberArray array;  // the buffer is shared by copies
  };
  // A dict of numbers whose keys are a category label's values in their order: the label at
  // position n has the n-th number. It reads as the `Dict` of the same entries would; the
  // labels (and their index) are the category label's own, not copied.
  struct LabelNumbers {
    SharedLabelValues labels;
    std::shared_ptr<const std::vector<numbers::Number>> numbers;
  };
  std::variant<Scalar, Array, JaggedArray, Dict, Numbers, LabelNumbers> node;
};

// The elements of a compact array, in row-major order.
ElementArray number_array_elements(const NumberArray& numbers);

PlaceholderValue make_dict_value(DictValueMap entries);
// The entries of numbers keyed by labels, in the labels' order.
DictValueMap label_numbers_entries(const PlaceholderValue::LabelNumbers& dict);
PlaceholderValue make_jagged_value(JaggedValue jagged);

// The first failure ends the conversion: structure first, declared sizes before elements,
// elements in order, a dictionary's key before its value. `labels` serves the key checks;
// `listed`, when given, the label sets of texts listed as keys in the model.
std::expected<PlaceholderValue, ast::ConversionError> convert_placeholder_value(
    const PlaceholderSchema& schema, const CategoryLabelTable& labels, ValueSource& source,
    const ListedLabelSets* listed = nullptr);

// A converted value read as a source. Content that no other value shares is taken over
// rather than copied.
class PlaceholderValueSource final : public ValueSource {
 public:
  explicit PlaceholderValueSource(PlaceholderValue value) : value_(std::move(value)) {}

  SourceRead<numbers::Number> as_number() override;
  SourceRead<DictKeyElement> as_category_label() override;
  SourceRead<std::vector<SourcePtr>> as_sequence() override;
  SourceRead<SourceArray> as_array() override;
  SourceRead<SourceNode> as_jagged() override;
  SourceRead<std::vector<SourceEntry>> as_dict() override;
  // The numbers of an array whose sizes are those declared (elements that are no number are
  // unreadable, as as_number words them); other values decline.
  NumberBlockPtr as_number_block(std::span<const std::optional<std::uint64_t>> declared) override;

 private:
  // The reads other than the number block see a compact array as the `Array` of its elements,
  // and numbers keyed by labels as the `Dict` of their entries.
  void expand_numbers();

  PlaceholderValue value_;
};

}  // namespace bq::model
