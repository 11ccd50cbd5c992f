"""Random valid models for the semantic differential test (semantic_check.py), written
through the public API the ways users write models.

`random_model(seed)` draws placeholders of every kind (scalars, arrays given as lists or NumPy
arrays, jagged arrays, dictionaries keyed by labels and by tuples, total and partial, arrays of
tuples) with random data (negative and fractional values, -0.0, empty axes and label sets);
decision variables of the five kinds, scalar, shaped and keyed by dictionary keys, with
constant, placeholder, per-element and function bounds; sums over ranges, products, filters,
labels, keys, jagged rows, mapped and combined sets, NumPy-style whole-array and axis sums,
slices, Python lists, loops and `sum()`; products of variables; named expressions (scalar,
array and dictionary, some saved in the instance); single constraints, families over every
kind of set, array and stream comparisons. The model keeps the generator's own description of
every term (semantic_terms.py) and of its variables, from which semantic_check.py computes the
instance it must compile to.
"""

import functools
import inspect
import itertools
import math
import operator
import random
from dataclasses import dataclass, field

import numpy as np

import brevanquist as bq
from detection_models import PYTHON_SUMS, VARIABLE_ONLY_SUMS, pairs_sum
from semantic_terms import number_text, subscript
from semantic_terms import (
    ArrAt, ArrOp, ArrSum, AxisSum, Below, Bin, Call, Cmp, Combined, Data, DataArr, DataSet,
    Elem, Filtered, FlatRows, Fold, FoldOfArrays, Index, LabelsOf, Logic, Mapped, Named, Neg, Num,
    Mirrored, Product, RangeOf, Shifted, Sliced, Streamed, Sum, Unique, VarArr, make_lambda)

# Forms of valid models the compiler once refused or compiled wrongly, each behind a switch:
# a form the compiler gets wrong again can be left out of a run while its mend is found.
REPEATED_FAMILY_DOMAINS = True  # a family whose domain repeats an element, compiled twice
NEGATIVE_ZERO_COMPARED = True  # -0.0 in data that a comparison reads
EMPTY_FIRST_AXIS_DATA = True  # array data whose first axis is empty
EMPTY_ROWS_UNDECLARED_AXES = True  # `[]` for a shape whose other axes are the data's
FOLDS_OF_ARRAYS = True  # min, max and sum over a set of arrays

KINDS = ["binary", "integer", "continuous", "semi_integer", "semi_continuous"]
OMMX_KIND = {"binary": 1, "integer": 2, "continuous": 3, "semi_integer": 4, "semi_continuous": 5}
SHORTHAND = {"binary": "BinaryVar", "integer": "IntegerVar", "continuous": "ContinuousVar",
             "semi_integer": "SemiIntegerVar", "semi_continuous": "SemiContinuousVar"}
ATOL = 1e-6
FLOATS = [-2.5, -1.0, -0.5, -0.0, 0.0, -0.0, 0.0, 0.25, 1.0, 1.5, 2.0, 3.0, 4.75]


# The model's universes: lengths, category labels and literal key sets.

class Size:
    """A length: a `Length` placeholder, a literal number or a jagged array's row count."""

    def __init__(self, name, obj, value):
        self.name, self.obj, self.value = name, obj, value

    def build(self):
        return self.obj

    def text(self):
        return self.name


class Labels:
    """A category label, or (`literal`) a list of strings given as dictionary keys."""

    def __init__(self, name, obj, values, literal=False):
        self.name, self.obj, self.values, self.literal = name, obj, list(values), literal

    @property
    def key_spec(self):
        """What `dict_keys` takes for it."""
        return self.values if self.literal else self.obj

    def ommx_subscript(self, label):
        # integer labels of a category label keep their value; strings give their position
        if isinstance(label, int) and not self.literal:
            return label
        return self.values.index(label)


def universe_text(u):
    if isinstance(u, Size):
        return u.text()
    return repr(u.values) if u.literal else u.name


def keys_text(axes):
    """What `dict_keys` was given, as source: one key set, or a tuple of them."""
    texts = [universe_text(u) for u in axes]
    return texts[0] if len(texts) == 1 else f"({', '.join(texts)})"


def universe_elements(u):
    return list(range(u.value)) if isinstance(u, Size) else list(u.values)


class Ph:
    """A placeholder and the generator's copy of its data.

    `store` maps index or key tuples to values (arrays and dictionaries, in data order);
    `rows` holds a jagged array's rows or a one-dimensional array of tuples."""

    def __init__(self, name, obj, dtype, form, axes=(), store=None, rows=None):
        self.name, self.obj, self.dtype, self.form, self.axes = name, obj, dtype, form, tuple(axes)
        self.store = store if store is not None else {}
        self.rows = rows
        self.compared = False
        self.spelling = "list"

    def at(self, key):
        return self.store[tuple(key)]

    def keys(self):
        return list(self.store)

    def elements(self):
        if self.rows is not None:
            return list(self.rows)
        return [self.store[k] for k in sorted(self.store)]

    @property
    def values(self):
        return self.rows

    def scrub_negative_zero(self):
        for k, v in self.store.items():
            if isinstance(v, float) and v == 0:
                self.store[k] = 0.0
        if self.rows is not None:
            self.rows = [tuple(0.0 if isinstance(c, float) and c == 0 else c for c in r)
                         if isinstance(r, tuple) else r for r in self.rows]

    def flip_zeros(self, rng):
        # only the sign: what the generator decided from the values (a fold's set is not
        # empty) holds as Python compares by value
        for k, v in self.store.items():
            if isinstance(v, float) and v == 0:
                self.store[k] = rng.choice([0.0, -0.0])

    def instance_data(self, rng):
        if self.form == "scalar":
            return self.store[()]
        if self.form in ("jagged", "tuples"):
            return [list(r) if isinstance(r, list) else r for r in self.rows]
        if self.form in ("dict", "partial"):
            return {(k[0] if len(k) == 1 else k): v for k, v in self.store.items()}
        dims = [a.value for a in self.axes]
        nested = nest(self.store, dims)
        if self.spelling == "numpy":
            dtype = np.float64 if self.dtype == "float" else np.int64
            return np.array(nested, dtype=dtype).reshape(dims)
        return nested


def nest(store, dims, prefix=()):
    if len(prefix) == len(dims):
        return store[prefix]
    return [nest(store, dims, prefix + (i,)) for i in range(dims[len(prefix)])]


class Var:
    """A decision variable and its elements: keys in id order, raw bounds per key."""

    def __init__(self, name, kind, axes, form):
        self.name, self.kind, self.axes, self.form = name, kind, tuple(axes), form
        self.obj = None
        self.keys = [tuple(k) for k in itertools.product(*map(universe_elements, self.axes))]
        self.lower, self.upper = {}, {}
        self.fixed = {}  # key -> value of the elements given in fixed_variables

    def ommx_subscripts(self, key):
        if self.form != "dict":
            return list(key)
        return [k if isinstance(u, Size) else u.ommx_subscript(k) for u, k in zip(self.axes, key)]

    def emitted_bound(self, key):
        """The bound the instance carries: integer kinds keep the integers inside it."""
        lower, upper = float(self.lower[key]), float(self.upper[key])
        if self.kind in ("integer", "semi_integer"):
            lo = math.ceil(lower - ATOL) if math.isfinite(lower) else lower
            hi = math.floor(upper + ATOL) if math.isfinite(upper) else upper
            if lo > hi:
                return (0.0, 0.0)
            return (float(lo), float(hi))
        return (lower, upper)


@dataclass
class NamedSpec:
    name: str
    obj: object
    params: tuple
    body: object
    axes: tuple  # () for a scalar
    save: bool


@dataclass
class ConstraintSpec:
    name: str
    form: str  # "single", "family", "array", "stream"
    lhs: object
    op: str
    rhs: object
    dom: object = None
    params: tuple = ()
    swapped: bool = False  # Python turned `number op expression` around


@dataclass
class Model:
    seed: int
    problem: object
    data: dict
    sense: str
    objective: object
    variables: list
    constraints: list
    named: list
    lines: list = field(default_factory=list)
    fixed: dict = field(default_factory=dict)  # fixed_variables

    def text(self):
        """The model as a script that builds it and compiles it."""
        data = ", ".join(f"{k!r}: {data_text(v)}" for k, v in self.data.items())
        lines = ["import functools, math, operator", "import numpy as np",
                 "import brevanquist as bq", inspect.getsource(pairs_sum), *self.lines, f"data = {{{data}}}",
                 f"instance = p.eval(data, fixed_variables={self.fixed!r})" if self.fixed
                 else "instance = p.eval(data)"]
        return f"# seed {self.seed}\n" + "\n".join(lines)


def data_text(value):
    if isinstance(value, np.ndarray):
        return f"np.array({value.tolist()!r}, dtype=np.{value.dtype}).reshape({value.shape!r})"
    return repr(value)


class Writer:
    """One model under construction."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        rng = self.rng
        self.seed = seed
        self.sense = rng.choice(["minimize", "minimize", "maximize"])
        sense = bq.ProblemSense.MAXIMIZE if self.sense == "maximize" else bq.ProblemSense.MINIMIZE
        self.p = bq.Problem(f"s{seed}", sense=sense)
        self.lines = [f"p = bq.Problem('s{seed}', sense=bq.ProblemSense.{self.sense.upper()})"]
        self.counter = 0
        self.sizes = {}
        self.labels = None
        self.phs, self.vars, self.named, self.constraints = [], [], [], []
        self.N = rng.choice([0, 1, 2, 2, 3, 3, 4, 5, 6])
        self.M = rng.choice([0, 1, 2, 3])
        self.label_values = rng.choice([["a", "b", "c"], ["u", "v"], [1, "a"], [3, 1, 2],
                                        ["p", "q", "r", "s"], ["x"], []])
        self.literal_keys = rng.choice([["u", "v"], ["k"], ["e", "f", "g"]])

    def note(self, text):
        self.lines.append(text)

    def fresh(self, prefix):
        self.counter += 1
        return f"{prefix}{self.counter}"

    # Universes.

    def size(self, which):
        if which not in self.sizes:
            if which in ("n", "m"):
                value = self.N if which == "n" else self.M
                self.sizes[which] = Size(which, self.p.Length(which), value)
                self.note(f"{which} = p.Length('{which}')  # {value}")
            else:
                self.sizes[which] = Size(str(which), which, which)
        return self.sizes[which]

    def any_size(self):
        return self.size(self.rng.choice(["n", "n", "m", 2, 3]))

    def L(self):
        if self.labels is None:
            self.labels = Labels("L", self.p.CategoryLabel("L"), self.label_values)
            self.note("L = p.CategoryLabel('L')")
        return self.labels

    def literal(self):
        return Labels(repr(self.literal_keys), None, self.literal_keys, literal=True)

    # Data.

    def number(self, dtype):
        rng = self.rng
        if dtype == "float":
            return rng.choice(FLOATS)
        if dtype == "int":
            return rng.randint(-4, 6)
        if dtype == "natural":
            return rng.randint(0, 6)
        return rng.randint(0, 1)

    def declare_data(self, dtype, form, axes=(), values=None, less_than=None, name=None):
        """A placeholder with its data. `form`: "scalar", "array", "dict" (total), "partial",
        "jagged", "tuples"."""
        name = name or self.fresh({"float": "a", "int": "k", "natural": "g", "binary": "f",
                                   "tuple": "t"}[dtype])
        rng = self.rng
        maker = {"float": self.p.Float, "int": self.p.Integer, "natural": self.p.Natural,
                 "binary": self.p.Binary}.get(dtype)
        extra = {"less_than": less_than.obj} if less_than is not None else {}
        text_extra = [f"less_than={less_than.text()}"] if less_than is not None else []

        def note(function, *parts):
            self.note(f"{name} = p.{function}({', '.join([repr(name), *parts, *text_extra])})")
        draw = values or (lambda key: self.number(dtype))
        if form == "scalar":
            obj = maker(name, **extra)
            ph = Ph(name, obj, dtype, form, store={(): draw(())})
            note(maker.__name__)
        elif form == "array":
            shape = tuple(a.obj for a in axes)
            if rng.random() < 0.2 and len(axes) == 1:
                obj = maker(name, ndim=1, **extra)  # the length is the data's
                text = "ndim=1"
            elif rng.random() < 0.2 and len(axes) == 2 and (axes[0].value > 0 or EMPTY_ROWS_UNDECLARED_AXES):
                obj = maker(name, shape=(axes[0].obj, None), **extra)  # the second is the data's
                text = f"shape=({axes[0].text()}, None)"
            else:
                obj = maker(name, shape=shape, **extra)
                text = f"shape=({', '.join(a.text() for a in axes)},)"
            store = {k: draw(k) for k in itertools.product(*(range(a.value) for a in axes))}
            ph = Ph(name, obj, dtype, form, axes, store)
            ph.spelling = rng.choice(["list", "numpy"])
            note(maker.__name__, text)
        elif form in ("dict", "partial"):
            keys = list(itertools.product(*map(universe_elements, axes)))
            if form == "partial":
                keys = rng.sample(keys, rng.randint(0, len(keys)))
            else:
                rng.shuffle(keys)  # a total dictionary's entries in any order
            key_spec = tuple(a.key_spec if isinstance(a, Labels) else a.obj for a in axes)
            key_spec = key_spec[0] if len(key_spec) == 1 else key_spec
            if form == "partial":
                pytype, type_text = {"float": (float, "float"), "int": (int, "int"),
                                     "natural": (bq.DataType.NATURAL, "bq.DataType.NATURAL"),
                                     "binary": (bq.DataType.BINARY, "bq.DataType.BINARY")}[dtype]
                obj = self.p.PartialDict(name, dtype=pytype, dict_keys=key_spec)
                note("PartialDict", f"dtype={type_text}", f"dict_keys={keys_text(axes)}")
            else:
                obj = maker(name, dict_keys=key_spec)
                note(maker.__name__, f"dict_keys={keys_text(axes)}")
            ph = Ph(name, obj, dtype, form, axes, {k: draw(k) for k in keys})
        elif form == "jagged":
            obj = self.p.Natural(name, ndim=2, jagged=True, **extra)
            rows = [sorted(rng.sample(range(less_than.value), rng.randint(0, less_than.value)))
                    for _ in range(rng.randint(0, 3))]
            ph = Ph(name, obj, dtype, form, rows=rows)
            note("Natural", "ndim=2", "jagged=True")
        else:
            raise AssertionError(form)
        self.phs.append(ph)
        return ph

    def tuples(self, kind):
        """A one-dimensional array of tuples: a graph's edges over n, or (index, weight)
        pairs."""
        n = self.size("n")
        rng = self.rng
        count = rng.randint(0 if EMPTY_FIRST_AXIS_DATA else 1, 4)
        if kind == "graph":
            name = self.fresh("E")
            obj = self.p.Graph(name)
            rows = [(rng.randrange(n.value), rng.randrange(n.value)) for _ in range(count)]
            self.note(f"{name} = p.Graph('{name}')")
            universes = (n, n)
        else:
            name = self.fresh("w")
            if rng.random() < 0.5:
                obj = self.p.Placeholder(name, dtype=(n.obj, bq.DataType.FLOAT), ndim=1)
                first = "n"
            else:
                obj = self.p.Placeholder(name, dtype=(bq.DataType.NATURAL, bq.DataType.FLOAT), ndim=1)
                first = "bq.DataType.NATURAL"
            rows = [(rng.randrange(n.value), self.number("float")) for _ in range(count)]
            self.note(f"{name} = p.Placeholder('{name}', dtype=({first}, bq.DataType.FLOAT), ndim=1)")
            universes = (n, None)
        ph = Ph(name, obj, "tuple", "tuples", rows=rows)
        self.phs.append(ph)
        return ph, universes

    def data_allowed(self, axes):
        return EMPTY_FIRST_AXIS_DATA or not axes or not isinstance(axes[0], Size) or axes[0].value > 0

    # Index arguments: a term for an axis of universe u, from the names in scope.

    def index_for(self, u, scope, depth=0):
        rng = self.rng
        if u is None:  # positions of a slice, values of a mapped set: no axis of their own
            return None
        names = [name for name, v in scope if v is u]
        options = []
        if names:
            options += [lambda: Index(rng.choice(names))] * 4
            if isinstance(u, Size) and depth == 0:
                options.append(lambda: Shifted(Index(rng.choice(names)), rng.randint(1, 2), u))
                if u.name in ("n", "m") and not isinstance(u.obj, int):  # a Length placeholder
                    options.append(
                        lambda: Mirrored(Index(rng.choice(names)), u, rng.random() < 0.5))
        if isinstance(u, Labels) and u.literal:
            options.append(lambda: Num(rng.choice(u.values)))
        if isinstance(u, Size) and u.value > 0:
            options.append(lambda: Num(rng.randrange(u.value)))
        if isinstance(u, Size) and u.name in ("n", "m") and depth == 0 and u.value > 0:
            options.append(lambda: self.data_index(u, scope))
        if not options:
            return None
        return rng.choice(options)()

    def data_index(self, u, scope):
        """`perm[i]`: an element of a natural array whose values lie below u."""
        axis = self.rng.choice([a for a in (self.size("n"), self.size("m"), u)])
        arg = self.index_for(axis, scope, depth=1)
        if arg is None or not self.data_allowed((axis,)):
            return Num(self.rng.randrange(u.value))
        ph = self.declare_data("natural", "array", (axis,), less_than=u,
                               values=lambda key: self.rng.randrange(u.value))
        return Data(ph, [arg])

    def args_for(self, axes, scope):
        args = [self.index_for(u, scope) for u in axes]
        return None if any(a is None for a in args) else args

    def scope_universes(self, scope):
        return [u for _, u in scope if u is not None]

    # Decision variables.

    def declare_var(self, axes, kind=None, shaped=False):
        rng = self.rng
        kind = kind or rng.choice(KINDS)
        dict_form = any(isinstance(u, Labels) for u in axes) or \
            (axes and not shaped and rng.random() < 0.15)
        form = "dict" if dict_form else ("shape" if axes else "scalar")
        name = self.fresh({"binary": "x", "integer": "y", "continuous": "z",
                           "semi_integer": "si", "semi_continuous": "sc"}[kind])
        var = Var(name, kind, axes, form)
        kwargs = {}
        if form == "shape":
            if len(axes) == 1 and rng.random() < 0.3:
                kwargs["shape"], shape_text = axes[0].obj, axes[0].text()
            else:
                kwargs["shape"] = tuple(a.obj for a in axes)
                shape_text = f"({', '.join(a.text() for a in axes)},)"
            where = [f"shape={shape_text}"]
        elif form == "dict":
            specs = [u.key_spec if isinstance(u, Labels) else u.obj for u in axes]
            kwargs["dict_keys"] = specs[0] if len(specs) == 1 else tuple(specs)
            where = [f"dict_keys={keys_text(axes)}"]
        else:
            where = []
        bound_text = self.bounds(var, kwargs)
        if kind == "binary" and "lower_bound" not in kwargs:
            var.obj = self.p.BinaryVar(name, **kwargs)
            spelled, parts = "BinaryVar", where
        elif rng.random() < 0.25 or kind == "binary":
            var.obj = self.p.DecisionVar(name, kind=getattr(bq.DecisionVarKind, kind.upper()), **kwargs)
            spelled = "DecisionVar"
            parts = [f"kind=bq.DecisionVarKind.{kind.upper()}", *where, *bound_text]
        else:
            var.obj = getattr(self.p, SHORTHAND[kind])(name, **kwargs)
            spelled, parts = SHORTHAND[kind], [*where, *bound_text]
        self.note(f"{name} = p.{spelled}({', '.join([repr(name), *parts])})")
        self.vars.append(var)
        return var

    def bounds(self, var, kwargs):
        """Draws the bounds of a variable and writes them into `kwargs`: constants, a scalar
        placeholder, an array or dictionary placeholder per element, or a function of the
        subscripts."""
        rng = self.rng
        keys = var.keys
        if var.kind == "binary":
            for k in keys:
                var.lower[k], var.upper[k] = 0, 1
            if rng.random() < 0.3:
                kwargs["lower_bound"], kwargs["upper_bound"] = 0, 1
                return ["lower_bound=0", "upper_bound=1"]
            return []
        integer = var.kind == "integer"
        lower = rng.choice([0, 0, -2, 1, -0.5, 0.5, -3.25] +
                           ([-math.inf] if var.kind == "continuous" else []))
        if integer and lower == 0.5 and rng.random() < 0.5:
            lower = 0.25

        def upper_above(lo):
            base = 0 if not math.isfinite(lo) else lo
            gap = rng.choice([0, 0.5, 1, 2, 3.5, 5])
            if integer:  # an integer must lie inside
                gap = max(gap, math.ceil(base) - base + rng.choice([0, 1, 2]))
            return base + gap

        form = rng.choice(["const", "const", "scalar_ph", "element_ph", "function"])
        if form == "element_ph" and (not var.axes or not self.data_allowed(var.axes)):
            form = "const"
        if form == "function" and var.form == "dict" and not self.data_allowed(var.axes):
            form = "const"
        if form == "function" and var.form == "scalar":
            form = "const"
        if form == "scalar_ph":
            upper = upper_above(lower)
            ph = self.declare_data("float", "scalar", values=lambda key: upper)
            kwargs["lower_bound"], kwargs["upper_bound"] = lower, ph.obj
            for k in keys:
                var.lower[k], var.upper[k] = lower, upper
            return [f"lower_bound={number_text(lower)}", f"upper_bound={ph.name}"]
        if form == "element_ph":
            ph = self.declare_data("float", "dict" if var.form == "dict" else "array", var.axes,
                                   values=lambda key: upper_above(lower))
            # An array's bound also as the array combined with a number, element by element.
            spelling = "ph" if var.form == "dict" else rng.choice(["ph", "ph", "plus", "times"])
            if spelling == "times" and lower < 0:
                spelling = "plus"
            shift = rng.choice([0, 1, 2.5]) if spelling == "plus" else 0
            if spelling == "plus":
                kwargs["lower_bound"], kwargs["upper_bound"] = lower, ph.obj + shift
                text, at = f"{ph.name} + {number_text(shift)}", lambda k: ph.at(k) + shift
            elif spelling == "times":
                kwargs["lower_bound"], kwargs["upper_bound"] = lower, 1.5 * ph.obj
                text, at = f"1.5 * {ph.name}", lambda k: 1.5 * ph.at(k)
            else:
                kwargs["lower_bound"], kwargs["upper_bound"] = lower, ph.obj
                text, at = ph.name, ph.at
            for k in keys:
                var.lower[k], var.upper[k] = lower, at(k)
            return [f"lower_bound={number_text(lower)}", f"upper_bound={text}"]
        if form == "function" and var.form == "dict":  # a function of the keys reading data
            ph = self.declare_data("float", "dict", var.axes, values=lambda key: upper_above(lower))
            params = tuple(self.fresh("b") for _ in var.axes)
            kwargs["lower_bound"] = lower
            kwargs["upper_bound"] = make_lambda(params, lambda args: subscript(ph.obj, list(args)))
            for k in keys:
                var.lower[k], var.upper[k] = lower, ph.at(k)
            return [f"lower_bound={number_text(lower)}",
                    f"upper_bound=lambda {', '.join(params)}: {ph.name}[{', '.join(params)}]"]
        if form == "function":
            base = 0 if not math.isfinite(lower) else lower
            offset = upper_above(base) - base + (1 if integer else 0)
            params = tuple(self.fresh("b") for _ in var.axes)
            kwargs["lower_bound"] = lower
            kwargs["upper_bound"] = make_lambda(
                params, lambda args: functools.reduce(operator.add, args) + (base + offset))
            for k in keys:
                var.lower[k], var.upper[k] = lower, sum(k) + base + offset
            return [f"lower_bound={number_text(lower)}",
                    f"upper_bound=lambda {', '.join(params)}: {' + '.join(params)} + "
                    f"{number_text(base + offset)}"]
        upper = upper_above(lower)
        if var.kind == "continuous" and rng.random() < 0.15:
            upper = math.inf
        kwargs["lower_bound"], kwargs["upper_bound"] = lower, upper
        for k in keys:
            var.lower[k], var.upper[k] = lower, upper
        return [f"lower_bound={number_text(lower)}", f"upper_bound={number_text(upper)}"]

    def pick_var(self, scope):
        """A variable element the scope can index: an existing variable or a new one over the
        scope's universes."""
        rng = self.rng
        usable = list(self.vars)
        rng.shuffle(usable)
        if rng.random() < 0.7:
            for v in usable:
                args = self.args_for(v.axes, scope)
                if args is not None:
                    return Elem(v, args)
        universes = self.scope_universes(scope)
        count = rng.choice([0, 1, 1, 2, 2])
        axes = []
        for _ in range(count):
            if universes and rng.random() < 0.8:
                u = rng.choice(universes)
            else:
                u = rng.choice([self.any_size, self.any_size, self.literal])()
            axes.append(u)
        var = self.declare_var(tuple(axes))
        args = self.args_for(var.axes, scope)
        if args is None:  # an axis of nothing to index with: a variable without axes
            return Elem(self.declare_var(()))
        return Elem(var, args)

    # Terms.

    def coefficient(self, scope, depth=0):
        """A number: literal, data, an index or a function of them."""
        rng = self.rng
        r = rng.random()
        if r < 0.3:
            return Num(rng.choice([1, 2, -1, 3, 0.5, -1.5, 2.25, -0.0, 0]))
        if r < 0.6:
            return self.data_term(scope) or Num(rng.choice([1, 2.5]))
        if r < 0.7:
            numbers = [name for name, u in scope if isinstance(u, Size) or u is None]
            if numbers:
                return Index(rng.choice(numbers))
            return Num(2)
        if r < 0.78 and depth == 0:
            data = self.data_term(scope, dtypes=("float", "int"))
            if data is not None:
                fn = rng.choice(["abs", "floor", "ceil", "min", "max"])
                if fn in ("min", "max"):
                    data.ph.compared = True
                    return Call(fn, data, Num(rng.choice([0, 1, 0.5, -1])))
                return Call(fn, data)
        if r < 0.84 and depth == 0:
            data = self.data_term(scope, dtypes=("int",))
            if data is not None:
                if rng.random() < 0.5:
                    return Bin("**", data, Num(rng.choice([0, 1, 2, 3])))
                return Bin("%", data, Num(rng.choice([2, 3])))
        if r < 0.9 and depth == 0:
            fold = self.fold(scope)
            if fold is not None:
                return fold
        if depth == 0:
            a = self.coefficient(scope, depth + 1)
            b = self.coefficient(scope, depth + 1)
            op = rng.choice(["+", "-", "*"])
            return Bin(op, a, b)
        return Num(rng.choice([1, 2]))

    def data_term(self, scope, dtypes=("float", "float", "int", "natural", "binary")):
        """An element of a placeholder the scope can index (declared when needed)."""
        rng = self.rng
        dtype = rng.choice(dtypes)
        candidates = [ph for ph in self.phs
                      if ph.dtype == dtype and ph.form in ("scalar", "array", "dict")]
        rng.shuffle(candidates)
        for ph in candidates[:3]:
            args = self.args_for(ph.axes, scope)
            if args is not None:
                return Data(ph, args)
        universes = self.scope_universes(scope)
        if not universes or rng.random() < 0.2:
            return Data(self.declare_data(dtype, "scalar"))
        axes = tuple(rng.sample(universes, min(len(universes), rng.choice([1, 1, 2]))))
        if len(set(map(id, axes))) != len(axes):
            axes = axes[:1]
        if any(isinstance(u, Labels) for u in axes):
            form = "dict"
        else:
            form = rng.choice(["array", "array", "dict"])
        if not self.data_allowed(axes) and form == "array":
            form = "dict"
        ph = self.declare_data(dtype, form, axes)
        return Data(ph, self.args_for(axes, scope))

    def fold(self, scope):
        """`bq.min`/`bq.max` of data over a set that is not empty."""
        dom = self.set_([], "fold")
        if dom.arity != 1 or dom.names() or not dom.elements({}, None):
            return None
        name = self.fresh("i")
        body = self.data_term(scope + [(name, dom.universes[0])], dtypes=("float", "int"))
        if body is None:
            return None
        body.ph.compared = True
        return Fold(self.rng.choice(["min", "max"]), dom, (name,), body)

    def term(self, scope, depth=0):
        """A term with decision variables."""
        rng = self.rng
        r = rng.random()
        if depth >= 3:
            r = min(r, 0.34)
        if r < 0.2:
            return self.pick_var(scope)
        if r < 0.35:
            coef = self.coefficient(scope)
            elem = self.pick_var(scope)
            return Bin("*", coef, elem) if rng.random() < 0.6 else Bin("*", elem, coef)
        if r < 0.55:
            return self.sum_term(scope, depth)
        if r < 0.65:
            return self.array_sum(scope)
        if r < 0.72:
            a, b = self.pick_var(scope), self.pick_var(scope)
            return Bin("*", a, b)  # a quadratic term
        if r < 0.78:
            named = self.named_use(scope)
            if named is not None:
                return named
            return self.pick_var(scope)
        if r < 0.82:
            return Bin("/", self.term(scope, depth + 1), Num(rng.choice([2, 4, -0.5])))
        if r < 0.86:
            return Neg(self.term(scope, depth + 1))
        if r < 0.88 and FOLDS_OF_ARRAYS:
            folded = self.fold_of_arrays(scope)
            if folded is not None:
                return folded
        if r < 0.9 and depth < 2:
            return self.long_sum(scope)
        op = rng.choice(["+", "-"])
        other = self.term(scope, depth + 1) if rng.random() < 0.6 else self.coefficient(scope)
        return Bin(op, self.term(scope, depth + 1), other)

    def sum_term(self, scope, depth):
        rng = self.rng
        dom = self.set_(scope, "sum")
        if dom is None:
            return self.pick_var(scope)
        params = tuple(self.fresh(rng.choice("ijkl")) for _ in range(dom.arity))
        inner = scope + list(zip(params, dom.universes))
        body = self.term(inner, depth + 1)
        if rng.random() < 0.5 and not body.names() & set(params):
            # most sums read their own index
            body = Bin("*", self.pick_var(inner), Num(1)) if rng.random() < 0.3 else self.pick_var(inner)
        spelling = rng.choice(["lambda", "lambda", "lambda", "map", "list", "builtin", "loop",
                               "rloop"])
        if spelling in ("list", "builtin", "loop", "rloop") and not (dom.static and not dom.names()):
            spelling = "lambda"
        elif spelling in ("loop", "rloop"):
            spelling = self.loop_spelling(body)
        return Sum(dom, params, body, spelling)

    def array(self, scope, shaped_var=None):
        """A whole array with decision variables: a variable array, element-wise arithmetic
        with data or scalars, slices and axis sums."""
        rng = self.rng
        if shaped_var is None:
            existing = [v for v in self.vars if v.form == "shape"]
            if existing and rng.random() < 0.6:
                shaped_var = rng.choice(existing)
            else:
                shaped_var = self.declare_var(tuple(self.any_size() for _ in range(rng.choice([1, 2, 2]))),
                                              shaped=True)
        arr = VarArr(shaped_var)
        axes = list(shaped_var.axes)
        r = rng.random()
        if r < 0.3 and self.data_allowed(axes):
            ph = self.declare_data(rng.choice(["float", "int"]), "array", axes)
            op = rng.choice(["*", "+", "-"])
            arr = ArrOp(op, DataArr(ph), arr) if rng.random() < 0.5 else ArrOp(op, arr, DataArr(ph))
        elif r < 0.45:
            coef = self.coefficient(scope)
            arr = ArrOp("*", coef, arr, side="left") if rng.random() < 0.5 else ArrOp("*", arr, coef, side="right")
        elif r < 0.55:
            other = self.declare_var(tuple(axes), shaped=True)
            arr = ArrOp(rng.choice(["+", "-"]), arr, VarArr(other))
        r = rng.random()
        if r < 0.35:
            specs = []
            for k, u in enumerate(axes):
                choice = rng.random()
                at = self.index_for(u, scope) if choice < 0.4 else None
                if at is not None:
                    specs.append(("at", at))
                elif choice < 0.7:
                    specs.append(("all",))
                else:
                    start = rng.choice([None, 0, 1]) if u.value > 1 else rng.choice([None, 0] if u.value else [None])
                    step = rng.choice([None, None, 2, -1])
                    if step == -1 and start is not None and start >= u.value:
                        start = None
                    stop = rng.choice([None, u.value, 2, 10]) if step != -1 else None
                    specs.append(("slice", start, stop, step))
            if all(s[0] == "at" for s in specs):
                specs[-1] = ("all",)
            arr = Sliced(arr, specs)
        elif r < 0.55 and len(arr.dims()) > 1:
            arr = AxisSum(arr, rng.randrange(len(arr.dims())), rng.choice(["method", "function"]))
        return arr

    def same_shape(self, arr):
        """A data array of the shape of `arr`, when its axes are whole axes."""
        axes = arr.axes()
        if not axes or any(u is None for u in axes) or not self.data_allowed(axes):
            return None
        return DataArr(self.declare_data(self.rng.choice(["float", "int"]), "array", tuple(axes)))

    def long_sum(self, scope):
        """A Python sum over many elements of vectors of a literal length (kept compact by the
        library): coefficients times variables, products of two variables, squares."""
        rng = self.rng
        size = self.size(rng.choice([16, 20, 24]))
        xs = [v for v in self.vars if v.form == "shape" and v.axes == (size,)]
        x = rng.choice(xs) if xs and rng.random() < 0.5 else self.declare_var((size,), shaped=True)
        i = self.fresh("i")
        inner = scope + [(i, size)]
        kind = rng.choice(["coefficient", "product", "square", "plain"])
        if kind == "product":
            y = self.declare_var((size,), shaped=True)
            body = Bin("*", Elem(x, [Index(i)]), Elem(y, [Index(i)]))
        elif kind == "square":
            body = Bin("*", Elem(x, [Index(i)]), Elem(x, [Index(i)]))
        elif kind == "coefficient":
            body = Bin("*", self.coefficient(inner), Elem(x, [Index(i)]))
        else:
            body = Elem(x, [Index(i)])
        count = rng.randint(size.value - 4, size.value)
        spelling = rng.choice(["list", "builtin", "loop", "rloop"])
        if spelling in ("loop", "rloop"):
            spelling = self.loop_spelling(body)
        return Sum(RangeOf(self.size(count), "plain"), (i,), body, spelling)

    def loop_spelling(self, body):
        """A Python loop's way of nesting a sum: on the left or the right most often, else any
        of the written spellings (pairs, negations, differences, scalings of sums of
        variables)."""
        rng = self.rng
        if rng.random() < 0.4:
            return rng.choice(["loop", "rloop"])
        return rng.choice(PYTHON_SUMS + (VARIABLE_ONLY_SUMS if body.has_vars else ()))

    def array_sum(self, scope):
        rng = self.rng
        arr = self.array(scope)
        if rng.random() < 0.3 and arr.axes():
            args = self.args_for(arr.axes(), scope)
            if args is not None:
                return ArrAt(arr, args)
        return ArrSum(arr, rng.choice(["method", "function"]))

    def fold_of_arrays(self, scope):
        rng = self.rng
        fn = rng.choice(["min", "max", "sum"])
        axes = (self.any_size(), self.any_size())
        if fn == "sum":
            var = self.declare_var(axes, shaped=True)
            return FoldOfArrays("sum", VarArr(var), rng.choice(["rows", "lambda"]))
        if any(a.value == 0 for a in axes) or not self.data_allowed(axes):
            return None
        ph = self.declare_data("float", "array", axes)
        ph.compared = True
        folded = FoldOfArrays(fn, DataArr(ph), "rows")
        return Bin("*", folded, self.pick_var(scope))

    def named_use(self, scope):
        """A use of a named expression (declared when needed)."""
        rng = self.rng
        usable = [ne for ne in self.named
                  if ne.body.has_vars and self.args_for(ne.axes, scope) is not None]
        if usable and rng.random() < 0.6:
            ne = rng.choice(usable)
            return Named(ne, self.args_for(ne.axes, scope))
        ne = self.named_expression(scope, with_vars=True)
        args = self.args_for(ne.axes, scope)
        return None if args is None else Named(ne, args)

    def named_expression(self, scope=(), with_vars=False):
        rng = self.rng
        name = self.fresh("ne")
        universes = self.scope_universes(list(scope))
        kind = rng.choice(["scalar", "array", "dict"])
        if kind == "array":
            sizes = [u for u in universes if isinstance(u, Size)] or [self.any_size()]
            axes = (rng.choice(sizes),)
        elif kind == "dict":
            axes = (self.L(),)
        else:
            axes = ()
        params = tuple(self.fresh("q") for _ in axes)
        inner = list(zip(params, axes))
        body = self.term(inner, depth=3) if with_vars or rng.random() < 0.8 \
            else self.coefficient(inner)
        save = rng.random() < 0.5
        fn = make_lambda(params, lambda args: body.build(dict(zip(params, args)))) if axes else None
        if kind == "array":
            definition = bq.genarray(fn, (axes[0].obj,))
            text = f"bq.genarray(lambda {params[0]}: {body.text()}, ({axes[0].text()},))"
        elif kind == "dict":
            definition = bq.gendict(fn, axes[0].obj)
            text = f"bq.gendict(lambda {params[0]}: {body.text()}, L)"
        else:
            definition = body.build({})
            text = body.text()
        obj = self.p.NamedExpr(name, definition, save_in_ommx=save)
        self.note(f"{name} = p.NamedExpr('{name}', {text}, save_in_ommx={save})")
        ne = NamedSpec(name, obj, params, body, axes, save)
        self.named.append(ne)
        return ne

    # Sets.

    def set_(self, scope, purpose, depth=0):
        """A set to sum over (`purpose` "sum"), a constraint family's domain ("family") or a
        fold's ("fold": its elements do not depend on data the scope binds)."""
        rng = self.rng
        family = purpose == "family"
        r = rng.random()
        if depth > 0:  # parts of products and filtered sets are plain sets
            r = min(r, 0.49)
        if r < 0.3:
            return RangeOf(self.any_size(), rng.choice(["plain", "plain", "range", "stream",
                                                        "from1", "step2"]))
        if r < 0.42:
            return LabelsOf(self.L(), rng.choice(["plain", "plain", "stream"]))
        if r < 0.5:
            ints = [(name, u) for name, u in scope if isinstance(u, Size)]
            if ints and purpose == "sum":
                name, u = rng.choice(ints)
                return Below(name, u)
            return RangeOf(self.any_size(), "range")
        if r < 0.62:
            parts = [self.set_(scope, purpose, depth + 1) for _ in range(rng.choice([2, 2, 3]))]
            parts = [p for p in parts if p.arity == 1 and not p.names()]
            if len(parts) < 2:
                return RangeOf(self.any_size(), "plain")
            return Product(parts)
        if r < 0.74:
            inner = self.set_(scope, purpose, depth + 1)
            params = tuple(self.fresh("f") for _ in range(inner.arity))
            pred = self.predicate(scope + list(zip(params, inner.universes)), params)
            if pred is None:
                return inner
            return Filtered(inner, params, pred)
        if r < 0.8:
            return self.mapped(scope, purpose)
        if r < 0.86:
            a = RangeOf(self.any_size(), rng.choice(["stream", "range"]))
            b = RangeOf(a.size, rng.choice(["from1", "step2"]))
            op = rng.choice(["bor", "band", "diff"])
            if op == "bor" and family and not REPEATED_FAMILY_DOMAINS:
                op = "diff"
            combined = Combined(op, a, b) if rng.random() < 0.7 else Combined(op, b, a)
            if combined.repeats and rng.random() < 0.3:
                return Unique(combined)
            return combined
        if r < 0.94:
            data = self.data_set(scope, purpose)
            if data is not None:
                return data
        return RangeOf(self.any_size(), "plain")

    def mapped(self, scope, purpose):
        rng = self.rng
        size = self.any_size()
        inner = RangeOf(size, "plain")
        q = self.fresh("m")
        kind = rng.choice(["shift", "half", "pair", "rem"])
        if kind == "shift":  # a permutation of the axis
            return Mapped(inner, (q,), [Shifted(Index(q), 1, size)], (size,), False)
        if kind == "half":  # fractional elements, interned as subscripts
            return Mapped(inner, (q,), [Bin("*", Index(q), Num(0.5))], (None,), False)
        if kind == "pair":
            return Mapped(inner, (q,), [Index(q), Bin("*", Index(q), Num(1.5))], (size, None), False)
        if purpose == "family" and not REPEATED_FAMILY_DOMAINS:
            return inner
        return Mapped(inner, (q,), [Bin("%", Index(q), Num(2))], (None,), True)

    def data_set(self, scope, purpose):
        """A set given by data: a dictionary's keys, a natural array's values, an array of
        tuples, a jagged array's row."""
        rng = self.rng
        family = purpose == "family"
        kind = rng.choice(["keys", "keys", "values", "graph", "pairs", "row"])
        n = self.size("n")
        if kind == "keys":
            axes = rng.choice([(self.L(),), (n,), (n, self.L()), (n, self.size("m"))])
            ph = self.declare_data(rng.choice(["float", "int"]), rng.choice(["dict", "partial"]), axes)
            return DataSet(ph, "keys", axes)
        if kind == "values":
            count = self.size(rng.choice(["n", "m", 3]))
            if n.value == 0 or not self.data_allowed((count,)):
                return None
            ph = self.declare_data("natural", "array", (count,), less_than=n,
                                   values=lambda key: rng.randrange(n.value))
            ds = DataSet(ph, rng.choice(["plain", "stream"]), (n,))
            if family and not REPEATED_FAMILY_DOMAINS:
                return Unique(ds)
            return ds
        if kind in ("graph", "pairs"):
            if n.value == 0:
                return None
            ph, universes = self.tuples(kind)
            ds = DataSet(ph, "plain", universes)
            ds.repeats = len(set(ph.rows)) != len(ph.rows)
            if family and ds.repeats and not REPEATED_FAMILY_DOMAINS:
                return Unique(ds)
            return ds
        if n.value == 0:
            return None
        ph = self.declare_data("natural", "jagged", less_than=n)
        rows = Size(f"{ph.name}.len_at(0)", ph.obj.len_at(0), len(ph.rows))
        param = self.fresh("r")
        return FlatRows(rows, param, DataSet(ph, "row", (n,), row=Index(param)))

    def predicate(self, scope, params):
        """A filter's condition on its own parameters (and the enclosing ones)."""
        rng = self.rng
        own = [(name, u) for name, u in scope if name in params]
        numbers = [(name, u) for name, u in own if isinstance(u, Size) or u is None]
        labels = [(name, u) for name, u in own if isinstance(u, Labels)]
        options = []
        if numbers:
            options.append("index")
            options.append("data")
        if labels:
            options.append("labels")
        if not options:
            return None
        kind = rng.choice(options)
        op = rng.choice(["==", "!=", "<", "<=", ">", ">="])
        if kind == "labels":
            name, u = rng.choice(labels)
            others = [(n2, v) for n2, v in scope if v is u and n2 != name]
            if not others:
                return None
            return Cmp(rng.choice(["==", "!="]), Index(name), Index(rng.choice(others)[0]))
        name, u = rng.choice(numbers)
        if kind == "index":
            others = [n2 for n2, v in scope if (isinstance(v, Size) or v is None) and n2 != name]
            if others and rng.random() < 0.5:
                rhs = Index(rng.choice(others))
            else:
                rhs = Num(rng.choice([0, 1, 2, 0.5, 1.0]))
            cmp = Cmp(op, Index(name), rhs)
        else:
            data = self.data_term(scope, dtypes=("float", "float", "int", "binary", "natural"))
            if data is None:
                return None
            data.ph.compared = True
            rhs = rng.choice([Num(rng.choice([0, 0, 1, 0.0, 0.5, -1])), Index(name)])
            cmp = Cmp(op, data, rhs) if rng.random() < 0.7 else Cmp(op, rhs, data)
        r = rng.random()
        if r < 0.15:
            return Logic("not", "function", cmp)
        if r < 0.3:
            other = Cmp(rng.choice(["<", ">="]), Index(name), Num(rng.choice([1, 2])))
            return Logic(rng.choice(["and", "or"]), rng.choice(["operator", "function"]), cmp, other)
        return cmp

    # Constraints and the objective.

    def constraint(self):
        rng = self.rng
        name = self.fresh("c")
        form = rng.choice(["single", "family", "family", "family", "array", "stream"])
        op = rng.choice(["<=", "<=", ">=", "=="])
        if form == "family":
            dom = self.set_([], "family")
            if dom.repeats and not REPEATED_FAMILY_DOMAINS:
                dom = Unique(dom)
            params = tuple(self.fresh(rng.choice("ijkl")) for _ in range(dom.arity))
            scope = list(zip(params, dom.universes))
            lhs = self.term(scope)
            rhs = self.coefficient(scope) if rng.random() < 0.7 else self.term(scope)
            if rng.random() < 0.2:
                lhs, rhs = rhs, lhs
            spec = ConstraintSpec(name, "family", lhs, op, rhs, dom, params)

            def body(args):
                env = dict(zip(params, args))
                left, right = lhs.build(env), rhs.build(env)
                spec.swapped = isinstance(left, (int, float))
                return comparison(left, op, right)
            self.p += self.p.Constraint(name, make_lambda(params, body), domain=dom.build({}))
            self.note(f"p += p.Constraint('{name}', lambda {', '.join(params)}: "
                      f"{lhs.text()} {op} {rhs.text()}, domain={dom.text()})")
        elif form == "single":
            lhs = self.term([])
            rhs = self.coefficient([]) if rng.random() < 0.7 else self.term([])
            if rng.random() < 0.2:
                lhs, rhs = rhs, lhs
            left, right = lhs.build({}), rhs.build({})
            spec = ConstraintSpec(name, "single", lhs, op, rhs, swapped=isinstance(left, (int, float)))
            self.p += self.p.Constraint(name, comparison(left, op, right))
            self.note(f"p += p.Constraint('{name}', {lhs.text()} {op} {rhs.text()})")
        elif form == "array":
            arr = self.array([])
            other = self.same_shape(arr)
            scalar = other if other is not None and rng.random() < 0.3 else self.coefficient([])
            lhs, rhs = (arr, scalar) if rng.random() < 0.7 else (scalar, arr)
            left, right = lhs.build({}), rhs.build({})
            spec = ConstraintSpec(name, "array", lhs, op, rhs, swapped=isinstance(left, (int, float)))
            self.p += self.p.Constraint(name, comparison(left, op, right))
            self.note(f"p += p.Constraint('{name}', {lhs.text()} {op} {rhs.text()})")
        else:
            dom = self.set_([], "sum")
            params = tuple(self.fresh("s") for _ in range(dom.arity))
            scope = list(zip(params, dom.universes))
            body = self.term(scope)
            stream = Streamed(dom, params, body)
            scalar = self.coefficient([])
            lhs, rhs = (stream, scalar) if rng.random() < 0.7 else (scalar, stream)
            left, right = lhs.build({}), rhs.build({})
            spec = ConstraintSpec(name, "stream", lhs, op, rhs, swapped=isinstance(left, (int, float)))
            self.p += self.p.Constraint(name, comparison(left, op, right))
            self.note(f"p += p.Constraint('{name}', {lhs.text()} {op} {rhs.text()})")
        self.constraints.append(spec)

    def objective(self):
        rng = self.rng
        total = None
        for _ in range(rng.randint(0, 3)):
            t = self.term([]) if rng.random() < 0.8 else self.coefficient([])
            if rng.random() < 0.7:
                self.p += t.build({})
                self.note(f"p += {t.text()}")
            else:
                self.p -= t.build({})
                self.note(f"p -= {t.text()}")
                t = Neg(t)
            total = t if total is None else Bin("+", total, t)
        return total if total is not None else Num(0)

    def fix_some(self):
        """Values for a few decision-variable elements (`fixed_variables`), inside their kinds
        and bounds."""
        rng = self.rng
        fixed = {}
        for var in rng.sample(self.vars, min(len(self.vars), rng.randint(1, 2))):
            if not var.keys:
                continue
            for key in rng.sample(var.keys, min(len(var.keys), rng.randint(1, 2))):
                lo, hi = var.emitted_bound(key)
                lo = lo if math.isfinite(lo) else min(hi, 0) - 1
                hi = hi if math.isfinite(hi) else lo + 2
                if var.kind in ("binary", "integer", "semi_integer"):
                    value = rng.randint(math.ceil(lo), math.floor(hi))
                else:
                    value = rng.choice([lo, hi, (lo + hi) / 2])
                if var.kind.startswith("semi") and rng.random() < 0.3 and lo <= 0 <= hi:
                    value = 0  # a fixed value lies inside the bound, zero included
                var.fixed[key] = value
                fixed.setdefault(var.name, {})[key] = value
        out = {}
        for name, values in fixed.items():
            if list(values) == [()] and rng.random() < 0.7:
                out[name] = values[()]  # a scalar variable's value alone
            elif all(len(k) == 1 for k in values) and rng.random() < 0.5:
                out[name] = {k[0]: v for k, v in values.items()}
            else:
                out[name] = dict(values)
        return out

    def finish(self):
        data = {}
        for which, size in self.sizes.items():
            if which in ("n", "m"):
                data[which] = size.value
        if self.labels is not None:
            data["L"] = list(self.labels.values)
        for ph in self.phs:
            if ph.compared and not NEGATIVE_ZERO_COMPARED:
                ph.scrub_negative_zero()
            elif ph.compared and ph.dtype == "float":
                ph.flip_zeros(self.rng)  # comparisons meet -0.0 as often as 0.0
            data[ph.name] = ph.instance_data(self.rng)
        return data


def comparison(left, op, right):
    return {"<=": lambda: left <= right, ">=": lambda: left >= right,
            "==": lambda: left == right}[op]()


def random_model(seed):
    w = Writer(seed)
    rng = w.rng
    if rng.random() < 0.3:
        w.named_expression()
    for _ in range(rng.randint(1, 4)):
        w.constraint()
    objective = w.objective()
    fixed = w.fix_some() if w.vars and rng.random() < 0.15 else {}
    data = w.finish()
    return Model(seed, w.p, data, w.sense, objective, w.vars, w.constraints, w.named, w.lines,
                 fixed)
