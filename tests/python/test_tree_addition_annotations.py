"""A compact tree's additions that take turns between more annotations than its typing keeps
at hand (styled differences, operands of other kinds in turn) type, show, save and compile as
the trees of plain nodes they stand for (BQ_COMPACT_SUMS=0)."""

import textwrap

import pytest

from compact_and_tree_digests import DIGEST, expect_compact_as_trees, problems_digested

pytest.importorskip("_bq_testing")

SCRIPT = DIGEST + textwrap.dedent('''
    import brevanquist as bq

    K = 12

    def differences(x, y, n, kinds, scale=None):
        e = 0
        for i in range(n):
            d = kinds[i % len(kinds)](x, y, i % (K - 1))
            e = e + (d if scale is None else d * scale(i))
        return e

    PLAIN = [lambda x, y, i: x[i] - x[i + 1]]
    OF_EVERY_KIND = [lambda x, y, i: x[i] - x[i + 1], lambda x, y, i: y[i] - y[i + 1],
                     lambda x, y, i: x[i] - y[i], lambda x, y, i: 2 * x[i] - 3 * x[i + 1],
                     lambda x, y, i: 0.5 * y[i] - x[i + 1], lambda x, y, i: x[i] + 1]

    def styled(k):
        return lambda x, y, i: (x[i] - x[i + 1]).with_latex(f"d_{{{k}}}")

    SPELLINGS = {
        "plain differences scaled": lambda x, y, n: differences(x, y, n, PLAIN,
                                                                lambda i: 0.1 * (i % 7) + 0.3),
        "differences of every kind in turn": lambda x, y, n: differences(x, y, n, OF_EVERY_KIND),
        "differences of every kind in turn, scaled": lambda x, y, n: differences(
            x, y, n, OF_EVERY_KIND, lambda i: 0.1 * (i % 7) + 0.3),
        "six styled differences in turn": lambda x, y, n: differences(
            x, y, n, [styled(k) for k in range(6)]),
        "styled and plain differences in turn, scaled": lambda x, y, n: differences(
            x, y, n, [styled(0), PLAIN[0], styled(1), OF_EVERY_KIND[1], styled(2)],
            lambda i: 2.5),
    }
''') + problems_digested((3, 40, 700))


def test_additions_taking_many_annotations_in_turn_are_their_trees(tmp_path):
    expect_compact_as_trees(tmp_path, SCRIPT)
