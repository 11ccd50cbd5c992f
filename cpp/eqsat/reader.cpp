#include "eqsat/reader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace eqsat {
namespace {

struct Sexp {
  enum class Kind : uint8_t { List, Symbol, String, Int, Float };
  Kind kind = Kind::List;
  std::string text;  // symbol or string contents
  int64_t int_value = 0;
  double float_value = 0;
  std::vector<Sexp> items;
  int line = 0;

  bool is_symbol(std::string_view s) const { return kind == Kind::Symbol && text == s; }
  bool is_list() const { return kind == Kind::List; }
};

Error parse_error(int line, const std::string& message) {
  return make_error(Error::Kind::Parse,
                    "parse error at line " + std::to_string(line) + ": " + message);
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  std::expected<std::vector<Sexp>, Error> read_all() {
    std::vector<Sexp> out;
    for (;;) {
      skip_space();
      if (pos_ >= text_.size()) return out;
      auto s = read();
      if (!s) return std::unexpected(s.error());
      out.push_back(std::move(*s));
    }
  }

 private:
  void skip_space() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == ';') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        return;
      }
    }
  }

  // Reads one item. Lists are read with an explicit stack of the open ones, so the nesting
  // limit is the only bound on depth and the machine stack is never at risk.
  std::expected<Sexp, Error> read() {
    struct Open {
      Sexp list;
      char close;
    };
    std::vector<Open> open;
    for (;;) {
      skip_space();
      if (pos_ >= text_.size())
        return std::unexpected(open.empty() ? parse_error(line_, "unexpected end of input")
                                            : parse_error(open.back().list.line, "unclosed list"));
      const char c = text_[pos_];
      Sexp item;
      if (c == '(' || c == '[') {
        if (open.size() >= kMaxDepth)
          return std::unexpected(parse_error(line_, "lists nested more than " +
                                                        std::to_string(kMaxDepth) + " deep"));
        Sexp list;
        list.kind = Sexp::Kind::List;
        list.line = line_;
        ++pos_;
        open.push_back(Open{std::move(list), c == '(' ? ')' : ']'});
        continue;
      }
      if (c == ')' || c == ']') {
        if (open.empty()) return std::unexpected(parse_error(line_, "unexpected closing bracket"));
        if (c != open.back().close)
          return std::unexpected(parse_error(line_, "mismatched closing bracket"));
        ++pos_;
        item = std::move(open.back().list);
        open.pop_back();
      } else if (c == '"') {
        auto str = read_string();
        if (!str) return str;
        item = std::move(*str);
      } else {
        item.line = line_;
        size_t start = pos_;
        while (pos_ < text_.size()) {
          char d = text_[pos_];
          if (d == ' ' || d == '\t' || d == '\n' || d == '\r' || d == '(' || d == ')' || d == '[' ||
              d == ']' || d == ';' || d == '"')
            break;
          ++pos_;
        }
        if (auto bad = classify(text_.substr(start, pos_ - start), item))
          return std::unexpected(parse_error(line_, *bad));
      }
      if (open.empty()) return item;
      open.back().list.items.push_back(std::move(item));
    }
  }

  // Sets the kind and value of a token; a number that does not fit its type is an error.
  static std::optional<std::string> classify(std::string_view tok, Sexp& s) {
    s.text = std::string(tok);
    if (tok == "inf" || tok == "+inf") {
      s.kind = Sexp::Kind::Float;
      s.float_value = std::numeric_limits<double>::infinity();
      return std::nullopt;
    }
    if (tok == "-inf") {
      s.kind = Sexp::Kind::Float;
      s.float_value = -std::numeric_limits<double>::infinity();
      return std::nullopt;
    }
    if (tok == "NaN") {
      s.kind = Sexp::Kind::Float;
      s.float_value = std::numeric_limits<double>::quiet_NaN();
      return std::nullopt;
    }
    s.kind = Sexp::Kind::Symbol;
    size_t i = (tok[0] == '-' || tok[0] == '+') ? 1 : 0;
    if (i >= tok.size() || tok[i] < '0' || tok[i] > '9') return std::nullopt;
    const bool is_float = tok.find_first_of(".eE") != std::string_view::npos;
    const char* first = tok.data() + (tok[0] == '+' ? 1 : 0);
    const char* last = tok.data() + tok.size();
    std::from_chars_result r;
    if (is_float) {
      r = std::from_chars(first, last, s.float_value);
      if (r.ec == std::errc() && r.ptr == last) s.kind = Sexp::Kind::Float;
    } else {
      r = std::from_chars(first, last, s.int_value);
      if (r.ec == std::errc() && r.ptr == last) s.kind = Sexp::Kind::Int;
    }
    if (r.ec == std::errc::result_out_of_range && r.ptr == last)
      return "the number literal " + s.text + " is out of range";
    return std::nullopt;
  }

  std::expected<Sexp, Error> read_string() {
    Sexp s;
    s.kind = Sexp::Kind::String;
    s.line = line_;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) return std::unexpected(parse_error(s.line, "unterminated string"));
      char c = text_[pos_++];
      if (c == '"') return s;
      if (c == '\n') ++line_;
      if (c != '\\') {
        s.text += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::unexpected(parse_error(s.line, "unterminated string"));
      char e = text_[pos_++];
      switch (e) {
        case 'n': s.text += '\n'; break;
        case 't': s.text += '\t'; break;
        case 'r': s.text += '\r'; break;
        case '"': s.text += '"'; break;
        case '\\': s.text += '\\'; break;
        case 'x': {
          if (pos_ + 2 > text_.size()) return std::unexpected(parse_error(line_, "bad \\x escape"));
          unsigned v = 0;
          auto r = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 2, v, 16);
          if (r.ptr != text_.data() + pos_ + 2)
            return std::unexpected(parse_error(line_, "bad \\x escape"));
          s.text += static_cast<char>(v);
          pos_ += 2;
          break;
        }
        default:
          return std::unexpected(parse_error(line_, std::string("unknown escape \\") + e));
      }
    }
  }

  static constexpr size_t kMaxDepth = 3000;
  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

template <class T>
using Result = std::expected<T, Error>;

// One item without its list items: a literal, a variable, or a call with its head.
Result<Expr> node_expr(const Sexp& s) {
  switch (s.kind) {
    case Sexp::Kind::Int: return int_lit(s.int_value);
    case Sexp::Kind::Float: return float_lit(s.float_value);
    case Sexp::Kind::String: return string_lit(s.text);
    case Sexp::Kind::Symbol:
      if (s.text == "true") return bool_lit(true);
      if (s.text == "false") return bool_lit(false);
      return var(s.text);
    case Sexp::Kind::List:
      if (s.items.empty()) return unit_lit();
      if (s.items[0].kind != Sexp::Kind::Symbol)
        return std::unexpected(parse_error(s.line, "a call needs a name at its head"));
      return call(s.items[0].text);
  }
  return std::unexpected(parse_error(s.line, "bad expression"));
}

// Converts level by level with an explicit stack, like the reader itself.
Result<Expr> to_expr(const Sexp& s) {
  auto root = node_expr(s);
  if (!root) return root;
  std::vector<std::pair<const Sexp*, Expr*>> pending;
  if (root->kind == Expr::Kind::Call) pending.emplace_back(&s, &*root);
  while (!pending.empty()) {
    auto [src, dst] = pending.back();
    pending.pop_back();
    dst->args.reserve(src->items.size() - 1);
    for (size_t i = 1; i < src->items.size(); ++i) {
      auto a = node_expr(src->items[i]);
      if (!a) return a;
      Expr& arg = dst->args.emplace_back(std::move(*a));
      if (arg.kind == Expr::Kind::Call) pending.emplace_back(&src->items[i], &arg);
    }
  }
  return root;
}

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

Result<std::string> symbol(const Sexp& s, const char* what) {
  if (s.kind != Sexp::Kind::Symbol)
    return std::unexpected(parse_error(s.line, std::string("expected ") + what));
  return s.text;
}

Result<std::vector<std::string>> symbols(const Sexp& s, const char* what) {
  if (!s.is_list()) return std::unexpected(parse_error(s.line, std::string("expected a list of ") + what));
  std::vector<std::string> out;
  for (const Sexp& item : s.items) {
    auto r = symbol(item, what);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

Result<uint64_t> count(const Sexp& s, const char* what) {
  if (s.kind != Sexp::Kind::Int || s.int_value < 0)
    return std::unexpected(parse_error(s.line, std::string("expected a count for ") + what));
  return static_cast<uint64_t>(s.int_value);
}

// Returns the action of an action form, or nothing when `s` is a plain expression.
Result<std::optional<Action>> to_action_form(const Sexp& s) {
  if (!s.is_list() || s.items.empty() || s.items[0].kind != Sexp::Kind::Symbol)
    return std::optional<Action>{};
  const std::string& head = s.items[0].text;
  auto arity = [&](size_t n) -> Result<bool> {
    if (s.items.size() != n + 1)
      return std::unexpected(parse_error(s.line, head + " takes " + std::to_string(n) +
                                                     " argument" + (n == 1 ? "" : "s")));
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
  std::vector<std::pair<std::string, const Sexp*>> values;
  std::vector<std::string> flags;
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

Result<Options> options(const Sexp& s, size_t from, std::initializer_list<std::string_view> keys,
                        std::initializer_list<std::string_view> flags) {
  Options out;
  for (size_t i = from; i < s.items.size(); ++i) {
    const Sexp& k = s.items[i];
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
    out.values.emplace_back(k.text, &s.items[++i]);
  }
  return out;
}

Result<std::vector<Fact>> until_facts(const Sexp& s, size_t from) {
  std::vector<Fact> out;
  for (size_t i = from; i < s.items.size(); ++i) {
    auto f = to_fact(s.items[i]);
    if (!f) return std::unexpected(f.error());
    out.push_back(std::move(*f));
  }
  return out;
}

Result<Schedule> to_schedule(const Sexp& s);

Result<std::vector<Schedule>> to_schedules(const Sexp& s, size_t from) {
  std::vector<Schedule> out;
  for (size_t i = from; i < s.items.size(); ++i) {
    auto c = to_schedule(s.items[i]);
    if (!c) return std::unexpected(c.error());
    out.push_back(std::move(*c));
  }
  return out;
}

Schedule one_or_seq(std::vector<Schedule> items) {
  if (items.size() == 1) return std::move(items[0]);
  return sched_seq(std::move(items));
}

Result<Schedule> to_schedule(const Sexp& s) {
  if (s.kind == Sexp::Kind::Symbol) return sched_run(s.text);
  if (!s.is_list() || s.items.empty() || s.items[0].kind != Sexp::Kind::Symbol)
    return std::unexpected(parse_error(s.line, "expected a schedule"));
  const std::string& head = s.items[0].text;
  if (head == "run" || head == "run-with") {
    size_t i = 1;
    std::string scheduler;
    if (head == "run-with") {
      if (s.items.size() < 2) return std::unexpected(parse_error(s.line, "run-with needs a scheduler"));
      auto n = symbol(s.items[1], "a scheduler name");
      if (!n) return std::unexpected(n.error());
      scheduler = *n;
      i = 2;
    }
    std::string ruleset;
    if (i < s.items.size() && s.items[i].kind == Sexp::Kind::Symbol && s.items[i].text[0] != ':')
      ruleset = s.items[i++].text;
    std::vector<Fact> until;
    if (i < s.items.size()) {
      if (!s.items[i].is_symbol(":until"))
        return std::unexpected(parse_error(s.items[i].line, "unexpected item in " + head));
      auto u = until_facts(s, i + 1);
      if (!u) return std::unexpected(u.error());
      until = std::move(*u);
    }
    return head == "run" ? sched_run(ruleset, std::move(until))
                         : sched_run_with(scheduler, ruleset, std::move(until));
  }
  if (head == "seq") {
    auto c = to_schedules(s, 1);
    if (!c) return std::unexpected(c.error());
    return sched_seq(std::move(*c));
  }
  if (head == "saturate") {
    auto c = to_schedules(s, 1);
    if (!c) return std::unexpected(c.error());
    return sched_saturate(one_or_seq(std::move(*c)));
  }
  if (head == "repeat") {
    if (s.items.size() < 3) return std::unexpected(parse_error(s.line, "repeat needs a count and a schedule"));
    auto n = count(s.items[1], "repeat");
    if (!n) return std::unexpected(n.error());
    auto c = to_schedules(s, 2);
    if (!c) return std::unexpected(c.error());
    return sched_repeat(*n, one_or_seq(std::move(*c)));
  }
  if (head == "let-scheduler") {
    if (s.items.size() != 3) return std::unexpected(parse_error(s.line, "let-scheduler takes a name and a scheduler"));
    auto name = symbol(s.items[1], "a scheduler name");
    if (!name) return std::unexpected(name.error());
    const Sexp& bo = s.items[2];
    if (!bo.is_list() || bo.items.empty() || !bo.items[0].is_symbol("back-off"))
      return std::unexpected(parse_error(bo.line, "expected (back-off …)"));
    auto opts = options(bo, 1, {":match-limit", ":ban-length"}, {});
    if (!opts) return std::unexpected(opts.error());
    std::optional<uint64_t> ml, bl;
    if (auto* v = opts->get(":match-limit")) {
      auto n = count(*v, ":match-limit");
      if (!n) return std::unexpected(n.error());
      ml = *n;
    }
    if (auto* v = opts->get(":ban-length")) {
      auto n = count(*v, ":ban-length");
      if (!n) return std::unexpected(n.error());
      bl = *n;
    }
    return sched_let_back_off(*name, ml, bl);
  }
  return std::unexpected(parse_error(s.line, "unknown schedule " + head));
}

Result<Command> to_command(const Sexp& s) {
  if (!s.is_list() || s.items.empty() || s.items[0].kind != Sexp::Kind::Symbol) {
    auto e = to_expr(s);
    if (!e) return std::unexpected(e.error());
    return cmd_action(action_expr(std::move(*e)));
  }
  const std::string& head = s.items[0].text;
  const size_t n = s.items.size();
  auto need = [&](size_t min) -> Result<bool> {
    if (n < min) return std::unexpected(parse_error(s.line, head + ": too few items"));
    return true;
  };
  if (head == "sort") {
    if (n != 2 && n != 3) return std::unexpected(parse_error(s.line, "sort takes a name and an optional container"));
    auto name = symbol(s.items[1], "a sort name");
    if (!name) return std::unexpected(name.error());
    if (n == 2) return cmd_sort(*name);
    const Sexp& c = s.items[2];
    if (!c.is_list() || c.items.size() != 2)
      return std::unexpected(parse_error(c.line, "expected (Vec Sort) or (Set Sort)"));
    auto kind = symbol(c.items[0], "a container");
    if (!kind) return std::unexpected(kind.error());
    auto elem = symbol(c.items[1], "an element sort");
    if (!elem) return std::unexpected(elem.error());
    return cmd_container_sort(*name, *kind, *elem);
  }
  if (head == "datatype") {
    if (auto r = need(2); !r) return std::unexpected(r.error());
    auto name = symbol(s.items[1], "a sort name");
    if (!name) return std::unexpected(name.error());
    std::vector<Variant> variants;
    for (size_t i = 2; i < n; ++i) {
      const Sexp& v = s.items[i];
      if (!v.is_list() || v.items.empty())
        return std::unexpected(parse_error(v.line, "expected a constructor (Name sorts…)"));
      Variant var;
      auto vn = symbol(v.items[0], "a constructor name");
      if (!vn) return std::unexpected(vn.error());
      var.name = *vn;
      size_t j = 1;
      for (; j < v.items.size(); ++j) {
        if (v.items[j].kind == Sexp::Kind::Symbol && v.items[j].text[0] == ':') break;
        auto in = symbol(v.items[j], "an input sort");
        if (!in) return std::unexpected(in.error());
        var.inputs.push_back(*in);
      }
      auto opts = options(v, j, {":cost"}, {":unextractable"});
      if (!opts) return std::unexpected(opts.error());
      if (auto* c = opts->get(":cost")) {
        auto k = count(*c, ":cost");
        if (!k) return std::unexpected(k.error());
        var.cost = static_cast<int64_t>(*k);
      }
      var.unextractable = opts->has_flag(":unextractable");
      variants.push_back(std::move(var));
    }
    return cmd_datatype(*name, std::move(variants));
  }
  if (head == "constructor" || head == "function") {
    if (auto r = need(4); !r) return std::unexpected(r.error());
    auto name = symbol(s.items[1], "a name");
    if (!name) return std::unexpected(name.error());
    auto ins = symbols(s.items[2], "input sorts");
    if (!ins) return std::unexpected(ins.error());
    auto out = symbol(s.items[3], "an output sort");
    if (!out) return std::unexpected(out.error());
    if (head == "constructor") {
      auto opts = options(s, 4, {":cost"}, {":unextractable"});
      if (!opts) return std::unexpected(opts.error());
      std::optional<int64_t> cost;
      if (auto* c = opts->get(":cost")) {
        auto k = count(*c, ":cost");
        if (!k) return std::unexpected(k.error());
        cost = static_cast<int64_t>(*k);
      }
      return cmd_constructor(*name, *ins, *out, cost, opts->has_flag(":unextractable"));
    }
    auto opts = options(s, 4, {":merge"}, {":no-merge"});
    if (!opts) return std::unexpected(opts.error());
    std::optional<Expr> merge;
    if (auto* m = opts->get(":merge")) {
      auto e = to_expr(*m);
      if (!e) return std::unexpected(e.error());
      merge = std::move(*e);
    }
    return cmd_function(*name, *ins, *out, std::move(merge));
  }
  if (head == "relation") {
    if (n != 3) return std::unexpected(parse_error(s.line, "relation takes a name and input sorts"));
    auto name = symbol(s.items[1], "a name");
    if (!name) return std::unexpected(name.error());
    auto ins = symbols(s.items[2], "input sorts");
    if (!ins) return std::unexpected(ins.error());
    return cmd_relation(*name, *ins);
  }
  if (head == "ruleset") {
    if (n != 2) return std::unexpected(parse_error(s.line, "ruleset takes a name"));
    auto name = symbol(s.items[1], "a rule set name");
    if (!name) return std::unexpected(name.error());
    return cmd_ruleset(*name);
  }
  if (head == "rule") {
    if (auto r = need(3); !r) return std::unexpected(r.error());
    auto body = to_facts(s.items[1]);
    if (!body) return std::unexpected(body.error());
    if (!s.items[2].is_list()) return std::unexpected(parse_error(s.line, "expected a list of actions"));
    std::vector<Action> head_actions;
    for (const Sexp& a : s.items[2].items) {
      auto act = to_action(a);
      if (!act) return std::unexpected(act.error());
      head_actions.push_back(std::move(*act));
    }
    auto opts = options(s, 3, {":ruleset", ":name"}, {});
    if (!opts) return std::unexpected(opts.error());
    std::string ruleset, name;
    if (auto* r = opts->get(":ruleset")) {
      auto v = symbol(*r, "a rule set name");
      if (!v) return std::unexpected(v.error());
      ruleset = *v;
    }
    if (auto* nm = opts->get(":name")) {
      if (nm->kind != Sexp::Kind::String && nm->kind != Sexp::Kind::Symbol)
        return std::unexpected(parse_error(nm->line, "expected a rule name"));
      name = nm->text;
    }
    return cmd_rule(name, ruleset, std::move(*body), std::move(head_actions));
  }
  if (head == "rewrite" || head == "birewrite") {
    if (auto r = need(3); !r) return std::unexpected(r.error());
    auto l = to_expr(s.items[1]);
    if (!l) return std::unexpected(l.error());
    auto r = to_expr(s.items[2]);
    if (!r) return std::unexpected(r.error());
    auto opts = options(s, 3, {":when", ":ruleset", ":name"}, {":subsume"});
    if (!opts) return std::unexpected(opts.error());
    std::vector<Fact> conds;
    if (auto* w = opts->get(":when")) {
      auto f = to_facts(*w);
      if (!f) return std::unexpected(f.error());
      conds = std::move(*f);
    }
    std::string ruleset;
    if (auto* rs = opts->get(":ruleset")) {
      auto v = symbol(*rs, "a rule set name");
      if (!v) return std::unexpected(v.error());
      ruleset = *v;
    }
    Command c = head == "rewrite"
                    ? cmd_rewrite(ruleset, std::move(*l), std::move(*r), std::move(conds),
                                  opts->has_flag(":subsume"))
                    : cmd_birewrite(ruleset, std::move(*l), std::move(*r), std::move(conds));
    if (head == "birewrite" && opts->has_flag(":subsume"))
      return std::unexpected(parse_error(s.line, "birewrite takes no :subsume"));
    if (auto* nm = opts->get(":name")) c.name = nm->text;
    return c;
  }
  if (head == "run") {
    // (run N), (run R N), each optionally followed by :until facts.
    size_t i = 1;
    std::string ruleset;
    if (i < n && s.items[i].kind == Sexp::Kind::Symbol && s.items[i].text[0] != ':')
      ruleset = s.items[i++].text;
    if (i >= n) return std::unexpected(parse_error(s.line, "run needs an iteration count"));
    auto k = count(s.items[i++], "run");
    if (!k) return std::unexpected(k.error());
    std::vector<Fact> until;
    if (i < n) {
      if (!s.items[i].is_symbol(":until"))
        return std::unexpected(parse_error(s.items[i].line, "unexpected item in run"));
      auto u = until_facts(s, i + 1);
      if (!u) return std::unexpected(u.error());
      until = std::move(*u);
    }
    return cmd_run_schedule({sched_repeat(*k, sched_run(ruleset, std::move(until)))});
  }
  if (head == "run-schedule") {
    auto c = to_schedules(s, 1);
    if (!c) return std::unexpected(c.error());
    return cmd_run_schedule(std::move(*c));
  }
  if (head == "check") {
    auto f = until_facts(s, 1);
    if (!f) return std::unexpected(f.error());
    return cmd_check(std::move(*f));
  }
  if (head == "fail") {
    if (n != 2) return std::unexpected(parse_error(s.line, "fail takes one command"));
    auto inner = to_command(s.items[1]);
    if (!inner) return inner;
    return cmd_fail(std::move(*inner));
  }
  if (head == "extract") {
    if (n != 2 && n != 3) return std::unexpected(parse_error(s.line, "extract takes an expression"));
    auto e = to_expr(s.items[1]);
    if (!e) return std::unexpected(e.error());
    Command c = cmd_extract(std::move(*e));
    if (n == 3) {
      auto k = count(s.items[2], "extract");
      if (!k) return std::unexpected(k.error());
      c.limit = *k;
    }
    return c;
  }
  if (head == "print-function") {
    if (n != 2 && n != 3) return std::unexpected(parse_error(s.line, "print-function takes a name and a count"));
    auto name = symbol(s.items[1], "a function name");
    if (!name) return std::unexpected(name.error());
    std::optional<uint64_t> limit;
    if (n == 3) {
      auto k = count(s.items[2], "print-function");
      if (!k) return std::unexpected(k.error());
      limit = *k;
    }
    return cmd_print_function(*name, limit);
  }
  if (head == "set-run-limits") {
    auto opts = options(s, 1, {":iterations", ":rows", ":matches", ":memory", ":output"}, {});
    if (!opts) return std::unexpected(opts.error());
    Command c;
    c.kind = Command::Kind::SetRunLimits;
    const std::pair<const char*, std::optional<uint64_t> Command::*> fields[] = {
        {":iterations", &Command::limit},       {":rows", &Command::row_limit},
        {":matches", &Command::match_limit},    {":memory", &Command::memory_limit},
        {":output", &Command::output_limit}};
    for (auto [key, field] : fields) {
      if (auto* v = opts->get(key)) {
        auto k = count(*v, key);
        if (!k) return std::unexpected(k.error());
        c.*field = *k;
      }
    }
    return c;
  }
  auto form = to_action_form(s);
  if (!form) return std::unexpected(form.error());
  if (*form) return cmd_action(std::move(**form));
  auto e = to_expr(s);
  if (!e) return std::unexpected(e.error());
  return cmd_action(action_expr(std::move(*e)));
}

}  // namespace

std::expected<std::vector<Command>, Error> parse_program(std::string_view text) {
  auto sexps = Lexer(text).read_all();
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
  auto sexps = Lexer(text).read_all();
  if (!sexps) return std::unexpected(sexps.error());
  if (sexps->size() != 1) return std::unexpected(parse_error(1, "expected exactly one expression"));
  return to_expr((*sexps)[0]);
}

}  // namespace eqsat
