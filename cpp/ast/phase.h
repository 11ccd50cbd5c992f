// The phases of the expression tree. A phase fixes the extension record every node carries:
//   LatexPhase  - LaTeXMetadata; the trees the Python API builds;
//   TypedPhase  - WithType or WithTypeAndDictionary; the trees typing produces;
//   PlainPhase  - NoExt.
#pragma once

#include <variant>

#include "ast/dictionary.h"
#include "ast/latex_metadata.h"
#include "ast/leaf.h"
#include "ast/located.h"
#include "ast/rc.h"

namespace bq::ast {

template <class P>
struct Type;

struct LatexPhase;
struct TypedPhase;
struct PlainPhase;

// Annotation of a typed node: its type and the LaTeX metadata of the node that was typed.
struct WithType {
  Rc<Type<TypedPhase>> type_;
  LaTeXMetadata inner;

  friend bool operator==(const WithType& a, const WithType& b);
};

// As WithType, plus the overload evidence typing selected for the node.
struct WithTypeAndDictionary {
  Rc<Type<TypedPhase>> type_;
  DictionaryRef dictionary;  // never null
  LaTeXMetadata inner;

  friend bool operator==(const WithTypeAndDictionary& a, const WithTypeAndDictionary& b);
};

// The extension of typed nodes. Both records begin with `type_`. The dictionary is one word
// (dictionary.h): the annotation, held by every typed node, is 40 bytes.
using TypedExt = std::variant<WithType, WithTypeAndDictionary>;

// The annotation of a typed literal's value (its own type and the value's LaTeX metadata),
// which never carries a dictionary: a WithType, not a TypedExt, so that a typed literal, which
// holds it beside its node's TypedExt, is no wider than the other node kinds. It hashes, prints
// and compares as the TypedExt holding the same WithType.
struct TypedValueExt : WithType {
  TypedValueExt(WithType annotation) : WithType(std::move(annotation)) {}  // NOLINT(implicit)
};

const Type<TypedPhase>& typed_ext_type(const TypedExt& ext);
const LaTeXMetadata& typed_ext_latex(const TypedExt& ext);
inline const Type<TypedPhase>& typed_ext_type(const WithType& ext) { return *ext.type_; }
inline const LaTeXMetadata& typed_ext_latex(const WithType& ext) { return ext.inner; }

// `Ext` is every node's extension; `ValueExt` that of a literal's value.
struct LatexPhase {
  using Ext = LaTeXMetadata;
  using ValueExt = LaTeXMetadata;
};
struct TypedPhase {
  using Ext = TypedExt;
  using ValueExt = TypedValueExt;
};
struct PlainPhase {
  using Ext = NoExt;
  using ValueExt = NoExt;
};

}  // namespace bq::ast
