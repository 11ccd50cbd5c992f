// An in-memory stand-in for instance data as Python hands it over: numbers, texts, lists,
// tuples, dictionaries and object arrays, read the way the conversion reads a source.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/instance_data/value_source.h"

namespace bq::model::testing {

struct Tree {
  struct List {
    std::vector<Tree> items;
  };
  struct Tuple {
    std::vector<Tree> items;
  };
  struct Dict {
    std::vector<std::pair<DictKey, Tree>> entries;
  };
  struct ObjectArray {
    std::vector<std::size_t> shape;
    std::vector<Tree> elements;
  };
  std::variant<numbers::Number, std::string, List, Tuple, Dict, ObjectArray> node;
};

inline Tree num(std::int64_t i) { return Tree{numbers::Number::integer(i)}; }
inline Tree flt(double x) { return Tree{numbers::Number::floating(x)}; }
inline Tree text(std::string s) { return Tree{std::move(s)}; }
inline Tree list(std::vector<Tree> items) { return Tree{Tree::List{std::move(items)}}; }
inline Tree tuple(std::vector<Tree> items) { return Tree{Tree::Tuple{std::move(items)}}; }
inline Tree dict(std::vector<std::pair<DictKey, Tree>> entries) {
  return Tree{Tree::Dict{std::move(entries)}};
}
inline Tree object_array(std::vector<std::size_t> shape, std::vector<Tree> elements) {
  return Tree{Tree::ObjectArray{std::move(shape), std::move(elements)}};
}
inline DictKey key(std::int64_t i) { return DictKey::prim(DictKeyElement::integer(i)); }
inline DictKey key(const char* s) { return DictKey::prim(DictKeyElement::string(s)); }
inline DictKey key(std::vector<std::int64_t> items) {
  std::vector<DictKeyElement> elements;
  for (std::int64_t i : items) elements.push_back(DictKeyElement::integer(i));
  return DictKey::tuple(std::move(elements));
}

class TreeSource final : public ValueSource {
 public:
  explicit TreeSource(Tree tree) : tree_(std::move(tree)) {}

  SourceRead<numbers::Number> as_number() override {
    if (auto* n = std::get_if<numbers::Number>(&tree_.node)) return *n;
    return fail("scalar");
  }
  SourceRead<DictKeyElement> as_category_label() override {
    if (auto* s = std::get_if<std::string>(&tree_.node)) return DictKeyElement::string(*s);
    if (auto* n = std::get_if<numbers::Number>(&tree_.node); n && n->is_integer())
      return DictKeyElement::integer(n->as_integer());
    return fail("category label value");
  }
  SourceRead<std::vector<SourcePtr>> as_sequence() override {
    if (auto* l = std::get_if<Tree::List>(&tree_.node)) return sources(l->items);
    if (auto* t = std::get_if<Tree::Tuple>(&tree_.node)) return sources(t->items);
    return fail("vector");
  }
  SourceRead<SourceArray> as_array() override {
    if (auto* a = std::get_if<Tree::ObjectArray>(&tree_.node))
      return SourceArray{a->shape, sources(a->elements)};
    return fail("scalar");
  }
  SourceRead<SourceNode> as_jagged() override {
    return std::unexpected(
        ast::ConversionError::CouldNotConvertValue{"python value", "jagged array"});
  }
  SourceRead<std::vector<SourceEntry>> as_dict() override {
    auto* d = std::get_if<Tree::Dict>(&tree_.node);
    if (!d) return fail("dict");
    std::vector<SourceEntry> entries;
    for (auto& [k, v] : d->entries)
      entries.push_back({k, std::make_unique<TreeSource>(std::move(v))});
    return entries;
  }

 private:
  static std::vector<SourcePtr> sources(std::vector<Tree>& items) {
    std::vector<SourcePtr> out;
    out.reserve(items.size());
    for (Tree& item : items) out.push_back(std::make_unique<TreeSource>(std::move(item)));
    return out;
  }
  std::unexpected<ast::ConversionError> fail(const char* to) const {
    static constexpr const char* kTypes[] = {"int",   "str",  "list",
                                             "tuple", "dict", "numpy.ndarray"};
    std::string type = kTypes[tree_.node.index()];
    if (auto* n = std::get_if<numbers::Number>(&tree_.node); n && n->is_float()) type = "float";
    return std::unexpected(ast::ConversionError{ast::ConversionError::CouldNotConvertValue{
        "Python object of type <class '" + type + "'>", to}});
  }
  Tree tree_;
};

}  // namespace bq::model::testing
