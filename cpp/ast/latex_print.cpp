#include "ast/latex_print.h"

#include <vector>

namespace bq::ast {

namespace {

// A piece of output still to write: a fixed text, a node or an argument.
struct LatexPiece {
  std::string_view text;
  const LatexNode* node = nullptr;
  const LatexArg* arg = nullptr;
};

std::string_view latex_replacement(char c) {
  switch (c) {
    case '#': return "\\#";
    case '$': return "\\$";
    case '%': return "\\%";
    case '&': return "\\&";
    case '\\': return "\\textbackslash{}";
    case '^': return "\\^{}";
    case '_': return "\\_{}";
    case '{': return "\\{";
    case '}': return "\\}";
    case '~': return "\\~{}";
    default: return {};
  }
}

bool needs_escape(std::string_view text) {
  for (char c : text)
    if (!latex_replacement(c).empty()) return true;
  return false;
}

class LatexPrinter {
 public:
  explicit LatexPrinter(support::TextSink& sink) : sink_(sink) {}

  bool run(LatexPiece first) {
    todo_.push_back(first);
    while (!todo_.empty()) {
      LatexPiece piece = todo_.back();
      todo_.pop_back();
      bool ok = piece.node ? node(*piece.node) : piece.arg ? arg(*piece.arg) : write(piece.text);
      if (!ok) return false;
    }
    return true;
  }

 private:
  bool write(std::string_view text) { return text.empty() || sink_.write(text); }
  // Pieces are pushed in reverse, so the first pushed is written last.
  void later(std::string_view text) { todo_.push_back({text}); }
  void later(const LatexNode& n) { todo_.push_back({{}, &n}); }
  void later(const LatexArg& a) { todo_.push_back({{}, nullptr, &a}); }
  void later_args(const std::vector<LatexArg>& args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) later(*it);
  }

  bool arg(const LatexArg& a) {
    const bool fixed = a.kind == LatexArg::Kind::FixArg;
    for (auto it = a.nodes.rbegin(); it != a.nodes.rend(); ++it) {
      later(fixed ? "}" : "]");
      later(**it);
      later(fixed ? "{" : "[");
    }
    return true;
  }

  bool node(const LatexNode& n) {
    using N = LatexNode;
    return std::visit(
        [&](const auto& v) -> bool {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, N::Raw>) {
            return write(v.text);
          } else if constexpr (std::is_same_v<V, N::Text>) {
            return needs_escape(v.text) ? write(latex_escape(v.text)) : write(v.text);
          } else if constexpr (std::is_same_v<V, N::Command>) {
            if (v.args.empty()) later(" ");
            later_args(v.args);
            later(v.name);
            later("\\");
          } else if constexpr (std::is_same_v<V, N::Environment>) {
            later("}\n");
            later(v.name);
            later("\\end{");
            later(*v.body);
            later("\n");
            later_args(v.args);
            later("}");
            later(v.name);
            later("\\begin{");
          } else if constexpr (std::is_same_v<V, N::Group>) {
            wrapped("{", *v.node, "}");
          } else if constexpr (std::is_same_v<V, N::Math>) {
            wrapped("$", *v.node, "$");
          } else if constexpr (std::is_same_v<V, N::DisplayMath>) {
            wrapped("$$", *v.node, "$$");
          } else if constexpr (std::is_same_v<V, N::Superscript>) {
            wrapped("}^{", *v.script, "}");
            wrapped("{", *v.base, "");
          } else if constexpr (std::is_same_v<V, N::Subscript>) {
            wrapped("}_{", *v.script, "}");
            wrapped("{", *v.base, "");
          } else if constexpr (std::is_same_v<V, N::Concat>) {
            for (auto it = v.nodes.rbegin(); it != v.nodes.rend(); ++it) later(**it);
          } else {
            static_assert(std::is_same_v<V, N::LineBreak>);
            return write("\\\\");
          }
          return true;
        },
        n.node);
  }

  void wrapped(std::string_view open, const LatexNode& inner, std::string_view close) {
    later(close);
    later(inner);
    later(open);
  }

  support::TextSink& sink_;
  std::vector<LatexPiece> todo_;
};

}  // namespace

bool fmt_latex_node(const LatexNode& node, support::TextSink& sink) {
  return LatexPrinter(sink).run({{}, &node});
}

bool fmt_latex_arg(const LatexArg& arg, support::TextSink& sink) {
  return LatexPrinter(sink).run({{}, nullptr, &arg});
}

std::string latex_node_text(const LatexNode& node) {
  std::string out;
  support::StringSink sink(out);
  fmt_latex_node(node, sink);
  return out;
}

std::string latex_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    std::string_view replacement = latex_replacement(c);
    if (replacement.empty())
      out.push_back(c);
    else
      out.append(replacement);
  }
  return out;
}

std::string latex_escape_owned(std::string text) {
  if (!needs_escape(text)) return text;
  return latex_escape(text);
}

}  // namespace bq::ast
