// One walker writes both the encodings of the records and the query patterns (which differ
// only at variables of the open set). It recurses once per level under the depth guard of
// ast/deep_recursion.h; lists add no levels.

#include "egraph/expr_encoding.h"

#include <utility>

#include "ast/deep_recursion.h"
#include "egraph/engine_call.h"
#include "egraph/expr_patterns.h"
#include "egraph/finite_float.h"
#include "egraph/leaf_terms.h"
#include "egraph/operators.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::egraph {

namespace {

// With `children_` null, the encoder writes the whole tree below the given record. With it set,
// nested expressions leave the walk through `encode_child`. The second constructor leaves `open_`
// null, so the two modes never mix. Both pointers are borrowed: the variable set and the child
// encoder must outlive the encoder, which is why it is created as a local within one call.
template <class X>
class TermEncoder {
 public:
  // An empty set is stored as null, the same state as no set at all. A pattern walk with nothing
  // open therefore takes the same path as the plain encoding.
  explicit TermEncoder(const VarSet* open) : open_(open && !open->empty() ? open : nullptr) {}
  // Shallow: every expression below the first one encoded goes to `children` (for a type,
  // every expression in it).
  TermEncoder(ExprChildEncoder<X>& children, bool expression_root)
      : open_(nullptr), children_(&children), at_root_(expression_root) {}

  // Picks the constructor by the alternative held in `e.node` and builds its arguments by
  // recursion. A `Bin` of Var x and Scalar 2 gives (Bin (Var …) op (Scalar …)); if x is open, the
  // first argument is the bare rule variable with no Var call around it.
  eqsat::Expr expr(const BQExpr<X>& e) {
    if (children_ != nullptr) {
      // A handed-over expression takes no step and no tick here. Its depth is counted when
      // `encode_child` comes back through `encode_shallow`, which takes a step of its own.
      if (!at_root_) return children_->encode_child(e);
      // Must be cleared before the visit, because the recursive calls for the fields read it. For
      // a `Bin`, the first call finds true, clears it and goes on; the calls for `lhs` and `rhs`
      // find false and return what `encode_child` answers. Cleared after the visit, it would let
      // the operands expand in place. The flag is never set again, so such an encoder serves one
      // root only.
      at_root_ = false;
    }
    // Held until the function returns, so it covers the recursion into all fields. `condition`,
    // `pair` and `dim` take no step because they can nest only through `expr` or `type`, which do.
    ast::RecursionStep step;
    countdown_.tick();  // a sum from a Python loop has millions of nodes
    using E = BQExpr<X>;
    return std::visit(
        [&](const auto& v) -> eqsat::Expr {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, typename E::Var>) {
            // Replaces the whole Var term, not just its argument, so that the position can match a
            // term made by another constructor. The name is derived from the variable alone, so
            // every occurrence of one open variable shares one rule variable.
            if (open_ && open_->contains(v.var)) return eqsat::var(mangled_rule_var_name(v.var));
            return engine_call("Var", var_to_engine_expr(v.var));
          } else if constexpr (std::is_same_v<V, typename E::FVar>) {
            return engine_call("FVar", symbol_to_egraph_literal(v.name));
          } else if constexpr (std::is_same_v<V, typename E::Scalar>) {
            return engine_call("Scalar", f64_with_fin_ops_value_expr(v.value));
          } else if constexpr (std::is_same_v<V, typename E::Str>) {
            return engine_call("Str", string_to_egraph_literal(v.value));
          } else if constexpr (std::is_same_v<V, typename E::Bool>) {
            return engine_call("Bool", bool_to_egraph_literal(v.value));
          } else if constexpr (std::is_same_v<V, typename E::Nothing>) {
            return eqsat::call("Nothing");
          } else if constexpr (std::is_same_v<V, typename E::Tuple>) {
            return engine_call("Tuple", exprs(v.items));
          } else if constexpr (std::is_same_v<V, typename E::List>) {
            return engine_call("List", exprs(v.items));
          } else if constexpr (std::is_same_v<V, typename E::Dict>) {
            return engine_call("Dict", pairs(v.entries));
          } else if constexpr (std::is_same_v<V, typename E::SetComprehension>) {
            return engine_call("SetComprehension", expr(*v.term), conditions(v.conditions));
          } else if constexpr (std::is_same_v<V, typename E::Slice>) {
            return engine_call("Slice", expr(*v.start), expr(*v.end), expr(*v.step));
          } else if constexpr (std::is_same_v<V, typename E::Call>) {
            return engine_call("Call", prim_op_to_egraph_expr(v.function), exprs(v.args));
          } else if constexpr (std::is_same_v<V, typename E::Fold>) {
            // Overload resolution on the type of `*v.ext` selects the `payload` to use, so this
            // one branch serves both extensions. A new payload type needs a new overload, not a
            // new branch.
            return engine_call("Fold", overloaded_fold_op_to_egraph_expr(v.op),
                               conditions(v.conditions), expr(*v.body), payload(*v.ext));
          } else if constexpr (std::is_same_v<V, typename E::TensorFold>) {
            return engine_call("TensorFold", overloaded_fold_op_to_egraph_expr(v.op),
                               expr(*v.operand), exprs(v.axis), payload(*v.ext));
          } else if constexpr (std::is_same_v<V, typename E::Bin>) {
            // C++ leaves the order in which call arguments are evaluated open. In shallow mode
            // `rhs` may reach `encode_child` before `lhs`, so a child encoder that keeps state,
            // such as numbering its children, must not rely on the order of siblings.
            return engine_call("Bin", expr(*v.lhs), bin_op_to_egraph_expr(v.op), expr(*v.rhs));
          } else if constexpr (std::is_same_v<V, typename E::Lam>) {
            // A missing type hint still fills its argument, as (OptionalType_none), so `Lam` has
            // three arguments in either case.
            return engine_call("Lam", expr(*v.pattern), expr(*v.body), optional_type(*v.type_hint));
          } else if constexpr (std::is_same_v<V, typename E::App>) {
            return engine_call("App", expr(*v.function), expr(*v.arg));
          } else if constexpr (std::is_same_v<V, typename E::Subscript>) {
            return engine_call("Subscript", expr(*v.base), exprs(v.subscripts), payload(*v.ext));
          } else if constexpr (std::is_same_v<V, typename E::Sig>) {
            return engine_call("Sig", type(*v.sig), expr(*v.body));
          } else {
            // Breaks the build when the variant gains an alternative without a branch above,
            // instead of letting it be taken for an `Ext` node.
            static_assert(std::is_same_v<V, typename E::Ext>);
            return engine_call("Ext", payload(*v.payload));
          }
        },
        e.node);
  }

  // Every nested expression goes through `expr`, binding positions included: an open variable on
  // the left of a `Let` turns into a rule variable like any other, and in shallow mode both sides
  // go to the child encoder.
  eqsat::Expr condition(const Condition<X>& c) {
    using C = Condition<X>;
    return std::visit(
        [&](const auto& v) -> eqsat::Expr {
          using V = std::decay_t<decltype(v)>;
          // The final `else` carries no assertion, unlike the ones in `expr` and `type`. An
          // alternative added to `Condition` needs its own branch before it, or it is treated as a
          // `SuchThat`.
          if constexpr (std::is_same_v<V, typename C::Let>)
            return engine_call("Let", expr(v.lhs), expr(v.rhs));
          else if constexpr (std::is_same_v<V, typename C::BelongTo>)
            return engine_call("BelongTo", expr(v.element), expr(v.set), payload(*v.ext));
          else
            return engine_call("SuchThat", expr(v.condition));
        },
        c.node);
  }

  eqsat::Expr pair(const BQExprPair<X>& p) {
    return engine_call("MkBQExprPair", expr(p.key), expr(p.value));
  }

  // Types and expressions contain each other: a `RangeNat` holds its bound, a `Sig` holds its
  // type. This method and `expr` therefore recurse into one another on the same encoder and share
  // its mode. Nested types are written in place even in shallow mode; only expressions and lists
  // of string literals are offered to `children_`.
  eqsat::Expr type(const BQType<X>& t) {
    ast::RecursionStep step;
    using T = BQType<X>;
    return std::visit(
        [&](const auto& v) -> eqsat::Expr {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, typename T::Bool>) {
            return eqsat::call("BoolTy");
          } else if constexpr (std::is_same_v<V, typename T::String>) {
            return eqsat::call("StringTy");
          } else if constexpr (std::is_same_v<V, typename T::LiteralString>) {
            // Asked only in shallow mode. A `nullopt` answer, which is what the base class gives,
            // falls through to the line below, where the literals are spelled out.
            if (children_ != nullptr)
              if (std::optional<eqsat::Expr> named = children_->encode_strings(v.literals))
                return engine_call("LiteralStringTy", std::move(*named));
            return engine_call("LiteralStringTy", build_vec_list_expr_of_strs(v.literals));
          } else if constexpr (std::is_same_v<V, typename T::CategoryLabel>) {
            return engine_call("CategoryLabelTy", string_to_egraph_literal(v.name));
          } else if constexpr (std::is_same_v<V, typename T::Scalar>) {
            return engine_call("ScalarTy", scalar_kind_to_egraph_expr(v.kind),
                               stage_to_egraph_expr(v.mode));
          } else if constexpr (std::is_same_v<V, typename T::RangeNat>) {
            return engine_call("RangeNatTy", expr(*v.bound));
          } else if constexpr (std::is_same_v<V, typename T::ElementOf>) {
            return engine_call("ElementOfTy", expr(*v.set));
          } else if constexpr (std::is_same_v<V, typename T::ArrayLike>) {
            // The shape leads back to expressions by way of `dims`, `dim` and `type`: a `Fixed`
            // dimension whose type is a `RangeNat` ends in `expr` on the bound. Shapes therefore
            // follow the same rules for open variables and child encoders as the rest.
            return engine_call("ArrayLikeTy", type(*v.element), dims(v.shape),
                               bool_to_egraph_literal(v.jagged));
          } else if constexpr (std::is_same_v<V, typename T::TotalDict>) {
            return engine_call("TotalDictTy", type(*v.element), type(*v.keys));
          } else if constexpr (std::is_same_v<V, typename T::PartialDict>) {
            return engine_call("PartialDictTy", type(*v.element), type(*v.keys));
          } else if constexpr (std::is_same_v<V, typename T::Tuple>) {
            return engine_call("TupleTy", types(v.items));
          } else if constexpr (std::is_same_v<V, typename T::Stream>) {
            return engine_call("StreamTy", type(*v.element));
          } else if constexpr (std::is_same_v<V, typename T::Arrow>) {
            return engine_call("ArrowTy", type(*v.domain), type(*v.codomain));
          } else if constexpr (std::is_same_v<V, typename T::Comparison>) {
            return engine_call("ComparisonTy", type(*v.lhs), type(*v.rhs));
          } else if constexpr (std::is_same_v<V, typename T::Bottom>) {
            return eqsat::call("BottomTy");
          } else if constexpr (std::is_same_v<V, typename T::Slice>) {
            return eqsat::call("SliceTy");
          } else {
            // Same build-time check as in `expr`: a new type alternative must get a branch of its
            // own.
            static_assert(std::is_same_v<V, typename T::Other>);
            return engine_call("OtherTy", string_to_egraph_literal(v.text));
          }
        },
        t.node);
  }

  eqsat::Expr dim(const ArrayDim<X>& d) {
    using D = ArrayDim<X>;
    return std::visit(
        [&](const auto& v) -> eqsat::Expr {
          using V = std::decay_t<decltype(v)>;
          // As with conditions, whatever is neither inferred nor fixed ends up as `AtMost`. A new
          // alternative that also has a `type` member would compile and be encoded as that, so
          // give it a branch first.
          if constexpr (std::is_same_v<V, typename D::InferredFromData>)
            return eqsat::call("InferredFromData");
          else if constexpr (std::is_same_v<V, typename D::Fixed>)
            return engine_call("Fixed", type(v.type));
          else
            return engine_call("AtMost", type(v.type));
        },
        d.node);
  }

  // Absence is a term of its own rather than a dropped argument, so the enclosing constructor
  // keeps its number of arguments.
  eqsat::Expr optional_type(const OptionalBQType<X>& hint) {
    if (!hint) return eqsat::call("OptionalType_none");
    return engine_call("OptionalType_some", type(*hint));
  }

  // The list name and the encoding constant belong together. `build_vec_list_expr_l` repeats this
  // pair, and `build_vec_list_expr_n` the one for conditions, so a change here must be made there
  // too, or the same records would give different terms depending on the entry point.
  eqsat::Expr exprs(std::span<const BQExpr<X>> items) {
    return build_vec_list_expr("Exprs", kExprsEncoding, items,
                               [&](const BQExpr<X>& e) { return expr(e); });
  }
  eqsat::Expr conditions(std::span<const Condition<X>> items) {
    return build_vec_list_expr("Conditions", kConditionsEncoding, items,
                               [&](const Condition<X>& c) { return condition(c); });
  }
  eqsat::Expr pairs(std::span<const BQExprPair<X>> items) {
    return build_vec_list_expr("ExprPairs", kContainerEncoding, items,
                               [&](const BQExprPair<X>& p) { return pair(p); });
  }
  eqsat::Expr types(std::span<const BQType<X>> items) {
    return build_vec_list_expr("Types", kContainerEncoding, items,
                               [&](const BQType<X>& t) { return type(t); });
  }
  eqsat::Expr dims(std::span<const ArrayDim<X>> items) {
    return build_vec_list_expr("ArrayDims", kContainerEncoding, items,
                               [&](const ArrayDim<X>& d) { return dim(d); });
  }

 private:
  eqsat::Expr payload(ast::NoExt) { return no_ext_to_egraph_expr(); }
  eqsat::Expr payload(ast::SetKind kind) { return set_kind_to_term(kind); }
  eqsat::Expr payload(const std::vector<ast::SubscriptStyle>& styles) {
    return build_vec_list_expr_f(styles);
  }
  eqsat::Expr payload(const ast::LatexNode& node) { return latex_node_to_engine_literal(node); }
  // Dimensions in a hint belong to the LaTeX extension whatever X is, while `dims` accepts only
  // those of X. The compile-time branch keeps the direct call out of the plain instantiation,
  // where it would not compile.
  eqsat::Expr payload(const FoldRangeHint& hint) {
    if (!hint.dims) return eqsat::call("FoldRangeHint_none");
    // Only the LaTeX extension has range hints; its dimensions are of that extension.
    if constexpr (std::is_same_v<X, LatexExtension>) {
      return engine_call("FoldRangeHint_some", dims(*hint.dims));
    } else {
      // A separate encoder for the other extension, with a countdown of its own.
      TermEncoder<LatexExtension> latex(nullptr);
      return engine_call("FoldRangeHint_some", latex.dims(*hint.dims));
    }
  }
  // Exists so that the branches passing such a payload compile. Running it raises an internal
  // error, as no term can be built from it.
  eqsat::Expr payload(const VarCantHappen&) {
    support::throw_internal_error("internal error: entered unreachable code");
  }

  // Null when no variable is open, and in shallow mode.
  const VarSet* open_;
  // Null means a full walk; otherwise the receiver of nested expressions.
  ExprChildEncoder<X>* children_ = nullptr;
  // True only until the first call of `expr` in a shallow encoding of an expression. Full walks do
  // not read it.
  bool at_root_ = false;
  // Belongs to the encoder, not to a node, so the ticks of one walk add up across all its
  // expressions and long lists are covered as well as deep trees.
  support::InterruptCountdown countdown_;
};

// The encoder is built inside the guarded callable because a guarded traversal may be run again
// from its start, and the new run then gets fresh state. X cannot be deduced from `f`, so callers
// must name it.
template <class X, class F>
eqsat::Expr encode_guarded(F&& f) {
  return ast::run_guarded([&] {
    TermEncoder<X> encoder(nullptr);
    return f(encoder);
  });
}

// Counterpart of `encode_guarded` for patterns, fixed to the plain extension. The encoder is
// likewise created inside the callable, while the set stays with the caller and is only read.
template <class F>
eqsat::Expr pattern_guarded(const VarSet& open, F&& f) {
  return ast::run_guarded([&] {
    TermEncoder<PlainExtension> encoder(&open);
    return f(encoder);
  });
}

using PlainEncoder = TermEncoder<PlainExtension>;
using LatexEncoder = TermEncoder<LatexExtension>;

}  // namespace

// The guard is entered once, here. Nested records are reached through the encoder's own methods
// and not through these overloads, so a walk does not open a guard per node.
template <class X>
eqsat::Expr to_engine_expr(const BQExpr<X>& e) {
  return encode_guarded<X>([&](auto& enc) { return enc.expr(e); });
}
template <class X>
eqsat::Expr to_engine_expr(const Condition<X>& c) {
  return encode_guarded<X>([&](auto& enc) { return enc.condition(c); });
}
template <class X>
eqsat::Expr to_engine_expr(const BQExprPair<X>& p) {
  return encode_guarded<X>([&](auto& enc) { return enc.pair(p); });
}
template <class X>
eqsat::Expr to_engine_expr(const BQType<X>& t) {
  return encode_guarded<X>([&](auto& enc) { return enc.type(t); });
}
template <class X>
eqsat::Expr to_engine_expr(const ArrayDim<X>& d) {
  return encode_guarded<X>([&](auto& enc) { return enc.dim(d); });
}

template <class X>
eqsat::Expr encode_shallow(const BQExpr<X>& e, ExprChildEncoder<X>& children) {
  // Counts this level of the caller's recursion. `expr` takes another step for the root, so each
  // expression level of a shallow walk counts twice.
  ast::RecursionStep step;
  TermEncoder<X> encoder(children, true);
  return encoder.expr(e);
}
template <class X>
eqsat::Expr encode_shallow(const BQType<X>& t, ExprChildEncoder<X>& children) {
  ast::RecursionStep step;
  // False, since a type is not itself an expression: the first expression met already has to go
  // out. With true, the bound of a `RangeNat` would be expanded in place and only its operands
  // handed over.
  TermEncoder<X> encoder(children, false);
  return encoder.type(t);
}

// The template bodies are visible only in this source file, so other sources can link only to what
// is instantiated here. A new overload or a new extension has to be added to the list.
#define BQ_INSTANTIATE_ENCODERS(X)                                             \
  template eqsat::Expr encode_shallow(const BQExpr<X>&, ExprChildEncoder<X>&); \
  template eqsat::Expr encode_shallow(const BQType<X>&, ExprChildEncoder<X>&); \
  template eqsat::Expr to_engine_expr(const BQExpr<X>&);                       \
  template eqsat::Expr to_engine_expr(const Condition<X>&);                    \
  template eqsat::Expr to_engine_expr(const BQExprPair<X>&);                   \
  template eqsat::Expr to_engine_expr(const BQType<X>&);                       \
  template eqsat::Expr to_engine_expr(const ArrayDim<X>&);
BQ_INSTANTIATE_ENCODERS(PlainExtension)
BQ_INSTANTIATE_ENCODERS(LatexExtension)
#undef BQ_INSTANTIATE_ENCODERS

eqsat::Expr bq_expr_to_engine_expr(const PlainExpr& e) { return to_engine_expr(e); }
eqsat::Expr bq_expr_to_engine_expr_latex(const LatexExpr& e) { return to_engine_expr(e); }
eqsat::Expr bq_condition_to_engine_expr(const Condition<PlainExtension>& c) {
  return to_engine_expr(c);
}
eqsat::Expr bq_condition_to_engine_expr_latex(const Condition<LatexExtension>& c) {
  return to_engine_expr(c);
}
eqsat::Expr bq_expr_pair_to_engine_expr(const BQExprPair<PlainExtension>& p) {
  return to_engine_expr(p);
}
eqsat::Expr bq_expr_pair_to_engine_expr_latex(const BQExprPair<LatexExtension>& p) {
  return to_engine_expr(p);
}
eqsat::Expr bq_type_to_engine_expr(const BQType<PlainExtension>& t) { return to_engine_expr(t); }
eqsat::Expr bq_type_to_engine_expr_latex(const BQType<LatexExtension>& t) {
  return to_engine_expr(t);
}
eqsat::Expr array_dim_to_engine_expr(const ArrayDim<PlainExtension>& d) {
  return to_engine_expr(d);
}
eqsat::Expr array_dim_to_engine_expr_latex(const ArrayDim<LatexExtension>& d) {
  return to_engine_expr(d);
}
eqsat::Expr optional_bq_type_to_engine_expr(const OptionalBQType<PlainExtension>& hint) {
  // `to_engine_expr` has no overload for optional types, so the method is called directly under a
  // guard.
  return encode_guarded<PlainExtension>([&](PlainEncoder& enc) { return enc.optional_type(hint); });
}
eqsat::Expr optional_bq_type_to_engine_expr_latex(const OptionalBQType<LatexExtension>& hint) {
  return encode_guarded<LatexExtension>([&](LatexEncoder& enc) { return enc.optional_type(hint); });
}
// Must yield the same term as the encoder's `payload` for a hint, so that a hint encoded alone
// equals the one inside a fold.
eqsat::Expr fold_range_hint_to_engine_expr(const FoldRangeHint& hint) {
  if (!hint.dims) return eqsat::call("FoldRangeHint_none");
  return engine_call("FoldRangeHint_some", build_vec_list_expr_k(*hint.dims));
}

std::string sort_name_expr() { return "Expr"; }
std::string sort_name_type() { return "Type"; }
std::string sort_name_condition() { return "Condition"; }
std::string sort_name_idx() { return "Idx"; }

// X is deduced only when the argument already is a span of const records. A vector does not
// convert during deduction, so callers holding one must make the span first or name X.
template <class X>
eqsat::Expr build_vec_list_expr_of_exprs(std::span<const BQExpr<X>> items) {
  return encode_guarded<X>([&](auto& enc) { return enc.exprs(items); });
}
template <class X>
eqsat::Expr build_vec_list_expr_of_conditions(std::span<const Condition<X>> items) {
  return encode_guarded<X>([&](auto& enc) { return enc.conditions(items); });
}
template <class X>
eqsat::Expr build_vec_list_expr_of_expr_pairs(std::span<const BQExprPair<X>> items) {
  return encode_guarded<X>([&](auto& enc) { return enc.pairs(items); });
}
template <class X>
eqsat::Expr build_vec_list_expr_of_types(std::span<const BQType<X>> items) {
  return encode_guarded<X>([&](auto& enc) { return enc.types(items); });
}
template <class X>
eqsat::Expr build_vec_list_expr_of_array_dims(std::span<const ArrayDim<X>> items) {
  return encode_guarded<X>([&](auto& enc) { return enc.dims(items); });
}

#define BQ_INSTANTIATE_LIST_BUILDERS(X)                                                   \
  template eqsat::Expr build_vec_list_expr_of_exprs(std::span<const BQExpr<X>>);          \
  template eqsat::Expr build_vec_list_expr_of_conditions(std::span<const Condition<X>>);  \
  template eqsat::Expr build_vec_list_expr_of_expr_pairs(std::span<const BQExprPair<X>>); \
  template eqsat::Expr build_vec_list_expr_of_types(std::span<const BQType<X>>);          \
  template eqsat::Expr build_vec_list_expr_of_array_dims(std::span<const ArrayDim<X>>);
// Needed for the same reason as the encoder instantiations above: other sources see only the
// declarations.
BQ_INSTANTIATE_LIST_BUILDERS(PlainExtension)
BQ_INSTANTIATE_LIST_BUILDERS(LatexExtension)
#undef BQ_INSTANTIATE_LIST_BUILDERS

eqsat::Expr build_vec_list_expr_k(std::span<const ArrayDim<LatexExtension>> dims) {
  return build_vec_list_expr_of_array_dims(dims);
}

// Takes the records by value, so a caller that still needs them must pass a copy. One encoder
// serves the whole list, and its countdown runs on from element to element.
eqsat::Expr build_vec_list_expr_l(std::vector<PlainExpr> items) {
  return ast::run_guarded([&] {
    PlainEncoder enc(nullptr);
    return build_vec_list_expr("Exprs", kExprsEncoding, items, [&](PlainExpr& e) {
      eqsat::Expr out = enc.expr(e);
      PlainExpr released = std::move(e);
      return out;
    });
  });
}

eqsat::Expr build_vec_list_expr_n(std::vector<Condition<PlainExtension>> items) {
  return ast::run_guarded([&] {
    PlainEncoder enc(nullptr);
    return build_vec_list_expr("Conditions", kConditionsEncoding, items,
                               [&](Condition<PlainExtension>& c) {
                                 eqsat::Expr out = enc.condition(c);
                                 Condition<PlainExtension> released = std::move(c);
                                 return out;
                               });
  });
}

namespace {

// The ready expression, or the list of the payload's records by `build`.
template <class Payload, class Build>
eqsat::Expr ready_or_built(ExprOrValue<Payload> list, Build&& build) {
  // The argument is this function's own, so a ready expression can be moved out without a copy,
  // and no guard is entered for it.
  if (auto* ready = std::get_if<eqsat::Expr>(&list)) return std::move(*ready);
  const Payload& items = std::get<Payload>(list);
  // `items` is const, so this gives a span of const elements, the form from which the list
  // builders deduce their extension. The records stay alive in `list` until `build` has returned.
  return build(std::span(items.data(), items.size()));
}

}  // namespace

eqsat::Expr build_exprs_list_expr(ExprOrValue<std::vector<PlainExpr>> list) {
  return ready_or_built(std::move(list),
                        [](auto items) { return build_vec_list_expr_of_exprs(items); });
}
eqsat::Expr build_array_dims_list_expr(ExprOrValue<std::vector<ArrayDim<PlainExtension>>> list) {
  return ready_or_built(std::move(list),
                        [](auto items) { return build_vec_list_expr_of_array_dims(items); });
}
eqsat::Expr build_array_dims_list_expr(ExprOrValue<std::vector<ArrayDim<LatexExtension>>> list) {
  return ready_or_built(std::move(list),
                        [](auto items) { return build_vec_list_expr_of_array_dims(items); });
}
eqsat::Expr build_conditions_list_expr(ExprOrValue<std::vector<Condition<PlainExtension>>> list) {
  return ready_or_built(std::move(list),
                        [](auto items) { return build_vec_list_expr_of_conditions(items); });
}
eqsat::Expr build_conditions_list_expr_2(ExprOrValue<std::vector<Condition<LatexExtension>>> list) {
  return ready_or_built(std::move(list),
                        [](auto items) { return build_vec_list_expr_of_conditions(items); });
}

// ---- query patterns: the same walker with the open variables ----

eqsat::Expr bq_expr_to_engine_pattern(const PlainExpr& e, const VarSet& open) {
  // The lambda names `PlainEncoder` because patterns exist for the plain extension only.
  return pattern_guarded(open, [&](PlainEncoder& enc) { return enc.expr(e); });
}
eqsat::Expr bq_type_to_engine_pattern(const BQType<PlainExtension>& t, const VarSet& open) {
  return pattern_guarded(open, [&](PlainEncoder& enc) { return enc.type(t); });
}
eqsat::Expr array_dim_to_engine_pattern(const ArrayDim<PlainExtension>& d, const VarSet& open) {
  return pattern_guarded(open, [&](PlainEncoder& enc) { return enc.dim(d); });
}
eqsat::Expr bq_condition_to_engine_pattern(const Condition<PlainExtension>& c, const VarSet& open) {
  return pattern_guarded(open, [&](PlainEncoder& enc) { return enc.condition(c); });
}
eqsat::Expr bq_expr_pair_to_egglog_pattern(const BQExprPair<PlainExtension>& p,
                                           const VarSet& open) {
  return pattern_guarded(open, [&](PlainEncoder& enc) { return enc.pair(p); });
}
eqsat::Expr build_vec_list_expr_of_pairs(std::span<const BQExprPair<PlainExtension>> items,
                                         const VarSet& open) {
  return pattern_guarded(open, [&](PlainEncoder& enc) { return enc.pairs(items); });
}
// The pattern form of `build_vec_list_expr_of_exprs`: both end in `exprs`, so with no open
// variables the two give equal lists.
eqsat::Expr build_vec_list_expr_g(std::span<const PlainExpr> items, const VarSet& open) {
  return pattern_guarded(open, [&](PlainEncoder& enc) { return enc.exprs(items); });
}
eqsat::Expr build_vec_list_expr_j(std::span<const Condition<PlainExtension>> items,
                                  const VarSet& open) {
  return pattern_guarded(open, [&](PlainEncoder& enc) { return enc.conditions(items); });
}
eqsat::Expr build_vec_list_expr_h(std::span<const BQType<PlainExtension>> items,
                                  const VarSet& open) {
  return pattern_guarded(open, [&](PlainEncoder& enc) { return enc.types(items); });
}
eqsat::Expr build_vec_list_expr_i(std::span<const ArrayDim<PlainExtension>> items,
                                  const VarSet& open) {
  return pattern_guarded(open, [&](PlainEncoder& enc) { return enc.dims(items); });
}

}  // namespace bq::egraph
