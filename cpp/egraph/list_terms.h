// The two engine forms of lists: a container sort ("Mk" + sort name around "vec-of" of the
// elements, or "vec-empty") and a cons list (a chain of cons calls, first element outermost,
// ending in the nil call). One builder and one reader per form; the element conversion is
// the caller's. Lists of records are built and read in expr_encoding.h and expr_decoding.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ast/latex_metadata.h"
#include "egraph/conversion.h"
#include "eqsat/program.h"
#include "support/background_release.h"
#include "support/interner.h"

namespace bq::egraph {

struct ListEncoding {
  enum class Kind : std::uint8_t { Container, ConsList };
  Kind kind = Kind::Container;
  std::string_view nil;  // ConsList only
  std::string_view cons;
};

inline constexpr ListEncoding kContainerEncoding{ListEncoding::Kind::Container, {}, {}};
inline constexpr ListEncoding kExprsEncoding{ListEncoding::Kind::ConsList, "NilExprs", "ConsExprs"};
inline constexpr ListEncoding kConditionsEncoding{ListEncoding::Kind::ConsList, "NilConditions",
                                                  "ConsConditions"};

// An argument that is an engine expression already (a rule variable, a list built before:
// used unchanged) or a value still to be encoded.
template <class Payload>
using ExprOrValue = std::variant<eqsat::Expr, Payload>;

// The list of sort `sort` (read by the container form only) holding convert(item) for every
// item, in order. A cons list is built from its last element backwards, with no reversal.
// The cell (cons head tail).
eqsat::Expr cons_cell_expr(std::string_view cons, eqsat::Expr head, eqsat::Expr tail);

// The two forms apart, out of line: the recursion through list elements passes through one
// of them only, and its frame holds that form's locals only (sanitizer builds gave the joint
// function a large frame per level).
template <class Items, class Convert>
[[gnu::noinline]] eqsat::Expr build_cons_list_expr(const ListEncoding& encoding, Items&& items,
                                                   Convert&& convert) {
  eqsat::Expr list = eqsat::call(std::string(encoding.nil));
  // Stopped by Ctrl-C half-way, a list of a million cells takes long to free.
  support::ReleaseInBackgroundOnUnwind abandoned(list);
  for (auto it = std::rbegin(items); it != std::rend(items); ++it) {
    // Converted before the list moves into the call: the list stays guarded meanwhile.
    eqsat::Expr head = convert(*it);
    list = cons_cell_expr(encoding.cons, std::move(head), std::move(list));
  }
  return list;
}
template <class Items, class Convert>
[[gnu::noinline]] eqsat::Expr build_container_list_expr(std::string_view sort, Items&& items,
                                                        Convert&& convert) {
  std::vector<eqsat::Expr> elements;
  support::ReleaseInBackgroundOnUnwind abandoned(elements);
  elements.reserve(std::size(items));
  for (auto&& item : items) elements.push_back(convert(item));
  std::vector<eqsat::Expr> wrapped;
  wrapped.push_back(elements.empty() ? eqsat::call("vec-empty")
                                     : eqsat::call("vec-of", std::move(elements)));
  return eqsat::call("Mk" + std::string(sort), std::move(wrapped));
}

template <class Items, class Convert>
eqsat::Expr build_vec_list_expr(std::string_view sort, const ListEncoding& encoding, Items&& items,
                                Convert&& convert) {
  if (encoding.kind == ListEncoding::Kind::ConsList)
    return build_cons_list_expr(encoding, std::forward<Items>(items),
                                std::forward<Convert>(convert));
  return build_container_list_expr(sort, std::forward<Items>(items),
                                   std::forward<Convert>(convert));
}

// Reads a container-form list of sort `sort`; a malformed list is `UnexpectedTerm` "Vec"
// with the whole term printed; the first element that fails ends the reading.
template <class T, class Read>
Converted<std::vector<T>> decode_container_list_term(std::string_view sort,
                                                     const eqsat::TermDag& dag, eqsat::TermId id,
                                                     Read&& read) {
  const eqsat::Term& outer = dag.get(id);
  const bool head_ok = outer.kind == eqsat::Term::Kind::App &&
                       outer.name.size() == sort.size() + 2 && outer.name.starts_with("Mk") &&
                       std::string_view(outer.name).substr(2) == sort;
  if (head_ok && outer.children.size() == 1) {
    const eqsat::Term& inner = dag.get(outer.children[0]);
    if (inner.kind == eqsat::Term::Kind::App && inner.name == "vec-of") {
      std::vector<T> items;
      items.reserve(inner.children.size());
      for (eqsat::TermId child : inner.children) {
        Converted<T> item = read(dag, child);
        if (!item) return std::unexpected(std::move(item.error()));
        items.push_back(std::move(*item));
      }
      return items;
    }
    if (inner.kind == eqsat::Term::Kind::App && inner.name == "vec-empty" && inner.children.empty())
      return std::vector<T>{};
  }
  return std::unexpected(unexpected_term("Vec", dag, id));
}

// The error for a cons-list term that is neither a well-formed end nor a cell of two: an
// `ArityMismatch` of the end or cell constructor, else `UnexpectedTerm` `sort`. Out of line, so
// that the frames of readers that recurse through list elements do not hold its temporaries.
ConversionError cons_list_term_error(std::string_view nil, std::string_view cons,
                                     std::string_view sort, const eqsat::TermDag& dag,
                                     eqsat::TermId id);

// Out of line: the growth of the vector stays out of the reader's frame.
template <class T>
[[gnu::noinline]] void append_list_item(std::vector<T>& items, T&& item) {
  items.push_back(std::move(item));
}
template <class T>
[[gnu::noinline]] Converted<std::vector<T>> cons_list_failure(std::string_view nil,
                                                              std::string_view cons,
                                                              std::string_view sort,
                                                              const eqsat::TermDag& dag,
                                                              eqsat::TermId id) {
  return std::unexpected(cons_list_term_error(nil, cons, sort, dag, id));
}

// Reads a cons list cell by cell in a loop (no nesting per element): the head element of a
// cell is read before its tail, and the first failure ends the reading. A term that is
// neither cell is `UnexpectedTerm` `sort` with that term (the rest of the list) printed.
template <class T, class Read>
Converted<std::vector<T>> decode_cons_list_with(std::string_view nil, std::string_view cons,
                                                std::string_view sort, const eqsat::TermDag& dag,
                                                eqsat::TermId id, Read&& read) {
  std::vector<T> items;
  for (;;) {
    const eqsat::Term& term = dag.get(id);
    const bool app = term.kind == eqsat::Term::Kind::App;
    if (app && term.name == nil && term.children.empty()) return items;
    if (!app || term.name != cons || term.children.size() != 2)
      return cons_list_failure<T>(nil, cons, sort, dag, id);
    Converted<T> item = read(dag, term.children[0]);
    if (!item) return Converted<std::vector<T>>(std::unexpect, std::move(item.error()));
    append_list_item(items, std::move(*item));
    id = term.children[1];
  }
}

// Lists whose elements are not records.
eqsat::Expr build_vec_list_expr_of_strs(std::span<const std::string> texts);
eqsat::Expr build_vec_list_expr_f(std::span<const ast::SubscriptStyle> styles);
// "Exprs" lists of ready expressions: copied from a slice, or taken over from a vector.
eqsat::Expr build_vec_list_expr_e(std::span<const eqsat::Expr> items);
eqsat::Expr build_vec_list_expr_p(std::vector<eqsat::Expr> items);
eqsat::Expr build_vec_list_expr_m(std::vector<eqsat::Expr> items);
// An "Exprs" list of the rule variables named by the symbols.
eqsat::Expr build_vec_list_expr_o(std::vector<support::Symbol> symbols);
// An "ArrayDims" list of (Fixed e) for every expression e.
eqsat::Expr build_vec_list_expr_q(std::vector<eqsat::Expr> items);

Converted<std::vector<std::string>> decode_strs_vec_term(const eqsat::TermDag& dag,
                                                         eqsat::TermId id);
Converted<std::vector<ast::SubscriptStyle>> decode_subscript_styles_vec_term(
    const eqsat::TermDag& dag, eqsat::TermId id);

// The variables ?_x<first> … ?_x<end-1>, appended in order.
void egglog_arg_vars(std::size_t first, std::size_t end, std::vector<eqsat::Expr>& out);

}  // namespace bq::egraph
