"""Chains built as several spellings of the next level from one sum, any of them kept (so that
the kept one grows from records the others wrote after the shared prefix), show, save and
compile as the trees they stand for: the same texts, protobuf bytes, read-back models, instances
and hints as a process that builds the trees (BQ_COMPACT_SUMS=0), and the same instances on the
fast road as on the general road."""

import textwrap

import pytest

from child_process import ADDRESS_SANITIZER
from compact_and_tree_digests import PROBLEM, DIGEST, expect_compact_as_trees, problems_digested
from instance_bytes import instance_bytes

_bq_testing = pytest.importorskip("_bq_testing")

BRANCHES = textwrap.dedent('''
    import random
    import brevanquist as bq

    K = 23

    def coefficient(i):
        return 0.1 * (i % 11) + 0.3

    def kept(x, y, n, spellings, pick, first=0):
        # Each level every spelling built from the last, the one `pick` says kept.
        e = first
        for i in range(n):
            t = coefficient(i) * x[i % K]
            e = spellings(e, t, y, i)[pick(i)]
        return e

    def two(e, t, y, i):
        return (e - t, e + t)

    def three(e, t, y, i):
        return (e + t, e - t, e + 2.5 * y[i % K])

    def wrapped(e, t, y, i):
        return (-(e + t), (e + t) * 1.0001, e - t)

    def regrown(x, y, n):
        # The later spelling kept, the earlier one picked up again now and then: a sum grown
        # from the records of one whose branch went on without it.
        e, dropped = y[0], None
        for i in range(n):
            t = coefficient(i) * x[i % K]
            dropped, e = e - t, e + t
            if i % 37 == 36:
                e = dropped + 1.5 * y[i % K]
        return e

    def every_level_kept(x, y, n):
        # Every spelling of every level alive to the end, some of them read.
        e, levels = 0, []
        for i in range(n):
            t = coefficient(i) * x[i % K]
            a, b = e - t, e + t
            levels += [a, b]
            e = b
        return e - levels[len(levels) // 3] + 0.5 * levels[-3]

    def runs_then_branches(x, y, n):
        # Long runs grown in place, then a few levels keeping the later spelling.
        e = 0
        for i in range(n):
            t = coefficient(i) * x[i % K]
            e = (e - t, e + t)[1 if (i // 300) % 2 else 0]
        return e

    # name: the sum of n terms (x binary, y continuous)
    SPELLINGS = {
        "the first of two kept": lambda x, y, n: kept(x, y, n, two, lambda i: 0),
        "the second of two kept": lambda x, y, n: kept(x, y, n, two, lambda i: 1),
        "the second of three kept": lambda x, y, n: kept(x, y, n, three, lambda i: 1),
        "the third of three kept": lambda x, y, n: kept(x, y, n, three, lambda i: 2, y[1]),
        "one of three kept in turn": lambda x, y, n: kept(x, y, n, three, lambda i: i % 3),
        "one of three kept at random": lambda x, y, n: (
            lambda rng: kept(x, y, n, three, lambda i: rng.randrange(3)))(random.Random(5)),
        "a wrapped one kept at random": lambda x, y, n: (
            lambda rng: kept(x, y, n, wrapped, lambda i: rng.randrange(3), y[2]))(
                random.Random(8)),
        "a scaled one always kept": lambda x, y, n: kept(x, y, n, wrapped, lambda i: 1),
        "a dropped one grown again": regrown,
        "every level kept": every_level_kept,
        "runs in place, then branches": runs_then_branches,
    }
''')

SIZES = (16, 40, 333, 5000)

SCRIPT = BRANCHES + DIGEST + problems_digested(SIZES)


def test_branched_chains_show_save_and_compile_as_their_trees(tmp_path):
    expect_compact_as_trees(tmp_path, SCRIPT)


namespace = {}
exec(BRANCHES + PROBLEM, namespace)


@pytest.mark.parametrize("n", SIZES)
@pytest.mark.parametrize("name", list(namespace["SPELLINGS"]))
def test_branched_chains_compile_as_on_the_general_road(name, n):
    if ADDRESS_SANITIZER and n == SIZES[-1]:
        pytest.skip("deeper than the address sanitizer's large stack holds with its frames")

    def compiled(general, detection):
        _bq_testing.set_general_road_only(general)
        try:
            p, _ = namespace["problem"](name, n)
            return instance_bytes(p, {}, detection=detection)
        finally:
            _bq_testing.set_general_road_only(False)

    for detection in (False, True):
        assert compiled(False, detection) == compiled(True, detection), f"detection={detection}"
