/*
 * Gathers the variables that occur in an expression or condition and those its binders introduce,
 * into two sets. The collector walks the record's fields generically, with overloads ending the
 * walk at leaves, and fills a local `ExprVars` under the depth guard. The result is then merged
 * into the caller's, so repeated calls accumulate.
 */
#include "egraph/expr_vars.h"

#include <optional>
#include <string>

#include "ast/deep_recursion.h"
#include "egraph/record_fields.h"

namespace bq::egraph {

namespace {

using PE = BQExpr<PlainExtension>;
using PC = Condition<PlainExtension>;

struct VarCollector {
  ExprVars& out;

  void bind(const PE& pattern) {
    for (const Var& v : pattern_bound_vars(pattern)) out.bound.insert(v);
  }

  // No overload accepts arbitrary types, so a field of a new kind fails to compile until it is
  // handled.
  template <class T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
  void operator()(T) {}
  void operator()(const std::string&) {}
  void operator()(support::Symbol) {}
  void operator()(F64WithFinF64Ops) {}
  void operator()(const Var& v) { out.used.insert(v); }
  void operator()(ast::NoExt) {}
  void operator()(const VarCantHappen&) {}
  template <class T>
  void operator()(const Box<T>& b) {
    (*this)(*b);
  }
  template <class T>
  void operator()(const std::vector<T>& items) {
    for (const T& item : items) (*this)(item);
  }
  template <class T>
  void operator()(const std::optional<T>& v) {
    if (v) (*this)(*v);
  }
  void operator()(const BQExprPair<PlainExtension>& p) {
    (*this)(p.key);
    (*this)(p.value);
  }
  // Matches the records that hold their alternatives in a variant called `node`.
  template <class Record>
  requires requires(const Record& r) { r.node.index(); }
  void operator()(const Record& record) {
    record_fields::visit_alternative(record, [&](const auto& alt) {
      using A = std::decay_t<decltype(alt)>;
      // The pattern of a lambda is boxed, hence the dereference.
      if constexpr (std::is_same_v<A, PE::Lam>) bind(*alt.pattern);
      if constexpr (std::is_same_v<A, PC::BelongTo>) bind(alt.element);
      if constexpr (std::is_same_v<A, PC::Let>) bind(alt.lhs);
      record_fields::for_each_field(alt, [&](const auto& f) { (*this)(f); });
    });
  }
};

}  // namespace

// Works on whole sets, not scopes: applying a lambda over x with body x to y leaves only y.
std::vector<Var> ExprVars::unbound() const {
  std::vector<Var> out;
  for (const Var& v : used)
    if (!bound.contains(v)) out.push_back(v);
  return out;
}

void collect_expr_vars(const PE& e, ExprVars& out) {
  ast::run_guarded([&] {
    ExprVars local;  // a traversal run again from its start must not see its first attempt
    VarCollector{local}(e);
    for (const Var& v : local.used) out.used.insert(v);
    for (const Var& v : local.bound) out.bound.insert(v);
  });
}

void collect_expr_vars(const PC& c, ExprVars& out) {
  ast::run_guarded([&] {
    ExprVars local;
    VarCollector{local}(c);
    for (const Var& v : local.used) out.used.insert(v);
    for (const Var& v : local.bound) out.bound.insert(v);
  });
}

}  // namespace bq::egraph
