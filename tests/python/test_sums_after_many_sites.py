"""A sum written the same way builds the same compact tree however many other call sites the
process met before: a site whose nodes still live keeps its span cell when the sites met are
let go, so the terms built at it before and after share their templates."""

import pytest

_bq_testing = pytest.importorskip("_bq_testing")
import brevanquist as bq  # noqa: E402

K = 7
SPELLINGS = "\n".join(f"s{k} = lambda x, i: " + [
    "x[i % K] - x[(i + 1) % K]",
    "2.0 * x[i % K] - x[(i + 1) % K] * 3.0",
    "(x[i % K] * x[(i + 2) % K] - 1.5) * 0.5",
    "-(x[i % K] + 2.5)",
][k % 4] for k in range(8))


def built(x):
    """The sum of 300 terms of eight spellings compiled anew: each build meets new sites."""
    names = {"K": K}
    exec(compile(SPELLINGS, "spellings", "exec"), names)
    spellings = [names[f"s{k}"] for k in range(8)]
    e = 0
    for i in range(300):
        e = e + spellings[i % 8](x, i)
    return _bq_testing.expr_sum_nodes(e), _bq_testing.expr_debug(e)


@pytest.mark.parametrize("general", [True, False])
def test_a_sum_builds_alike_wherever_the_sites_are_let_go(general):
    # Each build meets some 30 new sites and one or two fillers more: over some 10,000 sites the
    # process lets its sites go a few times, at other places of a build's first steps.
    p = bq.Problem("sums")
    x = p.BinaryVar("x", shape=(K,))
    x0 = x[0]
    _bq_testing.set_general_road_only(general)
    try:
        fresh = built(x)
        differing = []
        for filler in range(300):
            for k in range(1 + filler % 2):
                exec(compile("y = x0 + 1.0", f"filler{filler}.{k}", "exec"), {"x0": x0})
            if built(x) != fresh:
                differing.append(filler)
    finally:
        _bq_testing.set_general_road_only(False)
    assert differing == []
    assert fresh[0].startswith("tree ")
