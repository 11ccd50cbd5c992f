"""A chain grown by a term written as the template of one of its last two records takes that
template without the search (the loops that add one or two terms a step), or, under wraps whose
literals change, is read against that template's term and searched without reading it again,
a factor that no recent template has told so by its store's slots of fingerprints. Built so and
on the general road (BQ_RECENT_TEMPLATES=0), every chain holds the same records and templates and
shows, saves, reads back and compiles to the same texts and bytes; with trees of plain nodes
(BQ_COMPACT_SUMS=0) too."""

import textwrap

from compact_and_tree_digests import (PROBLEM, DIGEST, expect_compact_as_trees, observed,
                                      problems_digested)

SPELLINGS = textwrap.dedent('''
    import numpy as np
    import brevanquist as bq

    K = 7

    def a(i):
        return 0.25 * (i % 9) + 0.5

    def two_a_step(x, y, n):
        # The lot-sizing step: (e + a*x) + b*y, two templates in turn.
        e = 0
        for i in range(n // 2):
            e = e + a(i) * x[i % K] + (1.5 - a(i)) * y[i % K]
        return e

    def python_sum(x, y, n):
        return sum(a(i) * x[i % K] for i in range(n))

    def coefficient_kinds(x, y, n):
        # One site writing -0.0, ints, bools, NumPy scalars and floats in turn: the kinds that
        # make another template, or none (a bool is no coefficient), at the same places.
        kinds = (-0.0, 3, True, np.float64(2.5), np.int64(-4), 0.0, False, 7.25)
        e = 0
        for i in range(n):
            e = e + kinds[i % len(kinds)] * x[i % K]
        return e

    def one_variable(x, y, n):
        # The same element every term, and the same coefficient.
        e = y[0]
        for i in range(n):
            e = e - 2.0 * x[3]
        return e

    def forked(x, y, n):
        # `f = e + a*x` kept while `e` grows on past it, then `f` grown by the same sites.
        e, kept = 0, []
        for i in range(n):
            if i % 50 == 25:
                kept.append(e + a(i) * y[i % K])
            e = e + a(i) * x[i % K]
        for i, f in enumerate(kept):
            f = f + a(i) * y[i % K] + 2.0 * x[i % K]
            e = e + 0.5 * y[1] - f
        return e

    def products(x, y, n):
        # Terms of two elements, the second's positions read after the first's.
        e = 0
        for i in range(n):
            e = e + a(i) * x[i % K] * y[(i * 3 + 1) % K]
        return e

    def three_sites(x, y, n):
        # The template of the record three back: past the two read, the search finds it.
        e = 0
        for i in range(n // 3):
            e = e + a(i) * x[i % K] - y[i % K] * 2.0 + x[i % K] * y[(i + 1) % K]
        return e

    def styled_in_turn(x, y, n):
        # One site writing an element with metadata every other term: two templates written at
        # the same places, the later one tried first.
        e = 0
        for i in range(n):
            t = x[i % K].with_latex("z") if i % 2 else x[i % K]
            e = e + 1.5 * t
        return e

    def after_wraps(x, y, n):
        # A wrapped chain grown by plain terms once its wraps end.
        e = 0
        for i in range(n):
            e = -(e + a(i) * x[i % K]) if i < 20 else e + a(i) * x[i % K]
        return e

    def factor(i):
        # New at most levels and met again at some, with ints, 1, 0, -0.0 and a bool (no wrap:
        # the chain goes on as a tree of its own) among them.
        special = {300: 0, 600: -0.0, 650: 1, 651: 1.0, 951: True}
        if i in special:
            return special[i]
        return (1 + (i % 7) * 1e-7, 2, 0.5, -3, 1 + (i % 11) * 1e-7, 1.5)[i % 6]

    def drifting(x, y, n):
        e = 0
        for i in range(n):
            e = (e + a(i) * x[i % K]) * factor(i)
        return e

    def drifting_on_the_left(x, y, n):
        e = 0
        for i in range(n):
            e = factor(i) * (e - x[i % K] * a(i))
        return e

    def wraps_in_a_row(x, y, n):
        # Two or three wraps around the sum before each term, their literals drifting.
        e = 0
        for i in range(n):
            e = -((e + a(i) * x[i % K]) / (1 + (i % 5) * 1e-7)) * (2 if i % 3 else 1 + i * 1e-9)
        return e

    def two_a_step_drifting(x, y, n):
        # The wrapped term's template is the record two back's.
        e = 0
        for i in range(n // 2):
            e = (e + a(i) * x[i % K] + 1.5 * y[i % K]) * (1 + (i % 13) * 1e-7)
        return e

    def drifting_forks(x, y, n):
        # One prefix grown by two sums at the same places, each scaled on its own.
        e = 0
        for i in range(n // 2):
            e = (e + a(i) * x[i % K]) * factor(i)
        f, g = e, e
        for i in range(n // 2, n):
            f = (f + a(i) * x[i % K]) * (1 + (i % 3) * 1e-7)
            g = (g + a(i) * x[i % K]) * (1 - (i % 3) * 1e-7)
        return f - g

    def met_again(i):
        # Met again 63, 64 or 65 levels on (about the templates searched), with -0.0, 0, ints
        # and equal floats among them.
        if i % 17 == 5:
            return (-0.0, 0, 2, 2.0, 0.0, -1)[(i // 17) % 6]
        return 1 + (i % (63, 64, 65)[(i // 200) % 3]) * 1e-7

    def drifting_met_again(x, y, n):
        e = 0
        for i in range(n):
            e = (e + a(i) * x[i % K]) * met_again(i)
        return e

    def met_again_in_two_sums(x, y, n):
        # One prefix grown by two sums, each scaled by the factors the other meets a level on.
        e = 0
        for i in range(n // 2):
            e = (e + a(i) * x[i % K]) * met_again(i)
        f, g = e, e
        for i in range(n // 2, n):
            f = (f + a(i) * x[i % K]) * met_again(i)
            g = (g - a(i) * y[i % K]) * met_again(i + 1)
        return f + g

    # Seventy sites in a row: each term's template is past the templates searched.
    exec("def many_sites(x, y, n):\\n    e = 0\\n    for i in range(n // 70 + 1):\\n" +
         "".join(f"        e = e + {j + 1}.0 * x[i % K]\\n" for j in range(70)) +
         "    return e\\n")

    # Seventy forks of one chain, each at a site of its own, and the chain grown on past them.
    exec("def forks_between(x, y, n):\\n    e, forks = 0, []\\n    for i in range(n):\\n" +
         "        e = e + a(i) * x[i % K]\\n" +
         "        if i == n // 2:\\n" +
         "".join(f"            forks.append(e + {j + 1}.0 * y[i % K])\\n" for j in range(70)) +
         "    return e + forks[i % 70]\\n")

    SPELLINGS = {name: globals()[name] for name in (
        "two_a_step", "python_sum", "coefficient_kinds", "one_variable", "forked", "products",
        "three_sites", "styled_in_turn", "after_wraps", "many_sites", "forks_between",
        "drifting", "drifting_on_the_left", "wraps_in_a_row", "two_a_step_drifting",
        "drifting_forks", "drifting_met_again", "met_again_in_two_sums")}
''')

SIZES = (40, 999)

SCRIPT = SPELLINGS + DIGEST + problems_digested(SIZES)

# The records and templates of each chain, as built.
NODES = SPELLINGS + PROBLEM + textwrap.dedent(f'''
    import json, sys
    import _bq_testing
    seen = {{}}
    for name in SPELLINGS:
        for n in {SIZES}:
            _, e = problem(name, n)
            seen[f"{{name}} {{n}}"] = _bq_testing.expr_sum_nodes(e)
    json.dump(seen, sys.stdout)
''')


def run(tmp_path, script, recent):
    return observed(tmp_path, script, True, () if recent else ("BQ_RECENT_TEMPLATES",))


def test_chains_hold_the_records_and_templates_of_the_general_road(tmp_path):
    general = run(tmp_path, NODES, recent=False)
    assert run(tmp_path, NODES, recent=True) == general
    # Every spelling made a compact sum at its larger size.
    assert all(general[f"{name} {SIZES[-1]}"].split(",")[0].split(" ")[0] != "."
               for name in ("two_a_step", "python_sum", "coefficient_kinds", "forked"))


def test_chains_show_save_and_compile_as_on_the_general_road(tmp_path):
    general = run(tmp_path, SCRIPT, recent=False)
    assert run(tmp_path, SCRIPT, recent=True) == general


def test_chains_show_save_and_compile_as_their_trees(tmp_path):
    expect_compact_as_trees(tmp_path, SCRIPT)
