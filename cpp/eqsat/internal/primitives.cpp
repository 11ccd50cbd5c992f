// Built-in primitives: arithmetic and comparisons of i64 and f64, booleans, != and the
// container operations of each declared Vec or Set sort.

#include <algorithm>
#include <cmath>
#include <limits>

#include "eqsat/internal/state.h"

namespace eqsat {
namespace {

using State = EGraph::State;
using Opt = std::optional<Val>;

// Booleans are held as Val 0 or 1, the form the boolean primitives below read back.
Val b(bool x) { return x ? 1 : 0; }
// A Val carries an i64 as its bit pattern, so ordering, division and right shift must go through
// this cast. Compared as unsigned bits, -1 would rank above 1.
int64_t i(Val v) { return static_cast<int64_t>(v); }
Val v(int64_t x) { return static_cast<Val>(x); }

// A body that returns an empty optional has no value for its arguments. In a query, Matcher::step
// then drops the current branch, so a partial function such as division acts as a filter and
// raises no error.
Primitive prim(std::string name, std::vector<SortId> inputs, SortId output,
               std::function<Opt(State&, const Val*, size_t)> body) {
  Primitive p;
  p.name = std::move(name);
  p.inputs = std::move(inputs);
  p.output = output;
  p.body = std::move(body);
  return p;
}

}  // namespace

// The id is the position in prims, and query atoms index prims by it, so entries must keep their
// places. One name can list several ids: "+" is registered for i64, f64 and strings. The name is
// read before p is moved from.
void State::add_primitive(Primitive p) {
  uint32_t id = static_cast<uint32_t>(prims.size());
  prim_ids[p.name].push_back(id);
  prims.push_back(std::move(p));
}

// The order of the calls here fixes the ids of the built-ins, so inserting one in the middle
// shifts the ids of those after it.
void State::register_builtin_primitives() {
  prims.reserve(64);
  const std::vector<SortId> ii{kI64, kI64}, ff{kF64, kF64}, bb{kBool, kBool};
  // i64 arithmetic wraps like two's complement; division by zero gives no value.
  add_primitive(
      prim("+", ii, kI64, [](State&, const Val* a, size_t) -> Opt { return a[0] + a[1]; }));
  add_primitive(
      prim("-", ii, kI64, [](State&, const Val* a, size_t) -> Opt { return a[0] - a[1]; }));
  add_primitive(
      prim("*", ii, kI64, [](State&, const Val* a, size_t) -> Opt { return a[0] * a[1]; }));
  add_primitive(prim("/", ii, kI64, [](State&, const Val* a, size_t) -> Opt {
    // The second case is the one quotient that does not fit: -2^63 / -1 is 2^63, one above the
    // largest i64, and C++ leaves that division undefined. Otherwise the quotient truncates toward
    // zero, so -7 / 2 gives -3.
    if (i(a[1]) == 0 || (i(a[0]) == std::numeric_limits<int64_t>::min() && i(a[1]) == -1))
      return {};
    return v(i(a[0]) / i(a[1]));
  }));
  add_primitive(prim("%", ii, kI64, [](State&, const Val* a, size_t) -> Opt {
    // The remainder of -2^63 by -1 would be 0, but C++ leaves % undefined whenever the quotient
    // does not fit, so the pair is refused as in "/". The sign follows the dividend: -7 % 3 gives
    // -1.
    if (i(a[1]) == 0 || (i(a[0]) == std::numeric_limits<int64_t>::min() && i(a[1]) == -1))
      return {};
    return v(i(a[0]) % i(a[1]));
  }));
  add_primitive(prim("min", ii, kI64, [](State&, const Val* a, size_t) -> Opt {
    return v(std::min(i(a[0]), i(a[1])));
  }));
  add_primitive(prim("max", ii, kI64, [](State&, const Val* a, size_t) -> Opt {
    return v(std::max(i(a[0]), i(a[1])));
  }));
  // A kUnit comparison succeeds with the value 0 and fails with no value, so in a query it keeps
  // or drops the match. The "bool-" forms below give 0 or 1 instead, and so let a false result be
  // bound or tested.
  add_primitive(prim("<", ii, kUnit, [](State&, const Val* a, size_t) -> Opt {
    if (i(a[0]) < i(a[1])) return Val{0};
    return {};
  }));
  add_primitive(prim(">", ii, kUnit, [](State&, const Val* a, size_t) -> Opt {
    if (i(a[0]) > i(a[1])) return Val{0};
    return {};
  }));
  add_primitive(prim("<=", ii, kUnit, [](State&, const Val* a, size_t) -> Opt {
    if (i(a[0]) <= i(a[1])) return Val{0};
    return {};
  }));
  add_primitive(prim(">=", ii, kUnit, [](State&, const Val* a, size_t) -> Opt {
    if (i(a[0]) >= i(a[1])) return Val{0};
    return {};
  }));
  add_primitive(
      prim("&", ii, kI64, [](State&, const Val* a, size_t) -> Opt { return a[0] & a[1]; }));
  add_primitive(
      prim("|", ii, kI64, [](State&, const Val* a, size_t) -> Opt { return a[0] | a[1]; }));
  add_primitive(
      prim("^", ii, kI64, [](State&, const Val* a, size_t) -> Opt { return a[0] ^ a[1]; }));
  add_primitive(prim("<<", ii, kI64, [](State&, const Val* a, size_t) -> Opt {
    // C++ leaves shifts by a negative count or by 64 and more undefined for a 64-bit value, so
    // those counts give no value.
    if (i(a[1]) < 0 || i(a[1]) > 63) return {};
    return a[0] << a[1];
  }));
  add_primitive(prim(">>", ii, kI64, [](State&, const Val* a, size_t) -> Opt {
    if (i(a[1]) < 0 || i(a[1]) > 63) return {};
    // The signed operand makes this an arithmetic shift that copies the sign bit: -8 >> 1 gives
    // -4. On the raw Val it would bring in zeros.
    return v(i(a[0]) >> i(a[1]));
  }));
  add_primitive(
      prim("not-i64", {kI64}, kI64, [](State&, const Val* a, size_t) -> Opt { return ~a[0]; }));
  add_primitive(prim("abs", {kI64}, kI64, [](State&, const Val* a, size_t) -> Opt {
    // The smallest i64 has no positive counterpart, and negating it would overflow.
    if (i(a[0]) == std::numeric_limits<int64_t>::min()) return {};
    return v(i(a[0]) < 0 ? -i(a[0]) : i(a[0]));
  }));
  add_primitive(prim("bool-=", ii, kBool,
                     [](State&, const Val* a, size_t) -> Opt { return b(a[0] == a[1]); }));
  add_primitive(prim("bool-<", ii, kBool,
                     [](State&, const Val* a, size_t) -> Opt { return b(i(a[0]) < i(a[1])); }));
  add_primitive(prim("bool-<=", ii, kBool,
                     [](State&, const Val* a, size_t) -> Opt { return b(i(a[0]) <= i(a[1])); }));
  add_primitive(prim("bool->", ii, kBool,
                     [](State&, const Val* a, size_t) -> Opt { return b(i(a[0]) > i(a[1])); }));
  add_primitive(prim("bool->=", ii, kBool,
                     [](State&, const Val* a, size_t) -> Opt { return b(i(a[0]) >= i(a[1])); }));
  // Doubles are interned, and a Val of sort kF64 is read back with float_of. Large integers round
  // to the nearest double: 2^53 + 1 becomes 2^53.
  add_primitive(prim("to-f64", {kI64}, kF64, [](State& st, const Val* a, size_t) -> Opt {
    return st.values.intern_float(static_cast<double>(i(a[0])));
  }));

  // f64: results that are NaN give no value.
  auto fbin = [this](const char* name, double (*op)(double, double)) {
    // The body outlives this call, so it captures op, a plain function pointer, by value. The
    // lambdas passed to fbin must therefore capture nothing.
    add_primitive(prim(name, {kF64, kF64}, kF64, [op](State& st, const Val* a, size_t) -> Opt {
      double r = op(st.values.float_of(a[0]), st.values.float_of(a[1]));
      // Infinity minus infinity stops here, while an overflow to infinity, such as 1e308 * 10, is
      // kept as a value.
      if (std::isnan(r)) return {};
      return st.values.intern_float(r);
    }));
  };
  fbin("+", [](double x, double y) { return x + y; });
  fbin("-", [](double x, double y) { return x - y; });
  fbin("*", [](double x, double y) { return x * y; });
  // The test y == 0 also holds for -0.0. Returning NaN turns division by zero into "no value"
  // through the check in fbin, where plain IEEE division would give an infinity for 1 / 0.
  fbin("/", [](double x, double y) { return y == 0 ? std::nan("") : x / y; });
  fbin("%", [](double x, double y) { return y == 0 ? std::nan("") : std::fmod(x, y); });
  // On f64 this is a power, while the i64 overload of the same name is exclusive or: 2 ^ 3 is 8.0
  // here and 1 there. A negative base with a fractional exponent gives NaN and so no value.
  fbin("^", [](double x, double y) { return std::pow(x, y); });
  fbin("min", [](double x, double y) { return x <= y ? x : y; });
  fbin("max", [](double x, double y) { return y <= x ? x : y; });
  auto fcmp = [this](const char* name, bool unit, bool (*op)(double, double)) {
    add_primitive(prim(name, {kF64, kF64}, unit ? kUnit : kBool,
                       [op, unit](State& st, const Val* a, size_t) -> Opt {
                         bool r = op(st.values.float_of(a[0]), st.values.float_of(a[1]));
                         // Opt(0) holds the value 0 and means success; Opt() is empty and means
                         // failure. Mixing them up would make a failed comparison match.
                         if (unit) return r ? Opt(0) : Opt();
                         return b(r);
                       }));
  };
  fcmp("<", true, [](double x, double y) { return x < y; });
  fcmp(">", true, [](double x, double y) { return x > y; });
  fcmp("<=", true, [](double x, double y) { return x <= y; });
  fcmp(">=", true, [](double x, double y) { return x >= y; });
  fcmp("bool-=", false, [](double x, double y) { return x == y; });
  fcmp("bool-<", false, [](double x, double y) { return x < y; });
  fcmp("bool-<=", false, [](double x, double y) { return x <= y; });
  fcmp("bool->", false, [](double x, double y) { return x > y; });
  fcmp("bool->=", false, [](double x, double y) { return x >= y; });
  add_primitive(prim("neg", {kF64}, kF64, [](State& st, const Val* a, size_t) -> Opt {
    return st.values.intern_float(-st.values.float_of(a[0]));
  }));
  add_primitive(prim("abs", {kF64}, kF64, [](State& st, const Val* a, size_t) -> Opt {
    return st.values.intern_float(std::fabs(st.values.float_of(a[0])));
  }));
  add_primitive(prim("to-i64", {kF64}, kI64, [](State& st, const Val* a, size_t) -> Opt {
    double d = st.values.float_of(a[0]);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // bounds are -2^63, which fits an i64, and 2^63, which does not, hence >= on one side and < on
    // the other. The cast then truncates toward zero: -2.7 gives -2.
    if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) return {};
    return v(static_cast<int64_t>(d));
  }));

  add_primitive(prim("not", {kBool}, kBool,
                     [](State&, const Val* a, size_t) -> Opt { return b(a[0] == 0); }));
  add_primitive(
      prim("and", bb, kBool, [](State&, const Val* a, size_t) -> Opt { return b(a[0] && a[1]); }));
  add_primitive(
      prim("or", bb, kBool, [](State&, const Val* a, size_t) -> Opt { return b(a[0] || a[1]); }));
  add_primitive(prim("bool-=", bb, kBool,
                     [](State&, const Val* a, size_t) -> Opt { return b(a[0] == a[1]); }));
  add_primitive(prim("xor", bb, kBool, [](State&, const Val* a, size_t) -> Opt {
    return b((a[0] != 0) != (a[1] != 0));
  }));

  // An empty result alone reads as "no match"; Matcher::step tells a refusal by the memory limit
  // apart by asking st.runner.stopped() afterwards.
  add_primitive(prim("+", {kString, kString}, kString, [](State& st, const Val* a, size_t) -> Opt {
    // A string that would not fit the memory limit is refused before it is built.
    if (st.over_memory(st.values.string(a[0]).size() + st.values.string(a[1]).size())) return {};
    return st.values.intern_string(st.values.string(a[0]) + st.values.string(a[1]));
  }));

  // != holds for two different values of one sort (two different classes of an equality sort;
  // arguments are canonical when primitives run).
  Primitive ne = prim("!=", {}, kUnit, [](State&, const Val* a, size_t) -> Opt {
    if (a[0] != a[1]) return Val{0};
    return {};
  });
  // The input list is empty because no fixed sort applies; this flag carries the requirement that
  // both arguments share one sort.
  ne.same_sort = true;
  add_primitive(std::move(ne));
}

// Runs for one container sort at a time, adding another overload under the same names. Each body
// captures its sort, which it needs to find or intern the elements. Any kind other than Vec gets
// the set operations.
void State::register_container_primitives(SortId sort) {
  const SortInfo info = sorts[sort];
  const SortId e = info.element;
  if (info.kind == SortKind::Vec) {
    Primitive of = prim("vec-of", {e}, sort, [sort](State& st, const Val* a, size_t n) -> Opt {
      return st.intern_container(sort, std::vector<Val>(a, a + n));
    });
    // The input list names the element sort once, and the body takes the actual number of
    // arguments from n.
    of.variadic = true;
    add_primitive(std::move(of));
    add_primitive(prim("vec-empty", {}, sort, [sort](State& st, const Val*, size_t) -> Opt {
      return st.intern_container(sort, {});
    }));
    add_primitive(prim("vec-length", {sort}, kI64, [sort](State& st, const Val* a, size_t) -> Opt {
      return static_cast<Val>(st.container_of(sort, a[0]).size());
    }));
    add_primitive(prim("vec-get", {sort, kI64}, e, [sort](State& st, const Val* a, size_t) -> Opt {
      const auto& elems = st.container_of(sort, a[0]);
      int64_t k = i(a[1]);
      // The negative case is tested before the cast to unsigned. A vector of 3 elements accepts 0
      // to 2, and any other index gives no value.
      if (k < 0 || static_cast<uint64_t>(k) >= elems.size()) return {};
      return elems[static_cast<size_t>(k)];
    }));
    add_primitive(prim("vec-push", {sort, e}, sort, [sort](State& st, const Val* a, size_t) -> Opt {
      if (st.over_memory((st.container_of(sort, a[0]).size() + 1) * sizeof(Val))) return {};
      // Works on a copy, as the interned original may be held by other rows and must stay
      // unchanged. The size check comes first so that a copy too large for the limit is never
      // made.
      std::vector<Val> elems = st.container_of(sort, a[0]);
      elems.push_back(a[1]);
      return st.intern_container(sort, std::move(elems));
    }));
    return;
  }
  // Arguments are passed on as given, in any order and with duplicates; no body here sorts them.
  Primitive of = prim("set-of", {e}, sort, [sort](State& st, const Val* a, size_t n) -> Opt {
    return st.intern_container(sort, std::vector<Val>(a, a + n));
  });
  of.variadic = true;
  add_primitive(std::move(of));
  add_primitive(prim("set-empty", {}, sort, [sort](State& st, const Val*, size_t) -> Opt {
    return st.intern_container(sort, {});
  }));
  add_primitive(prim("set-insert", {sort, e}, sort, [sort](State& st, const Val* a, size_t) -> Opt {
    if (st.over_memory((st.container_of(sort, a[0]).size() + 1) * sizeof(Val))) return {};
    std::vector<Val> elems = st.container_of(sort, a[0]);
    elems.push_back(a[1]);
    return st.intern_container(sort, std::move(elems));
  }));
  add_primitive(
      prim("set-union", {sort, sort}, sort, [sort](State& st, const Val* a, size_t) -> Opt {
        // An upper bound, as shared elements count twice: the union of {1, 2} and {2, 3} is
        // checked as 4 values.
        if (st.over_memory(
                (st.container_of(sort, a[0]).size() + st.container_of(sort, a[1]).size()) *
                sizeof(Val)))
          return {};
        std::vector<Val> elems = st.container_of(sort, a[0]);
        const auto& other = st.container_of(sort, a[1]);
        elems.insert(elems.end(), other.begin(), other.end());
        return st.intern_container(sort, std::move(elems));
      }));
  add_primitive(
      prim("set-contains", {sort, e}, kUnit, [sort](State& st, const Val* a, size_t) -> Opt {
        const auto& elems = st.container_of(sort, a[0]);
        // Binary search needs the stored elements in ascending order of their raw Vals, so a
        // change to how sets are stored must keep that order.
        if (std::binary_search(elems.begin(), elems.end(), a[1])) return Val{0};
        return {};
      }));
  add_primitive(prim("set-length", {sort}, kI64, [sort](State& st, const Val* a, size_t) -> Opt {
    return static_cast<Val>(st.container_of(sort, a[0]).size());
  }));
}

}  // namespace eqsat
