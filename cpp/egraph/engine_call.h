// Building engine calls from argument expressions moved in (an initializer list would copy
// every argument tree), and looking for one.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "eqsat/program.h"

namespace bq::egraph {

template <class... Args>
eqsat::Expr engine_call(std::string_view head, Args&&... args) {
  std::vector<eqsat::Expr> list;
  list.reserve(sizeof...(Args));
  (list.push_back(std::forward<Args>(args)), ...);
  return eqsat::call(std::string(head), std::move(list));
}

// Whether a call named `head` occurs in the expression (without recursion: lists are deep).
inline bool mentions_call(const eqsat::Expr& root, std::string_view head) {
  std::vector<const eqsat::Expr*> todo{&root};
  while (!todo.empty()) {
    const eqsat::Expr* e = todo.back();
    todo.pop_back();
    if (e->kind != eqsat::Expr::Kind::Call) continue;
    if (e->name == head) return true;
    for (const eqsat::Expr& arg : e->args) todo.push_back(&arg);
  }
  return false;
}

}  // namespace bq::egraph
