/*
 * Builds terms and random records for the tests and sends values through the engine. Parsed text
 * or an engine expression is laid into a term DAG by `add_term`, without an engine.
 * `through_engine` and `extracted_text` share `extraction_of`, which encodes a value, inserts it
 * into a fresh instance and extracts it; the first then decodes the term and the second prints it.
 * The generator takes all its choices from one seeded random stream, so a record depends on the
 * seed and on the calls made before it.
 */
#include "term_fixtures.h"

#include <gtest/gtest.h>

#include <limits>

#include "egraph/expr_decoding.h"
#include "egraph/expr_encoding.h"
#include "egraph/universe.h"
#include "eqsat/printer.h"
#include "eqsat/reader.h"

namespace bq::egraph::testing {

namespace {

// Post-order with an explicit stack: the test terms include lists of 10^5 cells.
eqsat::TermId add_term(eqsat::TermDag& dag, const eqsat::Expr& root) {
  // A node whose arguments are still being added: `next` is the index of the argument to visit
  // next, and `children` holds the ids of those finished, in argument order. `e` points into the
  // caller's expression, which outlives the walk.
  struct Frame {
    const eqsat::Expr* e;
    std::size_t next = 0;
    std::vector<eqsat::TermId> children{};
  };
  std::vector<Frame> stack;
  stack.push_back({&root});
  eqsat::TermId done = 0;
  while (!stack.empty()) {
    Frame& f = stack.back();
    // A call stays on the stack until its last argument is done. One without arguments fails this
    // test at once and is added directly.
    if (f.e->kind == eqsat::Expr::Kind::Call && f.next < f.e->args.size()) {
      const eqsat::Expr* child = &f.e->args[f.next++];
      // Pushing may reallocate the stack and leave `f` dangling, so the child pointer is taken
      // first and the loop restarts without touching `f` again.
      stack.push_back({child});
      continue;
    }
    if (f.e->kind == eqsat::Expr::Kind::Lit)
      done = dag.add_lit(f.e->lit);
    else if (f.e->kind == eqsat::Expr::Kind::Var)
      done = dag.add_var(f.e->name);
    else
      done = dag.add_app(f.e->name, std::move(f.children));
    // The finished frame has to go before its id is handed on, so that `stack.back()` is the
    // parent and not the node itself. For `(f a b)`, `a` and then `b` are appended to the children
    // of `f`, and only then is `f` added.
    stack.pop_back();
    if (!stack.empty()) stack.back().children.push_back(done);
  }
  // The root is popped last, so `done` holds its id by now.
  return done;
}

// The two extensions start from different instances: `L` from the expression universe, `P` from
// the vocabulary.
template <class X>
eqsat::EGraph universe_of() {
  auto g = std::is_same_v<X, L> ? new_expr_universe_egraph() : new_egraph_with_vocabulary();
  if (!g) ADD_FAILURE() << "universe creation failed";
  return std::move(*g);
}

// Recovers `X` from a record type such as `BQExpr<X>`, so callers pass only the value. The primary
// template has no definition, which makes any type of another form a compile error.
template <class T>
struct ExtensionOf;
template <template <class> class R, class X>
struct ExtensionOf<R<X>> {
  using type = X;
};

// A new instance for every value keeps terms of earlier values from merging with this one. The
// instance ends with the call, and the callers go on to read the extraction's own DAG.
template <class T>
std::expected<eqsat::Extraction, eqsat::Error> extraction_of(const T& value) {
  eqsat::EGraph g = universe_of<typename ExtensionOf<T>::type>();
  auto inserted = g.eval_expr(to_engine_expr(value));
  if (!inserted) return std::unexpected(inserted.error());
  return g.extract_value(*inserted);
}

}  // namespace

// Unreadable text is recorded as a failure, and a default expression takes its place so that a
// term can still be returned.
TextTerm term_of(std::string_view text) {
  auto e = eqsat::parse_expr(text);
  if (!e) ADD_FAILURE() << "unreadable term " << text;
  return term_of(e ? *e : eqsat::Expr{});
}

TextTerm term_of(const eqsat::Expr& e) {
  TextTerm t;
  t.root = add_term(t.dag, e);
  return t;
}

std::string text_of(const eqsat::Expr& e) { return eqsat::to_string(e); }

// An engine error is converted to the conversion error type, so callers see one kind of error
// whether insertion, extraction or decoding went wrong.
template <class T>
Converted<T> through_engine(const T& value) {
  auto extraction = extraction_of(value);
  if (!extraction) return std::unexpected(egglog_error_from_engine_error(extraction.error()));
  return decode_term<T>(extraction->dag, extraction->root);
}

// An engine error becomes part of the returned string, so it shows up in the caller's text
// comparison.
template <class T>
std::string extracted_text(const T& value) {
  auto extraction = extraction_of(value);
  if (!extraction) return "engine error: " + std::string(extraction.error().display());
  return extraction->dag.to_string(extraction->root);
}

#define BQ_INSTANTIATE_THROUGH_ENGINE(T)          \
  template Converted<T> through_engine(const T&); \
  template std::string extracted_text(const T&);
// The template bodies are visible only in this file, so other tests can link against just the
// types listed here. A new type needs a line of its own.
BQ_INSTANTIATE_THROUGH_ENGINE(BQExpr<P>)
BQ_INSTANTIATE_THROUGH_ENGINE(BQExpr<L>)
BQ_INSTANTIATE_THROUGH_ENGINE(BQType<P>)
BQ_INSTANTIATE_THROUGH_ENGINE(BQType<L>)
BQ_INSTANTIATE_THROUGH_ENGINE(Condition<P>)
BQ_INSTANTIATE_THROUGH_ENGINE(Condition<L>)
BQ_INSTANTIATE_THROUGH_ENGINE(BQExprPair<P>)
BQ_INSTANTIATE_THROUGH_ENGINE(ArrayDim<L>)
#undef BQ_INSTANTIATE_THROUGH_ENGINE

Var var(std::string_view name, std::uint64_t suffix, std::int64_t nonce) {
  return Var{support::Symbol::intern(name), suffix, Nonce{nonce}};
}
PE pvar(std::string_view name, std::uint64_t suffix, std::int64_t nonce) {
  return PE{PE::Var{var(name, suffix, nonce)}};
}
PE num(double x) { return PE{PE::Scalar{F64WithFinF64Ops(x)}}; }
PE fvar(std::string_view name) { return PE{PE::FVar{support::Symbol::intern(name)}}; }
PE bin(MathBinOp op, PE lhs, PE rhs) { return PE{PE::Bin{std::move(lhs), op, std::move(rhs)}}; }
PE tuple(std::vector<PE> items) { return PE{PE::Tuple{std::move(items)}}; }

// ---- the generator ----

template <class X>
std::string RecordGenerator<X>::text() {
  // The samples hold what a textual syntax has to quote or escape, such as quotes, a backslash, a
  // newline and parentheses, next to the empty string and non-ASCII letters.
  static const std::vector<std::string> texts = {
      "", "x", "a b", "quote \" and \\ slash", "line\nfeed", "ä€", "(paren)"};
  // `pick(n)` draws from 0 to n - 1, so `n` must be at least 1: with 0 the unsigned subtraction
  // would wrap around.
  return texts[pick(texts.size())];
}

template <class X>
Var RecordGenerator<X>::variable() {
  static const std::vector<std::int64_t> nonces = {
      0, 1, -7, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
  static const std::vector<std::uint64_t> suffixes = {0, 1, 2,
                                                      std::numeric_limits<std::uint64_t>::max()};
  // Braced initialisers are evaluated left to right, so name, suffix and nonce are drawn in a
  // fixed order. The same holds for the records built below, and it is what lets a seed stand for
  // a record.
  return Var{support::Symbol::intern(pick(2) ? "x" : "y"), suffixes[pick(suffixes.size())],
             Nonce{nonces[pick(nonces.size())]}};
}

template <class X>
std::vector<BQExpr<X>> RecordGenerator<X>::exprs(int depth) {
  std::vector<BQExpr<X>> items;
  // Gives zero to three items, the count being drawn once, before the loop. Each item gets one
  // level less than the list.
  for (std::size_t n = pick(4); n > 0; --n) items.push_back(expr(depth - 1));
  return items;
}

template <class X>
typename X::XFold RecordGenerator<X>::fold_ext(int depth) {
  if constexpr (std::is_same_v<X, P>) {
    return ast::NoExt{};
  } else {
    // One draw in three gives a default hint; the others carry zero to two dimensions.
    if (pick(3) == 0) return FoldRangeHint{};
    std::vector<ArrayDim<L>> dims;
    for (std::size_t n = pick(3); n > 0; --n) dims.push_back(dim(depth - 1));
    return FoldRangeHint{std::move(dims)};
  }
}

template <class X>
typename X::XSubscript RecordGenerator<X>::subscript_ext() {
  if constexpr (std::is_same_v<X, P>) {
    return ast::NoExt{};
  } else {
    std::vector<ast::SubscriptStyle> styles;
    // The number of styles is drawn independently of the number of indices, so the two may differ
    // in one subscript.
    for (std::size_t n = pick(4); n > 0; --n)
      styles.push_back(static_cast<ast::SubscriptStyle>(pick(4)));
    return styles;
  }
}

template <class X>
typename X::XBelongTo RecordGenerator<X>::belong_ext() {
  if constexpr (std::is_same_v<X, P>)
    return ast::NoExt{};
  else
    return static_cast<ast::SetKind>(pick(2));
}

template <class X>
BQExpr<X> RecordGenerator<X>::expr(int depth) {
  using E = BQExpr<X>;
  // Both zeros, both infinities and the smallest subnormal are among the values; NaN is not.
  static const std::vector<double> numbers = {0.0,
                                              -0.0,
                                              1.5,
                                              -2.0,
                                              1e300,
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity(),
                                              5e-324};
  // The leaf cases must stay the first six labels, because a spent depth draws from 0 to 5 only.
  const std::size_t leaves = 6;
  const std::size_t kinds = std::is_same_v<X, P> ? 19 : 20;  // the plain extension has no Ext
  // This is what ends the recursion. At depth 1 a tuple may be drawn, its items are built at depth
  // 0, and there only leaves are left. Negative depths count as spent too.
  switch (depth <= 0 ? pick(leaves) : pick(kinds)) {
    case 0:
      return E{typename E::Var{variable()}};
    case 1:
      return E{typename E::FVar{support::Symbol::intern(text())}};
    case 2:
      return E{typename E::Scalar{F64WithFinF64Ops(numbers[pick(numbers.size())])}};
    case 3:
      return E{typename E::Str{text()}};
    case 4:
      return E{typename E::Bool{pick(2) == 1}};
    case 5:
      return E{typename E::Nothing{}};
    case 6:
      // The full depth is passed here because `exprs` takes off the level itself.
      return E{typename E::Tuple{exprs(depth)}};
    case 7:
      return E{typename E::List{exprs(depth)}};
    case 8: {
      std::vector<BQExprPair<X>> entries;
      for (std::size_t n = pick(3); n > 0; --n)
        entries.push_back({expr(depth - 1), expr(depth - 1)});
      return E{typename E::Dict{std::move(entries)}};
    }
    case 9: {
      std::vector<Condition<X>> conditions;
      for (std::size_t n = pick(3); n > 0; --n) conditions.push_back(condition(depth - 1));
      return E{typename E::SetComprehension{expr(depth - 1), std::move(conditions)}};
    }
    case 10:
      return E{typename E::Slice{expr(depth - 1), expr(depth - 1), expr(depth - 1)}};
    case 11:
      // Values 0 to 45 are drawn, so an enumerator past that would not be generated until the
      // bound is raised.
      return E{typename E::Call{static_cast<MathPrimOp>(pick(46)), exprs(depth)}};
    case 12: {
      std::vector<Condition<X>> conditions;
      for (std::size_t n = pick(3); n > 0; --n) conditions.push_back(condition(depth - 1));
      return E{typename E::Fold{static_cast<ast::OverloadedFoldOp>(pick(4)), std::move(conditions),
                                expr(depth - 1), fold_ext(depth)}};
    }
    case 13:
      return E{typename E::TensorFold{static_cast<ast::OverloadedFoldOp>(pick(4)), expr(depth - 1),
                                      exprs(depth), fold_ext(depth)}};
    case 14:
      return E{typename E::Bin{expr(depth - 1), static_cast<MathBinOp>(pick(20)), expr(depth - 1)}};
    case 15: {
      // The hint stays empty in about half the draws, so both forms of the lambda are produced.
      OptionalBQType<X> hint;
      if (pick(2)) hint = type(depth - 1);
      return E{typename E::Lam{expr(depth - 1), expr(depth - 1), std::move(hint)}};
    }
    case 16:
      return E{typename E::App{expr(depth - 1), expr(depth - 1)}};
    case 17:
      return E{typename E::Subscript{expr(depth - 1), exprs(depth), subscript_ext()}};
    case 18:
      return E{typename E::Sig{type(depth - 1), expr(depth - 1)}};
    default:
      // Label 19 ends up here and is drawn for `L` alone. `if constexpr` keeps `E::Ext` from being
      // built in the plain instantiation.
      if constexpr (std::is_same_v<X, L>)
        return E{typename E::Ext{ast::LatexNode{ast::LatexNode::Raw{"\\alpha_{" + text() + "}"}}}};
      else
        return E{typename E::Nothing{}};
  }
}

template <class X>
BQType<X> RecordGenerator<X>::type(int depth) {
  using T = BQType<X>;
  // The labels of the cases that hold no nested record, 16 being the default. `pick(8)` must match
  // the length of this list, and a new type without nested parts belongs in it.
  const std::size_t simple[] = {0, 1, 2, 3, 4, 14, 15, 16};
  switch (depth <= 0 ? simple[pick(8)] : pick(17)) {
    case 0:
      return T{typename T::Bool{}};
    case 1:
      return T{typename T::String{}};
    case 2: {
      std::vector<std::string> texts;
      for (std::size_t n = pick(3); n > 0; --n) texts.push_back(text());
      return T{typename T::LiteralString{std::move(texts)}};
    }
    case 3:
      return T{typename T::CategoryLabel{text()}};
    case 4:
      return T{typename T::Scalar{static_cast<ast::ScalarKind>(pick(4)),
                                  static_cast<ast::Stage>(pick(2))}};
    case 5:
      // Types hold expressions and expressions hold types, so the two functions call each other;
      // the shrinking depth bounds them together.
      return T{typename T::RangeNat{expr(depth - 1)}};
    case 6:
      return T{typename T::ElementOf{expr(depth - 1)}};
    case 7: {
      std::vector<ArrayDim<X>> shape;
      for (std::size_t n = pick(3); n > 0; --n) shape.push_back(dim(depth - 1));
      return T{typename T::ArrayLike{type(depth - 1), std::move(shape), pick(2) == 1}};
    }
    case 8:
      return T{typename T::TotalDict{type(depth - 1), type(depth - 1)}};
    case 9:
      return T{typename T::PartialDict{type(depth - 1), type(depth - 1)}};
    case 10: {
      std::vector<T> items;
      for (std::size_t n = pick(3); n > 0; --n) items.push_back(type(depth - 1));
      return T{typename T::Tuple{std::move(items)}};
    }
    case 11:
      return T{typename T::Stream{type(depth - 1)}};
    case 12:
      return T{typename T::Arrow{type(depth - 1), type(depth - 1)}};
    case 13:
      return T{typename T::Comparison{type(depth - 1), type(depth - 1)}};
    case 14:
      return T{typename T::Bottom{}};
    case 15:
      return T{typename T::Slice{}};
    default:
      return T{typename T::Other{text()}};
  }
}

// The depth goes on undiminished, unlike in `expr` and `type`: a caller has already taken off the
// level of the condition.
template <class X>
Condition<X> RecordGenerator<X>::condition(int depth) {
  using C = Condition<X>;
  switch (pick(3)) {
    case 0:
      return C{typename C::Let{expr(depth), expr(depth)}};
    case 1:
      return C{typename C::BelongTo{expr(depth), expr(depth), belong_ext()}};
    default:
      return C{typename C::SuchThat{expr(depth)}};
  }
}

// As with conditions, the caller accounts for the level, and the type inside gets the depth as
// given.
template <class X>
ArrayDim<X> RecordGenerator<X>::dim(int depth) {
  using D = ArrayDim<X>;
  switch (pick(3)) {
    case 0:
      return D{typename D::InferredFromData{}};
    case 1:
      return D{typename D::Fixed{type(depth)}};
    default:
      return D{typename D::AtMost{type(depth)}};
  }
}

// The member functions are defined in this file, so both extensions are instantiated here for the
// other tests to link.
template class RecordGenerator<P>;
template class RecordGenerator<L>;

}  // namespace bq::egraph::testing
