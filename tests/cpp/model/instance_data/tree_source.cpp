/*
 * Serves a Tree of plain values to code that reads instance data through the ValueSource
 * interface. Each reader looks at which alternative the tree's variant holds and either returns
 * the value or calls fail, which names the Python type it found. Reading a container moves the
 * children out of the tree into new child sources, so a container is read once; a second read
 * would hand out moved-from children. The free functions at the end build the trees and dictionary
 * keys.
 */
#include "tree_source.h"

namespace bq::model::testing {

SourceRead<numbers::Number> TreeSource::as_number() {
  if (auto* n = std::get_if<numbers::Number>(&tree_.node)) return *n;
  return fail("scalar");
}
SourceRead<DictKeyElement> TreeSource::as_category_label() {
  if (auto* s = std::get_if<std::string>(&tree_.node)) return DictKeyElement::string(*s);
  // A number serves as a label only if it is an integer: 3 is accepted, while a floating 2.5
  // reaches the failure below.
  if (auto* n = std::get_if<numbers::Number>(&tree_.node); n && n->is_integer())
    return DictKeyElement::integer(n->as_integer());
  return fail("category label value");
}
SourceRead<std::vector<SourcePtr>> TreeSource::as_sequence() {
  if (auto* l = std::get_if<Tree::List>(&tree_.node)) return sources(l->items);
  // Lists and tuples both read as sequences; an object array does not and fails here.
  if (auto* t = std::get_if<Tree::Tuple>(&tree_.node)) return sources(t->items);
  return fail("vector");
}
SourceRead<SourceArray> TreeSource::as_array() {
  if (auto* a = std::get_if<Tree::ObjectArray>(&tree_.node))
    return SourceArray{a->shape, sources(a->elements)};
  return fail("scalar");
}
SourceRead<SourceNode> TreeSource::as_jagged() {
  // Refuses every tree with a fixed text, without naming the actual type as fail does.
  return std::unexpected(
      ast::ConversionError::CouldNotConvertValue{"python value", "jagged array"});
}
SourceRead<std::vector<SourceEntry>> TreeSource::as_dict() {
  auto* d = std::get_if<Tree::Dict>(&tree_.node);
  if (!d) return fail("dict");
  std::vector<SourceEntry> entries;
  // Keys are copied and only the values are moved, so the entries keep their order.
  for (auto& [k, v] : d->entries)
    entries.push_back({k, std::make_unique<TreeSource>(std::move(v))});
  return entries;
}

std::vector<SourcePtr> TreeSource::sources(std::vector<Tree>& items) {
  std::vector<SourcePtr> out;
  out.reserve(items.size());
  for (Tree& item : items) out.push_back(std::make_unique<TreeSource>(std::move(item)));
  return out;
}
std::unexpected<ast::ConversionError> TreeSource::fail(const char* to) const {
  // Indexed by the variant's active alternative, so the order must match the alternatives of
  // Tree::node. A dictionary has index 4 and gives "dict".
  static constexpr const char* kTypes[] = {"int", "str", "list", "tuple", "dict", "numpy.ndarray"};
  std::string type = kTypes[tree_.node.index()];
  // Integers and floats share alternative 0, whose table entry is "int"; a float is told apart
  // here.
  if (auto* n = std::get_if<numbers::Number>(&tree_.node); n && n->is_float()) type = "float";
  return std::unexpected(ast::ConversionError{ast::ConversionError::CouldNotConvertValue{
      "Python object of type <class '" + type + "'>", to}});
}

Tree num(std::int64_t i) { return Tree{numbers::Number::integer(i)}; }

Tree flt(double x) { return Tree{numbers::Number::floating(x)}; }

Tree text(std::string s) { return Tree{std::move(s)}; }

Tree list(std::vector<Tree> items) { return Tree{Tree::List{std::move(items)}}; }

Tree tuple(std::vector<Tree> items) { return Tree{Tree::Tuple{std::move(items)}}; }

Tree dict(std::vector<std::pair<DictKey, Tree>> entries) {
  return Tree{Tree::Dict{std::move(entries)}};
}

Tree object_array(std::vector<std::size_t> shape, std::vector<Tree> elements) {
  return Tree{Tree::ObjectArray{std::move(shape), std::move(elements)}};
}

DictKey key(std::int64_t i) { return DictKey::prim(DictKeyElement::integer(i)); }

DictKey key(const char* s) { return DictKey::prim(DictKeyElement::string(s)); }

DictKey key(std::vector<std::int64_t> items) {
  std::vector<DictKeyElement> elements;
  for (std::int64_t i : items) elements.push_back(DictKeyElement::integer(i));
  return DictKey::tuple(std::move(elements));
}

}  // namespace bq::model::testing
