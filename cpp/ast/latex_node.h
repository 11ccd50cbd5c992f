// The LaTeX document tree, as data. Renderers build it; one printer turns it into text.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ast/rc.h"

namespace bq::ast {

struct LatexNode;
using LatexRef = Rc<LatexNode>;

// An argument of a command or environment.
struct LatexArg {
  enum class Kind : std::uint8_t { OptArg = 0, MOptArg = 1, FixArg = 2 };
  Kind kind = Kind::FixArg;
  std::vector<LatexRef> nodes;  // exactly one for OptArg and FixArg

  friend bool operator==(const LatexArg&, const LatexArg&) = default;
};

struct LatexNode {
  struct Raw {
    std::string text;
    bool operator==(const Raw&) const = default;
  };
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Command {
    std::string name;
    std::vector<LatexArg> args;
    bool operator==(const Command&) const = default;
  };
  struct Environment {
    std::string name;
    std::vector<LatexArg> args;
    LatexRef body;
    bool operator==(const Environment&) const = default;
  };
  struct Group {
    LatexRef node;
    bool operator==(const Group&) const = default;
  };
  struct Math {
    LatexRef node;
    bool operator==(const Math&) const = default;
  };
  struct DisplayMath {
    LatexRef node;
    bool operator==(const DisplayMath&) const = default;
  };
  struct Superscript {
    LatexRef base;
    LatexRef script;
    bool operator==(const Superscript&) const = default;
  };
  struct Subscript {
    LatexRef base;
    LatexRef script;
    bool operator==(const Subscript&) const = default;
  };
  struct Concat {
    std::vector<LatexRef> nodes;
    bool operator==(const Concat&) const = default;
  };
  struct LineBreak {
    bool operator==(const LineBreak&) const = default;
  };

  using Variant = std::variant<Raw, Text, Command, Environment, Group, Math, DisplayMath,
                               Superscript, Subscript, Concat, LineBreak>;
  Variant node;

  friend bool operator==(const LatexNode&, const LatexNode&) = default;
};

std::size_t hash_value(const LatexNode& node);

}  // namespace bq::ast
