// The texts of expressions, types and binder patterns as messages and Python representations
// show them: each call prints from a fresh environment (precedence 0, no bound names), so no
// name choice carries over from one text to the next. The bound variables of an expression
// never show as one of its free variables or category labels: a lambda over i compared with a
// free variable i prints lambda i1: x[i1] <= i. Trees of any depth are printed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ast/leaf.h"

namespace bq::support {
class ChunkedText;
}

namespace bq::ast {

template <class T>
struct Located;
template <class P>
struct AstExpr;
template <class P>
struct Type;
template <class P>
struct Pattern;
template <class P>
struct DimSpec;
template <class P>
class DictEntries;

template <class P>
std::string display_expr(const AstExpr<P>& expr);
// The same text appended to `out`: a long text written where it goes, not copied there.
template <class P>
void display_expr_to(const AstExpr<P>& expr, std::string& out);
// The same text after `head` then `out`, for a text that becomes a Python string: a long one goes
// into the chunks of `head` as it is printed (what `out` held moved there first), its last part
// left in `out`; a short one, or one under a prefix scope, is appended to `out` alone.
template <class P>
void display_expr_to(const AstExpr<P>& expr, support::ChunkedText& head, std::string& out);
// The text of `expr` printed beside `neighbour` in one text (a family's function beside its
// domain, a comparison's two sides): its bound variables avoid the free names of both.
template <class P>
std::string display_expr_beside(const AstExpr<P>& expr, const AstExpr<P>& neighbour);
// The same text appended to `out`.
template <class P>
void display_expr_beside_to(const AstExpr<P>& expr, const AstExpr<P>& neighbour, std::string& out);
// The same after `head` then `out`, a long text written into the chunks of `head` as
// display_expr_to does; null `head`: appended to `out`.
template <class P>
void display_expr_beside_to(const AstExpr<P>& expr, const AstExpr<P>& neighbour,
                            support::ChunkedText* head, std::string& out);
// The whole text when it is shorter than `min_length` bytes, else a prefix of it at least that
// long: printing stops soon after, so the cost does not grow with the rest of the expression.
template <class P>
std::string display_expr_prefix(const AstExpr<P>& expr, std::size_t min_length);
// The text of `expr` inside an error message, which shows its terms however large: the whole
// text, or, when that is longer than a message can show (a sub-expression shared at many places
// is written out at each), its first few thousand bytes, cut where a character starts, and "…".
// Printing stops soon past that length, so the cost does not grow with the rest.
template <class P>
std::string display_expr_in_message(const AstExpr<P>& expr);
// While a scope lives, every display on this thread stops writing soon after its text reaches
// `length` bytes (counted in the string it writes to) and keeps the start it wrote, instead of
// writing the whole text or refusing it against the text budget: the cost of a text shown only
// in part (a record in a call-stack line) stays that of the part. Scopes nest; the shortest wins.
class DisplayPrefixScope {
 public:
  explicit DisplayPrefixScope(std::size_t length);
  ~DisplayPrefixScope();
  DisplayPrefixScope(const DisplayPrefixScope&) = delete;
  DisplayPrefixScope& operator=(const DisplayPrefixScope&) = delete;

 private:
  std::size_t saved_;
};
// True once `text` is as long as the innermost prefix scope lets a display write: a writer of a
// long list of displayed parts (a problem's constraints) ends its loop there.
bool display_stopped(const std::string& text);

template <class P>
std::string display_type(const Type<P>& type);
// ":" for a dimension inferred from data, else its type.
template <class P>
std::string display_dim(const DimSpec<P>& dim);
template <class P>
std::string display_pattern(const Pattern<P>& pattern);
// "{" key ": " value, ... "}", each key and value from a fresh environment.
template <class P>
std::string display_dict_entries(const DictEntries<P>& entries);

// "bvar(" binder index ")".
std::string display_bound_var(BoundVar var);

// Texts joined by ", ", with no brackets; nothing for an empty list.
std::string display_tuple(const std::vector<std::string>& items);

}  // namespace bq::ast
