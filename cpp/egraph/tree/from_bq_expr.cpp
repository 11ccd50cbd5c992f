/*
 * Converts engine terms and types of the plain extension back into syntax trees of the LaTeX
 * phase. FromBQ walks the term recursively, and the functions at the end start that walk under
 * ast::run_guarded. Variables are first converted to free variables with mangled names; when a
 * binder is built, the same ordered list of names closes both its pattern and its body into
 * positions. Comprehension conditions become a stream built from Filter, Map and FlatMap nodes.
 * Input that has no tree form comes back as a ConversionError, and the first one ends the
 * conversion, while states held to be impossible throw an internal error.
 */
#include "egraph/tree/from_bq_expr.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

#include "ast/binders.h"
#include "ast/deep_recursion.h"
#include "ast/pattern_ops.h"
#include "egraph/record_debug.h"
#include "egraph/tree_operators.h"
#include "support/float_text.h"
#include "support/internal_error.h"

namespace bq::egraph {

namespace {

using LP = ast::LatexPhase;
using N = TreeExpr;
using PE = BQExpr<PlainExtension>;
using PC = Condition<PlainExtension>;
using Pat = ast::Pattern<LP>;
using support::Symbol;
template <class T>
using Result = Converted<T>;

TreeRef node_ref(TreeExpr node) { return ast::located_expr<LP>(std::move(node)); }
TreePatternRef located_pattern(Pat pattern) {
  return TreePatternRef(ast::located(std::move(pattern)));
}
ast::TypeRef<LP> located_type(TreeType type) {
  return ast::TypeRef<LP>(ast::located(std::move(type)));
}

std::string debug_text(const PE& e) { return support::debug_string(e); }

// Patterns and bodies both name their variables through this function. That is what lets
// close_over find in a body the names that a pattern introduced.
Symbol mangled_name(const Var& var) { return Symbol::intern(fmt_mangled_var_name(var)); }

// The tree operator of an engine operator that has one (egraph/tree_operators.h).
template <class Op>
Op tree_op(std::optional<Op> op) {
  // A missing counterpart means that the caller's case list and the operator table disagree. That
  // is a mistake in the program and not in the input, hence the throw instead of a
  // ConversionError.
  if (!op) support::throw_internal_error("an engine operator without its tree operator");
  return *op;
}

// Distinct names, first occurrences kept.
std::vector<Symbol> distinct(std::vector<Symbol> names) {
  std::vector<Symbol> out;
  std::unordered_set<Symbol> seen;
  // insert reports true just for the first sighting, so [x, y, x] becomes [x, y].
  for (Symbol s : names)
    if (seen.insert(s).second) out.push_back(s);
  return out;
}

// A free variable, a tuple of them, and their patterns (the shapes over a list of names).
TreeRef tuple_of_names(const std::vector<Symbol>& names) {
  // A single name stays a plain variable and is not wrapped in a one-element tuple.
  // pattern_of_names makes the same choice, and the two must agree: one builds the stream elements
  // that the other takes apart.
  if (names.size() == 1) return node_ref(N::FVar{names[0], {}});
  std::vector<TreeRef> items;
  for (Symbol s : names) items.push_back(node_ref(N::FVar{s, {}}));
  return node_ref(N::Tuple{std::move(items), {}});
}
Pat pattern_of_names(const std::vector<Symbol>& names) {
  if (names.size() == 1) return Pat::FVar{names[0], {}};
  std::vector<TreePatternRef> items;
  for (Symbol s : names) items.push_back(located_pattern(Pat::FVar{s, {}}));
  return Pat::Tuple{std::move(items), {}};
}
// The pattern's named variables closed into positions, in the order of `names`.
TreePatternRef bind_pattern(const Pat& pattern, const std::vector<Symbol>& names) {
  return located_pattern(ast::abstract_pattern_free_vars(pattern, std::span<const Symbol>(names)));
}
// Turns the free variables listed in names into bound ones, starting at depth 0. Pass the list
// that was given to bind_pattern, in the same order, or the positions in the body will point at
// other variables than those in the pattern.
TreeRef close_over(const TreeRef& body, const std::vector<Symbol>& names) {
  return ast::abstract_free_vars_located(*body, 0, std::span<const Symbol>(names));
}
// lambda names: body
TreeRef lambda_over(const std::vector<Symbol>& names, const TreeRef& body) {
  // The body must still have the names free when it gets here. The lambda carries no type hint.
  return node_ref(N::Lam{
      bind_pattern(pattern_of_names(names), names), std::nullopt, close_over(body, names), {}});
}

// Appends the variable names from left to right and keeps duplicates; callers that need a set
// apply distinct. A signature contributes the names of its body, and any node not handled here
// contributes none, without an error.
void collect_names(const PE& e, std::vector<Symbol>& out) {
  ast::RecursionStep step;
  if (const auto* v = std::get_if<PE::Var>(&e.node)) {
    out.push_back(mangled_name(v->var));
  } else if (const auto* t = std::get_if<PE::Tuple>(&e.node)) {
    for (const PE& item : t->items) collect_names(item, out);
  } else if (const auto* l = std::get_if<PE::List>(&e.node)) {
    for (const PE& item : l->items) collect_names(item, out);
  } else if (const auto* s = std::get_if<PE::Sig>(&e.node)) {
    collect_names(*s->body, out);
  }
}

Result<std::uint64_t> natural_of(double x) {
  const double t = std::trunc(x);
  // Infinity is caught by the NaN test, since trunc leaves it unchanged and infinity minus
  // infinity is NaN. For 2.5 the difference is 0.5, which the last test rejects. Negative zero
  // passes and converts to 0.
  if (x < 0 || std::isnan(x - t) || x - t != 0)
    return std::unexpected(ConversionError{
        ConversionError::TypeMismatch{"natural number literal", support::plain_float_text(x)}});
  // The bound is 2^64, which a double holds exactly, unlike 2^64 - 1. Converting a value at or
  // above it to a 64-bit unsigned integer would be undefined behavior, so the test has to come
  // before the cast.
  if (x >= 18446744073709551616.0)
    return std::unexpected(ConversionError{ConversionError::TypeMismatch{
        "natural number literal within usize range", support::plain_float_text(x)}});
  return static_cast<std::uint64_t>(x);
}

// A whole number within the signed 64-bit range is an integer literal (2^63 itself is not:
// it has no signed 64-bit value), any other number a float literal.
TreeExpr number_literal(double x) {
  using L = ast::LiteralValue<LP>;
  const double t = std::trunc(x);
  constexpr double kTwo63 = 9223372036854775808.0;
  // 3.0 becomes the integer 3 and 2.5 stays a float. For NaN and the infinities x - t is NaN,
  // which does not equal 0, so they fall through to the float literal and never reach the cast.
  if (x - t == 0 && x >= -kTwo63 && x < kTwo63) {
    L value = L::Integer{ast::located(static_cast<std::int64_t>(x)), {}};
    return N::Literal{ast::located(std::move(value)), {}};
  }
  L value = L::Float{ast::located(x), {}};
  return N::Literal{ast::located(std::move(value)), {}};
}

// Holds no data, so the entry functions make a fresh one for each call. Expressions and types call
// each other: a range type contains an expression, and a lambda can carry a type hint.
class FromBQ {
 public:
  Result<TreeExpr> expr(const PE& e) {
    ast::RecursionStep step;
    // Picks the node overload for the alternative at hand. An alternative without an overload is a
    // compile error, so a new kind of term cannot be forgotten here.
    return std::visit([&](const auto& n) { return node(n); }, e.node);
  }
  Result<TreeRef> boxed(const PE& e) {
    Result<TreeExpr> out = expr(e);
    if (!out) return std::unexpected(std::move(out.error()));
    return node_ref(std::move(*out));
  }
  // The one conversion that accepts Nothing, which becomes an empty optional. It looks at the top
  // node alone; a Nothing deeper inside is still an error.
  Result<std::optional<TreeRef>> optional(const PE& e) {
    if (std::holds_alternative<PE::Nothing>(e.node)) return std::optional<TreeRef>();
    Result<TreeRef> out = boxed(e);
    if (!out) return std::unexpected(std::move(out.error()));
    return std::optional<TreeRef>(std::move(*out));
  }

  Result<TreeType> type(const BQType<PlainExtension>& t) {
    ast::RecursionStep step;
    return std::visit([&](const auto& n) { return type_node(n); }, t.node);
  }
  Result<ast::TypeRef<LP>> boxed_type(const BQType<PlainExtension>& t) {
    Result<TreeType> out = type(t);
    if (!out) return std::unexpected(std::move(out.error()));
    return located_type(std::move(*out));
  }

  // Folds the conditions from left to right into the names in scope and the stream that supplies
  // them. The first condition must be a BelongTo because it provides the initial stream, which the
  // later ones filter or extend.
  Result<ComprehensionHead> head(const std::vector<PC>& conditions) {
    if (conditions.empty())
      return std::unexpected(unexpected_term_text("at least one condition", "empty conditions"));
    const auto* first = std::get_if<PC::BelongTo>(&conditions.front().node);
    if (first == nullptr)
      return std::unexpected(unexpected_term_text("first condition to be BelongTo",
                                                  support::debug_string(conditions.front())));
    std::vector<Symbol> names = distinct(pattern_var_names(first->element));
    Result<TreeRef> source = boxed(first->set);
    if (!source) return std::unexpected(std::move(source.error()));
    // Each call updates names and source in place, and the next condition is read in that new
    // scope, so the order of the conditions matters.
    for (std::size_t i = 1; i < conditions.size(); ++i) {
      if (auto r = extend(conditions[i], names, *source); !r) return std::unexpected(r.error());
    }
    // The pattern is built after the loop, when the names are final, and before the next line
    // moves them away.
    TreePatternRef pattern = bind_pattern(pattern_of_names(names), names);
    return ComprehensionHead{std::move(names), std::move(pattern), std::move(*source), {}};
  }

  // Maps the term over the stream from head. For the term x + 1 with the conditions x in S and x >
  // 0, the result is Map(x: x + 1, Filter(x: x > 0, S)).
  Result<TreeRef> comprehension(const PE& term, const std::vector<PC>& conditions) {
    Result<ComprehensionHead> h = head(conditions);
    if (!h) return std::unexpected(std::move(h.error()));
    Result<TreeRef> body = boxed(term);
    if (!body) return std::unexpected(std::move(body.error()));
    TreeRef func =
        node_ref(N::Lam{std::move(h->pattern), std::nullopt, close_over(*body, h->names), {}});
    return node_ref(N::Map{std::move(func), std::move(h->source), {}});
  }

  // Accepts variables and, to any depth, tuples of them. The variables stay free in the result,
  // and the caller closes them with bind_pattern.
  Result<Pat> pattern(const PE& e) {
    ast::RecursionStep step;
    if (const auto* v = std::get_if<PE::Var>(&e.node))
      return Pat(Pat::FVar{mangled_name(v->var), {}});
    if (const auto* t = std::get_if<PE::Tuple>(&e.node)) {
      std::vector<TreePatternRef> items;
      for (const PE& item : t->items) {
        Result<Pat> p = pattern(item);
        if (!p) return std::unexpected(std::move(p.error()));
        items.push_back(located_pattern(std::move(*p)));
      }
      return Pat(Pat::Tuple{std::move(items), {}});
    }
    return std::unexpected(unexpected_term_text("pattern (Var or Tuple)", debug_text(e)));
  }

 private:
  // Each later condition replaces the names in scope and the stream.
  Result<void> extend(const PC& condition, std::vector<Symbol>& names, TreeRef& source) {
    // A filter drops elements but does not change their shape, so the names in scope stay as they
    // are.
    if (const auto* such_that = std::get_if<PC::SuchThat>(&condition.node)) {
      Result<TreeRef> p = boxed(such_that->condition);
      if (!p) return std::unexpected(std::move(p.error()));
      source = node_ref(N::Filter{lambda_over(names, *p), source, {}});
      return {};
    }
    std::vector<Symbol> bound;
    TreeRef set = source;  // replaced below
    if (const auto* belong = std::get_if<PC::BelongTo>(&condition.node)) {
      bound = distinct(pattern_var_names(belong->element));
      // The set is converted with the outer names still free, so it may depend on them, as in x in
      // S, y in f(x).
      Result<TreeRef> s = boxed(belong->set);
      if (!s) return std::unexpected(std::move(s.error()));
      set = std::move(*s);
    } else {
      const auto& let = std::get<PC::Let>(condition.node);
      bound = distinct(pattern_var_names(let.lhs));
      Result<TreeRef> value = boxed(let.rhs);
      if (!value) return std::unexpected(std::move(value.error()));
      std::vector<TreeRef> once;
      once.push_back(std::move(*value));
      // A let is handled as membership in a list of one element: y = e acts like y in [e], and the
      // code below serves both cases.
      set = node_ref(N::List{std::move(once), {}});
    }
    std::vector<Symbol> after;
    // A new name hides an old one that is equal to it. With [x, y] in scope and [y, z] newly
    // bound, x survives and the new scope is [x, y, z], where y is the new one.
    const std::unordered_set<Symbol> shadowed(bound.begin(), bound.end());
    for (Symbol s : names)
      if (!shadowed.contains(s)) after.push_back(s);
    after.insert(after.end(), bound.begin(), bound.end());
    // For x in S, y in T this builds FlatMap(x: Map(y: (x, y), T), S), which yields a pair for
    // each combination. The inner lambda must be closed first: it claims the newly bound names, so
    // the outer one can no longer capture a name that was shadowed.
    TreeRef inner = lambda_over(bound, tuple_of_names(after));
    TreeRef mapped = node_ref(N::Map{std::move(inner), std::move(set), {}});
    // The outer lambda takes the elements of the old stream, so it needs the old names; they are
    // replaced just after it is built.
    source = node_ref(N::FlatMap{lambda_over(names, mapped), source, {}});
    names = std::move(after);
    return {};
  }

  // Keeps the order of the items and stops at the first that fails, returning its error.
  Result<std::vector<TreeRef>> all(const std::vector<PE>& items) {
    std::vector<TreeRef> out;
    out.reserve(items.size());
    for (const PE& item : items) {
      Result<TreeRef> r = boxed(item);
      if (!r) return std::unexpected(std::move(r.error()));
      out.push_back(std::move(*r));
    }
    return out;
  }

  Result<TreeExpr> node(const PE::Var& v) { return TreeExpr(N::FVar{mangled_name(v.var), {}}); }
  // An FVar already carries its final name, so it is not mangled.
  Result<TreeExpr> node(const PE::FVar& v) { return TreeExpr(N::FVar{v.name, {}}); }
  Result<TreeExpr> node(const PE::Scalar& v) { return number_literal(v.value.value()); }
  Result<TreeExpr> node(const PE::Str& v) {
    ast::LiteralValue<LP> value = ast::LiteralValue<LP>::String{ast::located(v.value), {}};
    return TreeExpr(N::Literal{ast::located(std::move(value)), {}});
  }
  Result<TreeExpr> node(const PE::Bool& v) {
    ast::LiteralValue<LP> value = ast::LiteralValue<LP>::Bool{ast::located(v.value), {}};
    return TreeExpr(N::Literal{ast::located(std::move(value)), {}});
  }
  Result<TreeExpr> node(const PE::Nothing&) {
    // Reached when Nothing stands where a value is required. Places that allow an absent value go
    // through optional and do not get here.
    return std::unexpected(ConversionError{ConversionError::NothingOnNonOptional{}});
  }
  Result<TreeExpr> node(const PE::Tuple& v) {
    auto items = all(v.items);
    if (!items) return std::unexpected(std::move(items.error()));
    return TreeExpr(N::Tuple{std::move(*items), {}});
  }
  Result<TreeExpr> node(const PE::List& v) {
    auto items = all(v.items);
    if (!items) return std::unexpected(std::move(items.error()));
    return TreeExpr(N::List{std::move(*items), {}});
  }
  Result<TreeExpr> node(const PE::Dict& v) {
    std::vector<std::pair<TreeRef, TreeRef>> entries;
    for (const auto& pair : v.entries) {
      Result<TreeRef> key = boxed(pair.key);
      if (!key) return std::unexpected(std::move(key.error()));
      Result<TreeRef> value = boxed(pair.value);
      if (!value) return std::unexpected(std::move(value.error()));
      entries.emplace_back(std::move(*key), std::move(*value));
    }
    return TreeExpr(N::Dict{ast::DictEntries<LP>(std::move(entries)), {}});
  }
  Result<TreeExpr> node(const PE::SetComprehension& v) {
    Result<TreeRef> out = comprehension(*v.term, v.conditions);
    if (!out) return std::unexpected(std::move(out.error()));
    // The result comes back boxed, but this overload returns a bare node, which the caller boxes
    // again if it needs to.
    return TreeExpr((*out)->inner);
  }
  Result<TreeExpr> node(const PE::Slice& v) {
    ast::SliceSpec<LP> spec;
    // Pairs each bound with its slot in the slice, so that one loop body handles all three; the
    // engine's end goes into stop. A bound that is Nothing leaves its slot empty.
    for (auto [part, bound] : {std::pair{&*v.start, &spec.start}, std::pair{&*v.end, &spec.stop},
                               std::pair{&*v.step, &spec.step}}) {
      auto converted = optional(*part);
      if (!converted) return std::unexpected(std::move(converted.error()));
      *bound = std::move(*converted);
    }
    return TreeExpr(N::Slice{ast::located(std::move(spec)), {}});
  }
  Result<TreeExpr> node(const PE::Call& v) { return call(v.function, v.args); }
  Result<TreeExpr> node(const PE::Fold& v) {
    // Without conditions the body itself is what is folded. This case has to be split off first,
    // since head rejects an empty list of conditions.
    if (v.conditions.empty()) {
      Result<TreeRef> operand = boxed(*v.body);
      if (!operand) return std::unexpected(std::move(operand.error()));
      return TreeExpr(N::OverloadedNumericFold{ast::located(v.op), std::move(*operand), {}});
    }
    Result<TreeRef> stream = comprehension(*v.body, v.conditions);
    if (!stream) return std::unexpected(std::move(stream.error()));
    return TreeExpr(N::OverloadedNumericFold{ast::located(v.op), std::move(*stream), {}});
  }
  Result<TreeExpr> node(const PE::TensorFold& v) {
    Result<TreeRef> operand = boxed(*v.operand);
    if (!operand) return std::unexpected(std::move(operand.error()));
    std::vector<ast::Located<std::uint64_t>> axes;
    for (const PE& axis : v.axis) {
      // An axis must be a scalar literal with a whole, non-negative value: a variable, -1 and 1.5
      // all end in an error.
      Converted<F64WithFinF64Ops> number = clone_egraph_entry(axis);
      if (!number) return std::unexpected(std::move(number.error()));
      Result<std::uint64_t> n = natural_of(number->value());
      if (!n) return std::unexpected(std::move(n.error()));
      axes.push_back(ast::located(*n));
    }
    return TreeExpr(
        N::FoldTensorLike{ast::located(v.op), std::move(*operand), std::move(axes), {}});
  }
  Result<TreeExpr> node(const PE::Bin& v) {
    Result<TreeRef> lhs = boxed(*v.lhs);
    if (!lhs) return std::unexpected(std::move(lhs.error()));
    Result<TreeRef> rhs = boxed(*v.rhs);
    if (!rhs) return std::unexpected(std::move(rhs.error()));
    using B = MathBinOp;
    // The three builders move the operands out, so just one of them may run, and just once. Each
    // case below returns straight away, which keeps to that.
    const auto numeric = [&](ast::BinaryNumericOp op) {
      return TreeExpr(
          N::OverloadedBinaryNumeric{ast::located(op), std::move(*lhs), std::move(*rhs), {}});
    };
    const auto logical = [&](ast::BinaryLogicalOp op) {
      return TreeExpr(
          N::OverloadedBinaryLogical{ast::located(op), std::move(*lhs), std::move(*rhs), {}});
    };
    const auto comparison = [&](ast::ComparisonOp op) {
      return TreeExpr(N::OverloadedComparison{
          ast::Comparison<LP>{ast::located(op), std::move(*lhs), std::move(*rhs), {}}});
    };
    switch (v.op) {
      case B::Add:
      case B::Sub:
      case B::Mul:
      case B::Div:
      case B::Rem:
      case B::Pow:
      case B::Max:
      case B::Min:
        return numeric(tree_op(binary_numeric_op_of(v.op)));
      case B::And:
      case B::Or:
      case B::Xor:
      case B::Diff:
        return logical(tree_op(binary_logical_op_of(v.op)));
      // Intersection and union have no separate operator in the tree. They are written as the
      // logical And and Or, so afterwards they look the same as B::And and B::Or.
      case B::Intersect:
        return logical(ast::BinaryLogicalOp::And);
      case B::Union:
        return logical(ast::BinaryLogicalOp::Or);
      case B::Eql:
      case B::Neq:
      case B::Leq:
      case B::Geq:
      case B::Lt:
      case B::Gt:
        return comparison(tree_op(comparison_op_of(v.op)));
    }
    support::throw_internal_error("internal error: entered unreachable code");
  }
  Result<TreeExpr> node(const PE::Lam& v) {
    // The pattern is checked before its names are collected. collect_names ignores what it does
    // not know, so the check is what rejects a pattern that is neither a variable nor a tuple.
    Result<Pat> pat = pattern(*v.pattern);
    if (!pat) return std::unexpected(std::move(pat.error()));
    std::vector<Symbol> names;
    collect_names(*v.pattern, names);
    // The pattern and the body share this list, and a name's place in it fixes its position. A
    // name repeated in the pattern takes one place.
    names = distinct(std::move(names));
    Result<TreeRef> body = boxed(*v.body);
    if (!body) return std::unexpected(std::move(body.error()));
    std::optional<ast::TypeRef<LP>> hint;
    // The first dereference reaches the optional hint, the second the type within it. The
    // converted hint is not closed over the names: it sits outside the lambda's own scope.
    if (*v.type_hint) {
      Result<ast::TypeRef<LP>> t = boxed_type(**v.type_hint);
      if (!t) return std::unexpected(std::move(t.error()));
      hint = std::move(*t);
    }
    return TreeExpr(
        N::Lam{bind_pattern(*pat, names), std::move(hint), close_over(*body, names), {}});
  }
  Result<TreeExpr> node(const PE::App& v) {
    Result<TreeRef> f = boxed(*v.function);
    if (!f) return std::unexpected(std::move(f.error()));
    Result<TreeRef> a = boxed(*v.arg);
    if (!a) return std::unexpected(std::move(a.error()));
    return TreeExpr(N::App{std::move(*f), std::move(*a), {}});
  }
  Result<TreeExpr> node(const PE::Subscript& v) {
    Result<TreeRef> base = boxed(*v.base);
    if (!base) return std::unexpected(std::move(base.error()));
    auto subscripts = all(v.subscripts);
    if (!subscripts) return std::unexpected(std::move(subscripts.error()));
    return TreeExpr(
        N::Subscript{std::move(*base),
                     ast::located(ast::SubscriptItems<ast::LatexPhase>(std::move(*subscripts))),
                     {}});
  }
  Result<TreeExpr> node(const PE::Sig& v) {
    Result<TreeRef> body = boxed(*v.body);
    if (!body) return std::unexpected(std::move(body.error()));
    Result<ast::TypeRef<LP>> sig = boxed_type(*v.sig);
    if (!sig) return std::unexpected(std::move(sig.error()));
    return TreeExpr(N::Sig{std::move(*body), std::move(*sig), {}});
  }
  Result<TreeExpr> node(const PE::Ext&) {
    // The plain extension is not expected to produce such a node, so this throws instead of
    // returning a ConversionError.
    support::throw_internal_error("internal error: entered unreachable code");
  }

  // Converts a call of a primitive operator. The number of arguments is tested before any is read,
  // because arg indexes the list without a bounds check; a new case has to do the same. The
  // strings passed along with the checks name the operator in the error.
  Result<TreeExpr> call(MathPrimOp op, const std::vector<PE>& args) {
    using P = MathPrimOp;
    const std::size_t n = args.size();
    const auto arity = [&](const char* node, std::uint64_t expected) {
      return std::unexpected(arity_mismatch(node, expected, n));
    };
    const auto arg = [&](std::size_t i) { return boxed(args[i]); };
    // One argument converted into the node that `make` builds from it.
    const auto unary = [&](const char* node, auto make) -> Result<TreeExpr> {
      if (n != 1) return arity(node, 1);
      Result<TreeRef> a = arg(0);
      if (!a) return std::unexpected(std::move(a.error()));
      return make(std::move(*a));
    };
    // As unary, for two arguments. They are converted from left to right, so if both fail the
    // error of the first is returned.
    const auto binary = [&](const char* node, auto make) -> Result<TreeExpr> {
      if (n != 2) return arity(node, 2);
      Result<TreeRef> a = arg(0);
      if (!a) return std::unexpected(std::move(a.error()));
      Result<TreeRef> b = arg(1);
      if (!b) return std::unexpected(std::move(b.error()));
      return make(std::move(*a), std::move(*b));
    };
    const auto fold = [&](const char* node, ast::OverloadedFoldOp fold_op) {
      return unary(node, [&](TreeRef a) {
        return TreeExpr(N::OverloadedNumericFold{ast::located(fold_op), std::move(a), {}});
      });
    };
    const auto label = [&](const char* node, bool count) -> Result<TreeExpr> {
      if (n != 1) return arity(node, 1);
      // The tree node stores the label itself and not an expression, so the argument must be a
      // string literal. It is read directly and interned, without passing through expr.
      const auto* text = std::get_if<PE::Str>(&args[0].node);
      if (text == nullptr)
        return std::unexpected(
            ConversionError{ConversionError::TypeMismatch{"string literal", debug_text(args[0])}});
      const Symbol name = Symbol::intern(text->value);
      if (count) return TreeExpr(N::CategoryLabelCount{name, {}});
      return TreeExpr(N::IterCategoryLabels{name, {}});
    };
    switch (op) {
      case P::Neg:
      case P::Abs:
      case P::Sqrt:
      case P::Sin:
      case P::Cos:
      case P::Tan:
      case P::Asin:
      case P::Acos:
      case P::Atan:
      case P::Sinh:
      case P::Cosh:
      case P::Tanh:
      case P::Asinh:
      case P::Acosh:
      case P::Atanh:
      case P::Exp:
      case P::Ln:
      case P::Log10:
      case P::Log2:
      case P::Ceil:
      case P::Floor: {
        // All the elementwise functions share this branch. The operator table supplies the tree
        // operator, and a case added above without an entry there throws.
        const ast::UnaryNumericOp code = tree_op(unary_numeric_op_of(op));
        return unary("op", [&](TreeRef a) {
          return TreeExpr(N::OverloadedUnaryNumeric{ast::located(code), std::move(a), {}});
        });
      }
      case P::Shape:
        return unary("shape", [](TreeRef a) {
          return TreeExpr(
              N::OverloadedShapeOp{ast::located(ast::ShapeOp::shape()), std::move(a), {}});
        });
      case P::LenAt: {
        // The axis becomes part of the operator and is not an operand, so it has to be a literal
        // whose value is known here. It is read before the array is converted.
        if (n != 2 || !std::holds_alternative<PE::Scalar>(args[1].node)) return arity("len_at", 2);
        Result<std::uint64_t> axis = natural_of(std::get<PE::Scalar>(args[1].node).value.value());
        if (!axis) return std::unexpected(std::move(axis.error()));
        Result<TreeRef> a = arg(0);
        if (!a) return std::unexpected(std::move(a.error()));
        return TreeExpr(N::OverloadedShapeOp{
            ast::located(ast::ShapeOp::len_at(ast::located(*axis))), std::move(*a), {}});
      }
      case P::Sum:
        return fold("Sum", ast::OverloadedFoldOp::Sum);
      case P::Prod:
        return fold("Prod", ast::OverloadedFoldOp::Prod);
      case P::Max:
        return fold("Max", ast::OverloadedFoldOp::Max);
      case P::Min:
        return fold("Min", ast::OverloadedFoldOp::Min);
      case P::Roll: {
        if (n != 2 && n != 3) return arity("roll", 2);
        Result<TreeRef> array = arg(0);
        if (!array) return std::unexpected(std::move(array.error()));
        Result<TreeRef> offset = arg(1);
        if (!offset) return std::unexpected(std::move(offset.error()));
        // Stays empty for a roll with two arguments. The third argument, when given, must be a
        // natural literal and not a computed expression.
        std::optional<std::uint64_t> axis;
        if (n == 3) {
          Result<std::uint64_t> a = checked_natural_literal_node(args[2]);
          if (!a) return std::unexpected(std::move(a.error()));
          axis = *a;
        }
        return TreeExpr(N::Roll{std::move(*array), std::move(*offset), axis, {}});
      }
      case P::Rows:
        return unary("rows", [](TreeRef a) { return TreeExpr(N::Rows{std::move(a), {}}); });
      case P::Indices:
        return unary("indices", [](TreeRef a) { return TreeExpr(N::Indices{std::move(a), {}}); });
      case P::Not:
        return unary("not", [](TreeRef a) {
          return TreeExpr(
              N::OverloadedUnaryLogical{ast::located(ast::UnaryLogicalOp{}), std::move(a), {}});
        });
      case P::IterCategoryLabels:
        return label("iter_category_labels", false);
      case P::CategoryLabelCount:
        return label("category_label_count", true);
      case P::Stream:
        return unary("to_stream", [](TreeRef a) {
          return TreeExpr(N::ToStream{std::move(a), {}});
        });
      case P::Unique:
        return unary("unique", [](TreeRef a) { return TreeExpr(N::Unique{std::move(a), {}}); });
      case P::Enumerate:
        return unary("enumerate", [](TreeRef a) {
          return TreeExpr(N::Enumerate{std::move(a), {}});
        });
      case P::NDEnumerate:
        return unary("n_d_enumerate", [](TreeRef a) {
          return TreeExpr(N::NDEnumerate{std::move(a), {}});
        });
      case P::Map:
        return binary("map", [](TreeRef f, TreeRef a) {
          return TreeExpr(N::Map{std::move(f), std::move(a), {}});
        });
      case P::FlatMap:
        return binary("flat_map", [](TreeRef f, TreeRef a) {
          return TreeExpr(N::FlatMap{std::move(f), std::move(a), {}});
        });
      case P::Filter:
        return binary("filter", [](TreeRef p, TreeRef a) {
          return TreeExpr(N::Filter{std::move(p), std::move(a), {}});
        });
      case P::GenArray: {
        if (n < 2) return arity("genarray", 2);
        std::vector<TreeRef> shape;
        // The first argument is the function and all the others are dimensions: genarray(f, 2, 3)
        // gets the shape [2, 3]. The dimensions are converted first, so their errors are reported
        // before those of the function.
        for (std::size_t i = 1; i < n; ++i) {
          Result<TreeRef> d = arg(i);
          if (!d) return std::unexpected(std::move(d.error()));
          shape.push_back(std::move(*d));
        }
        Result<TreeRef> func = arg(0);
        if (!func) return std::unexpected(std::move(func.error()));
        return TreeExpr(N::GenArray{std::move(*func), std::move(shape), {}});
      }
      case P::GenDict: {
        if (n < 2) return arity("gendict", 2);
        Result<TreeRef> func = arg(0);
        if (!func) return std::unexpected(std::move(func.error()));
        Result<TreeRef> keys = arg(1);
        if (!keys) return std::unexpected(std::move(keys.error()));
        // The order is swapped here: the engine call has the function first and the keys second,
        // the tree node the keys first.
        return TreeExpr(N::GenDict{std::move(*keys), std::move(*func), {}});
      }
      case P::Range: {
        if (n < 1 || n > 3) return arity("range", 3);
        auto bounds = all(args);
        if (!bounds) return std::unexpected(std::move(bounds.error()));
        auto& b = *bounds;
        // The number of arguments selects the form: range(5) has just an end, range(1, 5) a start
        // and an end, and range(1, 9, 2) a step as well.
        if (n == 1) return TreeExpr(N::Range{ast::RangeSpec<LP>::To{b[0]}, {}});
        if (n == 2) return TreeExpr(N::Range{ast::RangeSpec<LP>::FromTo{b[0], b[1]}, {}});
        return TreeExpr(N::Range{ast::RangeSpec<LP>::FromToStep{b[0], b[1], b[2]}, {}});
      }
      case P::DictKeys:
      case P::DictValues:
      case P::DictItems: {
        constexpr const char* kNodes[] = {"Keys", "Values", "Items"};
        // The distance from DictKeys indexes both the name list and DictOpKind; DictValues gives
        // 1, hence "Values". This relies on keys, values and items being consecutive and in the
        // same order in both enumerations, so reordering either one breaks it without a compile
        // error.
        const auto index = static_cast<std::uint8_t>(op) - static_cast<std::uint8_t>(P::DictKeys);
        const auto kind = static_cast<ast::DictOpKind>(index);
        return unary(kNodes[index], [&](TreeRef a) {
          return TreeExpr(N::DictOp{ast::located(kind), std::move(a), {}});
        });
      }
    }
    // Every case above returns, so this is reached just for a value that the switch does not list.
    support::throw_internal_error("internal error: entered unreachable code");
  }

  // ---- types ----
  using BT = BQType<PlainExtension>;
  using Ty = TreeType;

  Result<TreeType> type_node(const BT::Bool&) { return Ty(Ty::Bool{}); }
  Result<TreeType> type_node(const BT::String&) { return Ty(Ty::String{}); }
  Result<TreeType> type_node(const BT::LiteralString& v) {
    ast::Variants variants;
    for (const std::string& s : v.literals) variants.insert(Symbol::intern(s));
    return Ty(Ty::LiteralString{ast::located(std::move(variants))});
  }
  Result<TreeType> type_node(const BT::CategoryLabel& v) {
    return Ty(Ty::CategoryLabel{ast::located(Symbol::intern(v.name))});
  }
  Result<TreeType> type_node(const BT::Scalar& v) {
    Ty::Scalar scalar;
    scalar.mode = v.mode;
    scalar.kind = v.kind;
    return Ty(scalar);
  }
  Result<TreeType> type_node(const BT::RangeNat& v) {
    // The bound is an expression, so the walk goes from types back to expressions here. Variables
    // in it come out as free names.
    Result<TreeRef> bound = boxed(*v.bound);
    if (!bound) return std::unexpected(std::move(bound.error()));
    return Ty(Ty::RangeNat{std::move(*bound)});
  }
  Result<TreeType> type_node(const BT::ElementOf& v) {
    Result<TreeRef> set = boxed(*v.set);
    if (!set) return std::unexpected(std::move(set.error()));
    return Ty(Ty::ElementOf{std::move(*set)});
  }
  Result<TreeType> type_node(const BT::ArrayLike& v) {
    Result<ast::TypeRef<LP>> element = boxed_type(*v.element);
    if (!element) return std::unexpected(std::move(element.error()));
    std::vector<ast::DimSpec<LP>> shape;
    for (const auto& dim : v.shape) {
      // This dimension has no type to convert. It must be handled before the visit below, which
      // throws for alternatives without one.
      if (std::holds_alternative<ArrayDim<PlainExtension>::InferredFromData>(dim.node)) {
        shape.push_back(ast::DimSpec<LP>::inferred_from_data());
        continue;
      }
      const BT& sized = std::visit(
          [](const auto& d) -> const BT& {
            // Any alternative that has a type member counts as a sized dimension, so a new one of
            // that form works without a change here, while one without the member compiles but
            // throws when met. The explicit reference return type avoids copying the type out of
            // the dimension.
            if constexpr (requires { d.type; })
              return d.type;
            else
              support::throw_internal_error("internal error: entered unreachable code");
          },
          dim.node);
      Result<ast::TypeRef<LP>> t = boxed_type(sized);
      if (!t) return std::unexpected(std::move(t.error()));
      shape.push_back(ast::DimSpec<LP>::of(std::move(*t)));
    }
    // Both forms have the same dimensions and element type; the flag alone decides which node is
    // built.
    if (v.jagged) return Ty(Ty::Jagged{ast::JaggedSpec<LP>{std::move(shape), std::move(*element)}});
    return Ty(Ty::Tensor{ast::TensorSpec<LP>{std::move(shape), std::move(*element)}});
  }
  // The parameters are the element first and the keys second, but the tree node takes the key
  // first. Both have the same C++ type, so swapped arguments would compile unnoticed.
  template <class Dict>
  Result<TreeType> dict_type(const BT& element, const BT& keys) {
    Result<ast::TypeRef<LP>> key = boxed_type(keys);
    if (!key) return std::unexpected(std::move(key.error()));
    Result<ast::TypeRef<LP>> value = boxed_type(element);
    if (!value) return std::unexpected(std::move(value.error()));
    return Ty(Dict{std::move(*key), std::move(*value)});
  }
  Result<TreeType> type_node(const BT::TotalDict& v) {
    return dict_type<Ty::TotalDict>(*v.element, *v.keys);
  }
  Result<TreeType> type_node(const BT::PartialDict& v) {
    return dict_type<Ty::PartialDict>(*v.element, *v.keys);
  }
  Result<TreeType> type_node(const BT::Tuple& v) {
    std::vector<ast::TypeRef<LP>> items;
    for (const BT& item : v.items) {
      Result<ast::TypeRef<LP>> t = boxed_type(item);
      if (!t) return std::unexpected(std::move(t.error()));
      items.push_back(std::move(*t));
    }
    return Ty(Ty::Tuple{std::move(items)});
  }
  Result<TreeType> type_node(const BT::Stream& v) {
    Result<ast::TypeRef<LP>> element = boxed_type(*v.element);
    if (!element) return std::unexpected(std::move(element.error()));
    return Ty(Ty::Stream{std::move(*element)});
  }
  // Serves the types made of two parts. The order of the parts carries meaning, domain before
  // codomain for an arrow, and the compiler cannot check it.
  template <class Pair>
  Result<TreeType> pair_type(const BT& first, const BT& second) {
    Result<ast::TypeRef<LP>> a = boxed_type(first);
    if (!a) return std::unexpected(std::move(a.error()));
    Result<ast::TypeRef<LP>> b = boxed_type(second);
    if (!b) return std::unexpected(std::move(b.error()));
    return Ty(Pair{std::move(*a), std::move(*b)});
  }
  Result<TreeType> type_node(const BT::Arrow& v) {
    return pair_type<Ty::Arrow>(*v.domain, *v.codomain);
  }
  Result<TreeType> type_node(const BT::Comparison& v) {
    return pair_type<Ty::Comparison>(*v.lhs, *v.rhs);
  }
  Result<TreeType> type_node(const BT::Bottom&) { return Ty(Ty::Bottom{}); }
  Result<TreeType> type_node(const BT::Slice&) { return Ty(Ty::Slice{}); }
  Result<TreeType> type_node(const BT::Other& v) {
    // A type known by its text alone has no tree form. The text goes into the error so that the
    // caller can see which type it was.
    return std::unexpected(unexpected_type("BQType::Other(" + v.text + ")"));
  }
};

}  // namespace

Converted<TreeExpr> bq_expr_to_expression(const PE& e) {
  return ast::run_guarded([&] { return FromBQ().expr(e); });
}
Converted<TreeRef> convert_expr_boxed(const PE& e) {
  return ast::run_guarded([&] { return FromBQ().boxed(e); });
}
// Unlike convert_expr_boxed, this takes Nothing as an absent value and returns an empty optional
// for it.
Converted<std::optional<TreeRef>> convert_egraph_node(const PE& e) {
  return ast::run_guarded([&] { return FromBQ().optional(e); });
}
Converted<TreeType> bq_type_to_type(const BQType<PlainExtension>& t) {
  return ast::run_guarded([&] { return FromBQ().type(t); });
}
Converted<ComprehensionHead> bq_conditions_to_expression(const std::vector<PC>& conditions) {
  return ast::run_guarded([&] { return FromBQ().head(conditions); });
}
Converted<TreeRef> bq_comprehension_to_expression(const PE& term,
                                                  const std::vector<PC>& conditions) {
  return ast::run_guarded([&] { return FromBQ().comprehension(term, conditions); });
}
// Returns the names with repeats, so the pattern (x, (y, x)) gives [x, y, x]. A term that is no
// pattern is not reported and can give an empty list. head and extend also call this, from within
// a walk that is already guarded.
std::vector<Symbol> pattern_var_names(const PE& pattern) {
  return ast::run_guarded([&] {
    std::vector<Symbol> names;
    collect_names(pattern, names);
    return names;
  });
}
// Succeeds just for variables and tuples of them. The names in the result are still free, so it
// has to be closed before it can serve as a lambda's pattern.
Converted<Pat> expect_pattern_var_or_tuple(const PE& pattern) {
  return ast::run_guarded([&] { return FromBQ().pattern(pattern); });
}
Converted<std::uint64_t> checked_natural_literal(double x) { return natural_of(x); }
// Takes the value from a scalar node alone. An expression that would compute to a number, such as
// a sum of two literals, is a type mismatch.
Converted<std::uint64_t> checked_natural_literal_node(const PE& e) {
  if (const auto* scalar = std::get_if<PE::Scalar>(&e.node))
    return natural_of(scalar->value.value());
  return std::unexpected(
      ConversionError{ConversionError::TypeMismatch{"natural number literal", debug_text(e)}});
}
// Copies the number out of a scalar node as it is; checks for sign, fraction and range are left to
// natural_of.
Converted<F64WithFinF64Ops> clone_egraph_entry(const PE& e) {
  if (const auto* scalar = std::get_if<PE::Scalar>(&e.node)) return scalar->value;
  return std::unexpected(unexpected_term_text("Scalar", debug_text(e)));
}

}  // namespace bq::egraph
