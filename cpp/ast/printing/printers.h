// The printers of expressions and types in the surface syntax of the Python API. Each writes
// its term at the precedence its environment carries; every phase of the tree prints the same
// text (extensions and source spans are never shown). Instantiated for the three phases.
// Outside the printers, use the entry points of display.h, which start a fresh environment.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "ast/expr.h"
#include "ast/printing/print_env.h"
#include "ast/type.h"
#include "support/chunked_text.h"

namespace bq::ast {

template <class P>
void print_expr(const AstExpr<P>& expr, const PrintEnv& env, std::string& out);

// A bounded display sets this length; print_expr then throws PrintStopLengthReached on entering
// a node once the text is that long. Printers only append to their text, so what is written
// by then is a prefix of the whole.
inline thread_local std::size_t print_stop_length = std::numeric_limits<std::size_t>::max();
struct PrintStopLengthReached {};
// A long display written into chunks (display_expr_to with a ChunkedText): the stop length is
// at most kPrintSpillBytes past what its string holds, and reaching it with that string moves
// what the string holds into `sink`, so that the string is never grown by doubling
// (both rooms held at once while it is copied) and the text never held whole twice. `stop` is
// the display's own stop, counted in what the string holds from then on. At the first move, the
// `start` bytes the string held before the display are kept in `kept_start` too, for a walk run
// again from its start.
struct PrintSpill {
  support::ChunkedText* sink;
  const std::string* target;
  std::size_t stop;
  std::size_t start;
  std::string* kept_start;
};
inline constexpr std::size_t kPrintSpillBytes = std::size_t{64} << 10;
inline thread_local PrintSpill* print_spill = nullptr;
// What print_expr does on entering a node once `out` is print_stop_length long: spills it into
// the chunks of the display's walk, or throws PrintStopLengthReached.
void reach_print_length(std::string& out);
inline void check_print_length(std::string& out) {
  if (out.size() >= print_stop_length) [[unlikely]]
    reach_print_length(out);
}
// A stop asked for (Ctrl-C) while a display's walk prints: print_expr then returns from every
// node at once, and the display's entry throws support::Interrupted when the walk is back,
// rather than unwind the stop through each level of a deep tree (several frames a level, each
// unwound far slower than it runs: 0.3 s for a chain of 10^5 levels). Null outside such a walk,
// where a stop unwinds from the node that polled it.
struct PrintInterruption {
  bool stopped = false;
};
inline thread_local PrintInterruption* print_interruption = nullptr;
template <class P>
void print_type(const Type<P>& type, const PrintEnv& env, std::string& out);
// ":" for a dimension inferred from data, else the type at precedence 0.
template <class P>
void print_dim(const DimSpec<P>& dim, const PrintEnv& env, std::string& out);

// Helpers of print_expr, for the node kinds that bind names, embed types or have their own
// parenthesisation threshold.
template <class P>
void print_literal(const LiteralValue<P>& literal, const PrintEnv& env, std::string& out);
template <class P>
void print_slice_spec(const SliceSpec<P>& spec, const PrintEnv& env, std::string& out);
template <class P>
void print_lambda(const typename AstExpr<P>::Lam& lam, const PrintEnv& env, std::string& out);
template <class P>
void print_sig(const typename AstExpr<P>::Sig& sig, const PrintEnv& env, std::string& out);
template <class P>
void print_app(const typename AstExpr<P>::App& app, const PrintEnv& env, std::string& out);
template <class P>
void print_subscript(const typename AstExpr<P>::Subscript& sub, const PrintEnv& env,
                     std::string& out);

// A subterm at the precedence `prec` of its place in the parent.
template <class P>
void print_child(const ExprRef<P>& child, const PrintEnv& env, std::uint64_t prec,
                 std::string& out) {
  print_expr(child->inner, print_env_with_precedence(env, prec), out);
}

// "binary", "natural", "integer", "float" (messages; the type syntax writes "int").
void fmt_scalar_kind(std::string& out, ScalarKind kind);

}  // namespace bq::ast
