// The LaTeX document tree, as data. Renderers build it; one printer turns it into text.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ast/rc.h"

namespace bq::ast {

struct LatexNode;
using LatexRef = Rc<LatexNode>;

// An argument of a command or environment.
struct LatexArg {
  enum class Kind : std::uint8_t { FixArg = 0, OptArg = 1, MOptArg = 2 };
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

  LatexNode() = default;
  template <class A>
  requires(std::is_same_v<std::remove_cvref_t<A>, Raw> ||
           std::is_same_v<std::remove_cvref_t<A>, Text> ||
           std::is_same_v<std::remove_cvref_t<A>, Command> ||
           std::is_same_v<std::remove_cvref_t<A>, Environment> ||
           std::is_same_v<std::remove_cvref_t<A>, Group> ||
           std::is_same_v<std::remove_cvref_t<A>, Math> ||
           std::is_same_v<std::remove_cvref_t<A>, DisplayMath> ||
           std::is_same_v<std::remove_cvref_t<A>, Superscript> ||
           std::is_same_v<std::remove_cvref_t<A>, Subscript> ||
           std::is_same_v<std::remove_cvref_t<A>, Concat> ||
           std::is_same_v<std::remove_cvref_t<A>, LineBreak>) LatexNode(A&& alternative)
      : node(std::forward<A>(alternative)) {}  // NOLINT: implicit
  LatexNode(const LatexNode&) = default;       // shares the children
  LatexNode(LatexNode&&) noexcept = default;
  LatexNode& operator=(const LatexNode&) = default;
  LatexNode& operator=(LatexNode&&) noexcept = default;
  // Releases the children it solely owns through a work list (latex_node.cpp): a document
  // rendered from a very deep expression is as deep.
  ~LatexNode();

  // Compares through a work list (latex_node.cpp), for the same reason.
  friend bool operator==(const LatexNode& a, const LatexNode& b);
};

std::size_t hash_value(const LatexNode& node);

}  // namespace bq::ast
