#include "model/subscript_element.h"

#include <memory>
#include <vector>

#include "typing/normalize.h"
#include "typing/subtyping.h"

namespace bq::model {
namespace {

using typing::Type;

// Scalars, truth values and texts: below a static float, Bool or String.
bool is_scalar_like_subscript(const Type& type) {
  static const Type references[] = {typing::scalar(ast::Stage::Static, ast::ScalarKind::Float),
                                    typing::bool_type(), Type::String{}};
  for (const Type& reference : references) {
    if (typing::accepts(typing::compare_types(type, reference))) return true;
  }
  return false;
}

}  // namespace

bool is_subscript_element_type(const Type& root) {
  // Tuples nest as deep as the user writes them: their components wait on a list of our own.
  std::vector<const Type*> pending{&root};
  // An element of a set stands for the set's element type (the keys of a dictionary keyed by
  // tuples are tuples): the resolved types live here while they are looked at (most types
  // resolve none, and an empty list costs nothing).
  std::vector<std::unique_ptr<Type>> resolved;
  while (!pending.empty()) {
    const Type* type = pending.back();
    pending.pop_back();
    for (;;) {
      if (const auto* tensor = type->get_if<Type::Tensor>()) {
        type = &tensor->spec.element->inner;
      } else if (const auto* jagged = type->get_if<Type::Jagged>()) {
        type = &jagged->spec.element->inner;
      } else if (type->is<Type::ElementOf>()) {
        Type element = *type;
        if (!typing::resolve_element_of_set(element)) break;
        type = resolved.emplace_back(std::make_unique<Type>(std::move(element))).get();
      } else {
        break;
      }
    }
    if (type->is<Type::Stream>() || type->is<Type::Arrow>() || type->is<Type::Comparison>() ||
        type->is<Type::Slice>()) {
      return false;
    }
    if (type->is<Type::LiteralString>() || type->is<Type::CategoryLabel>() ||
        type->is<Type::RangeNat>() || type->is<Type::Bottom>()) {
      continue;
    }
    if (const auto* tuple = type->get_if<Type::Tuple>()) {
      for (auto it = tuple->components.rbegin(); it != tuple->components.rend(); ++it) {
        pending.push_back(&(*it)->inner);
      }
      continue;
    }
    if (!is_scalar_like_subscript(*type)) return false;
  }
  return true;
}

}  // namespace bq::model
