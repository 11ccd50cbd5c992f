/*
 * Turns a tree of `ApiHint` nodes into annotation text together with the imports and class
 * references that text needs. `build_type_hint` chooses by form and recurses through the helpers,
 * which build the inner hints first, put their texts together and then merge their needs upwards.
 * Only a direct class reference with a module sets the result's `module`; the composite forms
 * don't pass it on.
 */
#include "binding/type_hint.h"

#include <string_view>

#include "support/internal_error.h"

namespace bq::binding {
namespace {

// The parts' imports and references, in order, so that a later part's binding wins.
void take_needs(TypeHint& into, const TypeHint& part) {
  // Imports accumulate as a union, while a reference name already present is overwritten, so the
  // order of calls matters.
  into.imports.insert(part.imports.begin(), part.imports.end());
  for (const auto& [name, module] : part.local_refs) into.local_refs[name] = module;
}

// An optional around class `Expression` of module `pkg.core` becomes
// "typing.Optional[core.Expression]", importing both `pkg.core` and `typing`. The import is added
// unconditionally here, whereas `wrapped_pair` takes nullptr for none.
TypeHint wrapped(std::string_view head, const ApiHint& inner, const char* added_import) {
  TypeHint part = build_type_hint(inner);
  TypeHint result;
  result.text = std::string(head) + "[" + part.text + "]";
  take_needs(result, part);
  result.imports.insert(added_import);
  return result;
}

TypeHint wrapped_pair(std::string_view head, const ApiHint& first, const ApiHint& second,
                      const char* added_import) {
  TypeHint left = build_type_hint(first);
  TypeHint right = build_type_hint(second);
  TypeHint result;
  result.text = std::string(head) + "[" + left.text + ", " + right.text + "]";
  take_needs(result, left);
  take_needs(result, right);
  if (added_import != nullptr) result.imports.insert(added_import);
  return result;
}

std::string_view last_component(std::string_view module) {
  const std::size_t dot = module.rfind('.');
  return dot == std::string_view::npos ? module : module.substr(dot + 1);
}

TypeHint class_reference(const ApiHint& hint) {
  TypeHint result;
  // Without a module the name stands unqualified and brings no import or reference.
  if (hint.module == nullptr) {
    result.text = hint.text;
    return result;
  }
  // The text is qualified by the last component only, but the import and the reference keep the
  // full module path.
  result.text = std::string(last_component(hint.module)) + "." + hint.text;
  result.imports.insert(hint.module);
  result.local_refs[hint.text] = hint.module;
  result.module = hint.module;
  return result;
}

TypeHint generator(const ApiHint& element) {
  // The generator of an argument starts from a text with the placeholder `PyExpression`, which
  // the argument's text replaces; it imports only `typing`.
  TypeHint part = build_type_hint(element);
  std::string text = "typing.Generator[PyExpression, None, None]";
  constexpr std::string_view kPlaceholder = "PyExpression";
  // The search resumes after the inserted text. An element whose own text contains the placeholder
  // would otherwise be replaced again and again without end.
  for (std::size_t at = text.find(kPlaceholder); at != std::string::npos;
       at = text.find(kPlaceholder, at + part.text.size())) {
    text.replace(at, kPlaceholder.size(), part.text);
  }
  TypeHint result;
  result.text = std::move(text);
  result.imports.insert("typing");
  // The element's references are kept although its imports are dropped.
  result.local_refs = std::move(part.local_refs);
  return result;
}

}  // namespace

// Forms with parts dereference `first`, and the paired ones `second` too, so those pointers must
// be set.
TypeHint build_type_hint(const ApiHint& hint) {
  switch (hint.form) {
    case HintForm::kBuiltin: {
      TypeHint result;
      result.text = std::string("builtins.") + hint.text;
      result.imports.insert("builtins");
      return result;
    }
    case HintForm::kClassReference:
      return class_reference(hint);
    case HintForm::kBare: {
      TypeHint result;
      result.text = hint.text;
      return result;
    }
    case HintForm::kFixed: {
      TypeHint result;
      result.text = hint.text;
      result.imports.insert(hint.imports.begin(), hint.imports.end());
      for (const HintReference& reference : hint.references) {
        result.local_refs[reference.name] = reference.module;
      }
      return result;
    }
    case HintForm::kOptional:
      return wrapped("typing.Optional", *hint.first, "typing");
    case HintForm::kSequence:
      return wrapped("typing.Sequence", *hint.first, "typing");
    case HintForm::kList:
      return wrapped("builtins.list", *hint.first, "builtins");
    case HintForm::kMapping:
      return wrapped_pair("typing.Mapping", *hint.first, *hint.second, "typing");
    case HintForm::kDictionary:
      return wrapped_pair("builtins.dict", *hint.first, *hint.second, "builtins");
    case HintForm::kTuple:
      // Plain `tuple` is written without a module prefix, hence no added import.
      return wrapped_pair("tuple", *hint.first, *hint.second, nullptr);
    case HintForm::kUnion: {
      TypeHint left = build_type_hint(*hint.first);
      TypeHint right = build_type_hint(*hint.second);
      TypeHint result;
      result.text = left.text + " | " + right.text;
      take_needs(result, left);
      // The right side is merged last, so its module wins when both sides refer to the same name.
      take_needs(result, right);
      return result;
    }
    case HintForm::kLiteral: {
      TypeHint result;
      result.text = std::string("typing.Literal[") + hint.text + "]";
      result.imports.insert("typing");
      return result;
    }
    case HintForm::kArray: {
      TypeHint result = wrapped("numpy.typing.NDArray", *hint.first, "numpy.typing");
      // Clearing has to follow `wrapped`, which merges the element's references in; the element's
      // imports stay.
      result.local_refs.clear();  // an array names no class of the package
      return result;
    }
    case HintForm::kGenerator:
      return generator(*hint.first);
  }
  // Each case returns, so only a value outside the listed forms arrives here.
  support::throw_internal_error("unknown type-hint form");
}

}  // namespace bq::binding
