// Reading a function out: the ids it uses, its text form and its message form.
#include <algorithm>
#include <utility>

#include "support/float_text.h"
#include "ommx/function.h"
#include "ommx/function_terms.h"
#include "ommx/messages.h"
#include "support/huge_pages.h"
#include "support/interrupt.h"

namespace bq::ommx {
namespace {

using Kind = Function::Kind;

// Canonical monomial order: by degree, then by the ids.
bool monomial_less(const MonomialIds& a, const MonomialIds& b) {
  // Length decides before the ids do, so {9} comes before {1, 2}; the empty list of the constant
  // comes first of all.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

v1::Linear linear_message(const Linear& linear) {
  const auto terms = linear.terms();  // already sorted by id
  v1::Linear out;
  // Not resized: no pass that zeroes what is then overwritten.
  support::reserve_in_huge_pages(out.terms, terms.size());
  support::InterruptCountdown countdown;
  for (const auto& [id, c] : terms) {
    countdown.tick();
    out.terms.push_back({id, c});
  }
  out.constant = linear.constant();
  return out;
}

// The message of merged pairs (sorted by (row, column)) and a linear part.
v1::Quadratic quadratic_message(std::vector<std::pair<VariablePair, double>> pairs,
                                std::optional<PairIdFacts> id_facts, const Linear& linear) {
  v1::Quadratic message;
  message.terms = std::move(pairs);
  message.id_facts = id_facts;
  // Assigned when there are linear terms or a constant, so a quadratic with pairs and only a
  // constant still carries a linear message holding that constant.
  if (!linear.empty()) message.linear = linear_message(linear);
  return message;
}

}  // namespace

std::vector<VariableId> required_ids(const Function& f) {
  std::vector<VariableId> ids;
  auto add_linear = [&](const Linear& linear) {
    const auto terms = linear.terms();
    // For a quadratic the list already holds two ids per pair, so the room asked for must include
    // them.
    ids.reserve(ids.size() + terms.size());
    for (const auto& [id, c] : terms) ids.push_back(id);
  };
  switch (f.kind()) {
    case Kind::Zero:
    case Kind::Constant:
      break;
    case Kind::Linear:
      add_linear(f.as_linear());
      // The other kinds with terms break instead, because their ids can repeat or come out of
      // order and need the sort below.
      return ids;  // sorted by id, each once
    case Kind::Quadratic:
      for (const auto& [pair, c] : f.as_quadratic().pairs()) {
        ids.push_back(pair.low);
        ids.push_back(pair.high);
      }
      add_linear(f.as_quadratic().linear());
      break;
    case Kind::Polynomial:
      for (const auto& [monomial, c] : f.as_polynomial().terms())
        ids.insert(ids.end(), monomial.begin(), monomial.end());
      break;
  }
  std::sort(ids.begin(), ids.end());
  // unique drops only neighbouring repeats, so it depends on the sort before it. For x1*x2 + x1
  // the ids go from 1, 2, 1 to 1, 1, 2 and then to 1, 2.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::string to_string(const Function& f) {
  auto terms = detail::monomial_terms(f);
  // Higher degree first, ids ascending within a degree; the constant therefore comes last.
  std::sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) {
    if (a.first.size() != b.first.size()) return a.first.size() > b.first.size();
    return a.first < b.first;
  });
  if (terms.empty()) return "0";
  std::string out;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const auto& [ids, c] = terms[i];
    // The sign is written apart from the magnitude: as a bare leading minus on the first term, and
    // as the spaced operator between later ones. Coefficients -1, 0.5 and -4 on x1*x2, x0 and the
    // constant give "-x1*x2 + 0.5*x0 - 4".
    const bool negative = c < 0;
    if (i == 0) {
      if (negative) out += '-';
    } else {
      out += negative ? " - " : " + ";
    }
    const double magnitude = negative ? -c : c;
    // The constant is written before the test for 1 below, since it has no variable to stand for
    // it: x0 + 1 must keep its 1.
    if (ids.empty()) {
      out += support::plain_float_text(magnitude);
      continue;
    }
    if (magnitude != 1.0) out += support::plain_float_text(magnitude) + "*";
    // A repeated id is written once per occurrence, so {2, 2} reads x2*x2.
    for (std::size_t k = 0; k < ids.size(); ++k) {
      if (k > 0) out += '*';
      out += 'x';
      out += std::to_string(ids[k]);
    }
  }
  return out;
}

v1::Function to_message(const Function& f) {
  v1::Function out;
  switch (f.kind()) {
    case Kind::Zero:
      // Zero and a constant both become a plain number in the message. An emptied linear function
      // instead becomes a linear message without terms.
      out.value = 0.0;
      break;
    case Kind::Constant:
      out.value = f.as_constant().value();
      break;
    case Kind::Linear:
      out.value = linear_message(f.as_linear());
      break;
    case Kind::Quadratic: {
      const Quadratic& quadratic = f.as_quadratic();
      const auto pairs = quadratic.pairs();  // already sorted by (row, column)
      support::poll_interrupt();
      out.value = quadratic_message(std::vector(pairs.begin(), pairs.end()),
                                    quadratic.pair_id_facts(), quadratic.linear());
      break;
    }
    case Kind::Polynomial: {
      v1::Polynomial message;
      message.terms.reserve(f.as_polynomial().terms().size());
      for (const auto& [ids, c] : f.as_polynomial().terms()) message.terms.push_back({ids, c});
      // The map yields its monomials in hash order, so the sort is what makes the message
      // canonical. Its keys are distinct, so no ties are left to an unstable sort.
      std::sort(
          message.terms.begin(), message.terms.end(),
          [](const v1::Monomial& a, const v1::Monomial& b) { return monomial_less(a.ids, b.ids); });
      out.value = std::move(message);
      break;
    }
  }
  return out;
}

// Only a quadratic gains from being given away; the other kinds take the copying overload.
// Afterwards f is still a quadratic but has lost its pairs, so it must not be read as the same
// function.
v1::Function to_message(Function&& f) {
  auto* quadratic = std::get_if<Quadratic>(&f.value_);
  if (quadratic == nullptr) return to_message(std::as_const(f));
  v1::Function out;
  // Read in its own statement ahead of take_pairs(), which empties the pairs; as arguments of one
  // call the two could run in either order.
  std::optional<PairIdFacts> id_facts = quadratic->pair_id_facts();
  out.value = quadratic_message(quadratic->take_pairs(), id_facts, quadratic->linear());
  return out;
}

}  // namespace bq::ommx
