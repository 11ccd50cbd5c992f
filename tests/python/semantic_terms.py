"""The terms of the semantic differential test's models, each kept two ways.

`build(env)` writes the term through the public API, as a user writes it; `env` maps the names
of the enclosing lambdas' parameters to what the library passes them (symbols), or to plain
Python values where a sum is written out in Python. `value(env, point)` computes the same term in
plain Python from the generator's own copy of the data (`Data.at`) and a point of the decision
variables (`point[name][key]`); there `env` maps the names to the elements of the sets they run
over. `text()` is the term as Python source, for a failing model's report.

Three families: scalar terms (`Term`), sets that sums and constraint families run over (`Set`),
and whole arrays (`Arr`: decision-variable and data arrays, element-wise arithmetic, slices and
axis sums). Numbers follow the model language: integers stay integers, `/` divides exactly, `%`
is the truncated remainder and comparisons compare an integer with a float by value.
"""

import itertools
import math
import operator

import brevanquist as bq
from detection_models import PYTHON_SUMS, VARIABLE_ONLY_SUMS, python_sum, python_sum_text


def make_lambda(names, body):
    """A Python lambda whose parameters carry `names` (the library reads them from its
    signature) and which calls `body` with the tuple of its arguments."""
    params = ", ".join(names)
    return eval(f"lambda {params}: _body(({params},))", {"_body": body})  # noqa: S307


def bind(env, names, element):
    scope = dict(env)
    scope.update(zip(names, element))
    return scope


def truncated_remainder(a, b):
    if isinstance(a, int) and isinstance(b, int):
        r = abs(a) % abs(b)
        return -r if a < 0 else r
    return math.fmod(a, b)


COMPARISONS = {"==": operator.eq, "!=": operator.ne, "<": operator.lt, "<=": operator.le,
               ">": operator.gt, ">=": operator.ge}


def compare(op, a, b):
    return COMPARISONS[op](a, b)


def number_text(v):
    """A number as Python source (infinities through `math`)."""
    if isinstance(v, float) and math.isinf(v):
        return "math.inf" if v > 0 else "-math.inf"
    return repr(v)


def subscript_text(name, args):
    """`name[i, j]` as `subscript` writes it."""
    texts = [a.text() for a in args]
    if not texts:
        return name
    if len(texts) == 1 and not (isinstance(args[0], Num) and isinstance(args[0].v, str)):
        return f"{name}[{texts[0]}]"
    return f"{name}[({', '.join(texts)},)]" if len(texts) == 1 else f"{name}[{', '.join(texts)}]"


def subscript(obj, built):
    """`obj[i]`, `obj[i, j]`; a single string is written `obj[("a",)]` (a bare string is not
    an index)."""
    if len(built) == 1 and not isinstance(built[0], str):
        return obj[built[0]]
    return obj[tuple(built)]


# Scalar terms.

class Term:
    has_vars = False

    def names(self):
        """The parameters of enclosing lambdas the term reads."""
        return set()


class Num(Term):
    def __init__(self, v):
        self.v = v

    def build(self, env):
        return self.v

    def value(self, env, point):
        return self.v

    def text(self):
        return number_text(self.v)


class Index(Term):
    """A parameter of an enclosing lambda (or of a loop written in Python)."""

    def __init__(self, name):
        self.name = name

    def build(self, env):
        return env[self.name]

    def value(self, env, point):
        return env[self.name]

    def text(self):
        return self.name

    def names(self):
        return {self.name}


class Shifted(Term):
    """`(i + k) % n`: an index moved cyclically within its axis."""

    def __init__(self, index, k, size):
        self.index, self.k, self.size = index, k, size

    def build(self, env):
        return (self.index.build(env) + self.k) % self.size.build()

    def value(self, env, point):
        return (self.index.value(env, point) + self.k) % self.size.value

    def text(self):
        return f"({self.index.text()} + {self.k}) % {self.size.text()}"

    def names(self):
        return self.index.names()


class Mirrored(Term):
    """`n - 1 - i`: an index read from the other end of its axis, or `n - 1 - 2 * i + i`, the
    same with the index's scale spread over two terms."""

    def __init__(self, index, size, spread):
        self.index, self.size, self.spread = index, size, spread

    def build(self, env):
        i, n = self.index.build(env), self.size.build()
        if self.spread:
            return n - 1 - 2 * i + i
        return n - 1 - i

    def value(self, env, point):
        i, n = self.index.value(env, point), self.size.value
        return n - 1 - 2 * i + i if self.spread else n - 1 - i

    def text(self):
        i, n = self.index.text(), self.size.text()
        return f"({n} - 1 - 2 * {i} + {i})" if self.spread else f"({n} - 1 - {i})"

    def names(self):
        return self.index.names()


class Data(Term):
    """An element of a placeholder (or the placeholder itself when it is a scalar)."""

    def __init__(self, ph, args=()):
        self.ph, self.args = ph, tuple(args)

    def build(self, env):
        if not self.args:
            return self.ph.obj
        return subscript(self.ph.obj, [a.build(env) for a in self.args])

    def value(self, env, point):
        return self.ph.at(tuple(a.value(env, point) for a in self.args))

    def text(self):
        return subscript_text(self.ph.name, self.args)

    def names(self):
        return set().union(*(a.names() for a in self.args))


class Elem(Term):
    """An element of a decision variable."""

    has_vars = True

    def __init__(self, var, args=()):
        self.var, self.args = var, tuple(args)

    def build(self, env):
        if not self.args:
            return self.var.obj
        return subscript(self.var.obj, [a.build(env) for a in self.args])

    def value(self, env, point):
        return point[self.var.name][tuple(a.value(env, point) for a in self.args)]

    def text(self):
        return subscript_text(self.var.name, self.args)

    def names(self):
        return set().union(*(a.names() for a in self.args))


OPERATORS = {
    "+": lambda a, b: a + b,
    "-": lambda a, b: a - b,
    "*": lambda a, b: a * b,
    "/": lambda a, b: a / b,
    "%": truncated_remainder,
    "**": lambda a, b: a ** b,
}


# What the operators do when a model is written (the library's own) and when it is computed here.
PYTHON_OPERATORS = {"+": operator.add, "-": operator.sub, "*": operator.mul, "/": operator.truediv,
                    "%": operator.mod, "**": operator.pow}


class Bin(Term):
    def __init__(self, op, a, b):
        self.op, self.a, self.b = op, a, b
        self.has_vars = a.has_vars or b.has_vars

    def build(self, env):
        return PYTHON_OPERATORS[self.op](self.a.build(env), self.b.build(env))

    def value(self, env, point):
        return OPERATORS[self.op](self.a.value(env, point), self.b.value(env, point))

    def text(self):
        return f"({self.a.text()} {self.op} {self.b.text()})"

    def names(self):
        return self.a.names() | self.b.names()


class Neg(Term):
    def __init__(self, a):
        self.a = a
        self.has_vars = a.has_vars

    def build(self, env):
        return -self.a.build(env)

    def value(self, env, point):
        return -self.a.value(env, point)

    def text(self):
        return f"-{self.a.text()}"

    def names(self):
        return self.a.names()


def _floor(v):
    return math.floor(v)


def _ceil(v):
    return math.ceil(v)


class Call(Term):
    """A function of data: `bq.abs`, `bq.floor`, `bq.ceil`, or `bq.min`/`bq.max` of two."""

    PYTHON = {"abs": abs, "floor": _floor, "ceil": _ceil, "min": min, "max": max}

    def __init__(self, fn, *args):
        self.fn, self.args = fn, args

    def build(self, env):
        return getattr(bq, self.fn)(*(a.build(env) for a in self.args))

    def value(self, env, point):
        values = [a.value(env, point) for a in self.args]
        if self.fn == "min":  # the first of equal values, as the model language keeps it
            return values[1] if values[0] > values[1] else values[0]
        if self.fn == "max":
            return values[0] if values[0] >= values[1] else values[1]
        return self.PYTHON[self.fn](*values)

    def text(self):
        return f"bq.{self.fn}({', '.join(a.text() for a in self.args)})"

    def names(self):
        return set().union(*(a.names() for a in self.args))


class Sum(Term):
    """A sum over a set, spelled one of the ways users write it: `bq.sum(set, lambda)`,
    `bq.sum(bq.map(lambda, set))`, `bq.prod`-free Python spellings over a set known when the
    model is written (a list, the built-in `sum`, a loop)."""

    def __init__(self, dom, names, body, spelling):
        self.dom, self.params, self.body, self.spelling = dom, tuple(names), body, spelling
        self.has_vars = body.has_vars

    def build(self, env):
        if self.spelling in PYTHON_SUMS + VARIABLE_ONLY_SUMS:
            elements = self.dom.elements(env, None)
            if elements:
                terms = [self.body.build(bind(env, self.params, e)) for e in elements]
                return python_sum(self.spelling, terms)
        fn = make_lambda(self.params, lambda args: self.body.build(bind(env, self.params, args)))
        if self.spelling == "map":
            return bq.sum(bq.map(fn, self.dom.build(env)))
        return bq.sum(self.dom.build(env), fn)

    def value(self, env, point):
        return sum((self.body.value(bind(env, self.params, e), point)
                    for e in self.dom.elements(env, point)), 0)

    def text(self):
        names = ", ".join(self.params)
        if self.spelling in PYTHON_SUMS + VARIABLE_ONLY_SUMS and self.dom.elements({}, None):
            elements = [e[0] if len(e) == 1 else e for e in self.dom.elements({}, None)]
            return python_sum_text(self.spelling, f"{self.body.text()} for {names} in {elements!r}")
        if self.spelling == "map":
            return f"bq.sum(bq.map(lambda {names}: {self.body.text()}, {self.dom.text()}))"
        return f"bq.sum({self.dom.text()}, lambda {names}: {self.body.text()})"

    def names(self):
        return self.dom.names() | (self.body.names() - set(self.params))


class Fold(Term):
    """`bq.min` or `bq.max` of data over a non-empty set."""

    def __init__(self, fn, dom, names, body):
        self.fn, self.dom, self.params, self.body = fn, dom, tuple(names), body

    def build(self, env):
        fn = make_lambda(self.params, lambda args: self.body.build(bind(env, self.params, args)))
        return getattr(bq, self.fn)(bq.map(fn, self.dom.build(env)))

    def value(self, env, point):
        values = [self.body.value(bind(env, self.params, e), point)
                  for e in self.dom.elements(env, point)]
        best = values[0]
        for v in values[1:]:
            if (v < best) if self.fn == "min" else (v > best):
                best = v
        return best

    def text(self):
        names = ", ".join(self.params)
        return f"bq.{self.fn}(bq.map(lambda {names}: {self.body.text()}, {self.dom.text()}))"

    def names(self):
        return self.dom.names() | (self.body.names() - set(self.params))


class FoldOfArrays(Term):
    """`bq.min`, `bq.max` or `bq.sum` over a set whose elements are whole arrays: the rows of
    a data array, or one vector per element of a set."""

    def __init__(self, fn, arr, form):
        self.fn, self.arr, self.form = fn, arr, form
        self.has_vars = arr.has_vars

    def build(self, env):
        if self.form == "rows":
            return getattr(bq, self.fn)(bq.rows(self.arr.build(env)))
        # one whole vector per element of the set: sum(n, lambda i: x)
        dims = self.arr.dims()
        return getattr(bq, self.fn)(bq.range(dims[0]), lambda i: self.arr.row(i, env))

    def value(self, env, point):
        values = [self.arr.at(idx, env, point) for idx in itertools.product(*map(range, self.arr.dims()))]
        if self.fn == "sum":
            return sum(values, 0)
        return min(values) if self.fn == "min" else max(values)

    def text(self):
        if self.form == "rows":
            return f"bq.{self.fn}(bq.rows({self.arr.text()}))"
        return f"bq.{self.fn}(bq.range({self.arr.dims()[0]}), lambda i: {self.arr.text()}[i])"

    def names(self):
        return self.arr.names()


class Named(Term):
    """A use of a named expression: the whole of a scalar one, an element of an array or
    dictionary one."""

    def __init__(self, ne, args=()):
        self.ne, self.args = ne, tuple(args)
        self.has_vars = ne.body.has_vars

    def build(self, env):
        if not self.args:
            return self.ne.obj
        return subscript(self.ne.obj, [a.build(env) for a in self.args])

    def value(self, env, point):
        key = tuple(a.value(env, point) for a in self.args)
        return self.ne.body.value(bind({}, self.ne.params, key), point)

    def text(self):
        return subscript_text(self.ne.name, self.args)

    def names(self):
        return set().union(*(a.names() for a in self.args))


class ArrSum(Term):
    """The sum of all elements of an array term: `a.sum()` or `bq.sum(a)`."""

    def __init__(self, arr, spelling):
        self.arr, self.spelling = arr, spelling
        self.has_vars = arr.has_vars

    def build(self, env):
        built = self.arr.build(env)
        return built.sum() if self.spelling == "method" else bq.sum(built)

    def value(self, env, point):
        return sum((self.arr.at(idx, env, point)
                    for idx in itertools.product(*map(range, self.arr.dims()))), 0)

    def text(self):
        return f"{self.arr.text()}.sum()" if self.spelling == "method" else f"bq.sum({self.arr.text()})"

    def names(self):
        return self.arr.names()


class ArrAt(Term):
    """An element of an array term: `x.sum(axis=1)[i]`, `(a * x)[i, j]`."""

    def __init__(self, arr, args):
        self.arr, self.args = arr, tuple(args)
        self.has_vars = arr.has_vars

    def build(self, env):
        return subscript(self.arr.build(env), [a.build(env) for a in self.args])

    def value(self, env, point):
        return self.arr.at(tuple(a.value(env, point) for a in self.args), env, point)

    def text(self):
        return subscript_text(f"({self.arr.text()})", self.args)

    def names(self):
        return self.arr.names() | set().union(*(a.names() for a in self.args))


# Predicates of filters (data and indices only).

class Cmp:
    def __init__(self, op, a, b):
        self.op, self.a, self.b = op, a, b

    def build(self, env):
        return COMPARISONS[self.op](self.a.build(env), self.b.build(env))

    def value(self, env, point):
        return compare(self.op, self.a.value(env, point), self.b.value(env, point))

    def text(self):
        return f"{self.a.text()} {self.op} {self.b.text()}"

    def names(self):
        return self.a.names() | self.b.names()


class Logic:
    """`&`, `|` or `bq.band`/`bq.bor` of two predicates, `bq.bnot` of one."""

    def __init__(self, op, spelling, *parts):
        self.op, self.spelling, self.parts = op, spelling, parts

    def build(self, env):
        built = [p.build(env) for p in self.parts]
        if self.op == "not":
            return bq.bnot(built[0])
        if self.spelling == "operator":
            return (built[0] & built[1]) if self.op == "and" else (built[0] | built[1])
        return (bq.band if self.op == "and" else bq.bor)(built[0], built[1])

    def value(self, env, point):
        values = [p.value(env, point) for p in self.parts]
        if self.op == "not":
            return not values[0]
        return (values[0] and values[1]) if self.op == "and" else (values[0] or values[1])

    def text(self):
        parts = [p.text() for p in self.parts]
        if self.op == "not":
            return f"bq.bnot({parts[0]})"
        if self.spelling == "operator":
            sign = "&" if self.op == "and" else "|"
            return f"({parts[0]}) {sign} ({parts[1]})"
        return f"bq.{'band' if self.op == 'and' else 'bor'}({parts[0]}, {parts[1]})"

    def names(self):
        return set().union(*(p.names() for p in self.parts))


# Sets. `elements(env, point)` lists a set's elements in order, each a tuple of `arity` values;
# `universes` says, per position, which axis or label set the values lie in (None: no array
# may be indexed by it). `static` sets are known when the model is written.

class Set:
    static = False
    repeats = False

    def names(self):
        return set()


class RangeOf(Set):
    """0, 1, ..., n - 1 of a length: `n`, `bq.range(n)`, `bq.stream(n)`; or a part of it:
    `bq.range(1, n)`, `bq.range(0, n, 2)`."""

    arity = 1

    def __init__(self, size, form):
        self.size, self.form = size, form
        self.universes = (size,)
        self.static = True

    def _range(self):
        n = self.size.value
        return {"from1": range(1, n), "step2": range(0, n, 2)}.get(self.form, range(n))

    def build(self, env):
        n = self.size.build()
        if self.form == "plain":
            return n
        if self.form == "stream":
            return bq.stream(n)
        if self.form == "from1":
            return bq.range(1, n)
        if self.form == "step2":
            return bq.range(0, n, 2)
        return bq.range(n)

    def elements(self, env, point):
        return [(i,) for i in self._range()]

    def text(self):
        n = self.size.text()
        return {"plain": n, "stream": f"bq.stream({n})", "from1": f"bq.range(1, {n})",
                "step2": f"bq.range(0, {n}, 2)"}.get(self.form, f"bq.range({n})")


class Below(Set):
    """`bq.range(i)`: the indices below an enclosing one."""

    arity = 1

    def __init__(self, name, size):
        self.name = name
        self.universes = (size,)

    def build(self, env):
        return bq.range(env[self.name])

    def elements(self, env, point):
        return [(i,) for i in range(env[self.name])]

    def text(self):
        return f"bq.range({self.name})"

    def names(self):
        return {self.name}


class LabelsOf(Set):
    arity = 1

    def __init__(self, labels, form):
        self.labels, self.form = labels, form
        self.universes = (labels,)

    def build(self, env):
        return self.labels.obj if self.form == "plain" else bq.stream(self.labels.obj)

    def elements(self, env, point):
        return [(label,) for label in self.labels.values]

    def text(self):
        return self.labels.name if self.form == "plain" else f"bq.stream({self.labels.name})"


class Product(Set):
    def __init__(self, parts):
        self.parts = parts
        self.arity = len(parts)
        self.universes = tuple(u for p in parts for u in p.universes)
        self.static = all(p.static for p in parts)

    def build(self, env):
        return bq.product(*(p.build(env) for p in self.parts))

    def elements(self, env, point):
        return [tuple(v for e in combo for v in e)
                for combo in itertools.product(*(p.elements(env, point) for p in self.parts))]

    def text(self):
        return f"bq.product({', '.join(p.text() for p in self.parts)})"

    def names(self):
        return set().union(*(p.names() for p in self.parts))


class Filtered(Set):
    def __init__(self, inner, params, pred):
        self.inner, self.params, self.pred = inner, tuple(params), pred
        self.arity, self.universes, self.repeats = inner.arity, inner.universes, inner.repeats

    def build(self, env):
        fn = make_lambda(self.params, lambda args: self.pred.build(bind(env, self.params, args)))
        return bq.filter(fn, self.inner.build(env))

    def elements(self, env, point):
        return [e for e in self.inner.elements(env, point)
                if self.pred.value(bind(env, self.params, e), point)]

    def text(self):
        return f"bq.filter(lambda {', '.join(self.params)}: {self.pred.text()}, {self.inner.text()})"

    def names(self):
        return self.inner.names() | (self.pred.names() - set(self.params))


class Mapped(Set):
    """`bq.map(lambda i: f(i), s)`: each element replaced by a term of it (several terms make a
    tuple). The universes are the caller's: a term that stays within an axis keeps it."""

    def __init__(self, inner, params, outs, universes, repeats):
        self.inner, self.params, self.outs = inner, tuple(params), outs
        self.arity, self.universes = len(outs), tuple(universes)
        self.repeats = repeats or inner.repeats

    def build(self, env):
        def body(args):
            scope = bind(env, self.params, args)
            built = [o.build(scope) for o in self.outs]
            return built[0] if len(built) == 1 else tuple(built)
        return bq.map(make_lambda(self.params, body), self.inner.build(env))

    def elements(self, env, point):
        return [tuple(o.value(bind(env, self.params, e), point) for o in self.outs)
                for e in self.inner.elements(env, point)]

    def text(self):
        outs = ", ".join(o.text() for o in self.outs)
        outs = outs if len(self.outs) == 1 else f"({outs})"
        return f"bq.map(lambda {', '.join(self.params)}: {outs}, {self.inner.text()})"

    def names(self):
        return self.inner.names() | (set().union(*(o.names() for o in self.outs)) - set(self.params))


class Combined(Set):
    """Two sets of one kind: `bq.bor` chains them (repeats kept), `bq.band` keeps the first's
    elements found in the second, `bq.diff` those not found."""

    def __init__(self, op, a, b):
        self.op, self.a, self.b = op, a, b
        self.arity, self.universes = a.arity, a.universes
        self.repeats = op == "bor" or a.repeats

    def build(self, env):
        return getattr(bq, self.op)(self.a.build(env), self.b.build(env))

    def elements(self, env, point):
        first, second = self.a.elements(env, point), self.b.elements(env, point)
        if self.op == "bor":
            return first + second
        if self.op == "band":
            return [e for e in first if e in second]
        return [e for e in first if e not in second]

    def text(self):
        return f"bq.{self.op}({self.a.text()}, {self.b.text()})"

    def names(self):
        return self.a.names() | self.b.names()


class Unique(Set):
    def __init__(self, inner):
        self.inner = inner
        self.arity, self.universes = inner.arity, inner.universes

    def build(self, env):
        return bq.unique(self.inner.build(env))

    def elements(self, env, point):
        seen = []
        for e in self.inner.elements(env, point):
            if e not in seen:
                seen.append(e)
        return seen

    def text(self):
        return f"bq.unique({self.inner.text()})"

    def names(self):
        return self.inner.names()


class DataSet(Set):
    """The elements of a placeholder as a set: the keys of a dictionary, a one-dimensional
    array of naturals or tuples, a row of a jagged array."""

    def __init__(self, ph, form, universes, row=None):
        self.ph, self.form, self.row = ph, form, row
        self.universes = tuple(universes)
        self.arity = len(universes)
        self.repeats = form != "keys"

    def build(self, env):
        if self.form == "keys":
            return bq.keys(self.ph.obj)
        if self.form == "row":
            return self.ph.obj[self.row.build(env)]
        if self.form == "stream":
            return bq.stream(self.ph.obj)
        return self.ph.obj

    def elements(self, env, point):
        if self.form == "keys":
            return list(self.ph.keys())
        if self.form == "row":
            return [(v,) for v in self.ph.values[self.row.value(env, point)]]
        return [v if isinstance(v, tuple) else (v,) for v in self.ph.elements()]

    def text(self):
        if self.form == "keys":
            return f"bq.keys({self.ph.name})"
        if self.form == "row":
            return f"{self.ph.name}[{self.row.text()}]"
        return f"bq.stream({self.ph.name})" if self.form == "stream" else self.ph.name

    def names(self):
        return self.row.names() if self.row is not None else set()


# Whole arrays. `dims()` are the lengths; `at(idx, env, point)` the element at an index tuple.

class Arr:
    has_vars = False

    def names(self):
        return set()

    def row(self, i, env):
        return self.build(env)[i]


class VarArr(Arr):
    has_vars = True

    def __init__(self, var):
        self.var = var

    def dims(self):
        return [s.value for s in self.var.axes]

    def axes(self):
        return list(self.var.axes)

    def build(self, env):
        return self.var.obj

    def at(self, idx, env, point):
        return point[self.var.name][tuple(idx)]

    def text(self):
        return self.var.name


class DataArr(Arr):
    def __init__(self, ph):
        self.ph = ph

    def dims(self):
        return [s.value for s in self.ph.axes]

    def axes(self):
        return list(self.ph.axes)

    def build(self, env):
        return self.ph.obj

    def at(self, idx, env, point):
        return self.ph.at(tuple(idx))

    def text(self):
        return self.ph.name


class ArrOp(Arr):
    """Element-wise `a op b` of two arrays of one shape, or of an array and a scalar term
    (`side` says which operand is the scalar)."""

    def __init__(self, op, a, b, side=None):
        self.op, self.a, self.b, self.side = op, a, b, side
        self.has_vars = a.has_vars or b.has_vars

    def dims(self):
        return (self.b if self.side == "left" else self.a).dims()

    def axes(self):
        return (self.b if self.side == "left" else self.a).axes()

    def build(self, env):
        return PYTHON_OPERATORS[self.op](self.a.build(env), self.b.build(env))

    def at(self, idx, env, point):
        a = self.a.value(env, point) if self.side == "left" else self.a.at(idx, env, point)
        b = self.b.value(env, point) if self.side == "right" else self.b.at(idx, env, point)
        return OPERATORS[self.op](a, b)

    def text(self):
        return f"({self.a.text()} {self.op} {self.b.text()})"

    def names(self):
        return self.a.names() | self.b.names()


class AxisSum(Arr):
    """`a.sum(axis=k)` or `bq.sum(a, axis=k)`."""

    def __init__(self, a, axis, spelling):
        self.a, self.axis, self.spelling = a, axis, spelling
        self.has_vars = a.has_vars

    def dims(self):
        dims = self.a.dims()
        return dims[:self.axis] + dims[self.axis + 1:]

    def axes(self):
        axes = self.a.axes()
        return axes[:self.axis] + axes[self.axis + 1:]

    def build(self, env):
        built = self.a.build(env)
        return built.sum(axis=self.axis) if self.spelling == "method" else bq.sum(built, axis=self.axis)

    def at(self, idx, env, point):
        idx = tuple(idx)
        return sum((self.a.at(idx[:self.axis] + (k,) + idx[self.axis:], env, point)
                    for k in range(self.a.dims()[self.axis])), 0)

    def text(self):
        if self.spelling == "method":
            return f"{self.a.text()}.sum(axis={self.axis})"
        return f"bq.sum({self.a.text()}, axis={self.axis})"

    def names(self):
        return self.a.names()


class Sliced(Arr):
    """A view of an array: per axis an index term (the axis is dropped), `:` or a slice
    `start:stop:step` with a start inside the axis."""

    def __init__(self, a, specs):
        self.a, self.specs = a, specs  # ("at", term) | ("all",) | ("slice", start, stop, step)
        self.has_vars = a.has_vars

    def _positions(self, axis, n):
        spec = self.specs[axis]
        if spec[0] == "all":
            return list(range(n))
        return list(range(n))[slice(*spec[1:])]

    def dims(self):
        return [len(self._positions(k, n)) for k, n in enumerate(self.a.dims())
                if self.specs[k][0] != "at"]

    def axes(self):
        # a sliced axis keeps no universe: its positions are not the axis's indices
        return [u if spec[0] == "all" else None
                for u, spec in zip(self.a.axes(), self.specs) if spec[0] != "at"]

    def build(self, env):
        parts = []
        for spec in self.specs:
            if spec[0] == "at":
                parts.append(spec[1].build(env))
            elif spec[0] == "all":
                parts.append(slice(None))
            else:
                parts.append(slice(*spec[1:]))
        built = self.a.build(env)
        return built[tuple(parts) if len(parts) > 1 else parts[0]]

    def at(self, idx, env, point):
        idx = list(idx)
        full = []
        for k, n in enumerate(self.a.dims()):
            spec = self.specs[k]
            if spec[0] == "at":
                full.append(spec[1].value(env, point))
            else:
                full.append(self._positions(k, n)[idx.pop(0)])
        return self.a.at(tuple(full), env, point)

    def text(self):
        parts = []
        for spec in self.specs:
            if spec[0] == "at":
                parts.append(spec[1].text())
            elif spec[0] == "all":
                parts.append(":")
            else:
                start, stop, step = spec[1:]
                parts.append(f"{'' if start is None else start}:{'' if stop is None else stop}"
                             f"{'' if step is None else ':' + str(step)}")
        return f"{self.a.text()}[{', '.join(parts)}]"

    def names(self):
        return self.a.names() | set().union(*(s[1].names() for s in self.specs if s[0] == "at"))


class FlatRows(Set):
    """The rows of a jagged array one after another: `bq.flat_map(lambda r: g[r], rows)`."""

    arity = 1
    repeats = True

    def __init__(self, rows, param, row):
        self.rows, self.param, self.row = rows, param, row
        self.universes = row.universes

    def build(self, env):
        fn = make_lambda((self.param,), lambda args: self.row.build(bind(env, (self.param,), args)))
        return bq.flat_map(fn, self.rows.build())

    def elements(self, env, point):
        return [e for r in range(self.rows.value)
                for e in self.row.elements(bind(env, (self.param,), (r,)), point)]

    def text(self):
        return f"bq.flat_map(lambda {self.param}: {self.row.text()}, {self.rows.text()})"


class Streamed:
    """`bq.map(lambda i: term, set)`: a stream of terms, compared with a scalar it is one
    constraint per element."""

    has_vars = True

    def __init__(self, dom, params, body):
        self.dom, self.params, self.body = dom, tuple(params), body

    def build(self, env):
        fn = make_lambda(self.params, lambda args: self.body.build(bind(env, self.params, args)))
        return bq.map(fn, self.dom.build(env))

    def items(self, env, point):
        return [bind(env, self.params, e) for e in self.dom.elements(env, point)]

    def text(self):
        return f"bq.map(lambda {', '.join(self.params)}: {self.body.text()}, {self.dom.text()})"
