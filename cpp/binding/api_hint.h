// How the package's type stubs write one Python type: a constant-initialised tree of forms,
// built from the vocabulary below and named once where it is used (a parameter's declaration,
// a record's result). Nothing in the module reads these at run time; the description of the API
// (binding/api_description.h) turns each into its stub text, the modules that text needs
// imported and the package names it uses unqualified (binding/type_hint.h).
//
//   inline constexpr ApiHint kInt = hint_forms::builtin("int");             // builtins.int
//   inline constexpr ApiHint kAxes = hint_forms::optional(kIntOrInts);      // typing.Optional[...]
//
// A form refers to its parts by address, so every part is a named constant of its own.
#pragma once

#include <span>

namespace bq::binding {

enum class HintForm : unsigned char {
  kBuiltin,         // builtins.<text>
  kClassReference,  // <last component of module>.<text>, a class or alias of the package
  kBare,            // <text> with nothing imported: list, dict, tuple, type, bytes, None
  kFixed,           // <text> exactly, with the imports and references it declares
  kOptional,        // typing.Optional[<first>]
  kSequence,        // typing.Sequence[<first>]: accepted as an argument
  kList,            // builtins.list[<first>]: produced as a result
  kMapping,         // typing.Mapping[<first>, <second>]: accepted as an argument
  kDictionary,      // builtins.dict[<first>, <second>]: produced as a result
  kUnion,           // <first> | <second>, without brackets
  kLiteral,         // typing.Literal[<text>], <text> being the item's Python text
  kTuple,           // tuple[<first>, <second>]
  kArray,           // numpy.typing.NDArray[<first>]
  kGenerator,       // typing.Generator[<first>, None, None]
};

// A name that a fixed text uses unqualified, with the module that declares it.
struct HintReference {
  const char* name = nullptr;
  const char* module = nullptr;
};

struct ApiHint {
  HintForm form = HintForm::kBare;
  const char* text = nullptr;
  const char* module = nullptr;  // the declaring module of a class reference
  const ApiHint* first = nullptr;
  const ApiHint* second = nullptr;
  std::span<const char* const> imports = {};       // a fixed text's own import list
  std::span<const HintReference> references = {};  // a fixed text's own references
};

namespace hint_forms {

// builtins.int, builtins.float, builtins.bool, builtins.str, builtins.Exception, builtins.range.
constexpr ApiHint builtin(const char* name) { return {HintForm::kBuiltin, name}; }
// A class or alias of the package, named through its declaring module's last component.
constexpr ApiHint class_reference(const char* module, const char* name) {
  return {HintForm::kClassReference, name, module};
}
constexpr ApiHint bare(const char* text) { return {HintForm::kBare, text}; }
constexpr ApiHint fixed(const char* text, std::span<const char* const> imports,
                        std::span<const HintReference> references = {}) {
  return {HintForm::kFixed, text, nullptr, nullptr, nullptr, imports, references};
}
constexpr ApiHint optional(const ApiHint& x) { return {HintForm::kOptional, nullptr, nullptr, &x}; }
constexpr ApiHint sequence(const ApiHint& x) { return {HintForm::kSequence, nullptr, nullptr, &x}; }
constexpr ApiHint list_of(const ApiHint& x) { return {HintForm::kList, nullptr, nullptr, &x}; }
constexpr ApiHint mapping(const ApiHint& key, const ApiHint& value) {
  return {HintForm::kMapping, nullptr, nullptr, &key, &value};
}
constexpr ApiHint dictionary(const ApiHint& key, const ApiHint& value) {
  return {HintForm::kDictionary, nullptr, nullptr, &key, &value};
}
// A chain of three or more alternatives nests to the left: union_of(union_of(a, b), c).
constexpr ApiHint union_of(const ApiHint& left, const ApiHint& right) {
  return {HintForm::kUnion, nullptr, nullptr, &left, &right};
}
constexpr ApiHint literal(const char* python_text) { return {HintForm::kLiteral, python_text}; }
constexpr ApiHint tuple_of(const ApiHint& first, const ApiHint& second) {
  return {HintForm::kTuple, nullptr, nullptr, &first, &second};
}
constexpr ApiHint array_of(const ApiHint& element) {
  return {HintForm::kArray, nullptr, nullptr, &element};
}
// A generator expression passed as an argument, yielding values of `element`'s text.
constexpr ApiHint generator_of(const ApiHint& element) {
  return {HintForm::kGenerator, nullptr, nullptr, &element};
}

}  // namespace hint_forms
}  // namespace bq::binding
