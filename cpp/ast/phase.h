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

const Type<TypedPhase>& typed_ext_type(const TypedExt& ext);
const LaTeXMetadata& typed_ext_latex(const TypedExt& ext);

struct LatexPhase {
  using Ext = LaTeXMetadata;
};
struct TypedPhase {
  using Ext = TypedExt;
};
struct PlainPhase {
  using Ext = NoExt;
};

}  // namespace bq::ast
