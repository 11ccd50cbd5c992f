// Expressions in the surface syntax of the Python API: x * (-3), s.map(lambda i: 2 * i),
// genarray(f, (n, m)). Parentheses only where the precedence of the context demands them.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>
#include <string_view>
#include <utility>

#include "ast/deep_recursion.h"
#include "ast/printing/expr_operand.h"
#include "ast/printing/notation.h"
#include "ast/printing/printers.h"
#include "ast/printing/string_literal.h"
#include "ast/small_list.h"
#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "ast/text_list.h"
#include "support/float_text.h"
#include "support/interrupt.h"

namespace bq::ast {
namespace {

// The countdown of a loop over a compact sum's records or steps. A stop is mostly seen first
// by a node the loop prints, which only marks the display's walk (printers.h) and returns, so
// the loop must ask whether to end: going on, it would write the operators of a million terms
// more before the display throws the stop. Polls as support::InterruptCountdown does; a stop
// its own poll meets inside a display's walk marks the walk too, as print_expr does.
class PrintLoopCountdown {
 public:
  // Whether the loop is to end now (its text is dropped by the display's entry).
  bool stopped() {
    if (--left_ != 0) [[likely]]
      return false;
    left_ = kStride;
    return poll();
  }

 private:
  [[gnu::cold]] static bool poll() {
    PrintInterruption* const interruption = print_interruption;
    if (interruption == nullptr) {
      support::poll_interrupt();
      return false;
    }
    if (interruption->stopped) return true;
    try {
      support::poll_interrupt();
    } catch (const support::Interrupted&) {
      interruption->stopped = true;  // thrown again by the display's entry
      return true;
    }
    return false;
  }

  static constexpr std::uint32_t kStride = 4096;
  std::uint32_t left_ = kStride;
};

template <class P>
void print_joined(const std::vector<ExprRef<P>>& items, const PrintEnv& env, std::string& out) {
  bool first = true;
  for (const ExprRef<P>& item : items) {
    if (!first) out += ", ";
    first = false;
    print_child(item, env, precedence::kLoosest, out);
  }
}

// receiver.text(): a method without arguments on an operand printed at the receiver level.
template <class P>
void print_method0(const ExprRef<P>& receiver, std::string_view text, const PrintEnv& env,
                   std::string& out) {
  print_child(receiver, env, precedence::kReceiver, out);
  out += '.';
  out += text;
  out += "()";
}

// receiver.text(argument)
template <class P>
void print_method1(const ExprRef<P>& receiver, std::string_view text, const ExprRef<P>& argument,
                   const PrintEnv& env, std::string& out) {
  print_child(receiver, env, precedence::kReceiver, out);
  out += '.';
  out += text;
  out += '(';
  print_child(argument, env, precedence::kLoosest, out);
  out += ')';
}

// text(argument)
template <class P>
void print_call1(std::string_view text, const ExprRef<P>& argument, const PrintEnv& env,
                 std::string& out) {
  out += text;
  out += '(';
  print_child(argument, env, precedence::kLoosest, out);
  out += ')';
}

template <class P>
void print_unary(const OpNotation& n, const ExprRef<P>& operand, const PrintEnv& env,
                 std::string& out) {
  print_unary_application(n, env.precedence, ExprOperand<P>(operand->inner, env), out);
}

template <class P>
void print_binary(const OpNotation& n, const ExprRef<P>& lhs, const ExprRef<P>& rhs,
                  const PrintEnv& env, std::string& out) {
  print_binary_application(n, env.precedence, ExprOperand<P>(lhs->inner, env),
                           ExprOperand<P>(rhs->inner, env), out);
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric literal in parentheses: a negative number where the context binds tighter than
// "+" (x * (-3)); any text with a leading sign where it binds tighter than Python's prefix
// minus ((-0) ** x); a bare integer text as a receiver, where Python would read its "." as a
// decimal point ((3).abs()).
void write_number(std::string_view text, bool negative, std::uint64_t ctx, std::string& out) {
  Parens parens((negative && ctx >= precedence::kMultiplicative) ||
                    (text.starts_with('-') && ctx > precedence::kMultiplicative) ||
                    (all_digits(text) && ctx >= precedence::kReceiver),
                out);
  out += text;
}

template <class P>
void print_range(const RangeSpec<P>& spec, const PrintEnv& env, std::string& out) {
  out += "range(";
  std::visit(
      [&](const auto& bounds) {
        using B = std::decay_t<decltype(bounds)>;
        if constexpr (std::is_same_v<B, typename RangeSpec<P>::To>) {
          print_child(bounds.stop, env, precedence::kLoosest, out);
        } else if constexpr (std::is_same_v<B, typename RangeSpec<P>::FromTo>) {
          print_child(bounds.start, env, precedence::kLoosest, out);
          out += ", ";
          print_child(bounds.stop, env, precedence::kLoosest, out);
        } else {
          print_child(bounds.start, env, precedence::kLoosest, out);
          out += ", ";
          print_child(bounds.stop, env, precedence::kLoosest, out);
          out += ", ";
          print_child(bounds.step, env, precedence::kLoosest, out);
        }
      },
      spec.node);
  out += ')';
}

void print_integer(std::int64_t v, std::uint64_t ctx, std::string& out) {
  write_number(std::to_string(v), v < 0, ctx, out);
}

void print_float(double v, std::uint64_t ctx, std::string& out) {
  write_number(support::plain_float_text(v), v < 0, ctx, out);
}

// While a compact sum's term is printed from its template: the template's literal nodes that
// stand for the record's values, each with its value's bits (those of an int64 or of a double,
// as the template's literal is).
struct RecordLiterals {
  std::array<const void*, 1 + kMaxTermIndices> nodes{};
  std::array<std::uint64_t, 1 + kMaxTermIndices> bits{};
  std::size_t count = 0;
};
thread_local const RecordLiterals* record_literals = nullptr;

// Prints `literal` (the node at `node`) with the value the record being printed gives it;
// false when the record gives it none.
template <class P>
bool print_record_literal(const void* node, const LiteralValue<P>& literal, const PrintEnv& env,
                          std::string& out) {
  const RecordLiterals& values = *record_literals;
  for (std::size_t k = 0; k < values.count; ++k) {
    if (values.nodes[k] != node) continue;
    if (literal.node.index() == 0) {
      print_integer(static_cast<std::int64_t>(values.bits[k]), env.precedence, out);
    } else {
      print_float(std::bit_cast<double>(values.bits[k]), env.precedence, out);
    }
    return true;
  }
  return false;
}

// The notations of arithmetic operators, each made once.
class ArithmeticNotations {
 public:
  const OpNotation& operator()(BinaryNumericOp op) {
    auto& n = notations_[static_cast<std::size_t>(op)];
    if (!n) n = arithmetic_op_notation(op);
    return *n;
  }

 private:
  std::vector<std::optional<OpNotation>> notations_ =
      std::vector<std::optional<OpNotation>>(kBinaryNumericOpCount);
};

// The terms of a compact sum printed from their templates with each record's values, as the
// terms the sum stands for print, without making them. A template whose value literals are not
// numbers in cells of their own (never made so by the Python operators) has its terms made.
template <class P>
class RecordTermPrinter {
 public:
  explicit RecordTermPrinter(const TermSumNode<P>& sum) : sum_(sum) {}

  // The term of `values` (its template `t`), at `prec`.
  void print(const TermTemplate& t, const TermValues& values, const PrintEnv& env,
             std::uint64_t prec, std::string& out) {
    const ExprRef<P>& term = template_term(t, values);
    if (&term != term_) learn(term, t.shape);
    if (!fits_) {
      print_child(term_with_values(term, t.shape, values), env, prec, out);
      return;
    }
    for (std::size_t k = 0; k < literals_.count; ++k)
      literals_.bits[k] = sources_[k] == 0
                              ? values.coefficient
                              : static_cast<std::uint64_t>(values.indices[sources_[k] - 1]);
    struct Restore {
      const RecordLiterals* previous;
      ~Restore() { record_literals = previous; }
    } restore{record_literals};
    record_literals = &literals_;
    print_child(term, env, prec, out);
  }

  // The term a record is written as, up to its values.
  const ExprRef<P>& template_term(const TermTemplate& t, const TermValues& values) const {
    if constexpr (std::is_same_v<P, TypedPhase>) {
      const ExprRef<P>* term = sum_.typed->term_for(typed_term_key(t, values));
      if (term == nullptr) support::throw_internal_error("a typed compact sum without a term");
      return *term;
    } else if constexpr (std::is_same_v<P, LatexPhase>) {
      return t.term;
    } else {
      support::throw_internal_error("a compact sum in the plain phase");
    }
  }

 private:
  void learn(const ExprRef<P>& term, const TermShape& shape) {
    using L = LiteralValue<P>;
    term_ = &term;
    literals_.count = 0;
    fits_ = true;
    const auto add = [&](const ExprRef<P>& node, std::uint8_t source) {
      const auto* literal = node->inner.template get_if<typename AstExpr<P>::Literal>();
      if (literal == nullptr ||
          (!std::holds_alternative<typename L::Integer>(literal->literal.inner.node) &&
           !std::holds_alternative<typename L::Float>(literal->literal.inner.node)))
        fits_ = false;
      for (std::size_t k = 0; k < literals_.count; ++k)
        if (literals_.nodes[k] == &node->inner) fits_ = false;
      sources_[literals_.count] = source;
      literals_.nodes[literals_.count++] = &node->inner;
    };
    const TermLeaves<P> leaves = term_leaves(term, shape);
    if (leaves.coefficient != nullptr) add(*leaves.coefficient, 0);
    for (std::size_t e = 0; e < 2; ++e) {
      if (leaves.elements[e] == nullptr) continue;
      const auto* sub =
          (*leaves.elements[e])->inner.template get_if<typename AstExpr<P>::Subscript>();
      if (sub == nullptr) {
        fits_ = false;
        return;
      }
      const std::size_t first = e == 0 ? 0 : shape.first_axes;
      if (literals_.count + sub->subscripts.inner.size() > sources_.size()) {
        fits_ = false;
        return;
      }
      for (std::size_t k = 0; k < sub->subscripts.inner.size(); ++k)
        add(sub->subscripts.inner[k], static_cast<std::uint8_t>(1 + first + k));
    }
  }

  const TermSumNode<P>& sum_;
  const ExprRef<P>* term_ = nullptr;  // the template learnt
  bool fits_ = false;
  RecordLiterals literals_;
  std::array<std::uint8_t, 1 + kMaxTermIndices>
      sources_{};  // 0: the coefficient; 1 + k: position k
};

// A list sum's list, its elements made and printed one at a time.
template <class P>
class TermListOperand final : public ApplicationOperand {
 public:
  TermListOperand(const typename AstExpr<P>::TermSum& node, const PrintEnv& env)
      : node_(node), env_(env) {}
  void print(std::uint64_t, std::string& out) const override {
    // Entering the list node, as print_expr would.
    check_print_length(out);
    const TermSumNode<P>& sum = *node_.sum;
    RecordTermPrinter<P> terms(sum);
    TermRecords::Reader reader(*sum.records, sum.count);
    TermValues values;
    PrintLoopCountdown countdown;
    out += '[';
    bool first = true;
    while (reader.next(values)) {
      if (countdown.stopped()) return;
      if (!first) out += ", ";
      first = false;
      terms.print(sum.records->template_at(values.template_id), values, env_, precedence::kLoosest,
                  out);
    }
    out += ']';
  }

 private:
  const typename AstExpr<P>::TermSum& node_;
  const PrintEnv& env_;
};

// A compact chain on the left as the tree it stands for, a term at a time: its spine (each
// record's addition and, in a wrapped chain, the node it writes around the sum below) walked from
// the root in to find which nodes enclose themselves and the level each operand is printed at,
// then its base, then each record's suffix from the base out. An infix node encloses itself when
// its context binds tighter, a prefix one too, and each passes the operand on the spine the level
// its notation gives an operand of that shape. Nodes are entered in the order print_expr enters
// them, outermost first, before their parenthesis: where print_expr would stop, this stops too.
// False, with nothing written, when a notation is not the infix or prefix one this assumes.
template <class P>
bool print_chain_from_records(const typename AstExpr<P>::TermSum& node, const PrintEnv& env,
                              std::string& out) {
  const TermSumNode<P>& sum = *node.sum;
  const TermRecords& records = *sum.records;
  ArithmeticNotations notation_of;  // the spine's operators
  const OpNotation negation = unary_op_notation(UnaryNumericOp::Neg);
  if (negation.form != OpNotation::Form::Prefix) return false;
  const auto wrap_notation = [&](WrapForm form) -> const OpNotation& {
    return form == WrapForm::Negated ? negation : notation_of(wrap_binary_op(form));
  };
  PrintLoopCountdown countdown;
  for (std::uint32_t id = 0; id < records.template_count(); ++id) {
    const TermTemplate& t = records.template_at(id);
    if (notation_of(t.op.inner).form != OpNotation::Form::Infix) return false;
    for (const TermWrap& wrap : t.wraps)
      if (wrap_is_binary(wrap.form) &&
          notation_of(wrap_binary_op(wrap.form)).form != OpNotation::Form::Infix)
        return false;
  }
  // The shape the node just below record k's addition and wraps (the record below, or the base)
  // shows its parent.
  const auto shape_below_level = [&](std::size_t k) {
    return k > 0 ? OperandShape::of(notation_of(records.template_of_record(k - 1).op.inner))
                 : expr_operand_shape((*sum.base)->inner);
  };
  // From the root in: which nodes enclose themselves, in the order met (each record's addition,
  // then its wraps from the outermost in), and the level the base is printed at.
  std::vector<bool> encloses;
  encloses.reserve(sum.count);
  std::uint64_t context = env.precedence;
  for (std::size_t k = sum.count; k-- > 0;) {
    if (countdown.stopped()) return true;
    const std::vector<TermWrap>& wraps = records.template_of_record(k).wraps;
    const OpNotation& add = notation_of(records.template_of_record(k).op.inner);
    encloses.push_back(context > add.precedence);
    const OperandShape below = shape_below_level(k);
    context = infix_left_precedence(
        add, wraps.empty() ? below : OperandShape::of(wrap_notation(wraps.back().form)));
    for (std::size_t w = wraps.size(); w-- > 0;) {
      const OpNotation& n = wrap_notation(wraps[w].form);
      encloses.push_back(context > n.precedence);
      const OperandShape inside =
          w > 0 ? OperandShape::of(wrap_notation(wraps[w - 1].form)) : below;
      switch (wraps[w].form) {
        case WrapForm::Negated:
          context = prefix_operand_precedence(n, inside);
          break;
        case WrapForm::ConstantTimes:
          context = infix_right_precedence(n, inside);
          break;
        case WrapForm::TimesConstant:
        case WrapForm::OverConstant:
        case WrapForm::None:
          context = infix_left_precedence(n, inside);
          break;
      }
    }
  }
  const auto enter = [&] { check_print_length(out); };
  const auto write_op = [&](const OpNotation& n) {
    out += ' ';
    out += n.text;
    out += ' ';
  };
  // What each node writes before the node below it, outermost first.
  std::size_t met = 0;
  for (std::size_t k = sum.count; k-- > 0;) {
    if (countdown.stopped()) return true;
    enter();
    if (encloses[met++]) out += '(';
    const std::uint32_t id = records.template_id_of(k);
    const std::vector<TermWrap>& wraps = records.template_at(id).wraps;
    for (std::size_t w = wraps.size(); w-- > 0;) {
      enter();
      if (encloses[met++]) out += '(';
      const OpNotation& n = wrap_notation(wraps[w].form);
      if (wraps[w].form == WrapForm::Negated) {
        out += n.text;
        out += ' ';
      } else if (wraps[w].form == WrapForm::ConstantTimes) {
        const ExprRef<P> constant = wrap_literal(sum, id, w);
        print_child(constant, env, infix_left_precedence(n, expr_operand_shape(constant->inner)),
                    out);
        write_op(n);
      }
    }
  }
  print_child(*sum.base, env, context, out);
  // What each node writes after the node below it, from the base out.
  RecordTermPrinter<P> terms(sum);
  TermRecords::Reader reader(records, sum.count);
  TermValues values;
  while (reader.next(values)) {
    if (countdown.stopped()) return true;
    const TermTemplate& t = records.template_at(values.template_id);
    for (std::size_t w = 0; w < t.wraps.size(); ++w) {
      const OpNotation& n = wrap_notation(t.wraps[w].form);
      if (t.wraps[w].form == WrapForm::TimesConstant || t.wraps[w].form == WrapForm::OverConstant) {
        write_op(n);
        const ExprRef<P> constant = wrap_literal(sum, values.template_id, w);
        print_child(constant, env, infix_right_precedence(n, expr_operand_shape(constant->inner)),
                    out);
      }
      if (encloses[--met]) out += ')';
    }
    const OpNotation& add = notation_of(t.op.inner);
    write_op(add);
    // The term's outermost operator is its template's.
    const OperandShape shape = expr_operand_shape(terms.template_term(t, values)->inner);
    terms.print(t, values, env, infix_right_precedence(add, shape), out);
    if (encloses[--met]) out += ')';
  }
  return true;
}

// A compact tree as the tree it stands for, without writing it out: its nodes gathered from its
// steps, then printed from the root in as print_expr prints them, each addition and wrap entered
// (where print_expr would stop at it, this stops too) and enclosed when its context binds
// tighter, its operands (a wrap's literal among them) at the levels its notation gives their
// shapes, each term printed from its record (the terms come in the order of the records).
template <class P>
void print_term_tree(const typename AstExpr<P>::TermSum& node, const PrintEnv& env,
                     std::string& out) {
  using Kind = TermSteps::Kind;
  const TermSumNode<P>& sum = *node.sum;
  const TermSteps& steps = *sum.steps;
  // The tree's nodes are its steps, in their order: an addition's right operand and a wrap's
  // operand is the node just before it. What a step does not say is kept per step in 4 bytes
  // (a term's template, an addition's left operand), as a tree of millions of terms is printed
  // with them beside its text.
  std::vector<std::uint32_t> kept(sum.step_count);
  std::vector<std::uint32_t> open;
  // Notations by operator, not by step: a tree of millions of additions and wraps has a few.
  ArithmeticNotations arithmetic;
  const auto notation_of = [&](std::uint32_t addition) -> const OpNotation& {
    return arithmetic(steps.addition(addition).op.inner);
  };
  const OpNotation negation = unary_op_notation(UnaryNumericOp::Neg);
  const auto wrap_notation_of = [&](std::uint32_t wrap) -> const OpNotation& {
    const WrapForm form = steps.wrap(wrap).form;
    return form == WrapForm::Negated ? negation : arithmetic(wrap_binary_op(form));
  };
  // Whether a wrap's notation is the one this prints: prefix for a negation, else infix.
  const auto wrap_printable = [&](std::uint32_t wrap) {
    const WrapForm form = steps.wrap(wrap).form;
    if (form == WrapForm::None) return false;
    return wrap_notation_of(wrap).form ==
           (form == WrapForm::Negated ? OpNotation::Form::Prefix : OpNotation::Form::Infix);
  };
  // Per template, the shape of its terms (the outermost operator is the template's).
  std::vector<std::optional<OperandShape>> term_shapes(sum.records->template_count());
  const auto shape_of = [&](std::uint32_t at) {
    const TermSteps::Decoded step = steps.step(at);
    switch (step.kind) {
      case Kind::Term:
        return *term_shapes[kept[at]];
      case Kind::Addition:
        return OperandShape::of(notation_of(step.id));
      case Kind::Wrap:
        return OperandShape::of(wrap_notation_of(step.id));
    }
    support::throw_internal_error("a compact tree's node of no kind");
  };
  RecordTermPrinter<P> terms(sum);
  TermRecords::Reader reader(*sum.records, sum.count);
  TermValues values;
  PrintLoopCountdown countdown;
  for (std::size_t k = 0; k < sum.step_count; ++k) {
    if (countdown.stopped()) return;
    const TermSteps::Decoded step = steps.step(k);
    switch (step.kind) {
      case Kind::Term: {
        if (!reader.next(values)) support::throw_internal_error("a compact tree without a record");
        std::optional<OperandShape>& shape = term_shapes[values.template_id];
        if (!shape) {
          const TermTemplate& t = sum.records->template_at(values.template_id);
          shape = expr_operand_shape(terms.template_term(t, values)->inner);
        }
        kept[k] = values.template_id;
        break;
      }
      case Kind::Addition: {
        if (open.size() < 2 || notation_of(step.id).form != OpNotation::Form::Infix) {
          print_expr(expanded_term_sum_root<P>(node), env, out);
          return;
        }
        open.pop_back();  // the right operand, the node before
        kept[k] = open.back();
        open.pop_back();
        break;
      }
      case Kind::Wrap: {
        if (open.empty() || !wrap_printable(step.id)) {
          print_expr(expanded_term_sum_root<P>(node), env, out);
          return;
        }
        open.pop_back();  // its operand, the node before
        break;
      }
    }
    open.push_back(static_cast<std::uint32_t>(k));
  }
  if (open.size() != 1) support::throw_internal_error("a compact tree of other steps");
  open = {};
  // What is left to print, the last first: a node to enter, an addition's operator and then its
  // right operand (entered in `context`), a binary wrap's operator and its literal on the right,
  // a node's closing parenthesis. A sum nested on its left holds an item or two a level: 8 bytes
  // each, the node in 30 bits, the context's precedence in 16 and, in 16 more, the parentheses
  // closed before the item is done (a node's closing parenthesis is counted on the item below it,
  // not an item of its own, while that count fits: `e = (t - e) * f` holds one item a level, not
  // two). The precedences are small; a tree past those sizes is printed from its expanded nodes.
  enum class Do : std::uint8_t { Enter, Right, Literal, Close };
  struct Item {
    Item(Do what, std::uint32_t node, std::uint64_t context)
        : packed(static_cast<std::uint32_t>(what) << 30 | node),
          context(static_cast<std::uint16_t>(context)) {}
    Do what() const { return static_cast<Do>(packed >> 30); }
    std::uint32_t node() const { return packed & ((std::uint32_t{1} << 30) - 1); }
    std::uint32_t packed;
    std::uint16_t context;
    std::uint16_t closes_first = 0;
  };
  static_assert(sizeof(Item) == 8);
  if (sum.step_count >= (std::size_t{1} << 30) || env.precedence > UINT16_MAX / 2) {
    print_expr(expanded_term_sum_root<P>(node), env, out);
    return;
  }
  const auto notation_of_node = [&](std::uint32_t at) -> const OpNotation& {
    const TermSteps::Decoded step = steps.step(at);
    return step.kind == Kind::Wrap ? wrap_notation_of(step.id) : notation_of(step.id);
  };
  const auto write_op = [&](const OpNotation& n) {
    out += ' ';
    out += n.text;
    out += ' ';
  };
  std::vector<Item> todo{
      {Do::Enter, static_cast<std::uint32_t>(sum.step_count - 1), env.precedence}};
  TermRecords::Reader printed(*sum.records, sum.count);
  while (!todo.empty()) {
    const Item item = todo.back();
    todo.pop_back();
    for (std::uint16_t c = 0; c < item.closes_first; ++c) out += ')';
    std::uint32_t at = item.node();
    switch (item.what()) {
      case Do::Close:
        out += ')';
        continue;
      case Do::Literal: {
        const std::uint32_t id = steps.step(at).id;
        write_op(wrap_notation_of(id));
        const ExprRef<P> literal = tree_wrap_literal(sum, id);
        print_child(
            literal, env,
            infix_right_precedence(wrap_notation_of(id), expr_operand_shape(literal->inner)), out);
        continue;
      }
      case Do::Right:
        write_op(notation_of_node(at));
        at -= 1;
        break;
      case Do::Enter:
        break;
    }
    if (countdown.stopped()) return;
    const TermSteps::Decoded step = steps.step(at);
    if (step.kind == Kind::Term) {
      printed.next(values);
      terms.print(sum.records->template_at(values.template_id), values, env, item.context, out);
      continue;
    }
    check_print_length(out);
    const OpNotation& n = notation_of_node(at);
    if (item.context > n.precedence) {
      out += '(';
      if (!todo.empty() && todo.back().closes_first < UINT16_MAX) {
        ++todo.back().closes_first;
      } else {
        todo.push_back({Do::Close, at, 0});
      }
    }
    if (step.kind == Kind::Addition) {
      todo.push_back({Do::Right, at, infix_right_precedence(n, shape_of(at - 1))});
      todo.push_back({Do::Enter, kept[at], infix_left_precedence(n, shape_of(kept[at]))});
      continue;
    }
    const OperandShape operand = shape_of(at - 1);
    switch (steps.wrap(step.id).form) {
      case WrapForm::Negated:
        out += n.text;
        out += ' ';
        todo.push_back({Do::Enter, at - 1, prefix_operand_precedence(n, operand)});
        break;
      case WrapForm::ConstantTimes: {
        const ExprRef<P> literal = tree_wrap_literal(sum, step.id);
        print_child(literal, env, infix_left_precedence(n, expr_operand_shape(literal->inner)),
                    out);
        write_op(n);
        todo.push_back({Do::Enter, at - 1, infix_right_precedence(n, operand)});
        break;
      }
      case WrapForm::TimesConstant:
      case WrapForm::OverConstant:
        todo.push_back({Do::Literal, at, 0});
        todo.push_back({Do::Enter, at - 1, infix_left_precedence(n, operand)});
        break;
      case WrapForm::None:
        support::throw_internal_error("a compact tree's wrap of no kind");
    }
  }
}

// A compact chain on the right (tn op (... (t1 op base))) as the tree it stands for, a term at a
// time: from the root in, each record's node (entered, and enclosing itself when its context
// binds tighter), its term and its operator, the operand on the right passed the level its
// notation gives the node below; then the base, then the parentheses closed from the base out.
// False, with nothing written, when a notation is not the infix one this assumes.
template <class P>
bool print_right_chain_from_records(const typename AstExpr<P>::TermSum& node, const PrintEnv& env,
                                    std::string& out) {
  const TermSumNode<P>& sum = *node.sum;
  const TermRecords& records = *sum.records;
  ArithmeticNotations notation_of;
  for (std::uint32_t id = 0; id < records.template_count(); ++id)
    if (notation_of(records.template_at(id).op.inner).form != OpNotation::Form::Infix) return false;
  std::vector<bool> encloses(sum.count);  // by record
  RecordTermPrinter<P> terms(sum);
  TermRecords::ReverseReader reader(records, sum.count, sum.index_count);
  TermValues values;
  TermValues below;
  bool more = reader.next(values);
  std::uint64_t context = env.precedence;
  PrintLoopCountdown countdown;
  for (std::size_t k = sum.count; more && k-- > 0;) {
    if (countdown.stopped()) return true;
    more = reader.next(below);
    check_print_length(out);
    const TermTemplate& t = records.template_at(values.template_id);
    const OpNotation& op = notation_of(t.op.inner);
    encloses[k] = context > op.precedence;
    if (encloses[k]) out += '(';
    // The term's outermost operator is its template's.
    const OperandShape shape = expr_operand_shape(terms.template_term(t, values)->inner);
    terms.print(t, values, env, infix_left_precedence(op, shape), out);
    out += ' ';
    out += op.text;
    out += ' ';
    const OperandShape shape_below =
        k > 0 ? OperandShape::of(notation_of(records.template_at(below.template_id).op.inner))
              : expr_operand_shape((*sum.base)->inner);
    context = infix_right_precedence(op, shape_below);
    values = below;
  }
  print_child(*sum.base, env, context, out);
  for (std::size_t k = 0; k < sum.count; ++k) {
    if (countdown.stopped()) return true;
    if (encloses[k]) out += ')';
  }
  return true;
}

// A compact sum as the tree it stands for, a term at a time.
template <class P>
void print_term_sum(const typename AstExpr<P>::TermSum& node, const PrintEnv& env,
                    std::string& out) {
  const TermSumNode<P>& sum = *node.sum;
  switch (sum.form) {
    case TermSumForm::List:
      print_unary_application(fold_op_notation(sum.fold_op.inner), env.precedence,
                              TermListOperand<P>(node, env), out);
      return;
    case TermSumForm::Tree:
      print_term_tree<P>(node, env, out);
      return;
    case TermSumForm::RightChain:
      if (print_right_chain_from_records<P>(node, env, out)) return;
      break;
    case TermSumForm::Chain:
    case TermSumForm::WrappedChain:
      if (print_chain_from_records<P>(node, env, out)) return;
      break;
  }
  // Printed as the tree it stands for.
  print_expr(expanded_term_sum_root<P>(node), env, out);
}

// A tree of infix arithmetic down its left operands (`e = e + t` written in a loop, each term's
// sum a node of its own): the levels are entered from the root in, each writing its parenthesis,
// then the innermost left operand is printed, then each level's operator and right operand from
// the inside out. print_expr recursing per level took some 600 bytes of stack a level (60 MB for
// a chain of 10^5 levels), on a stack that grew for it. Each level is entered as print_expr
// enters it, outermost first, before its parenthesis, so this stops where print_expr would.
template <class P>
void print_left_arithmetic_spine(const typename AstExpr<P>::OverloadedBinaryNumeric& top,
                                 OpNotation top_notation, const PrintEnv& env, std::string& out) {
  using Node = typename AstExpr<P>::OverloadedBinaryNumeric;
  struct Level {
    const Node* node;
    bool encloses;
  };
  SmallList<Level, 4> levels;  // a term's products in place, a chain's levels on the heap
  PrintLoopCountdown countdown;
  // The notation of the level met last, made again only where the operator changes.
  const bool top_encloses = env.precedence > top_notation.precedence;
  OpNotation notation = std::move(top_notation);
  BinaryNumericOp op = top.operator_.inner;
  const auto notation_of = [&](BinaryNumericOp of) -> const OpNotation& {
    if (of != op) {
      notation = arithmetic_op_notation(of);
      op = of;
    }
    return notation;
  };
  std::uint64_t context = env.precedence;
  levels.push_back({&top, top_encloses});
  for (;;) {
    const Level& level = levels.back();
    if (level.encloses) out += '(';
    const AstExpr<P>& lhs = level.node->lhs->inner;
    context =
        infix_left_precedence(notation_of(level.node->operator_.inner), expr_operand_shape(lhs));
    const Node* below = lhs.template get_if<Node>();
    if (below == nullptr || notation_of(below->operator_.inner).form != OpNotation::Form::Infix) {
      print_expr(lhs, print_env_with_precedence(env, context), out);
      break;
    }
    // Entering the level below, as print_expr would.
    if (countdown.stopped()) return;
    check_print_length(out);
    levels.push_back({below, context > notation.precedence});
  }
  for (std::size_t k = levels.size(); k-- > 0;) {
    if (countdown.stopped()) return;
    const OpNotation& n = notation_of(levels[k].node->operator_.inner);
    out += ' ';
    out += n.text;
    out += ' ';
    const ExprRef<P>& rhs = levels[k].node->rhs;
    print_child(rhs, env, infix_right_precedence(n, expr_operand_shape(rhs->inner)), out);
    if (levels[k].encloses) out += ')';
  }
}

}  // namespace

template <class P>
void ExprOperand<P>::print(std::uint64_t prec, std::string& out) const {
  print_expr(expr_, print_env_with_precedence(env_, prec), out);
}

template <class P>
OperandShape expr_operand_shape(const AstExpr<P>& expr) {
  using E = AstExpr<P>;
  // A stopped display writes nothing more: a chain of 10^6 levels returning from the stop
  // would read each right operand's node, out of every cache, a third of a second.
  if (const PrintInterruption* interruption = print_interruption;
      interruption != nullptr && interruption->stopped) [[unlikely]]
    return {};
  if (const auto* n = expr.template get_if<typename E::OverloadedBinaryNumeric>())
    return OperandShape::of(arithmetic_op_notation(n->operator_.inner));
  if (const auto* n = expr.template get_if<typename E::OverloadedBinaryLogical>())
    return OperandShape::of(logical_op_notation(n->operator_.inner));
  if (const auto* n = expr.template get_if<typename E::OverloadedComparison>())
    return OperandShape::of(comparison_op_notation(n->comparison.operator_.inner));
  if (const auto* n = expr.template get_if<typename E::OverloadedUnaryNumeric>())
    return OperandShape::of(unary_op_notation(n->operator_.inner));
  if (expr.template is<typename E::OverloadedUnaryLogical>())
    return OperandShape::of(not_op_notation());
  if (const auto* n = expr.template get_if<typename E::TermSum>();
      n != nullptr && (is_chain(n->sum->form) || n->sum->form == TermSumForm::Tree))
    return OperandShape::of(arithmetic_op_notation(n->sum->top_op));
  return {};
}

template <class P>
void print_literal(const LiteralValue<P>& literal, const PrintEnv& env, std::string& out) {
  using L = LiteralValue<P>;
  std::visit(
      [&](const auto& lit) {
        using N = std::decay_t<decltype(lit)>;
        if constexpr (std::is_same_v<N, typename L::Integer>) {
          print_integer(lit.value.inner, env.precedence, out);
        } else if constexpr (std::is_same_v<N, typename L::Float>) {
          print_float(lit.value.inner, env.precedence, out);
        } else if constexpr (std::is_same_v<N, typename L::String>) {
          write_string_literal(out, lit.value.inner);
        } else {
          out += lit.value.inner ? "true" : "false";
        }
      },
      literal.node);
}

template <class P>
void print_slice_spec(const SliceSpec<P>& spec, const PrintEnv& env, std::string& out) {
  if (spec.start) print_child(*spec.start, env, precedence::kOr, out);
  out += ':';
  if (spec.stop) print_child(*spec.stop, env, precedence::kOr, out);
  if (spec.step) {
    out += ':';
    print_child(*spec.step, env, precedence::kOr, out);
  }
}

template <class P>
void print_expr(const AstExpr<P>& expr, const PrintEnv& env, std::string& out) {
  using E = AstExpr<P>;
  PrintInterruption* const interruption = print_interruption;
  if (interruption != nullptr && interruption->stopped) [[unlikely]]
    return;
  check_print_length(out);
  // A shared sub-expression is printed once per use: 40 rounds of e = e + e held in 41 cells
  // are 2^41 nodes of text, which only Ctrl-C ends.
  if (interruption == nullptr) {
    support::poll_interrupt();
  } else if (support::detail::interrupt_flag.load(std::memory_order_relaxed) != 0) [[unlikely]] {
    try {
      support::poll_interrupt();
    } catch (const support::Interrupted&) {
      interruption->stopped = true;  // thrown again by the display's entry
      return;
    }
  }
  RecursionStep step;
  std::visit(
      [&](const auto& node) {
        using N = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<N, typename E::Literal>) {
          if (record_literals != nullptr &&
              print_record_literal(&expr, node.literal.inner, env, out)) [[unlikely]]
            return;
          print_literal(node.literal.inner, env, out);
        } else if constexpr (std::is_same_v<N, typename E::FVar>) {
          out += node.name.text();
        } else if constexpr (std::is_same_v<N, typename E::BVar>) {
          if (const auto name = print_env_bound_var_name(env, node.index)) {
            out += name->text();
          } else {
            const std::string dangling = "__dangling_" + std::to_string(node.index.binder_index);
            out += support::Symbol::intern(dangling).text();
          }
        } else if constexpr (std::is_same_v<N, typename E::Sig>) {
          print_sig<P>(node, env, out);
        } else if constexpr (std::is_same_v<N, typename E::Tuple>) {
          out += '(';
          print_joined(node.components, env, out);
          if (node.components.size() == 1) out += ", ";
          out += ')';
        } else if constexpr (std::is_same_v<N, typename E::List>) {
          out += '[';
          print_joined(node.elements, env, out);
          out += ']';
        } else if constexpr (std::is_same_v<N, typename E::Dict>) {
          out += '{';
          bool first = true;
          for (const auto& [key, value] : node.entries) {
            if (!first) out += ", ";
            first = false;
            print_child(key, env, precedence::kLoosest, out);
            out += ": ";
            print_child(value, env, precedence::kLoosest, out);
          }
          out += '}';
        } else if constexpr (std::is_same_v<N, typename E::Slice>) {
          print_slice_spec(node.spec->inner, env, out);
        } else if constexpr (std::is_same_v<N, typename E::Lam>) {
          print_lambda<P>(node, env, out);
        } else if constexpr (std::is_same_v<N, typename E::App>) {
          print_app<P>(node, env, out);
        } else if constexpr (std::is_same_v<N, typename E::IterCategoryLabels>) {
          out += node.name.text();
        } else if constexpr (std::is_same_v<N, typename E::CategoryLabelCount>) {
          out += node.name.text();
          out += ".count()";
        } else if constexpr (std::is_same_v<N, typename E::OverloadedShapeOp>) {
          print_unary(len_op_notation(node.operator_.inner), node.arg, env, out);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedUnaryNumeric>) {
          print_unary(unary_op_notation(node.operator_.inner), node.arg, env, out);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedUnaryLogical>) {
          print_unary(not_op_notation(), node.arg, env, out);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedBinaryLogical>) {
          print_binary(logical_op_notation(node.operator_.inner), node.lhs, node.rhs, env, out);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedBinaryNumeric>) {
          OpNotation n = arithmetic_op_notation(node.operator_.inner);
          if (n.form == OpNotation::Form::Infix)
            print_left_arithmetic_spine<P>(node, std::move(n), env, out);
          else
            print_binary(n, node.lhs, node.rhs, env, out);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedComparison>) {
          // Both sides at the comparison level (a < b == c); enclosed where the context binds
          // tighter, as a receiver or an operand of an arithmetic operator: (a == b).abs().
          const auto& c = node.comparison;
          print_binary(comparison_op_notation(c.operator_.inner), c.lhs, c.rhs, env, out);
        } else if constexpr (std::is_same_v<N, typename E::OverloadedNumericFold>) {
          print_unary(fold_op_notation(node.operator_.inner), node.operand, env, out);
        } else if constexpr (std::is_same_v<N, typename E::FoldTensorLike>) {
          print_child(node.arg, env, precedence::kReceiver, out);
          out += '.';
          out += fold_op_notation(node.operator_.inner).text;
          out += '(';
          if (node.axis) {
            bool first = true;
            for (const Located<std::uint64_t>& axis : *node.axis) {
              if (!first) out += ", ";
              first = false;
              out += std::to_string(axis.inner);
            }
          }
          out += ')';
        } else if constexpr (std::is_same_v<N, typename E::Map>) {
          print_method1(node.arg, "map", node.func, env, out);
        } else if constexpr (std::is_same_v<N, typename E::Roll>) {
          print_child(node.array, env, precedence::kReceiver, out);
          out += ".roll(";
          print_child(node.offset, env, precedence::kLoosest, out);
          if (node.axis) {
            out += ", axis=";
            out += std::to_string(*node.axis);
          }
          out += ')';
        } else if constexpr (std::is_same_v<N, typename E::Filter>) {
          print_method1(node.operand, "filter", node.predicate, env, out);
        } else if constexpr (std::is_same_v<N, typename E::FlatMap>) {
          print_method1(node.arg, "flat_map", node.func, env, out);
        } else if constexpr (std::is_same_v<N, typename E::Rows>) {
          print_method0(node.array, "rows", env, out);
        } else if constexpr (std::is_same_v<N, typename E::Indices>) {
          print_method0(node.array, "indices", env, out);
        } else if constexpr (std::is_same_v<N, typename E::Enumerate>) {
          print_method0(node.operand, "enumerate", env, out);
        } else if constexpr (std::is_same_v<N, typename E::NDEnumerate>) {
          print_method0(node.operand, "ndenumerate", env, out);
        } else if constexpr (std::is_same_v<N, typename E::Subscript>) {
          print_subscript<P>(node, env, out);
        } else if constexpr (std::is_same_v<N, typename E::ToStream>) {
          print_call1("stream", node.operand, env, out);
        } else if constexpr (std::is_same_v<N, typename E::Unique>) {
          print_call1("unique", node.operand, env, out);
        } else if constexpr (std::is_same_v<N, typename E::DictOp>) {
          print_method0(node.dict, dict_op_notation(node.operator_.inner).text, env, out);
        } else if constexpr (std::is_same_v<N, typename E::Range>) {
          print_range(node.spec, env, out);
        } else if constexpr (std::is_same_v<N, typename E::GenArray>) {
          out += "genarray(";
          print_child(node.func, env, precedence::kLoosest, out);
          out += ", (";
          print_joined(node.shape, env, out);
          out += "))";
        } else if constexpr (std::is_same_v<N, typename E::TermSum>) {
          print_term_sum<P>(node, env, out);
        } else if constexpr (std::is_same_v<N, typename E::TextList>) {
          // As the List it stands for, each literal made as it is printed (the print may stop
          // long before the last).
          out += '[';
          for (std::size_t k = 0; k < node.texts->texts.size(); ++k) {
            if (k > 0) out += ", ";
            print_child(text_list_element<P>(*node.texts, k), env, precedence::kLoosest, out);
          }
          out += ']';
        } else {
          static_assert(std::is_same_v<N, typename E::GenDict>);
          out += "gendict(";
          print_child(node.func, env, precedence::kLoosest, out);
          out += ", (";
          print_child(node.key_set, env, precedence::kLoosest, out);
          out += "))";
        }
      },
      expr.node);
}

#define BQ_INSTANTIATE(Phase)                                                             \
  template class ExprOperand<Phase>;                                                      \
  template OperandShape expr_operand_shape(const AstExpr<Phase>&);                        \
  template void print_expr(const AstExpr<Phase>&, const PrintEnv&, std::string&);         \
  template void print_literal(const LiteralValue<Phase>&, const PrintEnv&, std::string&); \
  template void print_slice_spec(const SliceSpec<Phase>&, const PrintEnv&, std::string&);
BQ_INSTANTIATE(LatexPhase)
BQ_INSTANTIATE(TypedPhase)
BQ_INSTANTIATE(PlainPhase)
#undef BQ_INSTANTIATE

}  // namespace bq::ast
