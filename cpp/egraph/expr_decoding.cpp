// The decoders of both extensions as one walker; the extension decides only how the four
// payloads are read. Recursion goes once per term level under the depth guard of
// ast/deep_recursion.h; list cells are walked in loops.

#include "egraph/expr_decoding.h"

#include <array>
#include <span>
#include <unordered_map>
#include <utility>

#include "ast/deep_recursion.h"
#include "egraph/finite_float.h"
#include "egraph/leaf_terms.h"
#include "egraph/list_terms.h"
#include "egraph/operators.h"
#include "support/interrupt.h"

// Binds the value of a conversion, or returns its error from the enclosing decoder, built in
// the decoder's result (no temporaries in the frames that recurse once per term level).
#define BQ_DECODED(name, call)                      \
  auto name = (call);                               \
  if (!name) return ::bq::egraph::DecodingFailure { \
      name                                          \
    }

namespace bq::egraph {

namespace {

// What BQ_DECODED returns on failure. It holds a reference to the failed local and converts to
// whichever Converted<R> the enclosing decoder returns, so one macro serves decoders of every
// result type. The conversion runs within the return statement, while the local it refers to still
// exists.
template <class U>
struct DecodingFailure {
  Converted<U>& failed;
  template <class R>
  [[gnu::noinline]] operator Converted<R>() && {
    // Only the error is moved across; the value types U and R need not be related.
    return Converted<R>(std::unexpect, std::move(failed.error()));
  }
};
// Lets the macro write DecodingFailure{name} without spelling out the value type of the failed
// conversion.
template <class U>
DecodingFailure(Converted<U>&) -> DecodingFailure<U>;

// The arity is compared with the child count before a node decoder runs. That check is what allows
// the node decoders to index their children directly.
struct DecodedHead {
  std::string_view name;
  std::uint8_t arity;
};

// Constructors in declaration order (the variant index), with their arities.
constexpr std::array<DecodedHead, 20> kExprHeads = {{
    {"Var", 1},     {"FVar", 1},  {"Scalar", 1},    {"Str", 1},        {"Bool", 1},
    {"Nothing", 0}, {"Tuple", 1}, {"List", 1},      {"Dict", 1},       {"SetComprehension", 2},
    {"Slice", 3},   {"Call", 2},  {"Fold", 4},      {"TensorFold", 4}, {"Bin", 3},
    {"Lam", 3},     {"App", 2},   {"Subscript", 3}, {"Sig", 2},        {"Ext", 1},
}};

// The head is the variant name followed by "Ty"; `ArityMismatch` names the variant.
constexpr std::array<DecodedHead, 17> kTypeHeads = {{
    {"Bool", 0},
    {"String", 0},
    {"LiteralString", 1},
    {"CategoryLabel", 1},
    {"Scalar", 2},
    {"RangeNat", 1},
    {"ElementOf", 1},
    {"ArrayLike", 3},
    {"TotalDict", 2},
    {"PartialDict", 2},
    {"Tuple", 1},
    {"Stream", 1},
    {"Arrow", 2},
    {"Comparison", 2},
    {"Bottom", 0},
    {"Slice", 0},
    {"Other", 1},
}};

// The order matters beyond error texts: `condition` compares positions with plain numbers, 0 for
// Let and 1 for BelongTo, and treats the remaining one as SuchThat.
constexpr std::array<DecodedHead, 3> kConditionHeads = {
    {{"Let", 2}, {"BelongTo", 3}, {"SuchThat", 1}}};
// `dim` relies on these positions in the same way: 0 has no child, 1 is Fixed and 2 is AtMost.
constexpr std::array<DecodedHead, 3> kArrayDimHeads = {
    {{"InferredFromData", 0}, {"Fixed", 1}, {"AtMost", 1}}};

using DecodedHeadIndex = std::unordered_map<std::string, std::uint8_t>;

// Maps each head as it is spelled in terms to its position in the table. With the suffix "Ty", the
// type head "Scalar" is entered as "ScalarTy" with position 4. Positions are stored in eight bits,
// which is ample for tables of at most 20 heads.
template <std::size_t N>
DecodedHeadIndex decoded_head_index(const std::array<DecodedHead, N>& heads,
                                    std::string_view suffix) {
  DecodedHeadIndex index;
  for (std::size_t i = 0; i < N; ++i)
    index.emplace(std::string(heads[i].name) + std::string(suffix), static_cast<std::uint8_t>(i));
  return index;
}

// Reads terms of one dag into trees for the extension X. The only state is the reference to the
// dag, which must outlive the decoder. Nothing is remembered between calls, so a term shared by
// several parents is decoded anew for each of them, and each parent gets its own copy.
template <class X>
class TermDecoder {
 public:
  explicit TermDecoder(const eqsat::TermDag& dag) : dag_(dag) {}

  // The head is looked up here and each constructor is read by a function of its own, called
  // through a table: the frame that recurses once per term level holds none of the nodes'
  // locals (with all cases in one function, sanitizer builds gave it 16 KiB per level).
  Converted<BQExpr<X>> expr(eqsat::TermId id) {
    // Stays alive until the children are decoded, so nested terms hold nested steps. `type` has
    // one as well, because expressions and types contain each other and either may carry the
    // recursion down.
    ast::RecursionStep step;
    support::poll_interrupt();  // an extracted term can hold 10^5 nodes
    // Built on the first call and then shared by all decoders of this extension.
    static const DecodedHeadIndex index = decoded_head_index(kExprHeads, "");
    const eqsat::Term& term = dag_.get(id);
    // For a "Bin" term with three children this gives 14, and entry 14 of kExprNodeDecoders is
    // expr_bin. With two children it gives kUnknownHead, and head_error reports an arity mismatch
    // for "Bin" with 3 expected and 2 found.
    const std::size_t k = head_position(term, index, kExprHeads);
    if (k == kUnknownHead) return head_error<BQExpr<X>>(term, index, kExprHeads, "BQExpr", id);
    return (this->*kExprNodeDecoders[k])(term.children);
  }

  // As `expr`: the list of conditions recurses through here, so each kind has its own frame
  // (and this dispatch goes into the list reader's).
  [[gnu::always_inline]] Converted<Condition<X>> condition(eqsat::TermId id) {
    static const DecodedHeadIndex index = decoded_head_index(kConditionHeads, "");
    const eqsat::Term& term = dag_.get(id);
    const std::size_t k = head_position(term, index, kConditionHeads);
    if (k == kUnknownHead)
      return head_error<Condition<X>>(term, index, kConditionHeads, "Condition", id);
    // No recursion step is taken here: whichever branch runs goes on through `expr`, which takes
    // its own.
    if (k == 0) return condition_let(term.children);
    if (k == 1) return condition_belong_to(term.children);
    return condition_such_that(term.children);
  }

  // A pair has one constructor, so the head is compared directly instead of through an index. The
  // term's head is "MkBQExprPair", while both errors name the record, "BQExprPair".
  Converted<BQExprPair<X>> pair(eqsat::TermId id) {
    const eqsat::Term& term = dag_.get(id);
    if (term.kind != eqsat::Term::Kind::App || term.name != "MkBQExprPair")
      return std::unexpected(unexpected_term("BQExprPair", dag_, id));
    if (term.children.size() != 2)
      return std::unexpected(arity_mismatch("BQExprPair", 2, term.children.size()));
    // Children are decoded from left to right and the first error ends the work: when the key
    // fails, the value is not visited. The other decoders built on BQ_DECODED behave the same way.
    BQ_DECODED(key, expr(term.children[0]));
    BQ_DECODED(value, expr(term.children[1]));
    return BQExprPair<X>{std::move(*key), std::move(*value)};
  }

  // As `expr`: one function per constructor, called through a table.
  Converted<BQType<X>> type(eqsat::TermId id) {
    ast::RecursionStep step;
    // Bool, Scalar, Tuple and Slice are names of both expressions and types. The suffix keeps the
    // two apart, so an expression term met where a type belongs is refused as an unexpected term
    // instead of being read as a type.
    static const DecodedHeadIndex index = decoded_head_index(kTypeHeads, "Ty");
    const eqsat::Term& term = dag_.get(id);
    const std::size_t k = head_position(term, index, kTypeHeads);
    if (k == kUnknownHead) return head_error<BQType<X>>(term, index, kTypeHeads, "BQType", id);
    return (this->*kTypeNodeDecoders[k])(term.children);
  }

  Converted<ArrayDim<X>> dim(eqsat::TermId id) {
    using D = ArrayDim<X>;
    static const DecodedHeadIndex index = decoded_head_index(kArrayDimHeads, "");
    const eqsat::Term& term = dag_.get(id);
    // Uses find_head directly, which yields the position or a finished error in one go.
    std::size_t k = 0;
    if (auto unknown = find_head(term, index, kArrayDimHeads, "ArrayDim", id, k))
      return std::unexpected(std::move(*unknown));
    // Has to return before the next line, as this constructor has no child to read.
    if (k == 0) return D{typename D::InferredFromData{}};
    BQ_DECODED(t, type(term.children[0]));
    if (k == 1) return D{typename D::Fixed{std::move(*t)}};
    return D{typename D::AtMost{std::move(*t)}};
  }

  Converted<OptionalBQType<X>> optional_type(eqsat::TermId id) {
    const eqsat::Term& term = dag_.get(id);
    // A known head with the wrong number of children falls through to the unexpected-term error at
    // the end; arity mismatches are not told apart here. The same holds for fold_range_hint.
    if (term.kind == eqsat::Term::Kind::App) {
      if (term.name == "OptionalType_none" && term.children.empty()) return OptionalBQType<X>{};
      if (term.name == "OptionalType_some" && term.children.size() == 1) {
        BQ_DECODED(t, type(term.children[0]));
        return OptionalBQType<X>{std::move(*t)};
      }
    }
    return std::unexpected(unexpected_term("Option<BQType>", dag_, id));
  }

  Converted<FoldRangeHint> fold_range_hint(eqsat::TermId id) {
    const eqsat::Term& term = dag_.get(id);
    if (term.kind == eqsat::Term::Kind::App) {
      if (term.name == "FoldRangeHint_none" && term.children.empty()) return FoldRangeHint{};
      if (term.name == "FoldRangeHint_some" && term.children.size() == 1) {
        // The dimensions of a hint are those of the LaTeX extension whatever X is, so a second
        // decoder over the same dag reads them. Creating it costs nothing more than storing the
        // reference.
        TermDecoder<LatexExtension> latex(dag_);
        BQ_DECODED(d, latex.dims(term.children[0]));
        return FoldRangeHint{std::move(*d)};
      }
    }
    return std::unexpected(unexpected_term("Option<Vec<ArrayDim>>", dag_, id));
  }

  // Expression and condition lists are chains of cons cells, whereas pairs, types and dimensions
  // below use the container form. Each choice has to match the way the list's sort was declared,
  // since the heads in the terms differ.
  Converted<std::vector<BQExpr<X>>> exprs(eqsat::TermId id) {
    return decode_cons_list_with<BQExpr<X>>("NilExprs", "ConsExprs", "Exprs", dag_, id,
                                            read_expr());
  }
  Converted<std::vector<Condition<X>>> conditions(eqsat::TermId id) {
    return decode_cons_list_with<Condition<X>>("NilConditions", "ConsConditions", "Conditions",
                                               dag_, id, read_condition());
  }
  // The reader ignores the dag it is handed, as the decoder already holds it. It captures `this`,
  // so it may be used only while the decoder exists.
  auto read_expr() {
    return [this](const eqsat::TermDag&, eqsat::TermId id) { return expr(id); };
  }
  auto read_condition() {
    return [this](const eqsat::TermDag&, eqsat::TermId id) { return condition(id); };
  }
  Converted<std::vector<BQExprPair<X>>> pairs(eqsat::TermId id) {
    return decode_container_list_term<BQExprPair<X>>(
        "ExprPairs", dag_, id, [this](const eqsat::TermDag&, eqsat::TermId i) { return pair(i); });
  }
  Converted<std::vector<BQType<X>>> types(eqsat::TermId id) {
    return decode_container_list_term<BQType<X>>(
        "Types", dag_, id, [this](const eqsat::TermDag&, eqsat::TermId i) { return type(i); });
  }
  // Also called from decoders of the other extension, through fold_range_hint, which is why it
  // belongs to the public part.
  Converted<std::vector<ArrayDim<X>>> dims(eqsat::TermId id) {
    return decode_container_list_term<ArrayDim<X>>(
        "ArrayDims", dag_, id, [this](const eqsat::TermDag&, eqsat::TermId i) { return dim(i); });
  }

 private:
  // The payload functions choose with `if constexpr` because the two branches return different
  // types: the branch not taken is discarded for the given X and need not fit the declared result.
  static constexpr bool kPlain = std::is_same_v<X, PlainExtension>;

  // The last child of Fold and TensorFold: the shared no-extension term in the plain case, an
  // optional range hint in the LaTeX case.
  Converted<typename X::XFold> fold_payload(eqsat::TermId id) {
    if constexpr (kPlain)
      return decode_no_ext_term(dag_, id);
    else
      return fold_range_hint(id);
  }
  Converted<typename X::XSubscript> subscript_payload(eqsat::TermId id) {
    if constexpr (kPlain)
      return decode_no_ext_term(dag_, id);
    else
      return decode_subscript_styles_vec_term(dag_, id);
  }
  // The third child of BelongTo, which tells in the LaTeX case how the membership's set is to be
  // written.
  Converted<typename X::XBelongTo> belong_payload(eqsat::TermId id) {
    if constexpr (kPlain)
      return decode_no_ext_term(dag_, id);
    else
      return set_kind_from_term(dag_, id);
  }

  using E = BQExpr<X>;
  using T = BQType<X>;
  using Children = std::vector<eqsat::TermId>;
  using ExprNodeDecoder = Converted<E> (TermDecoder::*)(const Children&);
  using TypeNodeDecoder = Converted<T> (TermDecoder::*)(const Children&);

  // This and the following node decoders take the children of a term whose head and arity have
  // already been checked. They must be reached through the table, since they index `c` without
  // looking at its size.
  [[gnu::noinline]] Converted<E> expr_var(const Children& c) {
    BQ_DECODED(v, engine_term_to_var(dag_, c[0]));
    return E{typename E::Var{*v}};
  }
  [[gnu::noinline]] Converted<E> expr_fvar(const Children& c) {
    BQ_DECODED(s, decode_symbol_term(dag_, c[0]));
    return E{typename E::FVar{*s}};
  }
  [[gnu::noinline]] Converted<E> expr_scalar(const Children& c) {
    BQ_DECODED(x, decode_f64_with_fin_ops_term(dag_, c[0]));
    return E{typename E::Scalar{*x}};
  }
  [[gnu::noinline]] Converted<E> expr_str(const Children& c) {
    BQ_DECODED(s, decode_string_term(dag_, c[0]));
    return E{typename E::Str{std::move(*s)}};
  }
  [[gnu::noinline]] Converted<E> expr_bool(const Children& c) {
    BQ_DECODED(b, decode_bool_term(dag_, c[0]));
    return E{typename E::Bool{*b}};
  }
  // Arity 0 has been checked, so there is nothing to read and no way to fail.
  [[gnu::noinline]] Converted<E> expr_nothing(const Children&) { return E{typename E::Nothing{}}; }
  [[gnu::noinline]] Converted<E> expr_tuple(const Children& c) {
    BQ_DECODED(items, exprs(c[0]));
    return E{typename E::Tuple{std::move(*items)}};
  }
  [[gnu::noinline]] Converted<E> expr_list(const Children& c) {
    BQ_DECODED(items, exprs(c[0]));
    return E{typename E::List{std::move(*items)}};
  }
  [[gnu::noinline]] Converted<E> expr_dict(const Children& c) {
    BQ_DECODED(entries, pairs(c[0]));
    return E{typename E::Dict{std::move(*entries)}};
  }
  // The element expression is the first child and its conditions the second. The conditions come
  // back in list order.
  [[gnu::noinline]] Converted<E> expr_set_comprehension(const Children& c) {
    BQ_DECODED(t, expr(c[0]));
    BQ_DECODED(conds, conditions(c[1]));
    return E{typename E::SetComprehension{std::move(*t), std::move(*conds)}};
  }
  // All three parts are required expressions, so the term has no form with a part left out.
  [[gnu::noinline]] Converted<E> expr_slice(const Children& c) {
    BQ_DECODED(start, expr(c[0]));
    BQ_DECODED(end, expr(c[1]));
    BQ_DECODED(step, expr(c[2]));
    return E{typename E::Slice{std::move(*start), std::move(*end), std::move(*step)}};
  }
  [[gnu::noinline]] Converted<E> expr_call(const Children& c) {
    BQ_DECODED(op, decode_prim_op_term(dag_, c[0]));
    BQ_DECODED(args, exprs(c[1]));
    return E{typename E::Call{*op, std::move(*args)}};
  }
  // The children are operator, conditions, body and payload, in the order of the Fold members. The
  // fold operator is read by the same function as in TensorFold, and only the two middle children
  // differ.
  [[gnu::noinline]] Converted<E> expr_fold(const Children& c) {
    BQ_DECODED(op, decode_overloaded_fold_op_term(dag_, c[0]));
    BQ_DECODED(conds, conditions(c[1]));
    BQ_DECODED(body, expr(c[2]));
    BQ_DECODED(ext, fold_payload(c[3]));
    return E{typename E::Fold{*op, std::move(*conds), std::move(*body), std::move(*ext)}};
  }
  // The third child is a list of expressions, not a single axis, so it goes through `exprs`.
  [[gnu::noinline]] Converted<E> expr_tensor_fold(const Children& c) {
    BQ_DECODED(op, decode_overloaded_fold_op_term(dag_, c[0]));
    BQ_DECODED(operand, expr(c[1]));
    BQ_DECODED(axis, exprs(c[2]));
    BQ_DECODED(ext, fold_payload(c[3]));
    return E{typename E::TensorFold{*op, std::move(*operand), std::move(*axis), std::move(*ext)}};
  }
  // The operator sits between the operands, as child 1. Reading the children as operator, left,
  // right would pass an operand to the operator decoder.
  [[gnu::noinline]] Converted<E> expr_bin(const Children& c) {
    BQ_DECODED(lhs, expr(c[0]));
    BQ_DECODED(op, decode_bin_op_term(dag_, c[1]));
    BQ_DECODED(rhs, expr(c[2]));
    return E{typename E::Bin{std::move(*lhs), *op, std::move(*rhs)}};
  }
  // The pattern is decoded as an ordinary expression, so nothing here restricts it to variables.
  // The type hint is an optional sort of its own and is present as a child even when it is empty.
  [[gnu::noinline]] Converted<E> expr_lam(const Children& c) {
    BQ_DECODED(pattern, expr(c[0]));
    BQ_DECODED(body, expr(c[1]));
    BQ_DECODED(hint, optional_type(c[2]));
    return E{typename E::Lam{std::move(*pattern), std::move(*body), std::move(*hint)}};
  }
  [[gnu::noinline]] Converted<E> expr_app(const Children& c) {
    BQ_DECODED(function, expr(c[0]));
    BQ_DECODED(arg, expr(c[1]));
    return E{typename E::App{std::move(*function), std::move(*arg)}};
  }
  // Base first, then the list of subscripts, then the payload, which is a vector of styles in the
  // LaTeX case. The number of styles is not compared with the number of subscripts here.
  [[gnu::noinline]] Converted<E> expr_subscript(const Children& c) {
    BQ_DECODED(base, expr(c[0]));
    BQ_DECODED(subs, exprs(c[1]));
    BQ_DECODED(ext, subscript_payload(c[2]));
    return E{typename E::Subscript{std::move(*base), std::move(*subs), std::move(*ext)}};
  }
  // The signature comes before the body. This is one of the places where an expression leads into
  // a type, and RangeNat and ElementOf lead back.
  [[gnu::noinline]] Converted<E> expr_sig(const Children& c) {
    BQ_DECODED(sig, type(c[0]));
    BQ_DECODED(body, expr(c[1]));
    return E{typename E::Sig{std::move(*sig), std::move(*body)}};
  }
  [[gnu::noinline]] Converted<E> expr_ext(const Children& c) {
    if constexpr (kPlain) {
      // The plain extension has no extension nodes: its payload type has no values.
      return std::unexpected(decode_var_cant_happen_term(dag_, c[0]));
    } else {
      BQ_DECODED(payload, latex_node_from_term(dag_, c[0]));
      return E{typename E::Ext{std::move(*payload)}};
    }
  }
  using C = Condition<X>;
  // The left side is a full expression, as with the pattern of a lambda, and comes before the
  // right side.
  [[gnu::noinline]] Converted<C> condition_let(const Children& c) {
    BQ_DECODED(lhs, expr(c[0]));
    BQ_DECODED(rhs, expr(c[1]));
    return C{typename C::Let{std::move(*lhs), std::move(*rhs)}};
  }
  // Element, set, payload. A failure in the payload discards the two expressions already decoded.
  [[gnu::noinline]] Converted<C> condition_belong_to(const Children& c) {
    BQ_DECODED(element, expr(c[0]));
    BQ_DECODED(set, expr(c[1]));
    BQ_DECODED(ext, belong_payload(c[2]));
    return C{typename C::BelongTo{std::move(*element), std::move(*set), std::move(*ext)}};
  }
  [[gnu::noinline]] Converted<C> condition_such_that(const Children& c) {
    BQ_DECODED(e, expr(c[0]));
    return C{typename C::SuchThat{std::move(*e)}};
  }

  // In the order of kExprHeads.
  static constexpr std::array<ExprNodeDecoder, 20> kExprNodeDecoders = {
      &TermDecoder::expr_var,    &TermDecoder::expr_fvar,
      &TermDecoder::expr_scalar, &TermDecoder::expr_str,
      &TermDecoder::expr_bool,   &TermDecoder::expr_nothing,
      &TermDecoder::expr_tuple,  &TermDecoder::expr_list,
      &TermDecoder::expr_dict,   &TermDecoder::expr_set_comprehension,
      &TermDecoder::expr_slice,  &TermDecoder::expr_call,
      &TermDecoder::expr_fold,   &TermDecoder::expr_tensor_fold,
      &TermDecoder::expr_bin,    &TermDecoder::expr_lam,
      &TermDecoder::expr_app,    &TermDecoder::expr_subscript,
      &TermDecoder::expr_sig,    &TermDecoder::expr_ext};

  // Types without children ignore the parameter, but they must still take it, because all entries
  // of the table share one function type.
  [[gnu::noinline]] Converted<T> type_bool(const Children&) { return T{typename T::Bool{}}; }
  [[gnu::noinline]] Converted<T> type_string(const Children&) { return T{typename T::String{}}; }
  [[gnu::noinline]] Converted<T> type_literal_string(const Children& c) {
    BQ_DECODED(texts, decode_strs_vec_term(dag_, c[0]));
    return T{typename T::LiteralString{std::move(*texts)}};
  }
  [[gnu::noinline]] Converted<T> type_category_label(const Children& c) {
    BQ_DECODED(name, decode_string_term(dag_, c[0]));
    return T{typename T::CategoryLabel{std::move(*name)}};
  }
  // Two leaf terms: the scalar kind, then the stage.
  [[gnu::noinline]] Converted<T> type_scalar(const Children& c) {
    BQ_DECODED(kind, decode_scalar_kind_term(dag_, c[0]));
    BQ_DECODED(mode, decode_stage_term(dag_, c[1]));
    return T{typename T::Scalar{*kind, *mode}};
  }
  // The bound is an expression rather than a number, so a type can contain arbitrary expressions
  // and the recursion passes from `type` back into `expr`.
  [[gnu::noinline]] Converted<T> type_range_nat(const Children& c) {
    BQ_DECODED(bound, expr(c[0]));
    return T{typename T::RangeNat{std::move(*bound)}};
  }
  [[gnu::noinline]] Converted<T> type_element_of(const Children& c) {
    BQ_DECODED(set, expr(c[0]));
    return T{typename T::ElementOf{std::move(*set)}};
  }
  // The shape is a container list of dimensions, and a dimension can itself hold a type, so nested
  // types are reached both through the element and through the shape. The jagged flag is the last
  // child.
  [[gnu::noinline]] Converted<T> type_array_like(const Children& c) {
    BQ_DECODED(element, type(c[0]));
    BQ_DECODED(shape, dims(c[1]));
    BQ_DECODED(jagged, decode_bool_term(dag_, c[2]));
    return T{typename T::ArrayLike{std::move(*element), std::move(*shape), *jagged}};
  }
  // TotalDict, PartialDict, Arrow and Comparison: two types each.
  template <class Node>
  [[gnu::noinline]] Converted<T> type_pair(const Children& c) {
    // The first child always fills the first member of the node. The four node types share this
    // body, so the order of their members has to agree with the order of the constructor's
    // children.
    BQ_DECODED(a, type(c[0]));
    BQ_DECODED(b, type(c[1]));
    return T{Node{std::move(*a), std::move(*b)}};
  }
  [[gnu::noinline]] Converted<T> type_tuple(const Children& c) {
    BQ_DECODED(items, types(c[0]));
    return T{typename T::Tuple{std::move(*items)}};
  }
  [[gnu::noinline]] Converted<T> type_stream(const Children& c) {
    BQ_DECODED(element, type(c[0]));
    return T{typename T::Stream{std::move(*element)}};
  }
  [[gnu::noinline]] Converted<T> type_bottom(const Children&) { return T{typename T::Bottom{}}; }
  [[gnu::noinline]] Converted<T> type_slice(const Children&) { return T{typename T::Slice{}}; }
  // Carries free text, which is kept as it is and not interpreted here.
  [[gnu::noinline]] Converted<T> type_other(const Children& c) {
    BQ_DECODED(text, decode_string_term(dag_, c[0]));
    return T{typename T::Other{std::move(*text)}};
  }
  // In the order of kTypeHeads.
  static constexpr std::array<TypeNodeDecoder, 17> kTypeNodeDecoders = {
      &TermDecoder::type_bool,
      &TermDecoder::type_string,
      &TermDecoder::type_literal_string,
      &TermDecoder::type_category_label,
      &TermDecoder::type_scalar,
      &TermDecoder::type_range_nat,
      &TermDecoder::type_element_of,
      &TermDecoder::type_array_like,
      &TermDecoder::template type_pair<typename T::TotalDict>,
      &TermDecoder::template type_pair<typename T::PartialDict>,
      &TermDecoder::type_tuple,
      &TermDecoder::type_stream,
      &TermDecoder::template type_pair<typename T::Arrow>,
      &TermDecoder::template type_pair<typename T::Comparison>,
      &TermDecoder::type_bottom,
      &TermDecoder::type_slice,
      &TermDecoder::type_other};

  // The largest std::size_t, which no table position can reach. It stands both for an unknown head
  // and for a wrong child count; the difference is worked out only when the error is built.
  static constexpr std::size_t kUnknownHead = ~std::size_t{0};

  // The position of the term's head in `heads` when it is known and has its arity there.
  static std::size_t head_position(const eqsat::Term& term, const DecodedHeadIndex& index,
                                   std::span<const DecodedHead> heads) {
    // Terms that are not applications, such as literals, are treated as not found without a lookup
    // of their name.
    auto it = term.kind == eqsat::Term::Kind::App ? index.find(term.name) : index.end();
    // The iterator has to be tested first, because the arity is read through it.
    if (it == index.end() || term.children.size() != heads[it->second].arity) return kUnknownHead;
    return it->second;
  }
  // The error for a term `head_position` refused (kept out of the recursing frames).
  template <class R, std::size_t N>
  [[gnu::noinline]] Converted<R> head_error(const eqsat::Term& term, const DecodedHeadIndex& index,
                                            const std::array<DecodedHead, N>& heads,
                                            const char* expected, eqsat::TermId id) {
    // find_head wants a place for the position, but nobody reads it on this path.
    std::size_t k = 0;
    // The optional is dereferenced without a test, which holds only because find_head refuses
    // exactly the terms that head_position refuses. A condition changed in one of them must be
    // changed in the other.
    return std::unexpected(std::move(*find_head(term, index, heads, expected, id, k)));
  }

  // The position of the term's head in `heads`, or the error for an unknown head or a wrong
  // child count.
  template <std::size_t N>
  std::optional<ConversionError> find_head(const eqsat::Term& term, const DecodedHeadIndex& index,
                                           const std::array<DecodedHead, N>& heads,
                                           const char* expected, eqsat::TermId id, std::size_t& k) {
    auto it = term.kind == eqsat::Term::Kind::App ? index.find(term.name) : index.end();
    if (it == index.end()) return unexpected_term(expected, dag_, id);
    // Set before the arity check, so the caller's `k` may be used only when no error comes back. A
    // "ScalarTy" term with one child reports the name "Scalar", 2 expected and 1 found.
    k = it->second;
    if (term.children.size() != heads[k].arity)
      return arity_mismatch(std::string(heads[k].name), heads[k].arity, term.children.size());
    return std::nullopt;
  }

  const eqsat::TermDag& dag_;
};

// The entry for all decoding from outside: it starts the guarded run and creates the decoder
// inside it. The member decoders then call one another directly, so a nested term does not open
// another guarded run.
template <class X, class F>
auto decode_guarded(const eqsat::TermDag& dag, F&& f) {
  return ast::run_guarded([&] {
    TermDecoder<X> decoder(dag);
    return f(decoder);
  });
}

// Ties a result type to its extension and to the decoder member that reads it, which lets
// decode_term be written once. The primary template has no definition, so asking for an
// unsupported type fails to compile.
template <class T>
struct DecodedRecord;
template <class X>
struct DecodedRecord<BQExpr<X>> {
  using Ext = X;
  static auto read(TermDecoder<X>& d, eqsat::TermId id) { return d.expr(id); }
};
template <class X>
struct DecodedRecord<Condition<X>> {
  using Ext = X;
  static auto read(TermDecoder<X>& d, eqsat::TermId id) { return d.condition(id); }
};
template <class X>
struct DecodedRecord<BQExprPair<X>> {
  using Ext = X;
  static auto read(TermDecoder<X>& d, eqsat::TermId id) { return d.pair(id); }
};
template <class X>
struct DecodedRecord<BQType<X>> {
  using Ext = X;
  static auto read(TermDecoder<X>& d, eqsat::TermId id) { return d.type(id); }
};
template <class X>
struct DecodedRecord<ArrayDim<X>> {
  using Ext = X;
  static auto read(TermDecoder<X>& d, eqsat::TermId id) { return d.dim(id); }
};
// OptionalBQType is found through this specialisation, so it has to remain this very
// std::optional.
template <class X>
struct DecodedRecord<std::optional<BQType<X>>> {
  using Ext = X;
  static auto read(TermDecoder<X>& d, eqsat::TermId id) { return d.optional_type(id); }
};
// A hint has no extension parameter of its own, so the LaTeX decoder is fixed here, in line with
// the dimensions it contains.
template <>
struct DecodedRecord<FoldRangeHint> {
  using Ext = LatexExtension;
  static auto read(TermDecoder<LatexExtension>& d, eqsat::TermId id) {
    return d.fold_range_hint(id);
  }
};

// Allocates the box only for a value; an error is passed on with nothing boxed.
template <class T>
Converted<Box<T>> boxed(Converted<T> value) {
  if (!value) return std::unexpected(std::move(value.error()));
  return Box<T>(std::move(*value));
}

}  // namespace

template <class T>
Converted<T> decode_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  using R = DecodedRecord<T>;
  // The lambda captures by reference, which is fine because the guarded run finishes before this
  // function returns.
  return decode_guarded<typename R::Ext>(dag, [&](auto& d) { return R::read(d, id); });
}

// The caller names the cell heads, unlike decode_exprs_cons_term and decode_conditions_cons_term,
// which use the fixed ones. That allows lists built from other constructors with the same element
// type to be read.
template <class T>
Converted<std::vector<T>> decode_cons_list_term(std::string_view nil, std::string_view cons,
                                                const eqsat::TermDag& dag, eqsat::TermId id) {
  using R = DecodedRecord<T>;
  // Chooses only the list name passed on beside the heads. Every element type other than an
  // expression counts as a condition, which matches the two element types instantiated below.
  constexpr bool kExprs = std::is_same_v<T, BQExpr<typename R::Ext>>;
  return decode_guarded<typename R::Ext>(dag, [&](auto& d) {
    return decode_cons_list_with<T>(
        nil, cons, kExprs ? "Exprs" : "Conditions", dag, id,
        [&](const eqsat::TermDag&, eqsat::TermId i) { return R::read(d, i); });
  });
}

template <class X>
Converted<Box<BQExpr<X>>> decode_boxed_expr_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  // The guarded run is over by the time the box is made, so boxing adds nothing to the recursion.
  return boxed(decode_term<BQExpr<X>>(dag, id));
}
template <class X>
Converted<Box<BQType<X>>> decode_boxed_type_term(const eqsat::TermDag& dag, eqsat::TermId id) {
  return boxed(decode_term<BQType<X>>(dag, id));
}
template <class X>
Converted<Box<OptionalBQType<X>>> decode_boxed_optional_type_term(const eqsat::TermDag& dag,
                                                                  eqsat::TermId id) {
  return boxed(decode_term<OptionalBQType<X>>(dag, id));
}
template <class X>
Converted<std::vector<BQExpr<X>>> decode_exprs_cons_term(const eqsat::TermDag& dag,
                                                         eqsat::TermId id) {
  // Goes through the member function rather than decode_term, since a vector has no DecodedRecord.
  return decode_guarded<X>(dag, [&](auto& d) { return d.exprs(id); });
}
template <class X>
Converted<std::vector<Condition<X>>> decode_conditions_cons_term(const eqsat::TermDag& dag,
                                                                 eqsat::TermId id) {
  return decode_guarded<X>(dag, [&](auto& d) { return d.conditions(id); });
}
template <class X>
Converted<std::vector<BQExprPair<X>>> decode_expr_pairs_vec_term(const eqsat::TermDag& dag,
                                                                 eqsat::TermId id) {
  return decode_guarded<X>(dag, [&](auto& d) { return d.pairs(id); });
}
template <class X>
Converted<std::vector<BQType<X>>> decode_types_vec_term(const eqsat::TermDag& dag,
                                                        eqsat::TermId id) {
  return decode_guarded<X>(dag, [&](auto& d) { return d.types(id); });
}
template <class X>
Converted<std::vector<ArrayDim<X>>> decode_array_dims_vec_term(const eqsat::TermDag& dag,
                                                               eqsat::TermId id) {
  return decode_guarded<X>(dag, [&](auto& d) { return d.dims(id); });
}

// The definitions are in this source file, so each function has to be instantiated here for both
// extensions before other sources can link to it. FoldRangeHint stays outside the macro: it does
// not depend on X, and two uses of the macro would instantiate it twice.
#define BQ_INSTANTIATE_DECODERS(X)                                                                 \
  template Converted<BQExpr<X>> decode_term(const eqsat::TermDag&, eqsat::TermId);                 \
  template Converted<Condition<X>> decode_term(const eqsat::TermDag&, eqsat::TermId);              \
  template Converted<BQExprPair<X>> decode_term(const eqsat::TermDag&, eqsat::TermId);             \
  template Converted<BQType<X>> decode_term(const eqsat::TermDag&, eqsat::TermId);                 \
  template Converted<ArrayDim<X>> decode_term(const eqsat::TermDag&, eqsat::TermId);               \
  template Converted<OptionalBQType<X>> decode_term(const eqsat::TermDag&, eqsat::TermId);         \
  template Converted<std::vector<BQExpr<X>>> decode_cons_list_term(                                \
      std::string_view, std::string_view, const eqsat::TermDag&, eqsat::TermId);                   \
  template Converted<std::vector<Condition<X>>> decode_cons_list_term(                             \
      std::string_view, std::string_view, const eqsat::TermDag&, eqsat::TermId);                   \
  template Converted<Box<BQExpr<X>>> decode_boxed_expr_term(const eqsat::TermDag&, eqsat::TermId); \
  template Converted<Box<BQType<X>>> decode_boxed_type_term(const eqsat::TermDag&, eqsat::TermId); \
  template Converted<Box<OptionalBQType<X>>> decode_boxed_optional_type_term(                      \
      const eqsat::TermDag&, eqsat::TermId);                                                       \
  template Converted<std::vector<BQExpr<X>>> decode_exprs_cons_term(const eqsat::TermDag&,         \
                                                                    eqsat::TermId);                \
  template Converted<std::vector<Condition<X>>> decode_conditions_cons_term(const eqsat::TermDag&, \
                                                                            eqsat::TermId);        \
  template Converted<std::vector<BQExprPair<X>>> decode_expr_pairs_vec_term(const eqsat::TermDag&, \
                                                                            eqsat::TermId);        \
  template Converted<std::vector<BQType<X>>> decode_types_vec_term(const eqsat::TermDag&,          \
                                                                   eqsat::TermId);                 \
  template Converted<std::vector<ArrayDim<X>>> decode_array_dims_vec_term(const eqsat::TermDag&,   \
                                                                          eqsat::TermId);
BQ_INSTANTIATE_DECODERS(PlainExtension)
BQ_INSTANTIATE_DECODERS(LatexExtension)
#undef BQ_INSTANTIATE_DECODERS
template Converted<FoldRangeHint> decode_term(const eqsat::TermDag&, eqsat::TermId);

// From here on, plain functions give fixed names to the instances of decode_term. Each one starts
// a guarded run of its own, so they suit a whole term at a time; code already inside a decoder
// should use its members.
Converted<BQExpr<PlainExtension>> engine_term_to_bq_expr(const eqsat::TermDag& dag,
                                                         eqsat::TermId id) {
  return decode_term<BQExpr<PlainExtension>>(dag, id);
}
Converted<BQExpr<LatexExtension>> engine_term_to_bq_expr_latex(const eqsat::TermDag& dag,
                                                               eqsat::TermId id) {
  return decode_term<BQExpr<LatexExtension>>(dag, id);
}
Converted<Condition<PlainExtension>> engine_term_to_condition(const eqsat::TermDag& dag,
                                                              eqsat::TermId id) {
  return decode_term<Condition<PlainExtension>>(dag, id);
}
Converted<Condition<LatexExtension>> engine_term_to_condition_latex(const eqsat::TermDag& dag,
                                                                    eqsat::TermId id) {
  return decode_term<Condition<LatexExtension>>(dag, id);
}
Converted<BQExprPair<PlainExtension>> engine_term_to_bq_expr_pair(const eqsat::TermDag& dag,
                                                                  eqsat::TermId id) {
  return decode_term<BQExprPair<PlainExtension>>(dag, id);
}
Converted<BQExprPair<LatexExtension>> engine_term_to_bq_expr_pair_latex(const eqsat::TermDag& dag,
                                                                        eqsat::TermId id) {
  return decode_term<BQExprPair<LatexExtension>>(dag, id);
}
Converted<BQType<PlainExtension>> engine_term_to_bq_type(const eqsat::TermDag& dag,
                                                         eqsat::TermId id) {
  return decode_term<BQType<PlainExtension>>(dag, id);
}
Converted<BQType<LatexExtension>> engine_term_to_bq_type_latex(const eqsat::TermDag& dag,
                                                               eqsat::TermId id) {
  return decode_term<BQType<LatexExtension>>(dag, id);
}
Converted<ArrayDim<PlainExtension>> engine_term_to_array_dim(const eqsat::TermDag& dag,
                                                             eqsat::TermId id) {
  return decode_term<ArrayDim<PlainExtension>>(dag, id);
}
Converted<ArrayDim<LatexExtension>> engine_term_to_array_dim_latex(const eqsat::TermDag& dag,
                                                                   eqsat::TermId id) {
  return decode_term<ArrayDim<LatexExtension>>(dag, id);
}
Converted<OptionalBQType<PlainExtension>> engine_term_to_optional_type(const eqsat::TermDag& dag,
                                                                       eqsat::TermId id) {
  return decode_term<OptionalBQType<PlainExtension>>(dag, id);
}
Converted<OptionalBQType<LatexExtension>> engine_term_to_optional_type_latex(
    const eqsat::TermDag& dag, eqsat::TermId id) {
  return decode_term<OptionalBQType<LatexExtension>>(dag, id);
}
// Exists once, without a LaTeX twin, because the hint is the same type under both extensions.
Converted<FoldRangeHint> engine_term_to_fold_range_hint(const eqsat::TermDag& dag,
                                                        eqsat::TermId id) {
  return decode_term<FoldRangeHint>(dag, id);
}

}  // namespace bq::egraph

#undef BQ_DECODED
