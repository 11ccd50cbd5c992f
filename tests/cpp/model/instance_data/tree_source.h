// An in-memory stand-in for instance data as Python hands it over: numbers, texts, lists,
// tuples, dictionaries and object arrays, read the way the conversion reads a source.
// (The bodies are compiled once, in tree_source.cpp.)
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

Tree num(std::int64_t i);
Tree flt(double x);
Tree text(std::string s);
Tree list(std::vector<Tree> items);
Tree tuple(std::vector<Tree> items);
Tree dict(std::vector<std::pair<DictKey, Tree>> entries);
Tree object_array(std::vector<std::size_t> shape, std::vector<Tree> elements);
DictKey key(std::int64_t i);
DictKey key(const char* s);
DictKey key(std::vector<std::int64_t> items);

class TreeSource final : public ValueSource {
 public:
  // By reference: tearing down a by-value tree after its move made g++ 12 warn about its
  // moved-from strings (-Wmaybe-uninitialized).
  explicit TreeSource(Tree&& tree) : tree_(std::move(tree)) {}
  explicit TreeSource(const Tree& tree) : tree_(tree) {}

  SourceRead<numbers::Number> as_number() override;
  SourceRead<DictKeyElement> as_category_label() override;
  SourceRead<std::vector<SourcePtr>> as_sequence() override;
  SourceRead<SourceArray> as_array() override;
  SourceRead<SourceNode> as_jagged() override;
  SourceRead<std::vector<SourceEntry>> as_dict() override;

 private:
  static std::vector<SourcePtr> sources(std::vector<Tree>& items);
  std::unexpected<ast::ConversionError> fail(const char* to) const;
  Tree tree_;
};

}  // namespace bq::model::testing
