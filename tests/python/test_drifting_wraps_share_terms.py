"""Chains whose every level is scaled by a literal of its own (`e = (e + t) * f[i]`) make a
template per level, each taking the term of the last one written alike, and a tree so scaled a
wrap per level: such chains, with terms written at two places in turn (added at
one place or at two), integer coefficients of every range (their typed terms differ), integer
and float factors, a term held by the caller through every level, wraps that change kind and a
difference nested on the right (a tree), show, save and compile as the trees they stand for
(BQ_COMPACT_SUMS=0)."""

import textwrap

from compact_and_tree_digests import DIGEST, expect_compact_as_trees, problems_digested

CHAINS = textwrap.dedent('''
    import brevanquist as bq

    K = 17

    def drift(i):
        return 1 + (i % 1000) * 1e-7

    def two_places(x, y, n):
        # Two terms written at different places, a level each in turn.
        e = 0
        for i in range(n):
            if i % 2:
                e = (e + 2.5 * x[i % K]) * drift(i)
            else:
                e = (e - x[i % K] * 0.75) * drift(i)
        return e

    def two_names(x, y, n):
        # Added at one place, terms of one form written at two: of x, then of y, in turn.
        e = 0
        for i in range(n):
            if i % 3:
                t = 2.5 * x[i % K]
            else:
                t = 2.5 * y[i % K]
            e = (e + t) * drift(i)
        return e

    def integer_ranges(x, y, n):
        # Coefficients negative, 0 or 1 and above 1: three typed terms of one template's term;
        # integer factors, a quotient by one every fourth level.
        e = 0
        for i in range(n):
            e = ((i % 5) - 2) * x[i % K] + e
            e = e / 2 if i % 4 == 3 else e * (2, -1, 1)[i % 4]
        return e

    def held_term(x, y, n):
        # The same term cell at every level, held by the caller too.
        t = 3 * x[0]
        e = 0
        for i in range(n):
            e = (e + t) * drift(i)
        return e

    def kinds_in_turn(x, y, n):
        e = 0
        for i in range(n):
            t = 1.5 * x[i % K]
            e = [-(e + t), (e + t) * drift(i), (e + t) / drift(i), drift(i) * (e + t)][i % 4]
        return e

    def on_the_right(x, y, n):
        # A difference nested on the right, a tree whose wraps scale by a new literal at every
        # level, now and then by one met before.
        e = 0
        for i in range(n):
            e = (1.5 * x[i % K] - e) * (drift(i) if i % 5 else 3)
        return e

    FACTORS = (-0.0, 0, 0.0, 2, 1.5, -1, 1, 2.0, -0.0, 3e-310, 1, 0.5, -2)

    def factors_met_again(x, y, n):
        # Factors of every kind in turn, -0.0 beside 0.0 and integers beside equal floats, each
        # met again a few levels on: a level finds the term to take before the template with
        # its own factor, or a template whose factor is equal as a number but not as a literal.
        e = 0
        for i in range(n):
            f = FACTORS[i % len(FACTORS)] if i % 7 else drift(i)
            e = (e + 2.5 * x[i % K]) * f if i % 3 else f * (e + (i % 3) * y[i % K])
        return e

    def factors_at_two_places(x, y, n):
        # One factor's value written at two places in turn: wraps alike but for where they are.
        e = 0
        for i in range(n):
            e = e + 2.5 * x[i % K]
            f = FACTORS[(i // 2) % len(FACTORS)]
            if i % 2:
                e = e * f
            else:
                e = e * f
        return e

    SPELLINGS = {
        "factors met again": factors_met_again,
        "factors at two places": factors_at_two_places,
        "two places": two_places,
        "two names": two_names,
        "integer ranges": integer_ranges,
        "held term": held_term,
        "kinds in turn": kinds_in_turn,
        "on the right": on_the_right,
    }
''')

# Past the templates a level searches (64).
SIZES = (5, 70, 700)

SCRIPT = CHAINS + DIGEST + problems_digested(SIZES)


def test_drifting_wraps_show_save_and_compile_as_their_trees(tmp_path):
    expect_compact_as_trees(tmp_path, SCRIPT)
