"""Compiles whose work grows with the number of keys or instances take time in proportion to it:
a variable keyed by many string labels with its sum, a family over the labels that reads a
placeholder and a variable keyed by them (the labels a category label's, or a Python list
written into the model, whose declaration is then timed too), and a family over a product of
ranges. With constraint detection on, at smaller sizes: a family over a domain written as a
Python list, and a one-hot constraint over a variable's string keys, built in a loop or as a
list. Each is timed at two sizes, eight times apart: the best of a few runs in CPU time, so that a busy
machine's other work counts for little. A linear compile takes at most about eight times as
long at the larger size (less where a fixed cost shows at the smaller one); a search or a copy
per key makes it sixty-four times."""

import time

import ommx.v1
import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

SMALL, LARGE = 12_500, 100_000
RUNS = 3


def label_sum(n):
    def build():
        p = bq.Problem("label_sum")
        L = p.CategoryLabel("L")
        x = p.BinaryVar("x", dict_keys=L)
        p += bq.sum(L, lambda l: x[l])
        return p

    return build, {"L": labels_of(n)}, (n, 0)


def label_family(n):
    def build():
        p = bq.Problem("label_family")
        L = p.CategoryLabel("L")
        c = p.Float("c", dict_keys=L)
        z = p.BinaryVar("z", dict_keys=L)
        p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=L)
        return p

    labels = labels_of(n)
    return build, {"L": labels, "c": weights_of(labels)}, (n, n)


def list_keys_sum(n):
    labels = labels_of(n)

    def build():
        p = bq.Problem("list_keys_sum")
        x = p.BinaryVar("x", dict_keys=labels)
        p += bq.sum(labels, lambda l: x[l])
        return p

    return build, {}, (n, 0)


def list_keys_family(n):
    labels = labels_of(n)

    def build():
        p = bq.Problem("list_keys_family")
        c = p.Float("c", dict_keys=labels)
        z = p.BinaryVar("z", dict_keys=labels)
        p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=labels)
        return p

    return build, {"c": weights_of(labels)}, (n, n)


def product_family(n):
    side = int(n**0.5)

    def build():
        p = bq.Problem("link")
        m = p.Length("m")
        k = p.Length("k")
        x = p.BinaryVar("x", shape=(m, k))
        y = p.BinaryVar("y", shape=(k,))
        p += p.Constraint("link", lambda i, j: x[i, j] <= y[j], domain=bq.product(m, k))
        return p

    return build, {"m": side, "k": side}, (side * side + side, side * side)


def labels_of(n):
    return [f"site-{i:07d}" for i in range(n)]


def weights_of(labels):
    return {label: float(i % 7 + 1) for i, label in enumerate(labels)}


def string_list_domain_family(n):
    labels = labels_of(n)

    def build():
        p = bq.Problem("string_list_domain")
        z = p.BinaryVar("z", dict_keys=labels)
        p += p.Constraint("cap", lambda l: z[l] <= 1, domain=labels)
        return p

    return build, {}, (n, n), 0


def integer_list_domain_family(n):
    def build():
        p = bq.Problem("integer_list_domain")
        z = p.BinaryVar("z", shape=(n,))
        p += p.Constraint("cap", lambda i: z[i] <= 1, domain=list(range(n)))
        return p

    return build, {}, (n, n), 0


def one_hot_over_keys_in_a_loop(n):
    labels = labels_of(n)

    def build():
        p = bq.Problem("one_hot_loop")
        x = p.BinaryVar("x", dict_keys=labels)
        side = 0
        for label in labels:
            side = side + x[(label,)]
        p += p.Constraint("one", side == 1)
        return p

    return build, {}, (n, 1), 1


def one_hot_over_keys_in_a_list(n):
    labels = labels_of(n)

    def build():
        p = bq.Problem("one_hot_list")
        x = p.BinaryVar("x", dict_keys=labels)
        p += p.Constraint("one", bq.sum([x[(label,)] for label in labels]) == 1)
        return p

    return build, {}, (n, 1), 1


def compile_seconds(model, n, monkeypatch, detection=False):
    """The best CPU time of declaring the model and compiling it up to its instance bytes, and
    those bytes."""
    build, data = model(n)[:2]
    monkeypatch.setattr(ommx.v1.Instance, "from_bytes", staticmethod(lambda raw: raw))
    best = float("inf")
    for _ in range(RUNS):
        started = time.process_time()
        raw = build().eval(data, constraint_detection=detection)
        best = min(best, time.process_time() - started)
    monkeypatch.undo()
    return best, raw


@pytest.mark.parametrize("model", [label_sum, label_family, list_keys_sum, list_keys_family, product_family],
                         ids=["label-sum", "label-family", "list-keys-sum", "list-keys-family", "product-family"])
def test_compile_time_grows_linearly(model, monkeypatch):
    small, raw = compile_seconds(model, SMALL, monkeypatch)
    large, _ = compile_seconds(model, LARGE, monkeypatch)
    instance = ommx.v1.Instance.from_bytes(raw)  # the timed compile does the whole work
    assert (len(instance.decision_variables), len(instance.constraints)) == model(SMALL)[2]
    assert large < 24 * small, (small, large)


@pytest.mark.parametrize("model", [string_list_domain_family, integer_list_domain_family,
                                   one_hot_over_keys_in_a_loop, one_hot_over_keys_in_a_list],
                         ids=["string-list-domain", "integer-list-domain", "keys-in-a-loop",
                              "keys-in-a-list"])
def test_compile_with_detection_grows_linearly(model, monkeypatch):
    # Detection loads the model's own expressions: a domain written as a list, a variable of
    # many keys subscripted by each, at a few thousand elements, where a cost per element that
    # grows with the elements shows.
    small, raw = compile_seconds(model, 1_000, monkeypatch, detection=True)
    large, _ = compile_seconds(model, 8_000, monkeypatch, detection=True)
    instance = ommx.v1.Instance.from_bytes(raw)
    _, _, sizes, one_hot = model(1_000)
    assert (len(instance.decision_variables), len(instance.constraints)) == sizes
    assert len(instance.raw.constraint_hints.one_hot_constraints) == one_hot
    assert large < 24 * small, (small, large)


def labels_model(kind, keys):
    """The sum or the family over labels, keyed by `keys`: a category label or a Python list."""
    p = bq.Problem("labels")
    L = p.CategoryLabel("L") if keys is None else keys
    if kind == "sum":
        x = p.BinaryVar("x", dict_keys=L)
        p += bq.sum(L, lambda l: x[l])
    else:
        c = p.Float("c", dict_keys=L)
        z = p.BinaryVar("z", dict_keys=L)
        p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=L)
    return p


@pytest.mark.parametrize("kind", ["sum", "family"])
@pytest.mark.parametrize("labels", [["only"], ["b", "a", "c"], labels_of(5000),
                                    ["it's", 'say "hi"', "a\\b", "t\tab", "ünï", "🙂", ""]],
                         ids=["one", "unordered", "many", "quoted-and-unicode"])
def test_labels_written_as_a_list_compile_as_the_labels_given_with_the_data(kind, labels, monkeypatch):
    # The list is read and typed its own way; the instance must not tell which way was taken.
    monkeypatch.setattr(ommx.v1.Instance, "from_bytes", staticmethod(lambda raw: raw))
    weights = {"c": weights_of(labels)} if kind == "family" else {}
    written = labels_model(kind, list(labels)).eval(weights, constraint_detection=False)
    given = labels_model(kind, None).eval({"L": labels, **weights}, constraint_detection=False)
    assert written == given
