"""A row written again under its name from the same expression (`p.Constraint("row", e <= n)`
in a loop run twice, or k times) takes the typed sides of the row typed before, and is told a
repeat of it by those cells where it is added and compiled (fast road `repeated_rows`); the
general road types, compares and hashes each definition whole. Both must accept the same
definitions and refuse the same ones with the same error (its code, text and locations), and
give the same problem (its message, its text, its instances with and without hints)."""

import pytest

import brevanquist as bq
from instance_bytes import instance_bytes, outcome_with_roads

_bq_testing = pytest.importorskip("_bq_testing")

TERMS = 300
ROAD = "repeated_rows"


def written(x, terms, coefficient_at=None, subscript_at=None, zero=0.0):
    """A sum written term by term, one coefficient or one subscript changed at a position; the
    first term's coefficient is the float `zero`."""
    e = 0
    for i in range(terms):
        c = zero if i == 0 else (1 + i % 7) + (1 if i == coefficient_at else 0)
        e = e + c * x[i + (1 if i == subscript_at else 0)]
    return e


def symbolic(x, terms, coefficient_at=None, subscript_at=None, zero=None):
    """A sum over a range, its one coefficient or its subscript changed."""
    c = 3 if coefficient_at is None else 4
    shift = 0 if subscript_at is None else 1
    return bq.sum(terms, lambda i: c * x[i + shift])


KEYS = [f"k{i}" for i in range(TERMS + 1)]


class Labelled:
    """A variable keyed by texts, subscripted by the position of its key."""

    def __init__(self, x):
        self.x = x

    def __getitem__(self, i):
        return self.x[KEYS[i],]


def labelled(x, terms, coefficient_at=None, subscript_at=None, zero=0.0):
    """The written sum over a variable keyed by texts (`x["k3",]`)."""
    return written(Labelled(x), terms, coefficient_at, subscript_at, zero)


# "rebuilt": the written sum written anew for every row, as a loop rebuilding its row adds it.
KINDS = {"written": written, "symbolic": symbolic, "string keys": labelled, "rebuilt": written}

# The last definition, against the rows before it: (its side's changes, its sense, its right),
# and the right of the rows before it when not TERMS.
VARIANTS = {
    "same": ({}, "<=", TERMS),
    "one coefficient": ({"coefficient_at": TERMS // 2}, "<=", TERMS),
    "one subscript": ({"subscript_at": TERMS - 1}, "<=", TERMS),
    "sense": ({}, ">=", TERMS),
    "right-hand side": ({}, "<=", TERMS + 1),
    "right-hand side as a float": ({}, "<=", float(TERMS)),
    "-0.0 after 0.0": ({}, "<=", -0.0, 0.0),
    "0.0 after -0.0": ({}, "<=", 0.0, -0.0),
    "a coefficient -0.0 after 0.0": ({"zero": -0.0}, "<=", TERMS),
}


def row(p, side, sense="<=", right=TERMS):
    # Every row at one call site, as a loop writes them.
    return p.Constraint("row", side <= right if sense == "<=" else side >= right)


def model(kind, variant, times, one_object=False):
    """`times` definitions under one name: the row, and last the variant of it."""
    p = bq.Problem("rows")
    if kind == "string keys":
        x = p.BinaryVar("x", dict_keys=KEYS)
        first_x, last_x = x[KEYS[0],], x[KEYS[TERMS],]
        p += first_x + last_x
    else:
        x = p.BinaryVar("x", shape=(TERMS + 1,))
        first_x, last_x = x[0], x[TERMS]
        p += bq.sum(x)
    e = KINDS[kind](x, TERMS)
    changes, sense, right, *first_right = VARIANTS[variant]
    first_right = first_right[0] if first_right else TERMS
    first = row(p, e, right=first_right)
    for _ in range(times - 1):
        side = KINDS[kind](x, TERMS) if kind == "rebuilt" else e
        p += first if one_object else row(p, side, right=first_right)
    p += row(p, KINDS[kind](x, TERMS, **changes) if changes else e, sense, right)
    # A neighbour under another name keeps its ids after the repeated one.
    p += p.Constraint("cap", first_x + last_x <= 1)
    return p


def refusal(error):
    return type(error).__name__, getattr(error, "error_code", None), str(error)


def compiled(p, detection):
    try:
        return instance_bytes(p, {}, detection=detection)
    except bq.ModelingError as error:
        return refusal(error)


def outcome(build):
    """The built problem's message, text and instances (or their refusals), on each road."""

    def run():
        p = build()
        return p.to_protobuf(), repr(p), compiled(p, False), compiled(p, True)

    fast, taken = outcome_with_roads(run, False, refusal)
    general, taken_generally = outcome_with_roads(run, True, refusal)
    assert not any(taken_generally.values())
    return fast, general, taken[ROAD] > 0, taken


# A name's definitions that were each added as the same comparison as its first are told repeats
# without comparing their sides again (fast road `repeats_as_added`), once a compile holds them.
AS_ADDED = "repeats_as_added"
# A written sum typed afresh is told equal to the first's by their records in bulk.
IN_BULK = "sums_in_bulk"


@pytest.mark.parametrize("times", [2, 8, 9, 20])
@pytest.mark.parametrize("variant", list(VARIANTS))
@pytest.mark.parametrize("kind", list(KINDS))
def test_a_row_written_again_is_accepted_or_refused_as_on_the_general_road(kind, variant, times):
    fast, general, taken, roads = outcome(lambda: model(kind, variant, times))
    assert fast == general
    accepted = not isinstance(fast[0], str)  # a refusal starts with its class's name
    if variant == "same":
        # Rows subscripted by texts, or rebuilt, are typed afresh, each, but told repeats as added
        # all alike; a rebuilt one is told the same comparison as the first in bulk.
        assert (taken or kind in ("string keys", "rebuilt")) and roads[AS_ADDED] > 0
        assert roads[IN_BULK] > 0 or kind != "rebuilt"
        # Compiled as the problem holding the row once.
        once = outcome(lambda: model(kind, variant, 1))[0]
        assert fast[2:] == once[2:]
    elif "0.0 after" in variant:
        # A coefficient of another zero's bits is no bulk match: the records decide one by one.
        # Zeros of either sign: the comparison decides, on either road alike.
        assert not accepted or roads[AS_ADDED] > 0
    else:
        assert fast[:2] == ("ModelingError", "E-MD0005")


@pytest.mark.parametrize("times", [2, 9, 20])
def test_one_object_added_again_is_the_row_held_once(times):
    fast, general, taken, _ = outcome(lambda: model("written", "same", times, one_object=True))
    assert fast == general and taken
    assert fast[2:] == outcome(lambda: model("written", "same", 1))[0][2:]


def interleaved(p, x):
    """Rows written again around other rows, a refused one, a declaration and a dropped one."""
    e = written(x, TERMS)
    f = written(x, TERMS, coefficient_at=0)
    for _ in range(3):
        p += p.Constraint("row", e <= TERMS)
        p += p.Constraint("other", f >= 1)
        p += p.Constraint("row", e <= TERMS, description="with a description")
    try:
        p += p.Constraint("row", e == TERMS)
    except bq.ModelingError:
        pass
    p += p.Constraint("row", e <= TERMS)
    # Numbers equal but for their bits at one site: the general road's comparison finds them one
    # row, which the text of each shows apart.
    for zero in (0.0, -0.0, 0.0, -0.0):
        p += p.Constraint("zero", e >= zero)
    p.BinaryVar("z")  # the declarations change: typed afresh
    p += p.Constraint("row", e <= TERMS)
    p.Constraint("dropped", e <= 2 * TERMS)  # never added: its typed sides die with it
    for _ in range(9):
        p += p.Constraint("dropped", e <= 2 * TERMS)
    return p


def test_rows_written_again_among_others_build_as_on_the_general_road():
    def build():
        p = bq.Problem("rows")
        x = p.BinaryVar("x", shape=(TERMS + 1,))
        return interleaved(p, x)

    fast, general, taken, roads = outcome(build)
    assert fast == general and taken and roads[AS_ADDED] > 0
    # The same row with another description is refused as the compile meets it.
    assert fast[2][:2] == ("ModelingError", "E-CE0302")
