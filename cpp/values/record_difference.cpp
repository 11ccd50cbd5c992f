#include "values/record_difference.h"

#include <algorithm>
#include <cmath>

#include "numbers/number_arithmetic.h"
#include "values/function_to_ommx_steps.h"
#include "values/sum_chain.h"

namespace bq::values {

namespace {

using ommx::v1::LinearTerm;
using SumShape = FunctionRepr::SumTerm::Shape;

// One side as the conversion makes it: its kind, its constant (of a constant, or of a linear
// function) and its terms, stored in the shared list from `first` on.
struct Converted {
  DifferenceKind kind = DifferenceKind::Zero;
  double constant = 0.0;
  std::size_t first = 0;
  bool ascending = false;  // whether the terms' ids are known to ascend strictly
};

// A number as a coefficient: false when it is none (NaN or infinite).
bool coefficient_of(Number n, double& value) {
  value = n.to_f64();
  return std::isfinite(value);
}

// What accumulating `c` into a linear function's constant makes of it; false on overflow.
bool add_to_constant(double& constant, double c) {
  const double sum = constant + c;
  if (std::isinf(sum)) return false;
  constant = sum == 0.0 ? 0.0 : sum;
  return true;
}

// A lone record's function: a constant of 0 (below 2^-52 for a float) is the zero function, as
// is a product with such a constant; a variable and a product are linear.
bool convert_lone_record(const FunctionRepr::SumTerm& record, Converted& out, TermList& terms) {
  double c = 1.0;
  switch (record.shape) {
    case SumShape::Constant:
      if (detail::converts_to_zero(record.number)) return true;
      if (!coefficient_of(record.number, c)) return false;
      out.kind = DifferenceKind::Constant;
      out.constant = c;
      return true;
    case SumShape::ConstantTimesVar:
    case SumShape::VarTimesConstant:
      if (detail::converts_to_zero(record.number)) return true;
      if (!coefficient_of(record.number, c)) return false;
      [[fallthrough]];
    case SumShape::DecVar:
      out.kind = DifferenceKind::Linear;
      terms.push_back({record.index, c});
      return true;
    case SumShape::VarTimesVar:
    case SumShape::ConstantTimesVarTimesVar:
    case SumShape::VarTimesConstantTimesVar:
    case SumShape::VarTimesVarTimesConstant:
    case SumShape::Other:  // a product of two variables, or a tree: the general conversion
      break;
  }
  return false;
}

// A sum's function, as the direct build of sums makes it: constants added in order, terms of
// 0 left out; linear once a variable is met, else the constant or zero. The terms are written
// into room for `room` of them (as many as the records that are no constant), their order noted
// on the way.
bool convert_record_sum(std::span<const FunctionRepr::SumTerm> records, std::size_t room,
                        Converted& out, TermList& terms) {
  terms.resize(out.first + room);
  LinearTerm* const begin = terms.data() + out.first;
  LinearTerm* next = begin;
  bool ascending = true;
  for (const FunctionRepr::SumTerm& record : records) {
    double c = 1.0;
    switch (record.shape) {
      case SumShape::Constant:
        if (detail::converts_to_zero(record.number)) continue;
        if (!coefficient_of(record.number, c) || !add_to_constant(out.constant, c)) return false;
        continue;
      case SumShape::ConstantTimesVar:
      case SumShape::VarTimesConstant:
        if (detail::converts_to_zero(record.number)) continue;
        if (!coefficient_of(record.number, c)) return false;
        [[fallthrough]];
      case SumShape::DecVar:
        ascending = ascending && (next == begin || next[-1].id < record.index);
        *next++ = LinearTerm{record.index, c};
        continue;
      case SumShape::VarTimesVar:
      case SumShape::ConstantTimesVarTimesVar:
      case SumShape::VarTimesConstantTimesVar:
      case SumShape::VarTimesVarTimesConstant:
      case SumShape::Other:
        return false;
    }
  }
  terms.resize(out.first + static_cast<std::size_t>(next - begin));
  out.ascending = ascending;
  out.kind = next != begin
                 ? DifferenceKind::Linear
                 : (out.constant == 0.0 ? DifferenceKind::Zero : DifferenceKind::Constant);
  return true;
}

bool by_id(const LinearTerm& a, const LinearTerm& b) { return a.id < b.id; }

// The side's terms sorted by id, a variable's repeats merged as the conversion's term map merges
// them: its coefficients summed in the order of the records, a sum of exactly 0 left out. False
// when a sum overflows (the general conversion reports it).
bool sort_merged(TermList& terms, std::size_t first) {
  const auto begin = terms.begin() + static_cast<std::ptrdiff_t>(first);
  if (!std::is_sorted(begin, terms.end(), by_id)) std::stable_sort(begin, terms.end(), by_id);
  auto repeat = std::adjacent_find(
      begin, terms.end(), [](const LinearTerm& a, const LinearTerm& b) { return a.id == b.id; });
  if (repeat == terms.end()) return true;
  auto out = repeat;
  for (auto it = repeat; it != terms.end();) {
    LinearTerm merged = *it;
    for (++it; it != terms.end() && it->id == merged.id; ++it) {
      merged.coefficient += it->coefficient;
      if (std::isinf(merged.coefficient)) return false;
    }
    if (merged.coefficient != 0.0) *out++ = merged;
  }
  terms.erase(out, terms.end());
  return true;
}

// Room for a sum's terms, at most one for each record that is no constant: a family's list is
// sized for its instances' terms, and counting its constants too would move the whole list to
// twice the room for its last instance (`a sum == 1`). It grows by doubling: the list holds many
// sides one after the other.
std::size_t make_room(std::span<const FunctionRepr::SumTerm> records, TermList& terms) {
  std::size_t room = records.size();
  if (terms.size() + room > terms.capacity()) {
    room = static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(),
        [](const FunctionRepr::SumTerm& record) { return record.shape != SumShape::Constant; }));
    if (const std::size_t wanted = terms.size() + room; wanted > terms.capacity())
      terms.reserve(std::max(wanted, 2 * terms.capacity()));
  }
  return room;
}

// The side by reference: a copy of it loads its `lone` flag wider than the caller stored it.
bool convert_side(const RecordSide& side, Converted& out, TermList& terms) {
  out.first = terms.size();
  if (side.lone) return convert_lone_record(side.records.front(), out, terms);
  if (!convert_record_sum(side.records, make_room(side.records, terms), out, terms)) return false;
  return out.ascending || sort_merged(terms, out.first);
}

// Both sides lone constants: their difference in number arithmetic (exact for integers),
// converted as a constant.
std::optional<RecordDifference> constant_difference(Number a, Number b) {
  const std::optional<Number> difference =
      numbers::number_binary_op(ast::BinaryNumericOp::Sub, a, b);
  if (!difference) return std::nullopt;
  if (detail::converts_to_zero(*difference)) return RecordDifference{};
  double c = 0.0;
  if (!coefficient_of(*difference, c)) return std::nullopt;
  return RecordDifference{DifferenceKind::Constant, c};
}

// `f + negated g`, as the function algebra adds them, into `out` (left empty when the general
// conversion must decide). An out parameter: the difference is built where it is returned.
void add_negated(const Converted& f, Converted g, TermList& terms,
                 std::optional<RecordDifference>& out) {
  const auto g_terms = terms.begin() + static_cast<std::ptrdiff_t>(g.first);
  for (auto it = g_terms; it != terms.end(); ++it) it->coefficient = -it->coefficient;
  if (g.kind == DifferenceKind::Linear) g.constant = -g.constant + 0.0;
  if (g.kind == DifferenceKind::Constant) g.constant = -g.constant;

  if (g.kind == DifferenceKind::Zero) {
    out.emplace(f.kind, f.constant);
    return;
  }
  if (f.kind == DifferenceKind::Zero) {
    out.emplace(g.kind, g.constant);
    return;
  }
  if (f.kind == DifferenceKind::Constant && g.kind == DifferenceKind::Constant) {
    const double sum = f.constant + g.constant;
    if (sum == 0.0)
      out.emplace();
    else if (std::isfinite(sum))
      out.emplace(DifferenceKind::Constant, sum);
    return;
  }
  // Linear: g's terms merged into f's (no id shared), then g's constant added to f's.
  double constant = f.constant;
  const auto f_terms = terms.begin() + static_cast<std::ptrdiff_t>(f.first);
  if (g_terms != terms.end() && f_terms != g_terms) {
    if (g_terms[-1].id >= g_terms->id) {  // interleaved: merge, refusing a shared id
      std::inplace_merge(f_terms, g_terms, terms.end(), by_id);
      if (std::adjacent_find(f_terms, terms.end(), [](const LinearTerm& a, const LinearTerm& b) {
            return a.id == b.id;
          }) != terms.end())
        return;
    }
  }
  if (add_to_constant(constant, g.constant)) out.emplace(DifferenceKind::Linear, constant);
}

}  // namespace

std::optional<RecordSide> record_side(const FunctionRepr& f, FunctionRepr::SumTerm& scratch) {
  switch (f.kind()) {
    case FunctionRepr::Kind::DecVar:
      scratch = var_sum_term(f.dec_var_id());
      return RecordSide{std::span(&scratch, 1), true};
    case FunctionRepr::Kind::Constant:
      scratch = constant_sum_term(f.number());
      return RecordSide{std::span(&scratch, 1), true};
    case FunctionRepr::Kind::Sum: {
      const FunctionRepr::Sum& sum = f.sum_node();
      if (sum.others && !sum.others->empty()) return std::nullopt;
      return RecordSide{sum.terms, false};
    }
    case FunctionRepr::Kind::Unary:
    case FunctionRepr::Kind::NonAssocBinary:
    case FunctionRepr::Kind::AssocOp:
      break;
  }
  return std::nullopt;
}

namespace {

// The coefficient of a lone record of a variable: 1 for the variable, else its constant when
// that is a coefficient that is no 0; nothing otherwise.
std::optional<double> variable_coefficient(const FunctionRepr::SumTerm& record) {
  if (record.shape == SumShape::DecVar) return 1.0;
  if (record.shape != SumShape::ConstantTimesVar && record.shape != SumShape::VarTimesConstant)
    return std::nullopt;
  if (detail::converts_to_zero(record.number)) return std::nullopt;
  double c = 0.0;
  if (!coefficient_of(record.number, c)) return std::nullopt;
  return c;
}

// The two terms of a - b for a variable against another, ascending by id; false for records
// of other kinds.
bool variable_pair(const FunctionRepr::SumTerm& a, const FunctionRepr::SumTerm& b,
                   LinearTerm* out) {
  const std::optional<double> p = variable_coefficient(a);
  const std::optional<double> q = variable_coefficient(b);
  if (!p || !q || a.index == b.index) return false;
  if (a.index < b.index) {
    out[0] = {a.index, *p};
    out[1] = {b.index, -*q};
  } else {
    out[0] = {b.index, -*q};
    out[1] = {a.index, *p};
  }
  return true;
}

}  // namespace

std::size_t variable_differences(std::span<const FunctionRepr::SumTerm> minuends,
                                 std::span<const FunctionRepr::SumTerm> subtrahends,
                                 LinearTerm* out) {
  const std::size_t n = std::min(minuends.size(), subtrahends.size());
  std::size_t t = 0;
  for (; t < n; ++t, out += 2)
    if (!variable_pair(minuends[t], subtrahends[t], out)) break;
  return t;
}

std::size_t variable_constant_differences(std::span<const FunctionRepr::SumTerm> minuends,
                                          std::span<const FunctionRepr::SumTerm> subtrahends,
                                          LinearTerm* terms, double* constants) {
  const std::size_t n = std::min(minuends.size(), subtrahends.size());
  std::size_t t = 0;
  for (; t < n; ++t) {
    const FunctionRepr::SumTerm& a = minuends[t];
    const FunctionRepr::SumTerm& b = subtrahends[t];
    // The constant converts as a lone record does: 0 (a float below 2^-52 too) adds nothing.
    double c = 0.0;
    if (const std::optional<double> p = variable_coefficient(a);
        p && b.shape == SumShape::Constant) {
      if (!detail::converts_to_zero(b.number) && !coefficient_of(b.number, c)) break;
      terms[t] = {a.index, *p};
      constants[t] = c == 0.0 ? 0.0 : -c;
      continue;
    }
    const std::optional<double> q = variable_coefficient(b);
    if (!q || a.shape != SumShape::Constant) break;
    if (!detail::converts_to_zero(a.number) && !coefficient_of(a.number, c)) break;
    terms[t] = {b.index, -*q};
    constants[t] = c;
  }
  return t;
}

namespace {

// A sum's `per` records from `records` on, each a variable alone, their ids strictly ascending.
bool plain_variables(const FunctionRepr::SumTerm* records, std::size_t per) {
  bool plain = records[0].shape == SumShape::DecVar;
  for (std::size_t k = 1; k < per; ++k)
    plain =
        plain && records[k].shape == SumShape::DecVar && records[k - 1].index < records[k].index;
  return plain;
}

}  // namespace

bool plain_variable_sum(RecordSide side) {
  return !side.lone && !side.records.empty() &&
         plain_variables(side.records.data(), side.records.size());
}

std::size_t variable_sum_terms(std::span<const FunctionRepr::SumTerm> sums, std::size_t per,
                               double coefficient, LinearTerm* out) {
  if (per == 0) return 0;
  const std::size_t n = sums.size() / per;
  const FunctionRepr::SumTerm* records = sums.data();
  std::size_t t = 0;
  for (; t < n && plain_variables(records, per); ++t, records += per, out += per)
    for (std::size_t k = 0; k < per; ++k) out[k] = LinearTerm{records[k].index, coefficient};
  return t;
}

std::optional<RecordDifference> record_difference(RecordSide minuend, RecordSide subtrahend,
                                                  TermList& terms) {
  // One result returned from every path, built in place: a copy of it through the stack cost
  // a third of the call (its flag and kind stored as bytes, then loaded wider).
  std::optional<RecordDifference> result;
  if (minuend.lone && subtrahend.lone) {
    const FunctionRepr::SumTerm& a = minuend.records.front();
    const FunctionRepr::SumTerm& b = subtrahend.records.front();
    if (a.shape == SumShape::Constant && b.shape == SumShape::Constant) {
      result = constant_difference(a.number, b.number);
      return result;
    }
    // The most common constraint of all: one variable against another.
    LinearTerm pair[2];
    if (variable_pair(a, b, pair)) {
      terms.insert(terms.end(), pair, pair + 2);
      result.emplace(DifferenceKind::Linear, 0.0);
      return result;
    }
  }
  const std::size_t before = terms.size();
  Converted f, g;
  if (convert_side(minuend, f, terms) && convert_side(subtrahend, g, terms))
    add_negated(f, g, terms, result);
  if (!result) terms.resize(before);
  return result;
}

}  // namespace bq::values
