// Building engine calls from argument expressions moved in (an initializer list would copy
// every argument tree).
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

}  // namespace bq::egraph
