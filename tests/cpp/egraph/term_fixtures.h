// Shared fixtures of the term tests (compiled once, term_fixtures.cpp): terms read from the
// engine's syntax, records sent through a fresh universe instance and back, small record
// builders and a generator of random records of either extension.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "egraph/conversion.h"
#include "egraph/records.h"
#include "eqsat/program.h"
#include "eqsat/term_dag.h"

namespace bq::egraph::testing {

using P = PlainExtension;
using L = LatexExtension;
using PE = BQExpr<P>;
using LE = BQExpr<L>;
using PT = BQType<P>;

// A term DAG holding the expression written in the engine's syntax (variables included).
struct TextTerm {
  eqsat::TermDag dag;
  eqsat::TermId root = 0;
};
TextTerm term_of(std::string_view text);
TextTerm term_of(const eqsat::Expr& e);
std::string text_of(const eqsat::Expr& e);

// The value encoded, inserted into a fresh instance of its extension's universe, extracted
// and decoded. T: BQExpr, Condition, BQExprPair, BQType or ArrayDim of either extension.
template <class T>
Converted<T> through_engine(const T& value);
// The extracted term of the encoding, as text.
template <class T>
std::string extracted_text(const T& value);

Var var(std::string_view name, std::uint64_t suffix = 0, std::int64_t nonce = 0);
PE pvar(std::string_view name, std::uint64_t suffix = 0, std::int64_t nonce = 0);
PE num(double x);
PE fvar(std::string_view name);
PE bin(MathBinOp op, PE lhs, PE rhs);
PE tuple(std::vector<PE> items);

// Random records of every variant, at most `depth` levels of nesting. LaTeX `Ext` payloads
// are `Raw` nodes, which come back from the engine unchanged.
template <class X>
class RecordGenerator {
 public:
  explicit RecordGenerator(std::uint64_t seed) : rng_(seed) {}
  BQExpr<X> expr(int depth);
  BQType<X> type(int depth);
  Condition<X> condition(int depth);
  ArrayDim<X> dim(int depth);

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  std::vector<BQExpr<X>> exprs(int depth);
  std::string text();
  Var variable();
  typename X::XFold fold_ext(int depth);
  typename X::XSubscript subscript_ext();
  typename X::XBelongTo belong_ext();
  std::mt19937_64 rng_;
};

}  // namespace bq::egraph::testing
