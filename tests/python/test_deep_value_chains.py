"""Values derived from values in a Python loop tens of thousands of times (`d = d + 1` on a
dictionary, `t = [t][0] + 1` through a list literal): each read of the lazy result must not go
through every link at once. Run in a child process: a stack overflow ends the process."""

import textwrap

import pytest

from brevanquist import _brevanquist as ext
from child_process import expect_clean_exit

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

STEPS = 30000


@pytest.mark.parametrize(
    "start,link,objective",
    [
        ("D", "t = t + 1", f"Function({6 + 3 * STEPS}*x0)"),
        ("D", "t = 3 - (2 - t)", f"Function({6 + 3 * STEPS}*x0)"),
        ("D", "t = t + D", f"Function({6 + 6 * STEPS}*x0)"),
        ("D", "t = t.map(lambda v: v + 1)", f"Function({6 + 3 * STEPS}*x0)"),
        ("A", "t = bq.Expression([t])[0] + 1", f"Function({6 + 3 * STEPS}*x0)"),
    ],
    ids=["dict+1", "dict-arith", "dict+dict", "dict-map", "list-literal"],
)
def test_long_chains_evaluate(start, link, objective):
    script = textwrap.dedent(
        f"""
        import brevanquist as bq
        p = bq.Problem("p")
        K = p.Natural("K")
        D = p.Float("D", dict_keys=K)
        A = p.Float("A", shape=(K,))
        x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
        t = {start}
        for _ in range({STEPS}):
            {link}
        p += t.sum() * x
        data = {{"K": 3, "D": {{0: 1.0, 1: 2.0, 2: 3.0}}, "A": [1.0, 2.0, 3.0]}}
        print(p.eval(data, constraint_detection=False).objective)
        """
    )
    assert expect_clean_exit(script).strip() == objective


def test_a_failing_entry_deep_in_a_dictionary_chain_is_reported():
    # A zero divisor a third of the way down makes one entry infinite: the coefficient it
    # becomes is refused at the end of the chain, as with a short chain.
    script = textwrap.dedent(
        f"""
        import brevanquist as bq
        p = bq.Problem("p")
        K = p.Natural("K")
        D = p.Float("D", dict_keys=K)
        x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
        t = D
        for i in range({STEPS}):
            t = t + 1
            if i == {STEPS // 3}:
                t = t / D
        p += t.sum() * x
        try:
            p.eval({{"K": 2, "D": {{0: 0.0, 1: 2.0}}}}, constraint_detection=False)
        except ValueError as e:
            print(e.error_code)
        """
    )
    assert expect_clean_exit(script).strip() == "E-TE0509"
