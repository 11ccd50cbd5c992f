"""Random valid models for the differential test of constraint detection, and the check of one
model compiled with detection on and off.

`random_model(seed)` writes a model through the public API the ways users write models: sums of
lambdas over ranges, products, filters, category labels and labels written as a Python list
of 16 to 40 (literal data); NumPy-style whole-array and axis
sums, row or column views and slices with bounds and steps; Python lists, loops and `sum(generator)`; compact sums of many
terms; scalar, array and dictionary-keyed variables of the three kinds; named expressions;
one-hot, SOS1 and big-M shapes beside constraints that only look like them (other coefficients,
right-hand sides, senses or kinds, filters that empty a sum). Its data are drawn with it.

`check(model)` compiles it with the default detection and without, and returns the faults:
(a) detection turns a compile into a failure (a `ConstraintHintWarning` counts as one);
(b) the instances differ apart from their hints; (c) a hint that does not hold: a one-hot
record is an equality whose terms are exactly its binaries with one coefficient c and the
constant -c, an SOS1 record's constraint is such a sum `<= 0`, and each of its big-M constraints
ties one of its variables (bounded below by 0) to one binary of that sum, no two variables to
the same binary alone; (d) a record twice; (e) a constraint written as a plain one-hot equality
over binaries (the names starting "oh_") whose instance has no one-hot record; (g) records other
than those of a run that always takes the whole schedule (a limit on the hints read above any
count keeps it), which a run whose first pass found everything leaves out.
"""

import random
import warnings
from dataclasses import dataclass, field

from ommx.v1 import constraint_pb2, decision_variables_pb2, instance_pb2

import brevanquist as bq

BINARY = decision_variables_pb2.DecisionVariable.KIND_BINARY
EQUAL = constraint_pb2.EQUALITY_EQUAL_TO_ZERO
LESS = constraint_pb2.EQUALITY_LESS_THAN_OR_EQUAL_TO_ZERO


@dataclass
class Model:
    seed: int
    problem: object
    data: dict
    fixed: dict = field(default_factory=dict)
    lines: list = field(default_factory=list)  # what was written, for a failure's report

    def text(self):
        return f"seed {self.seed}, data {self.data!r}, fixed {self.fixed!r}:\n  " + "\n  ".join(self.lines)


class Writer:
    """One model under construction: declarations made when a template first needs them."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        # Its own stream, so that the models of the main one stay what they were.
        self.repeats = random.Random(seed * 7919 + 1)
        self.seed = seed
        self.p = bq.Problem(f"m{seed}")
        self.data = {}
        self.fixed = {}
        self.lines = []
        self.items = {}
        self.counter = 0
        rng = self.rng
        self.N = rng.choice([1, 2, 2, 3, 3, 4])
        self.Mm = rng.choice([1, 2, 3, 3, 4])
        self.labels = rng.choice([["a", "b", "c"], ["u", "v"], [1, "a"], ["p", "q", "r", "s"]])
        self.K = rng.choice([2, 3, 4, 5])

    def note(self, text):
        self.lines.append(text)

    def name(self, prefix):
        self.counter += 1
        return f"{prefix}{self.counter}"

    # Declarations, made once.
    def item(self, key, make):
        if key not in self.items:
            self.items[key] = make()
        return self.items[key]

    def n(self):
        def make():
            self.data["n"] = self.N
            return self.p.Length("n")
        return self.item("n", make)

    def m(self):
        def make():
            self.data["m"] = self.Mm
            return self.p.Length("m")
        return self.item("m", make)

    def big(self):
        def make():
            self.data["M"] = self.rng.choice([1.0, 2.5, 10.0])
            return self.p.Float("M")
        return self.item("M", make)

    def L(self):
        def make():
            self.data["L"] = list(self.labels)
            return self.p.CategoryLabel("L")
        return self.item("L", make)

    def w(self):
        def make():
            self.data["w"] = [float(self.rng.randint(1, 9)) for _ in range(self.N)]
            return self.p.Float("w", shape=(self.n(),))
        return self.item("w", make)

    def cost(self):
        def make():
            self.data["cost"] = {label: float(self.rng.randint(1, 9)) for label in self.labels}
            return self.p.Float("cost", dict_keys=self.L())
        return self.item("cost", make)

    def k(self):
        def make():
            self.data["k"] = self.rng.randint(0, self.N)
            return self.p.Natural("k")
        return self.item("k", make)

    def g(self):
        def make():
            rows = [sorted(self.rng.sample(range(self.N), self.rng.randint(0, self.N)))
                    for _ in range(self.rng.randint(1, 3))]
            self.data["g"] = rows
            return self.p.Natural("g", ndim=2, jagged=True, less_than=self.n())
        return self.item("g", make)

    def perm(self):
        def make():
            order = list(range(self.N))
            self.rng.shuffle(order)
            # a permutation mostly; sometimes an index twice (then no instance is a one-hot)
            if self.N > 1 and self.rng.random() < 0.3:
                order[0] = order[1]
            self.data["perm"] = order
            return self.p.Natural("perm", shape=(self.n(),), less_than=self.n())
        return self.item("perm", make)

    def pd(self):
        def make():
            keys = self.rng.sample(self.labels, self.rng.randint(1, len(self.labels)))
            self.data["pd"] = {label: float(self.rng.randint(1, 9)) for label in keys}
            return self.p.PartialDict("pd", dtype=float, dict_keys=self.L())
        return self.item("pd", make)

    def flag(self):
        def make():
            self.data["flag"] = self.rng.randint(0, 1)
            return self.p.Binary("flag")
        return self.item("flag", make)

    def x3(self):
        return self.item("x3", lambda: self.p.BinaryVar("x3", shape=(self.n(), 2, 3)))

    def b(self):
        return self.item("b", lambda: self.p.BinaryVar("b", shape=(self.n(),)))

    def x(self):
        return self.item("x", lambda: self.p.BinaryVar("x", shape=(self.n(), self.m())))

    def zs(self):
        return self.item("zs", lambda: [self.p.BinaryVar(f"z{k}") for k in range(self.K)])

    def zl(self):
        return self.item("zl", lambda: self.p.BinaryVar("zl", dict_keys=self.L()))

    # Labels written into the model as a Python list long enough to be literal data.
    def listed(self):
        def make():
            labels = [f"s{i}" for i in range(self.rng.randint(16, 40))]
            if self.rng.random() < 0.5:
                self.rng.shuffle(labels)
            return labels
        return self.item("listed", make)

    def zlist(self):
        return self.item("zlist", lambda: self.p.BinaryVar("zlist", dict_keys=self.listed()))

    def xlist(self):
        return self.item("xlist", lambda: self.p.BinaryVar("xlist", dict_keys=(self.listed(), [0, 1])))

    def ylist(self):
        return self.item("ylist", lambda: self.p.ContinuousVar(
            "ylist", dict_keys=self.listed(), lower_bound=0, upper_bound=self.big()))

    def xd(self):
        return self.item("xd", lambda: self.p.BinaryVar("xd", dict_keys=(self.n(), self.L())))

    def xl(self):
        # long enough for a sum written in Python to be kept compact
        return self.item("xl", lambda: self.p.BinaryVar("xl", shape=(20,)))

    def y(self):
        return self.item("y", lambda: self.p.ContinuousVar(
            "y", shape=(self.n(),), lower_bound=0, upper_bound=self.big()))

    def yl(self):
        return self.item("yl", lambda: self.p.ContinuousVar(
            "yl", dict_keys=self.L(), lower_bound=0, upper_bound=self.big()))

    def yy(self):
        return self.item("yy", lambda: self.p.ContinuousVar(
            "yy", shape=(self.n(), self.m()), lower_bound=0, upper_bound=self.big()))

    def ys(self):
        return self.item("ys", lambda: [self.p.ContinuousVar(
            f"ys{k}", lower_bound=0, upper_bound=self.big()) for k in range(self.K)])

    def iv(self):
        return self.item("iv", lambda: self.p.IntegerVar(
            "iv", shape=(self.n(),), lower_bound=0, upper_bound=3))

    def cv(self):
        return self.item("cv", lambda: self.p.ContinuousVar(
            "cv", shape=(self.n(),), lower_bound=-1, upper_bound=2))

    def add(self, name, expression, text, domain=None):
        if domain is None:
            constraint = self.p.Constraint(name, expression)
        else:
            constraint = self.p.Constraint(name, expression, domain=domain)
        self.p += constraint
        # Sometimes held twice: compiled once, with its hints once.
        twice = self.repeats.random() < 0.1
        if twice:
            self.p += constraint
        self.note(f"{name}: {text}" + (" (added twice)" if twice else ""))


# Steps of a loop that keep the sum's value while nesting it as users' loops do: on the left or
# the right, under negations and differences ("wrapl", "wrapr", "rdiff"), under exact scalings by
# powers of two ("halves"), or each in turn ("mixed").
LOOP_STEPS = {
    "loop": lambda e, t: e + t,
    "rloop": lambda e, t: t + e,
    "wrapl": lambda e, t: -(-e - t),
    "wrapr": lambda e, t: -(-t - e),
    "rdiff": lambda e, t: t - (-e),
    "halves": lambda e, t: (2 * (e + t)) / 2,
}
LOOP_STEP_TEXTS = {
    "loop": "e + t", "rloop": "t + e", "wrapl": "-(-e - t)", "wrapr": "-(-t - e)",
    "rdiff": "t - (-e)", "halves": "(2 * (e + t)) / 2",
}
MIXED_STEPS = ("loop", "rloop", "wrapl", "wrapr", "rdiff")
# The written spellings of a sum, and those of them that only sums of decision variables take
# (a scaling makes the sum a float).
PYTHON_SUMS = ("list", "builtin", "pairs", "mixed", *LOOP_STEPS)
VARIABLE_ONLY_SUMS = ("halves",)


def pairs_sum(terms):
    """Pairs of terms summed level by level, as a balanced tree."""
    level = list(terms)
    while len(level) > 1:
        pairs = [level[i] + level[i + 1] for i in range(0, len(level) - 1, 2)]
        if len(level) % 2:
            pairs.append(level[-1])
        level = pairs
    return level[0]


def python_sum(way, terms):
    """A sum of Python terms as a user writes it: `bq.sum` of a list, `sum` of a generator,
    pairs summed as a tree, or a loop (`LOOP_STEPS`; "mixed" takes `MIXED_STEPS` in turn)."""
    terms = list(terms)
    if way == "list":
        return bq.sum(terms)
    if way == "builtin":
        return sum(t for t in terms)
    if way == "pairs":
        return pairs_sum(terms)
    total = terms[0]
    for k, t in enumerate(terms[1:]):
        step = MIXED_STEPS[k % len(MIXED_STEPS)] if way == "mixed" else way
        total = LOOP_STEPS[step](total, t)
    return total


def python_sum_text(way, loop):
    """The text of `python_sum(way, [loop])`, `loop` a comprehension's text."""
    if way == "list":
        return f"bq.sum([{loop}])"
    if way == "builtin":
        return f"sum({loop})"
    if way == "pairs":
        return f"pairs_sum([{loop}])"
    if way == "mixed":
        steps = ", ".join(f"lambda e, t: {LOOP_STEP_TEXTS[s]}" for s in MIXED_STEPS)
        return (f"functools.reduce(lambda e, kt: ({steps})[kt[0] % {len(MIXED_STEPS)}](e, kt[1]), "
                f"enumerate([{loop}][1:]), [{loop}][0])")
    return f"functools.reduce(lambda e, t: {LOOP_STEP_TEXTS[way]}, [{loop}])"


def compare(lhs, sense, rhs):
    if sense == "==":
        return lhs == rhs
    if sense == "<=":
        return lhs <= rhs
    return lhs >= rhs


def sense_prefix(sense, rhs):
    """Constraints written as a plain one-hot equality carry "oh_" (check (e))."""
    return "oh_" if sense == "==" and rhs == 1 else "c_"


# Templates: each writes one or two constraints on the writer.

def vector_sum(w):
    """A sum over the binary vector b, one of its spellings."""
    b, n, N = w.b(), w.n(), w.N
    way = w.rng.choice(["lambda", "range", "array", "bqsum", "list", "builtin", "loop", "rloop"])
    sense, rhs = w.rng.choice([("==", 1), ("==", 1), ("<=", 1), ("<=", 2), (">=", 1), ("==", 2)])
    if way == "lambda":
        lhs, text = bq.sum(n, lambda i: b[i]), "bq.sum(n, lambda i: b[i])"
    elif way == "range":
        lhs, text = bq.sum(bq.range(n), lambda i: b[i]), "bq.sum(bq.range(n), lambda i: b[i])"
    elif way == "array":
        lhs, text = b.sum(), "b.sum()"
    elif way == "bqsum":
        lhs, text = bq.sum(b), "bq.sum(b)"
    elif way == "product":
        lhs = bq.sum(bq.product(n), lambda i: b[i])
        text = "bq.sum(bq.product(n), lambda i: b[i])"
    else:
        lhs, text = python_sum(way, (b[i] for i in range(N))), f"{way} of b[i] for i < {N}"
    w.add(w.name(sense_prefix(sense, rhs)), compare(lhs, sense, rhs), f"{text} {sense} {rhs}")


def row_family(w):
    """x[i, :] summed for each row i (or x[:, j] for each column j), one of its spellings."""
    x, n, m = w.x(), w.n(), w.m()
    columns = w.rng.random() < 0.4
    # the family's set, the set summed along, its size in Python, the axis summed
    over, along, count, axis = (m, n, w.N, 0) if columns else (n, m, w.Mm, 1)
    at = (lambda k, j: x[j, k]) if columns else (lambda k, j: x[k, j])
    view = (lambda k: x[:, k]) if columns else (lambda k: x[k])
    whole_slice = (lambda k: x[:, k]) if columns else (lambda k: x[k, :])
    sense, rhs = w.rng.choice([("==", 1), ("==", 1), ("<=", 1), ("<=", 2), (">=", 1)])
    way = w.rng.choice(["lambda", "range", "axis", "view", "slice", "bqsum_view", "list",
                        "builtin", "loop"])
    name = w.name(sense_prefix(sense, rhs))
    what = "columns" if columns else "rows"
    if way == "axis":
        w.add(name, compare(x.sum(axis=axis), sense, rhs), f"x.sum(axis={axis}) {sense} {rhs}")
        return
    body = {
        "lambda": lambda k: bq.sum(along, lambda j: at(k, j)),
        "range": lambda k: bq.sum(bq.range(along), lambda j: at(k, j)),
        "view": lambda k: view(k).sum(),
        "slice": lambda k: whole_slice(k).sum(),
        "bqsum_view": lambda k: bq.sum(view(k)),
    }.get(way, lambda k: python_sum(way, (at(k, j) for j in range(count))))
    domain = over if columns else w.rng.choice([n, bq.range(n)])
    w.add(name, lambda k: compare(body(k), sense, rhs), f"{way} over the {what} {sense} {rhs}",
          domain=domain)


def random_slice(w, length):
    """A slice of an axis of `length` elements, with bounds and a step or without: a start past
    the end with a negative step is refused by the compile, so it is drawn within the axis."""
    step = w.rng.choice([None, None, 1, 2, 3, -1, -2])
    start = w.rng.choice([None, 0, 1, 2, 3, 5])
    if step is not None and step < 0 and start is not None and start >= length:
        start = length - 1 if length > 0 else None
    stop = w.rng.choice([None, 0, 1, 2, 4, 6])
    return slice(start, stop, step)


def slice_text(s):
    def bound(b):
        return "" if b is None else str(b)
    return f"{bound(s.start)}:{bound(s.stop)}" + ("" if s.step is None else f":{s.step}")


def sliced(w):
    """Sums over slices with bounds and steps: of a row, a column, a view, rows whole, a block,
    a vector, and per row of a family."""
    x, b, n, N, Mm = w.x(), w.b(), w.n(), w.N, w.Mm
    sense, rhs = w.rng.choice([("==", 1), ("==", 1), ("<=", 1), ("<=", 2), (">=", 1)])
    name = w.name(sense_prefix(sense, rhs))
    total = w.rng.choice([lambda view: view.sum(), bq.sum])
    kind = w.rng.choice(["row", "column", "view", "rows", "block", "vector", "family"])
    i, j = w.rng.randrange(N), w.rng.randrange(Mm)
    rows, columns = random_slice(w, N), random_slice(w, Mm)
    if kind == "family":
        w.add(name, lambda k: compare(total(x[k, columns]), sense, rhs),
              f"lambda k: sum x[k, {slice_text(columns)}] {sense} {rhs}", domain=n)
        return
    view, text = {
        "row": (lambda: x[i, columns], f"x[{i}, {slice_text(columns)}]"),
        "column": (lambda: x[rows, j], f"x[{slice_text(rows)}, {j}]"),
        "view": (lambda: x[i][columns], f"x[{i}][{slice_text(columns)}]"),
        "rows": (lambda: x[rows], f"x[{slice_text(rows)}]"),
        "block": (lambda: x[rows, columns], f"x[{slice_text(rows)}, {slice_text(columns)}]"),
        "vector": (lambda: b[rows], f"b[{slice_text(rows)}]"),
    }[kind]
    w.add(name, compare(total(view()), sense, rhs), f"sum {text} {sense} {rhs}")


def whole_matrix(w):
    x, n, m, N, Mm = w.x(), w.n(), w.m(), w.N, w.Mm
    sense, rhs = w.rng.choice([("==", 1), ("<=", 1), ("<=", 3)])
    way = w.rng.choice(["array", "product", "nested", "list"])
    if way == "array":
        lhs, text = x.sum(), "x.sum()"
    elif way == "product":
        lhs, text = bq.sum(bq.product(n, m), lambda i, j: x[i, j]), "bq.sum(product(n, m), ...)"
    elif way == "nested":
        lhs, text = bq.sum(n, lambda i: bq.sum(m, lambda j: x[i, j])), "nested bq.sum"
    else:
        lhs, text = bq.sum([x[i, j] for i in range(N) for j in range(Mm)]), "list of x[i, j]"
    w.add(w.name(sense_prefix(sense, rhs)), compare(lhs, sense, rhs), f"{text} {sense} {rhs}")


def scalars(w):
    zs = w.zs()
    sense, rhs = w.rng.choice([("==", 1), ("<=", 1), ("<=", 2)])
    way = w.rng.choice(["plus", "list", "builtin", "loop", "rloop"])
    picked = w.rng.sample(zs, w.rng.randint(2, len(zs)))
    lhs = python_sum("loop" if way == "plus" else way, picked)
    names = "+".join(str(z) for z in picked)
    w.add(w.name(sense_prefix(sense, rhs)), compare(lhs, sense, rhs), f"{way} {names} {sense} {rhs}")


def labelled(w):
    zl, L = w.zl(), w.L()
    sense, rhs = w.rng.choice([("==", 1), ("<=", 1)])
    way = w.rng.choice(["lambda", "array"])
    lhs = bq.sum(L, lambda l: zl[l]) if way == "lambda" else zl.sum()
    w.add(w.name(sense_prefix(sense, rhs)), compare(lhs, sense, rhs), f"{way} over L of zl {sense} {rhs}")


def labelled_pairs(w):
    """Binaries keyed by (n, L): one-hot per element of n over the labels."""
    xd, n, L = w.xd(), w.n(), w.L()
    w.add(w.name("oh_"), lambda i: bq.sum(L, lambda l: xd[i, l]) == 1,
          "lambda i: bq.sum(L, lambda l: xd[i, l]) == 1", domain=n)


def compact(w):
    xl = w.xl()
    sense = w.rng.choice(["==", "<="])
    way = w.rng.choice(["list", "loop", "builtin", "rloop"])
    count = w.rng.choice([16, 18, 20])
    lhs = python_sum(way, (xl[i] for i in range(count)))
    w.add(w.name(sense_prefix(sense, 1)), compare(lhs, sense, 1), f"{way} of xl[:{count}] {sense} 1")


def filtered(w):
    """Sums whose filter or range depends on the family's element: some instances are empty,
    the terms may not use the element."""
    b, x, n, m = w.b(), w.x(), w.n(), w.m()
    sense = w.rng.choice(["==", "<="])
    kind = w.rng.choice(["others", "greater", "prefix", "row_others", "product_filter"])
    if kind == "others":
        body = lambda i: bq.sum(bq.filter(lambda j: j != i, n), lambda j: b[j])
        text = "bq.sum(filter(j != i, n), b[j])"
    elif kind == "greater":
        body = lambda i: bq.sum(bq.filter(lambda j: j > i, n), lambda j: b[j])
        text = "bq.sum(filter(j > i, n), b[j])"
    elif kind == "prefix":
        body = lambda i: bq.sum(bq.range(i), lambda j: b[j])
        text = "bq.sum(range(i), b[j])"
    elif kind == "row_others":
        body = lambda i: bq.sum(bq.filter(lambda j: j != i, m), lambda j: x[0, j])
        text = "bq.sum(filter(j != i, m), x[0, j])"
    else:
        body = lambda i: bq.sum(bq.filter(lambda a, c: a != i, bq.product(n, m)), lambda a, c: x[a, c])
        text = "bq.sum(filter(a != i, product(n, m)), x[a, c])"
    w.add(w.name(sense_prefix(sense, 1)), lambda i: compare(body(i), sense, 1),
          f"lambda i: {text} {sense} 1", domain=n)


def jagged_pairs(w):
    n, g = w.n(), w.g()
    b = w.item("bg", lambda: w.p.BinaryVar("bg", shape=(g.len_at(0),)))
    pairs = bq.flat_map(lambda s: bq.map(lambda e: (s, e), g[s]), g.len_at(0))
    sense = w.rng.choice(["==", "<="])
    w.add(w.name(sense_prefix(sense, 1)),
          lambda e: compare(bq.sum(bq.filter(lambda s, f: f == e, pairs), lambda s, f: b[s]), sense, 1),
          "lambda e: bq.sum(filter(f == e, pairs), bg[s])", domain=n)


def data_driven(w):
    """Sums whose terms or sets come from data: a permutation, a jagged row, a partial
    dictionary's keys, a filter on a binary placeholder, a range from 1."""
    b, n = w.b(), w.n()
    kind = w.rng.choice(["perm", "jagged_rows", "partial_keys", "flag", "from_one", "domain_filter"])
    sense = w.rng.choice(["==", "<="])
    name = w.name(sense_prefix(sense, 1))
    if kind == "perm":
        perm = w.perm()
        w.add(name, compare(bq.sum(n, lambda i: b[perm[i]]), sense, 1), f"sum b[perm[i]] {sense} 1")
    elif kind == "jagged_rows":
        g = w.g()
        w.add(name, lambda s_: compare(bq.sum(g[s_], lambda e: b[e]), sense, 1),
              f"lambda s: bq.sum(g[s], b[e]) {sense} 1", domain=g.len_at(0))
    elif kind == "partial_keys":
        pd, zl = w.pd(), w.zl()
        w.add(name, compare(bq.sum(pd.keys(), lambda l: zl[l]), sense, 1),
              f"bq.sum(pd.keys(), zl[l]) {sense} 1")
    elif kind == "flag":
        flag = w.flag()
        w.add(name, compare(bq.sum(bq.filter(lambda i: flag == 1, n), lambda i: b[i]), sense, 1),
              f"bq.sum(filter(flag == 1, n), b[i]) {sense} 1")
    elif kind == "from_one":
        w.add(name, compare(bq.sum(bq.range(1, n), lambda i: b[i]), sense, 1),
              f"bq.sum(range(1, n), b[i]) {sense} 1")
    else:
        x, m = w.x(), w.m()
        w.add(name, lambda i: compare(bq.sum(m, lambda j: x[i, j]), sense, 1),
              f"lambda i: bq.sum(m, x[i, j]) {sense} 1 over filter(i % 2 == 0, n)",
              domain=bq.filter(lambda i: i % 2 == 0, n))


def three_axes(w):
    """Axis sums of a three-axis binary array, and the labelled family over another axis."""
    x3 = w.x3()
    kind = w.rng.choice(["last", "two", "first", "labels_domain"])
    sense = w.rng.choice(["==", "<="])
    name = w.name(sense_prefix(sense, 1))
    if kind == "last":
        w.add(name, compare(x3.sum(axis=2), sense, 1), f"x3.sum(axis=2) {sense} 1")
    elif kind == "two":
        w.add(name, compare(x3.sum(axis=(1, 2)), sense, 1), f"x3.sum(axis=(1, 2)) {sense} 1")
    elif kind == "first":
        w.add(name, compare(x3.sum(axis=0), sense, 1), f"x3.sum(axis=0) {sense} 1")
    else:
        xd, n, L = w.xd(), w.n(), w.L()
        w.add(name, lambda l: compare(bq.sum(n, lambda i: xd[i, l]), sense, 1),
              f"lambda l: bq.sum(n, xd[i, l]) {sense} 1 over L", domain=L)


def listed_labels(w):
    """Over labels written as a Python list: a one-hot or at-most-one sum, a family of pairs, or
    big-M links with the binaries' at-most-one."""
    labels = w.listed()
    kind = w.rng.choice(["sum", "pairs", "big_m"])
    sense = w.rng.choice(["==", "<="])
    if kind == "sum":
        z = w.zlist()
        w.add(w.name(sense_prefix(sense, 1)), compare(bq.sum(labels, lambda l: z[l]), sense, 1),
              f"bq.sum(listed, zlist[l]) {sense} 1")
    elif kind == "pairs":
        x = w.xlist()
        w.add(w.name(sense_prefix(sense, 1)), lambda l: compare(x[l, 0] + x[l, 1], sense, 1),
              f"lambda l: xlist[l, 0] + xlist[l, 1] {sense} 1 over listed", domain=labels)
    else:
        z, y, M = w.zlist(), w.ylist(), w.big()
        w.add(w.name("bm_"), bq.sum(labels, lambda l: z[l]) <= 1, "bq.sum(listed, zlist[l]) <= 1")
        w.add(w.name("c_"), lambda l: y[l] <= M * z[l], "lambda l: ylist[l] <= M * zlist[l] over listed",
              domain=labels)
    w.note(f"listed labels: {len(labels)}")


def per_row_constraints(w):
    """One constraint definition per row, written in a Python loop."""
    x, m, N = w.x(), w.m(), w.N
    sense = w.rng.choice(["==", "<="])
    prefix = sense_prefix(sense, 1)
    base = w.name(prefix)
    for i in range(N):
        w.add(f"{base}_{i}", compare(bq.sum(m, lambda j: x[i, j]), sense, 1), f"row {i} {sense} 1")


def not_quite(w):
    """Shapes next to the hinted ones that must give no hint."""
    b, n, iv, cv = w.b(), w.n(), w.iv(), w.cv()
    kind = w.rng.choice(["coefficient", "mixed", "continuous", "twice", "minus", "weighted",
                         "constant_left", "named", "compact_coefficient", "compact_mixed",
                         "named_sum", "semi"])
    if kind == "coefficient":
        w.add(w.name("c_"), bq.sum(n, lambda i: 2 * b[i]) == 2, "sum 2*b[i] == 2")
    elif kind == "mixed":
        w.add(w.name("c_"), bq.sum(n, lambda i: b[i] + iv[i]) <= 1, "sum b[i] + iv[i] <= 1")
    elif kind == "continuous":
        w.add(w.name("c_"), bq.sum(n, lambda i: cv[i]) == 1, "sum cv[i] == 1")
    elif kind == "twice":
        w.add(w.name("c_"), lambda i: b[i] + b[0] == 1, "lambda i: b[i] + b[0] == 1", domain=n)
    elif kind == "minus":
        w.add(w.name("c_"), b.sum() - b[0] <= 1, "b.sum() - b[0] <= 1")
    elif kind == "weighted":
        wv = w.w()
        w.add(w.name("c_"), bq.sum(n, lambda i: wv[i] * b[i]) <= 4, "sum w[i] b[i] <= 4")
    elif kind == "constant_left":
        w.add(w.name("oh_"), 1 == b.sum(), "1 == b.sum()")
    elif kind == "named":
        k = w.k()
        w.add(w.name("c_"), bq.sum(k, lambda i: b[i]) <= 1, "bq.sum(k, b[i]) <= 1 (k <= n)")
    elif kind == "compact_coefficient":
        xl = w.xl()
        w.add(w.name("c_"), python_sum("loop", (2 * xl[i] for i in range(18))) <= 2, "loop 2*xl[i] <= 2")
    elif kind == "compact_mixed":
        xl = w.xl()
        xi = w.item("xi", lambda: w.p.IntegerVar("xi", shape=(20,), lower_bound=0, upper_bound=1))
        terms = [xi[i] if i == 7 else xl[i] for i in range(18)]
        w.add(w.name("c_"), python_sum("list", terms) == 1, "list of xl with one integer == 1")
    elif kind == "named_sum":
        name = w.name("ne")
        total = w.p.NamedExpr(name, bq.sum(n, lambda i: b[i]))
        w.add(w.name("c_"), total <= 1, f"named expression {name} = sum b <= 1")
    else:
        sc = w.item("sc", lambda: w.p.SemiContinuousVar("sc", shape=(w.n(),), lower_bound=1,
                                                         upper_bound=4))
        w.add(w.name("c_"), bq.sum(n, lambda i: sc[i]) <= 4, "sum sc[i] <= 4")


def big_m(w):
    """Big-M links y <= M * z with the binaries' at-most-one, over a range, labels, two
    dimensions or scalars."""
    M = w.big()
    kind = w.rng.choice(["vector", "labels", "matrix", "scalars", "link"])
    # Written y <= M * z or y <= z * M, the at-most-one of the binaries carries a big-M record
    # (check (f)); written M * z >= y, it needs the algebraic rules, within the run's budget.
    form = w.rng.choice(["le", "ge", "swapped"]) if kind == "vector" else "le"
    pick = w.name("bm_" if kind != "link" and form != "ge" else "c_")
    link = w.name("c_")
    if kind == "vector":
        b, y, n = w.b(), w.y(), w.n()
        way = w.rng.choice(["lambda", "array", "range"])
        lhs = {"lambda": bq.sum(n, lambda i: b[i]), "array": b.sum(),
               "range": bq.sum(bq.range(n), lambda i: b[i])}[way]
        w.add(pick, lhs <= 1, f"{way} b <= 1")
        domain = w.rng.choice([n, bq.range(n)])
        if form == "le":
            w.add(link, lambda i: y[i] <= M * b[i], "lambda i: y[i] <= M * b[i]", domain=domain)
        elif form == "ge":
            w.add(link, lambda i: M * b[i] >= y[i], "lambda i: M * b[i] >= y[i]", domain=domain)
        else:
            w.add(link, lambda i: y[i] <= b[i] * M, "lambda i: y[i] <= b[i] * M", domain=domain)
    elif kind == "labels":
        zl, yl, L = w.zl(), w.yl(), w.L()
        way = w.rng.choice(["lambda", "array"])
        w.add(pick, (bq.sum(L, lambda l: zl[l]) if way == "lambda" else zl.sum()) <= 1,
              f"{way} zl <= 1")
        w.add(link, lambda l: yl[l] <= M * zl[l], "lambda l: yl[l] <= M * zl[l]", domain=L)
    elif kind == "matrix":
        x, yy, n, m = w.x(), w.yy(), w.n(), w.m()
        way = w.rng.choice(["array", "product", "nested"])
        lhs = {"array": x.sum(), "product": bq.sum(bq.product(n, m), lambda i, j: x[i, j]),
               "nested": bq.sum(n, lambda i: bq.sum(m, lambda j: x[i, j]))}[way]
        w.add(pick, lhs <= 1, f"{way} x <= 1")
        w.add(link, lambda i, j: yy[i, j] <= M * x[i, j], "lambda i, j: yy[i, j] <= M * x[i, j]",
              domain=bq.product(n, m))
    elif kind == "scalars":
        zs, ys = w.zs(), w.ys()
        w.add(pick, python_sum("loop", zs) <= 1, "z0 + ... <= 1")
        for k in range(len(zs)):
            w.add(f"{link}_{k}", ys[k] <= M * zs[k], f"ys{k} <= M * z{k}")
    else:
        b, yy, n, m = w.b(), w.yy(), w.n(), w.m()
        w.add(pick, bq.sum(n, lambda j: b[j]) <= 1, "bq.sum(n, b[j]) <= 1")
        w.add(link, lambda i, j: yy[i, j] <= b[i], "lambda i, j: yy[i, j] <= b[i]",
              domain=bq.product(n, m))


def binary_links(w):
    """Links of two binaries, never a side: as a family, per row in a loop, an array against an
    element, or scalars. Without an inequality beside them that may be a side, detection leaves
    them out."""
    x, b, n, m = w.x(), w.b(), w.n(), w.m()
    kind = w.rng.choice(["family", "loop", "array", "scalars"])
    link = w.name("c_")
    if kind == "family":
        w.add(link, lambda i, j: x[i, j] <= b[i], "lambda i, j: x[i, j] <= b[i]",
              domain=bq.product(n, m))
    elif kind == "loop":
        for i in range(w.N):
            w.add(f"{link}_{i}", lambda j: x[i, j] <= b[i], f"lambda j: x[{i}, j] <= b[{i}]",
                  domain=m)
    elif kind == "array":
        w.add(link, x[0] >= b[0], "x[0] >= b[0]")
    else:
        zs = w.zs()
        w.add(link, zs[0] <= zs[1], "z0 <= z1")


def named_expressions(w):
    """Named expressions with lambdas (their bound variables live beside the constraints')."""
    n = w.n()
    kind = w.rng.choice(["index_sum", "var_sum", "weighted", "label_sum"])
    name = w.name("ne")
    if kind == "index_sum":
        w.p.NamedExpr(name, bq.sum(n, lambda j: j))
    elif kind == "var_sum":
        b = w.b()
        w.p.NamedExpr(name, bq.sum(n, lambda i: b[i]))
    elif kind == "weighted":
        b, wv = w.b(), w.w()
        w.p.NamedExpr(name, bq.sum(n, lambda k: wv[k] * b[k]))
    else:
        zl, cost, L = w.zl(), w.cost(), w.L()
        w.p.NamedExpr(name, bq.sum(L, lambda l: cost[l] * zl[l]))
    w.note(f"named expression {name}: {kind}")


def written_rows(w, rng):
    """Rows written one by one in a Python loop, each under its own name, many enough to be
    loaded as one family: pairs, pairs stepping by two, rows over a constant column, a -0.0
    among the terms, a coefficient of 1 written out (a 2 in every other row), big-M ties per row
    beside an at-most-one, or two templates in turn."""
    rows = rng.randint(64, 90)
    kind = rng.choice(["pairs", "step", "column", "negative_zero", "one", "ties", "in_turn"])
    sense = rng.choice(["<=", "=="])
    # Plain one-hot rows are named so that their records are checked to be there.
    base = w.name("oh_" if sense == "==" and kind in ("pairs", "column", "one") else "wr")
    xr = w.item("xr", lambda: w.p.BinaryVar("xr", shape=(rows + 2,)))
    for i in range(rows):
        if kind == "pairs":
            w.add(f"{base}_{i}", compare(xr[i] + xr[i + 1], sense, 1), f"xr[{i}] + xr[{i + 1}] {sense} 1")
        elif kind == "step":
            xs = w.item("xs", lambda: w.p.BinaryVar("xs", shape=(2 * rows + 2,)))
            w.add(f"{base}_{i}", xs[2 * i] + xs[2 * i + 1] <= 1, f"xs[{2 * i}] + xs[{2 * i + 1}] <= 1")
        elif kind == "column":
            xc = w.item("xc", lambda: w.p.BinaryVar("xc", shape=(rows, 3)))
            w.add(f"{base}_{i}", compare(xc[i, 0] + xc[i, 2], sense, 1), f"xc[{i}, 0] + xc[{i}, 2] {sense} 1")
        elif kind == "one":
            if i % 2:
                w.add(f"c_{base}_{i}", compare(2.0 * xr[i] + xr[i + 1], sense, 1),
                      f"2.0 * xr[{i}] + xr[{i + 1}] {sense} 1")
            else:
                w.add(f"{base}_{i}", compare(1.0 * xr[i] + xr[i + 1], sense, 1),
                      f"1.0 * xr[{i}] + xr[{i + 1}] {sense} 1")
        elif kind == "negative_zero":
            w.add(f"{base}_{i}", xr[i] + xr[i + 1] + -0.0 <= 1, f"xr[{i}] + xr[{i + 1}] + -0.0 <= 1")
        elif kind == "ties":
            xt = w.item("xt", lambda: w.p.BinaryVar("xt", shape=(rows,)))
            yt = w.item("yt", lambda: w.p.ContinuousVar("yt", shape=(rows,), lower_bound=0,
                                                        upper_bound=w.big()))
            w.add(f"{base}_{i:03d}", yt[i] <= w.big() * xt[i], f"yt[{i}] <= M * xt[{i}]")
        else:
            w.add(f"{base}_{i:03d}", xr[i] + xr[i + 1 + i % 2] <= 1, f"xr[{i}] + xr[{i + 1 + i % 2}] <= 1")
    if kind == "ties":
        xt = w.items["xt"]
        whole = rng.random() < 0.5
        # No big-M record is expected: the ties written per row make none on the general road.
        w.add(w.name("c_"), (xt.sum() if whole else python_sum("loop", [xt[i] for i in range(rows)])) <= 1,
              "xt.sum() <= 1" if whole else "xt[0] + ... <= 1")
    w.note(f"written rows: {kind}, {rows}")


TEMPLATES = [vector_sum, vector_sum, row_family, row_family, sliced, sliced, whole_matrix, scalars,
             labelled, labelled_pairs, compact, filtered, filtered, jagged_pairs, data_driven,
             data_driven, three_axes, per_row_constraints, not_quite, not_quite, big_m, big_m,
             named_expressions, listed_labels, binary_links]


def random_model(seed):
    w = Writer(seed)
    for _ in range(w.rng.randint(1, 5)):
        w.rng.choice(TEMPLATES)(w)
    if w.rng.random() < 0.3:
        named_expressions(w)
    # From a stream of its own, so that the models of the main one stay what they were.
    rows = random.Random(seed * 104729 + 3)
    if rows.random() < 0.2:
        written_rows(w, rows)
    if w.rng.random() < 0.5 and "b" in w.items:
        w.p += bq.sum(w.n(), lambda i: w.items["b"][i])
        w.note("objective: sum b")
    if w.rng.random() < 0.1 and "zs" in w.items:
        w.fixed["z0"] = w.rng.choice([0, 1])
        w.note(f"z0 fixed to {w.fixed['z0']}")
    return Model(seed, w.p, w.data, w.fixed, w.lines)


# The check.

# Any limit on the hints read keeps the whole schedule; this one reads them all.
WHOLE_SCHEDULE = bq.ConstraintDetectionConfig(max_hints=2**64 - 1)


def compile_instance(model, detection):
    """The instance's protobuf message, or the exception the compile raised; `detection` is a
    truth value (the default detection or none) or a configuration."""
    with warnings.catch_warnings():
        warnings.simplefilter("error", bq.ConstraintHintWarning)
        if isinstance(detection, bool):
            kwargs = {} if detection else {"constraint_detection": False}
        else:
            kwargs = {"constraint_detection": detection}
        try:
            instance = model.problem.eval(model.data, fixed_variables=model.fixed or None, **kwargs)
        except Exception as error:  # noqa: BLE001 - any failure is a finding
            return error
    return instance_pb2.Instance.FromString(instance.to_bytes())


def linear_of(constraint):
    function = constraint.function
    if function.HasField("linear"):
        return {t.id: t.coefficient for t in function.linear.terms}, function.linear.constant
    if function.HasField("constant"):
        return {}, function.constant
    if function.HasField("quadratic") and not function.quadratic.columns:
        linear = function.quadratic.linear
        return {t.id: t.coefficient for t in linear.terms}, linear.constant
    return None, None


def one_coefficient_sum(terms, constant):
    """c·(x_1 + … + x_n) − c: the coefficient c, or None."""
    if not terms:
        return None
    coefficients = set(terms.values())
    if len(coefficients) != 1:
        return None
    c = coefficients.pop()
    return c if c != 0 and constant == -c else None


def check_hints(raw, expected_one_hot, fixed=False):
    faults = []
    variables = {v.id: v for v in raw.decision_variables}
    constraints = {c.id: c for c in raw.constraints}

    def label(cid):
        c = constraints.get(cid)
        return f"{c.name}{list(c.subscripts)}" if c else f"constraint {cid}"

    def binaries_sum(cid, ids, equality):
        c = constraints.get(cid)
        if c is None:
            return f"names no constraint ({cid})"
        terms, constant = linear_of(c)
        if terms is None or c.equality != equality:
            return "constraint is not a linear sum of its kind"
        coefficient = one_coefficient_sum(terms, constant)
        if coefficient is None or (equality == LESS and coefficient <= 0):
            return f"constraint is not c·(sum) − c: {terms} {constant}"
        if set(terms) != set(ids) or len(ids) != len(set(ids)):
            return f"variables {sorted(ids)} are not the constraint's terms {sorted(terms)}"
        if any(variables[i].kind != BINARY for i in ids):
            return "a variable is not binary"
        return None

    one_hot = raw.constraint_hints.one_hot_constraints
    sos1 = raw.constraint_hints.sos1_constraints
    seen = set()
    for h in one_hot:
        key = ("one-hot", h.constraint_id, frozenset(h.decision_variables))
        if key in seen:
            faults.append(f"(d) one-hot record twice for {label(h.constraint_id)}")
        seen.add(key)
        if not h.decision_variables:
            faults.append(f"(c) one-hot record without variables for {label(h.constraint_id)}")
            continue
        why = binaries_sum(h.constraint_id, list(h.decision_variables), EQUAL)
        if why:
            faults.append(f"(c) one-hot record for {label(h.constraint_id)}: {why}")
    for h in sos1:
        key = ("sos1", h.binary_constraint_id, frozenset(h.big_m_constraint_ids),
               frozenset(h.decision_variables))
        if key in seen:
            faults.append(f"(d) SOS1 record twice for {label(h.binary_constraint_id)}")
        seen.add(key)
        where = f"SOS1 record for {label(h.binary_constraint_id)}"
        if not h.decision_variables:
            faults.append(f"(c) {where} without variables")
            continue
        if not h.big_m_constraint_ids:
            why = binaries_sum(h.binary_constraint_id, list(h.decision_variables), LESS)
            if why:
                faults.append(f"(c) {where}: {why}")
            continue
        binary = constraints.get(h.binary_constraint_id)
        terms, constant = linear_of(binary) if binary else (None, None)
        if (binary is None or terms is None or binary.equality != LESS
                or (one_coefficient_sum(terms, constant) or 0) <= 0
                or any(variables[i].kind != BINARY for i in terms)):
            faults.append(f"(c) {where}: the binary constraint is no sum of binaries <= 1")
            continue
        tied = {v: set() for v in h.decision_variables}
        for mid in h.big_m_constraint_ids:
            c = constraints.get(mid)
            m_terms, m_constant = linear_of(c) if c else (None, None)
            pair = [(i, a) for i, a in (m_terms or {}).items()]
            ok = (c is not None and c.equality == LESS and len(pair) == 2 and m_constant == 0)
            if ok:
                (i1, a1), (i2, a2) = pair
                if i1 in tied and a1 > 0 and i2 in terms and a2 < 0:
                    tied[i1].add(i2)
                elif i2 in tied and a2 > 0 and i1 in terms and a1 < 0:
                    tied[i2].add(i1)
                else:
                    ok = False
            if not ok:
                faults.append(f"(c) {where}: {label(mid)} ties no variable of the record to a binary")
        for v, binaries in tied.items():
            if not binaries:
                faults.append(f"(c) {where}: variable {v} is tied to no binary")
            if variables[v].bound.lower < 0:
                faults.append(f"(c) {where}: variable {v} may be negative")
        alone = [next(iter(s)) for s in tied.values() if len(s) == 1]
        if len(alone) != len(set(alone)):
            faults.append(f"(c) {where}: two variables tied to the same binary alone")

    with_big_m = {h.binary_constraint_id for h in sos1 if h.big_m_constraint_ids}
    for c in raw.constraints:
        if c.name.startswith("bm_") and c.id not in with_big_m and not fixed:
            faults.append(f"(f) no big-M record for {label(c.id)}")

    hinted = {(h.constraint_id, frozenset(h.decision_variables)) for h in one_hot}
    for c in raw.constraints:
        if not c.name.startswith("oh_") or c.name not in expected_one_hot:
            continue
        terms, constant = linear_of(c)
        if (not terms or c.equality != EQUAL or one_coefficient_sum(terms, constant) is None
                or any(variables[i].kind != BINARY for i in terms)):
            continue  # the instance is no plain one-hot (empty, or a term twice)
        if (c.id, frozenset(terms)) not in hinted:
            faults.append(f"(e) no one-hot record for {label(c.id)}")
    return faults


def without_hints(raw):
    copy = instance_pb2.Instance()
    copy.CopyFrom(raw)
    copy.ClearField("constraint_hints")
    return copy.SerializeToString(deterministic=True)


def check(model):
    """The faults of one model, or None when the model does not compile without detection (the
    generator's own failure, counted apart)."""
    off = compile_instance(model, detection=False)
    if isinstance(off, Exception):
        return None
    on = compile_instance(model, detection=True)
    if isinstance(on, Exception):
        first = str(on).strip().splitlines()
        return [f"(a) {type(on).__name__}: {' '.join(line.strip() for line in first[-6:])}"]
    faults = []
    if without_hints(on) != without_hints(off):
        faults.append("(b) the instances differ apart from their hints")
    expected = {c.name for c in on.constraints if c.name.startswith("oh_")}
    faults += check_hints(on, expected, fixed=bool(model.fixed))
    whole = compile_instance(model, WHOLE_SCHEDULE)
    if isinstance(whole, Exception) or records(whole) != records(on):
        faults.append("(g) the records differ from those of the whole schedule")
    return faults


def records(raw):
    """The hint records in order, each with its ids as a set (the instance's own order)."""
    hints = raw.constraint_hints
    return ([("one-hot", h.constraint_id, (), sorted(h.decision_variables))
             for h in hints.one_hot_constraints]
            + [("sos1", h.binary_constraint_id, sorted(h.big_m_constraint_ids),
                sorted(h.decision_variables)) for h in hints.sos1_constraints])


# The long run (scripts/fuzz_detection.sh).

def check_seed(seed):
    model = random_model(seed)
    return check(model), model.text()


if __name__ == "__main__":
    import fuzz_runner

    fuzz_runner.main(check_seed, "Checks detection on seeded random models.")
