/*
 * Turns literals, expressions, facts, actions, schedules and commands into text by appending to
 * strings. Expressions are walked with an explicit stack, and facts and actions build on that walk
 * through the append overloads. Schedules and commands switch on their kind, read the fields which
 * that kind uses and leave out options that are unset. The public to_string functions for
 * expressions, facts and actions only wrap append with a fresh string.
 */
#include "eqsat/printer.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cmath>
#include <memory_resource>
#include <vector>

namespace eqsat {

std::string quote_string(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    // Where char is signed, a byte of 0x80 or more would be negative and pass the control test
    // below. As unsigned it goes to the output unchanged, which keeps UTF-8 text intact.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // Other control bytes become two hex digits, high half first: 0x1b gives \x1b from hex[1]
        // and hex[11].
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  // The shortest round-trip form of a double fits well within 64 bytes, so the error code of the
  // result is not examined.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string s(buf, res.ptr);
  // A whole number comes out without a point, so 1.0 is first "1" and then "1.0", which keeps it
  // distinct from the integer 1. A text with an exponent, such as 1e+30, is left alone.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

std::string to_string(const Literal& value) {
  struct Visitor {
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return float_text(v); }
    std::string operator()(const std::string& v) const { return quote_string(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(Unit) const { return "()"; }
  };
  // A new alternative in Literal needs an overload in Visitor, or this line does not compile.
  return std::visit(Visitor{}, value);
}

// Writes an expression with an explicit stack of open calls, so any depth prints. The first
// levels of the stack live in a buffer on the machine stack: shallow expressions (rule texts
// are printed for every unnamed rule) print without allocating.
static void append(std::string& out, const Expr& root) {
  std::array<std::byte, 512> buffer;
  std::pmr::monotonic_buffer_resource memory(buffer.data(), buffer.size());
  std::pmr::vector<std::pair<const Expr*, size_t>> open(&memory);  // a call and its next argument
  // Reserves half the buffer, 16 open calls where pointers and sizes take 8 bytes. Deeper nesting
  // makes the vector grow, and the arena turns to the heap once the buffer is used up.
  open.reserve(buffer.size() / sizeof(open[0]) / 2);
  const Expr* e = &root;
  for (;;) {
    // A non-null e is a node still to be written; null means the innermost open call goes on. For
    // (f x (g)) the steps write "(f", " ", "x", " ", "(g", ")" and ")".
    if (e) {
      switch (e->kind) {
        case Expr::Kind::Lit:
          out += to_string(e->lit);
          break;
        case Expr::Kind::Var:
          out += e->name;
          break;
        case Expr::Kind::Call:
          out += '(';
          out += e->name;
          open.emplace_back(e, 0);
          break;
      }
      e = nullptr;
    }
    // A root that is a literal or variable leaves the stack empty and ends here at once; a call
    // ends here after its closing parenthesis.
    if (open.empty()) return;
    auto& [call, next] = open.back();
    // Also true at once for a call without arguments, which prints as (g).
    if (next == call->args.size()) {
      out += ')';
      open.pop_back();
      continue;
    }
    out += ' ';
    // The position advances before the argument is visited, because pushing a nested call may move
    // the stack and invalidate the references call and next.
    e = &call->args[next++];
  }
}

std::string to_string(const Expr& e) {
  std::string out;
  append(out, e);
  return out;
}

// Facts and actions are written into one string (rules without a name are named by their
// text, so this runs for every such rule declared).
static void append(std::string& out, const Fact& f) {
  // A plain fact uses lhs alone; its rhs is a default expression and must not be printed.
  if (!f.is_eq) return append(out, f.lhs);
  out += "(= ";
  append(out, f.lhs);
  out += ' ';
  append(out, f.rhs);
  out += ')';
}

static void append(std::string& out, const Action& a) {
  // Indexed by the numeric value of Action::Kind, so the order here must follow the enum. Expr has
  // no head and returns before the lookup.
  static constexpr const char* kHeads[] = {"(let ", "(set ", "(union ", "(subsume ", "(delete "};
  if (a.kind == Action::Kind::Expr) return append(out, a.a);
  out += kHeads[static_cast<size_t>(a.kind)];
  if (a.kind == Action::Kind::Let) {
    out += a.name;
    out += ' ';
  }
  append(out, a.a);
  // Set and Union are the kinds with a second operand in b; for the others b holds nothing to
  // print.
  if (a.kind == Action::Kind::Set || a.kind == Action::Kind::Union) {
    out += ' ';
    append(out, a.b);
  }
  out += ')';
}

std::string to_string(const Fact& f) {
  std::string out;
  append(out, f);
  return out;
}

std::string to_string(const Action& a) {
  std::string out;
  append(out, a);
  return out;
}

static void append_facts(std::string& out, const std::vector<Fact>& facts) {
  out += '(';
  for (size_t i = 0; i < facts.size(); ++i) {
    if (i) out += ' ';
    append(out, facts[i]);
  }
  out += ')';
}

static std::string facts_text(const std::vector<Fact>& facts) {
  std::string out;
  append_facts(out, facts);
  return out;
}

static std::string until_text(const std::vector<Fact>& until) {
  std::string out;
  // An empty condition list adds nothing, not even the keyword, so callers can append the result
  // unconditionally.
  if (until.empty()) return out;
  out += " :until";
  for (const Fact& f : until) out.append(" ").append(to_string(f));
  return out;
}

std::string to_string(const Schedule& s) {
  switch (s.kind) {
    case Schedule::Kind::Run:
      // An empty ruleset name is left out together with its space, giving (run).
      return "(run" + (s.ruleset.empty() ? "" : " " + s.ruleset) + until_text(s.until) + ")";
    case Schedule::Kind::RunWith:
      return "(run-with " + s.scheduler + " " + s.ruleset + until_text(s.until) + ")";
    case Schedule::Kind::Seq: {
      std::string out = "(seq";
      for (const Schedule& c : s.children) out += " " + to_string(c);
      return out + ")";
    }
    case Schedule::Kind::Repeat:
    case Schedule::Kind::Saturate: {
      std::string out =
          s.kind == Schedule::Kind::Repeat ? "(repeat " + std::to_string(s.count) : "(saturate";
      for (const Schedule& c : s.children) out += " " + to_string(c);
      return out + ")";
    }
    case Schedule::Kind::LetScheduler: {
      std::string out = "(let-scheduler " + s.scheduler + " (back-off";
      // The options are tested for presence, so a limit of 0 is still printed. The two closing
      // parentheses below end back-off and let-scheduler.
      if (s.match_limit) out += " :match-limit " + std::to_string(*s.match_limit);
      if (s.ban_length) out += " :ban-length " + std::to_string(*s.ban_length);
      return out + "))";
    }
  }
  return {};
}

static std::string names_text(const std::vector<std::string>& names) {
  std::string out = "(";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ' ';
    out += names[i];
  }
  return out + ")";
}

std::string to_string(const Command& c) {
  using K = Command::Kind;
  switch (c.kind) {
    case K::Sort:
      // The container name decides the form: empty for a plain sort, otherwise a nested list with
      // the container and its element sort, taken from inputs[0].
      if (c.container.empty()) return "(sort " + c.name + ")";
      return "(sort " + c.name + " (" + c.container + (c.inputs.empty() ? "" : " " + c.inputs[0]) +
             "))";
    case K::Datatype: {
      std::string out = "(datatype " + c.name;
      for (const Variant& v : c.variants) {
        out += " (" + v.name;
        for (const std::string& in : v.inputs) out += " " + in;
        // Tests whether a cost was given, not its value, so a cost of 0 is printed.
        if (v.cost) out += " :cost " + std::to_string(*v.cost);
        if (v.unextractable) out += " :unextractable";
        out += ")";
      }
      return out + ")";
    }
    case K::Constructor: {
      std::string out = "(constructor " + c.name + " " + names_text(c.inputs) + " " + c.output;
      if (c.cost) out += " :cost " + std::to_string(*c.cost);
      if (c.unextractable) out += " :unextractable";
      return out + ")";
    }
    case K::Function: {
      std::string out = "(function " + c.name + " " + names_text(c.inputs) + " " + c.output;
      if (c.merge) out += " :merge " + to_string(*c.merge);
      return out + ")";
    }
    case K::Relation:
      return "(relation " + c.name + " " + names_text(c.inputs) + ")";
    case K::Ruleset:
      return "(ruleset " + c.name + ")";
    case K::Rule: {
      std::string out;
      // Rule texts are built in one string with room reserved up front, to spare the temporaries
      // that chained + would create.
      out.reserve(128);
      out += "(rule ";
      append_facts(out, c.facts);
      out += " (";
      for (size_t i = 0; i < c.actions.size(); ++i) {
        if (i) out += ' ';
        append(out, c.actions[i]);
      }
      out += ')';
      if (!c.ruleset.empty()) {
        out += " :ruleset ";
        out += c.ruleset;
      }
      if (!c.name.empty()) {
        // The name is quoted because it may hold spaces, parentheses or quotes, as when a rule is
        // named by its own text; the ruleset is written bare.
        out += " :name ";
        out += quote_string(c.name);
      }
      out += ')';
      return out;
    }
    case K::Rewrite:
    case K::Birewrite: {
      // The two kinds share one layout, so an option added here appears for both.
      std::string out = c.kind == K::Rewrite ? "(rewrite " : "(birewrite ";
      out += to_string(c.lhs) + " " + to_string(c.rhs);
      if (!c.facts.empty()) out += " :when " + facts_text(c.facts);
      if (c.subsume) out += " :subsume";
      if (!c.ruleset.empty()) out += " :ruleset " + c.ruleset;
      if (!c.name.empty()) out += " :name " + quote_string(c.name);
      return out + ")";
    }
    case K::Action:
      // An action command carries a single action, put there by cmd_action; further entries would
      // not be printed.
      return c.actions.empty() ? "()" : to_string(c.actions[0]);
    case K::RunSchedule: {
      std::string out = "(run-schedule";
      for (const Schedule& s : c.schedules) out += " " + to_string(s);
      return out + ")";
    }
    case K::Check: {
      std::string out = "(check";
      for (const Fact& f : c.facts) out += " " + to_string(f);
      return out + ")";
    }
    case K::Fail:
      // The wrapped command sits in a vector of at most one element and is printed by recursion.
      return "(fail" + (c.inner.empty() ? "" : " " + to_string(c.inner[0])) + ")";
    case K::Extract:
      return "(extract " + to_string(c.lhs) + (c.limit ? " " + std::to_string(*c.limit) : "") + ")";
    case K::PrintFunction:
      return "(print-function " + c.name + (c.limit ? " " + std::to_string(*c.limit) : "") + ")";
    case K::User: {
      std::string out = "(" + c.name;
      for (const Expr& a : c.args) out += " " + to_string(a);
      return out + ")";
    }
    // Here limit is the iteration bound, while for Extract and PrintFunction the same field prints
    // as a bare trailing number. With no limit set the text is (set-run-limits).
    case K::SetRunLimits: {
      std::string out = "(set-run-limits";
      if (c.limit) out += " :iterations " + std::to_string(*c.limit);
      if (c.row_limit) out += " :rows " + std::to_string(*c.row_limit);
      if (c.match_limit) out += " :matches " + std::to_string(*c.match_limit);
      if (c.memory_limit) out += " :memory " + std::to_string(*c.memory_limit);
      if (c.output_limit) out += " :output " + std::to_string(*c.output_limit);
      return out + ")";
    }
  }
  // Reached only by a kind that has no case above, which prints as empty text.
  return {};
}

}  // namespace eqsat
