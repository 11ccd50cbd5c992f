"""A long Python list of str written into a model is kept as its texts: it shows, saves, fails
and compiles exactly as the same labels read one by one (a subclass of list is read element by
element), with repeated labels, with detection off and on."""

import re

import brevanquist as bq


class Listed(list):
    """Read element by element, as any sequence other than a list as such is."""


N = 5000  # past the length from which a list of str is kept as its texts
KEYS = [f"k{i}" for i in range(N)]
REPEATED = [KEYS[i % 3000] for i in range(N)]


def observations(make):
    seen = {}

    def record(label, action):
        try:
            seen[label] = action()
        except Exception as error:  # the failure itself is what is compared
            # A lambda's parameter has a fresh name at each call.
            text = re.sub(r"\b(l)_\d+\b", r"\1", str(error))
            seen[label] = ("raised", type(error).__name__, text)

    p = bq.Problem("m")
    c = p.Float("c", dict_keys=KEYS)
    z = p.BinaryVar("z", dict_keys=KEYS)
    family = p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=make(KEYS))
    total = bq.sum(make(REPEATED), lambda l: 2 * z[l])
    p += family
    p += total
    data = {"c": {k: 1.0 + i % 3 for i, k in enumerate(KEYS)}}
    record("family", lambda: repr(family))
    record("sum", lambda: repr(total))
    record("sum latex", lambda: total._repr_latex_())
    record("saved", lambda: p.to_protobuf())
    record("read back", lambda: repr(bq.from_protobuf(p.to_protobuf())))
    record("compiled", lambda: p.eval(data, constraint_detection=False).to_bytes())
    record("compiled with detection", lambda: p.eval(data).to_bytes())
    record("read back and compiled",
           lambda: bq.from_protobuf(p.to_protobuf()).eval(data, constraint_detection=False)
           .to_bytes())
    record("labels in arithmetic", lambda: repr(bq.sum(make(KEYS), lambda l: l * 2)))
    q = bq.Problem("q")
    w = q.BinaryVar("w", dict_keys=KEYS)
    record("a label that is no key",
           lambda: q.__iadd__(bq.sum(make(KEYS[:-1] + ["elsewhere"]), lambda l: w[l])))
    return seen, total


def test_a_long_list_of_texts_is_the_list_of_its_literals():
    kept, kept_sum = observations(list)
    written, written_sum = observations(Listed)
    assert kept.keys() == written.keys()
    for label in kept:
        assert kept[label] == written[label], label
    assert kept["a label that is no key"][0] == "raised"
    assert bq.is_same(kept_sum, written_sum)
    assert not bq.is_same(kept_sum, bq.sum(KEYS, lambda l: l))


def test_a_list_long_enough_to_be_written_out_in_parts_saves_as_written():
    keys = [f"s{i}" for i in range(140_000)]

    def saved(make):
        p = bq.Problem("m")
        z = p.BinaryVar("z", dict_keys=keys)
        p += p.Constraint("cap", lambda l: z[l] <= 1, domain=make(keys))
        return p.to_protobuf()

    kept = saved(list)
    assert kept == saved(Listed)
    assert bq.from_protobuf(kept).to_protobuf() == kept
