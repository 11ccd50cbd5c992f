// The build's yardstick: a fixed translation unit of the kind this project compiles (sum types
// visited by lambdas, containers of them, templates instantiated over a few element types,
// error results), compiled with the project's flags to tell how fast this machine compiles.
// It is never edited: its CPU on the reference machine is written beside it (reference_seconds),
// and a change to it would change every figure measured against it.
#include <algorithm>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace yardstick {

struct Number {
  double value = 0;
};
struct Name {
  std::string text;
};
// Declared ahead because sums, products, powers and calls hold pointers to nodes while a node
// holds them by value; a shared_ptr may name a type that is still incomplete.
struct Node;
using NodePtr = std::shared_ptr<const Node>;
struct Sum {
  std::vector<NodePtr> terms;
};
struct Product {
  NodePtr left, right;
};
struct Power {
  NodePtr base;
  int exponent = 1;
};
struct Call {
  std::string function;
  std::vector<NodePtr> arguments;
};
struct Node {
  std::variant<Number, Name, Sum, Product, Power, Call> kind;
};

// Joins several lambdas into one callable: it inherits from each and brings their call operators
// into one overload set, so std::visit picks the lambda by the alternative's type.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the template arguments be deduced from the lambdas in braces, whose types cannot be written
// out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Accepts any of the node kinds and wraps it in an immutable shared node, so one subtree can stand
// in several places, as x and y do in main.
NodePtr make(auto kind) { return std::make_shared<const Node>(Node{std::move(kind)}); }

enum class Fault { UnknownName, UnknownFunction, DomainError };

// The detail is the name that was not found, or a message for a domain error.
struct Error {
  Fault fault;
  std::string detail;
};
template <class T>
using Result = std::expected<T, Error>;

class Scope {
 public:
  // Binding a name again replaces its value.
  void bind(std::string name, double value) { values_.insert_or_assign(std::move(name), value); }
  // An empty optional keeps an unbound name apart from one bound to 0. The key is built as a
  // string because the map's default hash takes no string_view.
  std::optional<double> find(std::string_view name) const {
    auto found = values_.find(std::string(name));
    if (found == values_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::unordered_map<std::string, double> values_;
};

using Function = std::function<Result<double>(std::span<const double>)>;

// The table is built on the first call and lives until the program ends, so the reference and
// iterators into it stay valid between calls.
const std::map<std::string, Function, std::less<>>& functions() {
  static const std::map<std::string, Function, std::less<>> table{
      {"max",
       [](std::span<const double> xs) -> Result<double> {
         // The test must come first: on an empty range max_element returns the end iterator, which
         // may not be dereferenced.
         if (xs.empty()) return std::unexpected(Error{Fault::DomainError, "max of nothing"});
         return *std::max_element(xs.begin(), xs.end());
       }},
      {"min",
       [](std::span<const double> xs) -> Result<double> {
         if (xs.empty()) return std::unexpected(Error{Fault::DomainError, "min of nothing"});
         return *std::min_element(xs.begin(), xs.end());
       }},
      {"mean",
       [](std::span<const double> xs) -> Result<double> {
         // Without this test an empty list would divide 0.0 by 0 and give a NaN instead of an
         // error.
         if (xs.empty()) return std::unexpected(Error{Fault::DomainError, "mean of nothing"});
         return std::accumulate(xs.begin(), xs.end(), 0.0) / static_cast<double>(xs.size());
       }},
  };
  return table;
}

// Declared ahead because evaluate and evaluate_all call each other.
Result<double> evaluate(const Node& node, const Scope& scope);

// Keeps the order of the nodes and stops at the first failure, so later nodes are not evaluated
// and the values gathered so far are dropped.
Result<std::vector<double>> evaluate_all(const std::vector<NodePtr>& nodes, const Scope& scope) {
  std::vector<double> values;
  values.reserve(nodes.size());
  for (const NodePtr& node : nodes) {
    auto value = evaluate(*node, scope);
    if (!value) return std::unexpected(std::move(value.error()));
    values.push_back(*value);
  }
  return values;
}

// Each lambda states its return type because std::visit needs the same type from all of them, and
// a bare double or std::unexpected would not match.
Result<double> evaluate(const Node& node, const Scope& scope) {
  return std::visit(Overloaded{
                        [](const Number& n) -> Result<double> { return n.value; },
                        [&](const Name& n) -> Result<double> {
                          if (auto value = scope.find(n.text)) return *value;
                          return std::unexpected(Error{Fault::UnknownName, n.text});
                        },
                        [&](const Sum& s) -> Result<double> {
                          auto values = evaluate_all(s.terms, scope);
                          if (!values) return std::unexpected(std::move(values.error()));
                          // The start value 0.0 makes the sum run in double; an integer 0 would
                          // truncate at each step. An empty sum gives 0.
                          return std::accumulate(values->begin(), values->end(), 0.0);
                        },
                        [&](const Product& p) -> Result<double> {
                          auto left = evaluate(*p.left, scope);
                          // A failing left factor is returned before the right one is evaluated,
                          // so its error is the one reported.
                          if (!left) return left;
                          auto right = evaluate(*p.right, scope);
                          if (!right) return right;
                          return *left * *right;
                        },
                        [&](const Power& p) -> Result<double> {
                          auto base = evaluate(*p.base, scope);
                          if (!base) return base;
                          double result = 1;
                          // Multiplies exponent times, so base 1.5 with exponent 2 gives 2.25; an
                          // exponent of zero or less leaves the result at 1.
                          for (int k = 0; k < p.exponent; ++k) result *= *base;
                          return result;
                        },
                        [&](const Call& c) -> Result<double> {
                          auto found = functions().find(c.function);
                          // The function is looked up before its arguments are evaluated, so an
                          // unknown function is reported even when an argument would fail too.
                          if (found == functions().end())
                            return std::unexpected(Error{Fault::UnknownFunction, c.function});
                          auto values = evaluate_all(c.arguments, scope);
                          if (!values) return std::unexpected(std::move(values.error()));
                          return found->second(*values);
                        },
                    },
                    node.kind);
}

// Appends to the caller's string and never clears it, which lets the recursion write the whole
// tree into one buffer.
void print(const Node& node, std::string& out) {
  std::visit(Overloaded{
                 [&](const Number& n) { out += std::to_string(n.value); },
                 [&](const Name& n) { out += n.text; },
                 [&](const Sum& s) {
                   out += '(';
                   for (std::size_t k = 0; k < s.terms.size(); ++k) {
                     // The separator goes before each term but the first, so one term prints
                     // without a plus sign.
                     if (k != 0) out += " + ";
                     print(*s.terms[k], out);
                   }
                   out += ')';
                 },
                 [&](const Product& p) {
                   print(*p.left, out);
                   out += " * ";
                   print(*p.right, out);
                 },
                 [&](const Power& p) {
                   print(*p.base, out);
                   out += '^' + std::to_string(p.exponent);
                 },
                 [&](const Call& c) {
                   out += c.function + '(';
                   for (std::size_t k = 0; k < c.arguments.size(); ++k) {
                     if (k != 0) out += ", ";
                     print(*c.arguments[k], out);
                   }
                   out += ')';
                 },
             },
             node.kind);
}

// The names a tree reads, in order of first use, and how often each is read.
template <class Counter>
void count_names(const Node& node, Counter& counts, std::vector<std::string>& order) {
  std::visit(Overloaded{
                 [](const Number&) {},
                 [&](const Name& n) {
                   // The subscript creates a missing count at 0 and the increment yields the old
                   // value, so a name enters the order list only on its first read.
                   if (counts[n.text]++ == 0) order.push_back(n.text);
                 },
                 [&](const Sum& s) {
                   for (const NodePtr& term : s.terms) count_names(*term, counts, order);
                 },
                 [&](const Product& p) {
                   count_names(*p.left, counts, order);
                   count_names(*p.right, counts, order);
                 },
                 [&](const Power& p) { count_names(*p.base, counts, order); },
                 [&](const Call& c) {
                   for (const NodePtr& argument : c.arguments)
                     count_names(*argument, counts, order);
                 },
             },
             node.kind);
}

// Key and Value must be given by the caller; only the table's type is deduced.
template <class Key, class Value>
std::vector<std::pair<Key, Value>> sorted_by_value(const auto& table) {
  // The entries are copied out because a map cannot be reordered by value and its keys are const.
  std::vector<std::pair<Key, Value>> entries(table.begin(), table.end());
  // Largest value first; entries with equal values keep the order in which the table listed them.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return entries;
}

}  // namespace yardstick

int main(int argc, char** argv) {
  using namespace yardstick;
  NodePtr x = make(Name{"x"}), y = make(Name{"y"});
  // Run without arguments, argc is 1, so x is 1.5, y is 1 and the exponent is 2: 1.5 + 2.25 + 2.5
  // + 1.25 makes 7.5.
  NodePtr tree = make(Sum{{make(Product{x, y}), make(Power{x, argc + 1}),
                           make(Call{"max", {x, y, make(Number{2.5})}}),
                           make(Call{"mean", {x, make(Number{1})}})}});
  Scope scope;
  scope.bind("x", 1.5);
  scope.bind("y", argc);
  std::string text;
  print(*tree, text);
  std::unordered_map<std::string, int> counts;
  std::vector<std::string> order;
  count_names(*tree, counts, order);
  // The tree reads x four times and y twice, so x ranks first.
  auto ranked = sorted_by_value<std::string, int>(counts);

  auto value = evaluate(*tree, scope);
  // Every result enters the figure that decides the exit status; a failed evaluation counts as -1.
  const double sum =
      (value ? *value : -1) + static_cast<double>(ranked.size() + order.size() + text.size());
  return sum > 0 ? 0 : 1;
}
