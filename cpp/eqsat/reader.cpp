// The reader of the command language: s-expressions converted to expressions, facts, actions,
// schedules and commands, each command by its own small parser.

#include "eqsat/reader.h"

#include <optional>
#include <string>
#include <utility>

#include "eqsat/internal/schedule_form.h"
#include "eqsat/internal/sexp.h"

namespace eqsat {
namespace {

// Turns command text into Command values without running anything. Both entry points hand the text
// to read_sexps; parse_program then passes each form to to_command, which looks its head up in a
// table of parsers and falls back first to action forms, then to plain expressions. The parsers
// share converters for symbols, counts, facts and trailing keyword options, and keep no state
// between forms. Failures travel back as unexpected values, and the first one ends the read, so a
// caller gets the whole result or one error.
template <class T>
using Result = std::expected<T, Error>;

// One item without its list items: a literal, a variable, or a call with its head.
Result<Expr> node_expr(const Sexp& s) {
  // Symbols true and false become bool literals here, so in an expression they cannot serve as
  // variables. As the head of a list they are taken as they stand: (true) is a call named true.
  switch (s.kind) {
    case Sexp::Kind::Int:
      return int_lit(s.int_value);
    case Sexp::Kind::Float:
      return float_lit(s.float_value);
    case Sexp::Kind::String:
      return string_lit(s.text);
    case Sexp::Kind::Symbol:
      if (s.text == "true") return bool_lit(true);
      if (s.text == "false") return bool_lit(false);
      return var(s.text);
    case Sexp::Kind::List:
      // This test must precede the look at items[0], which an empty list doesn't have; () is the
      // unit literal.
      if (s.items.empty()) return unit_lit();
      if (s.items[0].kind != Sexp::Kind::Symbol)
        return std::unexpected(parse_error(s.line, "a call needs a name at its head"));
      // The call comes back with no arguments yet; to_expr fills them in.
      return call(s.items[0].text);
  }
  return std::unexpected(parse_error(s.line, "bad expression"));
}

// Converts level by level with an explicit stack, like the reader itself.
Result<Expr> to_expr(const Sexp& s) {
  // The root is converted first so that the work list can point into it. Literals and variables
  // need no more work and are returned as they are.
  auto root = node_expr(s);
  if (!root) return root;
  std::vector<std::pair<const Sexp*, Expr*>> pending;
  if (root->kind == Expr::Kind::Call) pending.emplace_back(&s, &*root);
  while (!pending.empty()) {
    // The pair is copied out before pop_back destroys it, and the pushes below may reallocate the
    // stack.
    auto [src, dst] = pending.back();
    pending.pop_back();
    // Pointers to elements of args go onto the work list below, so the vector must not reallocate
    // while it is filled. One reservation for all arguments ensures that. The subtraction can't
    // wrap, since a call comes from a list with at least a head: (f a (g b)) has three items and
    // reserves two.
    dst->args.reserve(src->items.size() - 1);
    for (size_t i = 1; i < src->items.size(); ++i) {
      auto a = node_expr(src->items[i]);
      if (!a) return a;
      Expr& arg = dst->args.emplace_back(std::move(*a));
      // The pointer must be taken to the element in its final place, not to the moved-from local.
      // Nested calls may be finished in any order, because their position among the siblings is
      // already fixed.
      if (arg.kind == Expr::Kind::Call) pending.emplace_back(&src->items[i], &arg);
    }
  }
  return root;
}

// An equation is recognised by exactly two operands after the = at the top of the fact. Any other
// count, as in (= a b c), goes through to_expr and becomes a fact holding a call named =.
Result<Fact> to_fact(const Sexp& s) {
  if (s.is_list() && s.items.size() == 3 && s.items[0].is_symbol("=")) {
    auto l = to_expr(s.items[1]);
    if (!l) return std::unexpected(l.error());
    auto r = to_expr(s.items[2]);
    if (!r) return std::unexpected(r.error());
    return fact_eq(std::move(*l), std::move(*r));
  }
  auto e = to_expr(s);
  if (!e) return std::unexpected(e.error());
  return fact(std::move(*e));
}

// The list is a wrapper around the facts, so a single fact needs its own parentheses inside it:
// ((= a b)) gives one equation, while (= a b) gives three facts, the variables =, a and b. An
// empty list gives no facts.
Result<std::vector<Fact>> to_facts(const Sexp& s) {
  if (!s.is_list()) return std::unexpected(parse_error(s.line, "expected a list of facts"));
  std::vector<Fact> out;
  for (const Sexp& f : s.items) {
    auto r = to_fact(f);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// `what` completes the error message, as in "expected a sort name". Strings are refused too, even
// if their text would make a valid name.
Result<std::string> symbol(const Sexp& s, const char* what) {
  if (s.kind != Sexp::Kind::Symbol)
    return std::unexpected(parse_error(s.line, std::string("expected ") + what));
  return s.text;
}

// The same `what` serves both errors: "expected a list of input sorts" when the list is absent,
// and "expected input sorts" for an item that isn't a symbol.
Result<std::vector<std::string>> symbols(const Sexp& s, const char* what) {
  if (!s.is_list())
    return std::unexpected(parse_error(s.line, std::string("expected a list of ") + what));
  std::vector<std::string> out;
  for (const Sexp& item : s.items) {
    auto r = symbol(item, what);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// Zero is accepted. The sign is tested before the cast, since a negative value would turn into a
// huge unsigned one; what passes is at most the largest int64_t.
Result<uint64_t> count(const Sexp& s, const char* what) {
  if (s.kind != Sexp::Kind::Int || s.int_value < 0)
    return std::unexpected(parse_error(s.line, std::string("expected a count for ") + what));
  return static_cast<uint64_t>(s.int_value);
}

// Returns the action of an action form, or nothing when `s` is a plain expression.
Result<std::optional<Action>> to_action_form(const Sexp& s) {
  // There are three outcomes: an action, an empty optional for a form that isn't one, and an
  // error. A known head with the wrong shape is an error and does not fall back to an expression,
  // so (let x) is reported instead of being read as a call to let.
  if (!s.is_list() || s.items.empty() || s.items[0].kind != Sexp::Kind::Symbol)
    return std::optional<Action>{};
  const std::string& head = s.items[0].text;
  // The head itself is counted in items, hence n + 1: (set (f a) 1) has three items for two
  // arguments. Running this check first makes the indexing that follows it valid.
  auto arity = [&](size_t n) -> Result<bool> {
    if (s.items.size() != n + 1)
      return std::unexpected(parse_error(
          s.line, head + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s")));
    return true;
  };
  if (head == "let") {
    if (auto r = arity(2); !r) return std::unexpected(r.error());
    auto name = symbol(s.items[1], "a name after let");
    if (!name) return std::unexpected(name.error());
    auto e = to_expr(s.items[2]);
    if (!e) return std::unexpected(e.error());
    return std::optional<Action>(action_let(*name, std::move(*e)));
  }
  if (head == "set" || head == "union") {
    if (auto r = arity(2); !r) return std::unexpected(r.error());
    auto a = to_expr(s.items[1]);
    if (!a) return std::unexpected(a.error());
    auto b = to_expr(s.items[2]);
    if (!b) return std::unexpected(b.error());
    if (head == "set") {
      // The target has to name a table row, so a variable or literal is refused. union has no such
      // restriction on either side.
      if (a->kind != Expr::Kind::Call)
        return std::unexpected(parse_error(s.line, "set needs a function call as its target"));
      return std::optional<Action>(action_set(std::move(*a), std::move(*b)));
    }
    return std::optional<Action>(action_union(std::move(*a), std::move(*b)));
  }
  if (head == "subsume" || head == "delete") {
    if (auto r = arity(1); !r) return std::unexpected(r.error());
    auto a = to_expr(s.items[1]);
    if (!a) return std::unexpected(a.error());
    if (a->kind != Expr::Kind::Call)
      return std::unexpected(parse_error(s.line, head + " needs a call"));
    return std::optional<Action>(head == "subsume" ? action_subsume(std::move(*a))
                                                   : action_delete(std::move(*a)));
  }
  return std::optional<Action>{};
}

// The outer dereference below opens the Result and the inner one the optional. Only an empty
// optional leads on to reading `s` as an expression.
Result<Action> to_action(const Sexp& s) {
  auto form = to_action_form(s);
  if (!form) return std::unexpected(form.error());
  if (*form) return std::move(**form);
  auto e = to_expr(s);
  if (!e) return std::unexpected(e.error());
  return action_expr(std::move(*e));
}

// Keyword options after the positional items of a form, starting at index `from`.
struct Options {
  // The pointers refer to items of the form being parsed, so an Options must not outlive that
  // Sexp.
  std::vector<std::pair<std::string, const Sexp*>> values;
  std::vector<std::string> flags;
  // Returns the first match, so when an option is repeated the earliest value counts. Null means
  // that the option was not given.
  const Sexp* get(std::string_view key) const {
    for (auto& [k, v] : values)
      if (k == key) return v;
    return nullptr;
  }
  bool has_flag(std::string_view key) const {
    for (auto& f : flags)
      if (f == key) return true;
    return false;
  }
};

// Accepts the options in any order and rejects keywords the calling form didn't list. For (rule B
// H :ruleset r) with from = 3, item 3 is the key and item 4 its value. When `from` equals the item
// count the result is empty.
Result<Options> options(const Sexp& s, size_t from, std::initializer_list<std::string_view> keys,
                        std::initializer_list<std::string_view> flags) {
  Options out;
  for (size_t i = from; i < s.items.size(); ++i) {
    const Sexp& k = s.items[i];
    // Leftover positional items end up here, so callers needn't check for an excess themselves.
    if (k.kind != Sexp::Kind::Symbol || k.text.empty() || k.text[0] != ':')
      return std::unexpected(parse_error(k.line, "unexpected item in " + s.items[0].text));
    bool is_flag = false;
    for (auto f : flags) is_flag |= k.text == f;
    if (is_flag) {
      out.flags.push_back(k.text);
      continue;
    }
    bool known = false;
    for (auto key : keys) known |= k.text == key;
    if (!known) return std::unexpected(parse_error(k.line, "unknown option " + k.text));
    if (i + 1 >= s.items.size())
      return std::unexpected(parse_error(k.line, "option " + k.text + " needs a value"));
    // The increment steps over the value so the loop doesn't read it as a keyword. The value is
    // stored unconverted; its type is checked by whichever parser asks for it.
    out.values.emplace_back(k.text, &s.items[++i]);
  }
  return out;
}

// Unlike to_facts, this takes the facts directly from the tail of a form, without a wrapping list.
// No items past `from` means no facts.
Result<std::vector<Fact>> until_facts(const Sexp& s, size_t from) {
  std::vector<Fact> out;
  for (size_t i = from; i < s.items.size(); ++i) {
    auto f = to_fact(s.items[i]);
    if (!f) return std::unexpected(f.error());
    out.push_back(std::move(*f));
  }
  return out;
}

// A schedule: the list is read as an expression and converted by the schedule converter that
// extension commands use too.
Result<Schedule> to_schedule(const Sexp& s) {
  auto e = to_expr(s);
  if (!e) return std::unexpected(e.error());
  auto schedule = convert_schedule(*e);
  // The converter works on an expression, which carries no line numbers, so its reason is reported
  // at the line of the whole schedule.
  if (!schedule) return std::unexpected(parse_error(s.line, schedule.error().why));
  return std::move(*schedule);
}

Result<std::vector<Schedule>> to_schedules(const Sexp& s, size_t from) {
  std::vector<Schedule> out;
  for (size_t i = from; i < s.items.size(); ++i) {
    auto c = to_schedule(s.items[i]);
    if (!c) return std::unexpected(c.error());
    out.push_back(std::move(*c));
  }
  return out;
}

// The caller must have found :cost already, because the lookup result is dereferenced unchecked.
// Costs are read through count, so negative ones are refused and the cast back to int64_t loses
// nothing.
Result<int64_t> cost_option(const Options& opts) {
  const Sexp* c = opts.get(":cost");
  auto k = count(*c, ":cost");
  if (!k) return std::unexpected(k.error());
  return static_cast<int64_t>(*k);
}

// The parsers of the commands, one per head; each receives the whole form.
using Parser = Result<Command> (*)(const Sexp& s);

// Needs a form with a head, which holds for any parser reached through the table in to_command.
Result<Command> too_few(const Sexp& s) {
  return std::unexpected(parse_error(s.line, s.items[0].text + ": too few items"));
}

Result<Command> parse_sort(const Sexp& s) {
  const size_t n = s.items.size();
  if (n != 2 && n != 3)
    return std::unexpected(parse_error(s.line, "sort takes a name and an optional container"));
  auto name = symbol(s.items[1], "a sort name");
  if (!name) return std::unexpected(name.error());
  if (n == 2) return cmd_sort(*name);
  // Only the shape is checked here: a list of two symbols. The container's name is passed on as
  // written.
  const Sexp& c = s.items[2];
  if (!c.is_list() || c.items.size() != 2)
    return std::unexpected(parse_error(c.line, "expected (Vec Sort) or (Set Sort)"));
  auto kind = symbol(c.items[0], "a container");
  if (!kind) return std::unexpected(kind.error());
  auto elem = symbol(c.items[1], "an element sort");
  if (!elem) return std::unexpected(elem.error());
  return cmd_container_sort(*name, *kind, *elem);
}

Result<Variant> to_variant(const Sexp& v) {
  if (!v.is_list() || v.items.empty())
    return std::unexpected(parse_error(v.line, "expected a constructor (Name sorts…)"));
  Variant var;
  auto vn = symbol(v.items[0], "a constructor name");
  if (!vn) return std::unexpected(vn.error());
  var.name = *vn;
  // `j` outlives the loop because it marks where the options start. In (Add Math Math :cost 2) the
  // loop stops at 3 with two inputs collected, and options() reads on from there.
  size_t j = 1;
  for (; j < v.items.size(); ++j) {
    // A symbol starting with a colon ends the input sorts, so a sort name can't begin with one.
    if (v.items[j].kind == Sexp::Kind::Symbol && v.items[j].text[0] == ':') break;
    auto in = symbol(v.items[j], "an input sort");
    if (!in) return std::unexpected(in.error());
    var.inputs.push_back(*in);
  }
  auto opts = options(v, j, {":cost"}, {":unextractable"});
  if (!opts) return std::unexpected(opts.error());
  if (opts->get(":cost")) {
    auto k = cost_option(*opts);
    if (!k) return std::unexpected(k.error());
    var.cost = *k;
  }
  var.unextractable = opts->has_flag(":unextractable");
  return var;
}

// A datatype with no variants is accepted: (datatype Math) yields an empty list.
Result<Command> parse_datatype(const Sexp& s) {
  if (s.items.size() < 2) return too_few(s);
  auto name = symbol(s.items[1], "a sort name");
  if (!name) return std::unexpected(name.error());
  std::vector<Variant> variants;
  for (size_t i = 2; i < s.items.size(); ++i) {
    auto v = to_variant(s.items[i]);
    if (!v) return std::unexpected(v.error());
    variants.push_back(std::move(*v));
  }
  return cmd_datatype(*name, std::move(variants));
}

// constructor and function: (head name (inputs…) output options…).
Result<Command> parse_table(const Sexp& s) {
  // Four items are the minimum: head, name, input list and output. A table without inputs still
  // has to write ().
  if (s.items.size() < 4) return too_few(s);
  auto name = symbol(s.items[1], "a name");
  if (!name) return std::unexpected(name.error());
  auto ins = symbols(s.items[2], "input sorts");
  if (!ins) return std::unexpected(ins.error());
  auto out = symbol(s.items[3], "an output sort");
  if (!out) return std::unexpected(out.error());
  // Both heads share the positional part but not the options: :merge on a constructor, or :cost on
  // a function, is rejected as unknown.
  if (s.items[0].text == "constructor") {
    auto opts = options(s, 4, {":cost"}, {":unextractable"});
    if (!opts) return std::unexpected(opts.error());
    std::optional<int64_t> cost;
    if (opts->get(":cost")) {
      auto k = cost_option(*opts);
      if (!k) return std::unexpected(k.error());
      cost = *k;
    }
    return cmd_constructor(*name, *ins, *out, cost, opts->has_flag(":unextractable"));
  }
  auto opts = options(s, 4, {":merge"}, {":no-merge"});
  if (!opts) return std::unexpected(opts.error());
  // Stays empty unless :merge is given, so :no-merge produces the same command as leaving both
  // out.
  std::optional<Expr> merge;
  if (auto* m = opts->get(":merge")) {
    auto e = to_expr(*m);
    if (!e) return std::unexpected(e.error());
    merge = std::move(*e);
  }
  return cmd_function(*name, *ins, *out, std::move(merge));
}

Result<Command> parse_relation(const Sexp& s) {
  // The count is exact, so unlike constructor and function a relation takes no trailing options.
  if (s.items.size() != 3)
    return std::unexpected(parse_error(s.line, "relation takes a name and input sorts"));
  auto name = symbol(s.items[1], "a name");
  if (!name) return std::unexpected(name.error());
  auto ins = symbols(s.items[2], "input sorts");
  if (!ins) return std::unexpected(ins.error());
  return cmd_relation(*name, *ins);
}

Result<Command> parse_ruleset(const Sexp& s) {
  if (s.items.size() != 2) return std::unexpected(parse_error(s.line, "ruleset takes a name"));
  auto name = symbol(s.items[1], "a rule set name");
  if (!name) return std::unexpected(name.error());
  return cmd_ruleset(*name);
}

Result<std::string> ruleset_option(const Options& opts) {
  const Sexp* r = opts.get(":ruleset");
  // An absent option gives the empty name, which is also what the commands hold when no rule set
  // is written.
  if (!r) return std::string();
  return symbol(*r, "a rule set name");
}

Result<Command> parse_rule(const Sexp& s) {
  if (s.items.size() < 3) return too_few(s);
  auto body = to_facts(s.items[1]);
  if (!body) return std::unexpected(body.error());
  // Checked before the loop because a non-list would otherwise pass as a rule with no actions. An
  // empty list is accepted.
  if (!s.items[2].is_list())
    return std::unexpected(parse_error(s.line, "expected a list of actions"));
  std::vector<Action> head_actions;
  for (const Sexp& a : s.items[2].items) {
    auto act = to_action(a);
    if (!act) return std::unexpected(act.error());
    head_actions.push_back(std::move(*act));
  }
  auto opts = options(s, 3, {":ruleset", ":name"}, {});
  if (!opts) return std::unexpected(opts.error());
  auto ruleset = ruleset_option(*opts);
  if (!ruleset) return std::unexpected(ruleset.error());
  std::string name;
  if (auto* nm = opts->get(":name")) {
    // A name may be quoted, which allows text that a bare symbol can't hold. Without the option
    // the name stays empty.
    if (nm->kind != Sexp::Kind::String && nm->kind != Sexp::Kind::Symbol)
      return std::unexpected(parse_error(nm->line, "expected a rule name"));
    name = nm->text;
  }
  return cmd_rule(name, *ruleset, std::move(*body), std::move(head_actions));
}

// rewrite and birewrite.
Result<Command> parse_rewrite(const Sexp& s) {
  if (s.items.size() < 3) return too_few(s);
  const bool bi = s.items[0].text == "birewrite";
  auto l = to_expr(s.items[1]);
  if (!l) return std::unexpected(l.error());
  auto r = to_expr(s.items[2]);
  if (!r) return std::unexpected(r.error());
  // Both heads use one option list, so :subsume gets through for birewrite too and has to be
  // refused separately below.
  auto opts = options(s, 3, {":when", ":ruleset", ":name"}, {":subsume"});
  if (!opts) return std::unexpected(opts.error());
  std::vector<Fact> conds;
  // :when takes one list holding all the conditions, as in :when ((= a b) (p a)).
  if (auto* w = opts->get(":when")) {
    auto f = to_facts(*w);
    if (!f) return std::unexpected(f.error());
    conds = std::move(*f);
  }
  auto ruleset = ruleset_option(*opts);
  if (!ruleset) return std::unexpected(ruleset.error());
  if (bi && opts->has_flag(":subsume"))
    return std::unexpected(parse_error(s.line, "birewrite takes no :subsume"));
  Command c = bi ? cmd_birewrite(*ruleset, std::move(*l), std::move(*r), std::move(conds))
                 : cmd_rewrite(*ruleset, std::move(*l), std::move(*r), std::move(conds),
                               opts->has_flag(":subsume"));
  // Set afterwards because neither builder takes a name as a parameter.
  if (auto* nm = opts->get(":name")) c.name = nm->text;
  return c;
}

// (run N), (run R N), each optionally followed by :until facts.
Result<Command> parse_run(const Sexp& s) {
  const size_t n = s.items.size();
  size_t i = 1;
  std::string ruleset;
  // A leading symbol is the rule set unless it is a keyword. (run R 5) moves `i` to 2 and counts
  // from there, (run 5) leaves it at 1 with an empty rule set, and (run R) runs out of items and
  // fails below.
  if (i < n && s.items[i].kind == Sexp::Kind::Symbol && s.items[i].text[0] != ':')
    ruleset = s.items[i++].text;
  if (i >= n) return std::unexpected(parse_error(s.line, "run needs an iteration count"));
  auto k = count(s.items[i++], "run");
  if (!k) return std::unexpected(k.error());
  std::vector<Fact> until;
  if (i < n) {
    if (!s.items[i].is_symbol(":until"))
      return std::unexpected(parse_error(s.items[i].line, "unexpected item in run"));
    // Everything after :until belongs to the condition, so nothing else can follow it in the form.
    auto u = until_facts(s, i + 1);
    if (!u) return std::unexpected(u.error());
    until = std::move(*u);
  }
  // There is no separate run command: (run R 5) becomes a run-schedule with a single repeat of
  // count 5 around one run of R, and the facts are attached to that inner run.
  return cmd_run_schedule({sched_repeat(*k, sched_run(ruleset, std::move(until)))});
}

// Several schedules in one form are kept in order as separate entries; a form with none gives an
// empty list.
Result<Command> parse_run_schedule(const Sexp& s) {
  auto c = to_schedules(s, 1);
  if (!c) return std::unexpected(c.error());
  return cmd_run_schedule(std::move(*c));
}

Result<Command> parse_check(const Sexp& s) {
  auto f = until_facts(s, 1);
  if (!f) return std::unexpected(f.error());
  return cmd_check(std::move(*f));
}

// Declared ahead because parse_fail calls it, while its definition needs the parser table, which
// in turn names parse_fail.
Result<Command> to_command(const Sexp& s);

Result<Command> parse_fail(const Sexp& s) {
  if (s.items.size() != 2) return std::unexpected(parse_error(s.line, "fail takes one command"));
  auto inner = to_command(s.items[1]);
  // A malformed inner command is an error of the read itself. fail covers only a command that
  // could be parsed.
  if (!inner) return inner;
  return cmd_fail(std::move(*inner));
}

Result<Command> parse_extract(const Sexp& s) {
  const size_t n = s.items.size();
  if (n != 2 && n != 3) return std::unexpected(parse_error(s.line, "extract takes an expression"));
  auto e = to_expr(s.items[1]);
  if (!e) return std::unexpected(e.error());
  Command c = cmd_extract(std::move(*e));
  if (n == 3) {
    auto k = count(s.items[2], "extract");
    if (!k) return std::unexpected(k.error());
    // The optional count goes into the general limit field and stays unset when the form has only
    // the expression.
    c.limit = *k;
  }
  return c;
}

Result<Command> parse_print_function(const Sexp& s) {
  const size_t n = s.items.size();
  if (n != 2 && n != 3)
    return std::unexpected(parse_error(s.line, "print-function takes a name and a count"));
  auto name = symbol(s.items[1], "a function name");
  if (!name) return std::unexpected(name.error());
  // An unset limit is distinct from zero: (print-function f) leaves it empty, while
  // (print-function f 0) stores 0.
  std::optional<uint64_t> limit;
  if (n == 3) {
    auto k = count(s.items[2], "print-function");
    if (!k) return std::unexpected(k.error());
    limit = *k;
  }
  return cmd_print_function(*name, limit);
}

Result<Command> parse_set_run_limits(const Sexp& s) {
  auto opts = options(s, 1, {":iterations", ":rows", ":matches", ":memory", ":output"}, {});
  if (!opts) return std::unexpected(opts.error());
  Command c;
  c.kind = Command::Kind::SetRunLimits;
  // Pairs each keyword with the member it fills, so one loop handles them all. A new limit needs
  // an entry here as well as in the key list passed to options(), which would otherwise reject it
  // as unknown.
  const std::pair<const char*, std::optional<uint64_t> Command::*> fields[] = {
      {":iterations", &Command::limit},
      {":rows", &Command::row_limit},
      {":matches", &Command::match_limit},
      {":memory", &Command::memory_limit},
      {":output", &Command::output_limit}};
  for (auto [key, field] : fields) {
    // Limits that aren't mentioned stay empty, so the command tells "not given" apart from a limit
    // of 0.
    if (auto* v = opts->get(key)) {
      auto k = count(*v, key);
      if (!k) return std::unexpected(k.error());
      c.*field = *k;
    }
  }
  return c;
}

// Heads are compared in full, so run and run-schedule don't clash whatever their order. An entry
// whose parser serves two heads relies on that parser reading the head again to tell them apart.
constexpr std::pair<std::string_view, Parser> kParsers[] = {
    {"sort", parse_sort},
    {"datatype", parse_datatype},
    {"constructor", parse_table},
    {"function", parse_table},
    {"relation", parse_relation},
    {"ruleset", parse_ruleset},
    {"rule", parse_rule},
    {"rewrite", parse_rewrite},
    {"birewrite", parse_rewrite},
    {"run", parse_run},
    {"run-schedule", parse_run_schedule},
    {"check", parse_check},
    {"fail", parse_fail},
    {"extract", parse_extract},
    {"print-function", parse_print_function},
    {"set-run-limits", parse_set_run_limits},
};

// A command by its head; any other form is an action (let, set, union, subsume, delete) or an
// expression inserted as a fact.
Result<Command> to_command(const Sexp& s) {
  if (s.is_list() && !s.items.empty() && s.items[0].kind == Sexp::Kind::Symbol) {
    // Commands are tried before actions and expressions, so a table named like one of these heads
    // can't be called at the top level. Inside an expression the same name is an ordinary call.
    for (const auto& [head, parse] : kParsers)
      if (s.items[0].text == head) return parse(s);
    auto form = to_action_form(s);
    if (!form) return std::unexpected(form.error());
    if (*form) return cmd_action(std::move(**form));
  }
  // Reached by literals, variables, () and calls with any other head. A list whose head isn't a
  // symbol also comes here, and to_expr reports it.
  auto e = to_expr(s);
  if (!e) return std::unexpected(e.error());
  return cmd_action(action_expr(std::move(*e)));
}

}  // namespace

// Reading all forms before returning means that an error in the last command also discards the
// ones before it, so a caller can't run the first half of a faulty text by accident.
std::expected<std::vector<Command>, Error> parse_program(std::string_view text) {
  auto sexps = read_sexps(text);
  if (!sexps) return std::unexpected(sexps.error());
  std::vector<Command> out;
  out.reserve(sexps->size());
  for (const Sexp& s : *sexps) {
    auto c = to_command(s);
    if (!c) return std::unexpected(c.error());
    out.push_back(std::move(*c));
  }
  return out;
}

std::expected<Expr, Error> parse_expr(std::string_view text) {
  auto sexps = read_sexps(text);
  if (!sexps) return std::unexpected(sexps.error());
  if (sexps->size() != 1) return std::unexpected(parse_error(1, "expected exactly one expression"));
  return to_expr((*sexps)[0]);
}

}  // namespace eqsat
