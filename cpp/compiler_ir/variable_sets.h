// The decision variables a detected constraint hint names, as a tree of typed references,
// expressions, unions, plain ids and families over a domain; and the same tree lowered into
// one module builder, one session per expression.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ast/expr.h"
#include "compiler_ir/lower.h"

namespace bq::compiler_ir {

struct TypedVariables {
  // A reference to a declared variable by name.
  struct Var {
    ast::WithType ext;
    support::Symbol name;
  };
  struct SubscriptedVar {
    ast::WithTypeAndDictionary ext;  // the subscript's annotation
    Var var;
    std::vector<ast::ExprRef<ast::TypedPhase>> subscripts;
  };
  struct Expr {
    ast::ExprRef<ast::TypedPhase> expr;
  };
  struct Union {
    std::unique_ptr<TypedVariables> left;
    std::unique_ptr<TypedVariables> right;
  };
  // A decision-variable id, passed through untouched.
  struct Id {
    std::uint32_t id = 0;
  };
  // `body` for every element of `domain`, the binder's variables bound in it.
  struct Family {
    ast::PatternRef<ast::TypedPhase> pattern;
    ast::DictionaryRef binder_dict;
    ast::ExprRef<ast::TypedPhase> domain;
    std::unique_ptr<TypedVariables> body;
  };

  std::variant<Var, SubscriptedVar, Expr, Union, Id, Family> node;
};

struct LoweredVariables {
  // A reference; `label` is its text, named when it is not a decision variable.
  struct Named {
    std::string label;
    LoweredRoot root;
  };
  struct Expr {
    LoweredRoot root;
  };
  struct Id {
    std::uint32_t id = 0;
  };
  struct Union {
    std::unique_ptr<LoweredVariables> left;
    std::unique_ptr<LoweredVariables> right;
  };
  struct Family {
    LoweredRoot domain;
    std::uint64_t arity = 0;
    ast::DictionaryRef binder_dict;
    std::unique_ptr<LoweredVariables> body;
  };

  // Tags in this order: Named 0, Expr 1, Id 2, Union 3, Family 4.
  std::variant<Named, Expr, Id, Union, Family> node;
};

// Lowers every expression of the tree into `builder`, each in its own session, depth first
// (left before right, a family's domain before its body).
LoweredVariables lower_variable_set(IrModuleBuilder& builder, TypedVariables tree);

}  // namespace bq::compiler_ir
