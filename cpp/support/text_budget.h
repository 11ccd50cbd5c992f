// The bound on texts written for a user: the printed text and the LaTeX of expressions,
// constraints, named expressions and problems. Writing costs time and memory in proportion to
// what is written, and a sub-expression that several parents share is written out once per
// use: 40 rounds of `e = e + e` are 41 cells, but a text of 2^41 nodes. Every such text is
// written against a budget; one that would pass it is refused at once (the writers measure
// what a shared sub-expression stands for before writing it out) with TextTooLong, which the
// Python boundary raises as a MemoryError naming what was being written and the bound.
//
// A `TextBudget` scope sets the bounds and names the text for everything written while it
// lives: the texts of one problem's repr share its budget. Outside any scope each text has the
// bounds of a printed text to itself.
#pragma once

#include <cstdint>
#include <string>

namespace bq::support {

// Deliberately not a std::exception: handlers for broken invariants must not take it.
struct TextTooLong {
  std::string message;
};

// What a text may cost: the budget of what its writers write out, counted in `unit` (the
// characters of a printed text; the nodes that LaTeX converts, each of which costs far more
// than a character: it is refined on the engine and laid out), and the length of the text
// itself.
struct TextBounds {
  std::uint64_t written;
  const char* unit;
  std::uint64_t length;
};
inline constexpr TextBounds kPrintedTextBounds{std::uint64_t{1} << 26, "characters",
                                               std::uint64_t{1} << 26};
inline constexpr TextBounds kLatexTextBounds{std::uint64_t{1} << 20, "nodes",
                                             std::uint64_t{1} << 22};

// What the writers may still write out: the least that any enclosing scope has left, or the
// budget of a printed text outside any scope.
std::uint64_t text_budget_left();

// Counts `count` more units written out against every enclosing scope; throws TextTooLong when
// that passes a budget. Outside any scope, throws when `count` alone passes the budget of a
// printed text.
void charge_text(std::uint64_t count);

// Takes back `count` units charged by a writer whose text the caller throws away (a probe of
// how a text is laid out), so that the text's budget counts only what the text holds.
void refund_text(std::uint64_t count);

// The bound on the length of the text itself (the innermost scope's, or that of a printed text
// outside any scope).
std::uint64_t text_length_bound();

// Throw TextTooLong naming the innermost scope's text and its budget, or its length bound.
[[noreturn]] void refuse_text();
[[noreturn]] void refuse_text_length();

class TextBudget {
 public:
  // `subject` names the text in the refusal ("the LaTeX of this Problem"). Scopes nest: what
  // an inner scope's writers write counts against the outer ones too.
  TextBudget(const TextBounds& bounds, std::string subject);
  ~TextBudget();
  TextBudget(const TextBudget&) = delete;
  TextBudget& operator=(const TextBudget&) = delete;

 private:
  friend std::uint64_t text_budget_left();
  friend std::uint64_t text_length_bound();
  friend void charge_text(std::uint64_t count);
  friend void refund_text(std::uint64_t count);
  friend void refuse_text();
  friend void refuse_text_length();

  TextBounds bounds_;
  std::uint64_t written_ = 0;
  std::string subject_;
  TextBudget* outer_;
};

}  // namespace bq::support
