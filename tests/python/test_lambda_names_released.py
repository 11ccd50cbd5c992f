"""Expressions built from Python callables make fresh names for their parameters; names no
expression refers to any more are released, so rebuilding a model many times does not grow the
process. Run in a child process, whose resident memory is measured."""

from pathlib import Path

import pytest

from brevanquist import _brevanquist as ext
from child_process import RSS_GROWTH, SLOW_BUILD, expect_clean_exit

pytestmark = pytest.mark.skipif(not hasattr(ext, "Problem"), reason="Problem is not in this build")

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"

SCRIPT = RSS_GROWTH + """
import sys
import brevanquist as bq
sys.path.insert(0, EXAMPLES)
from demo import facility_location

kept = []
def keeps_its_argument(i):
    kept.append(i)
    return i

print(rss_growth(facility_location, 1000, ROUNDS))

# A parameter the callable kept outlives its lambda: its name stays while the kept expression
# does, and its text is still there to print.
bq.sum(3, keeps_its_argument)
bq.sum(3, lambda i: i)
print(repr(kept[0] + 1).startswith("Expression(i_"))
"""


def test_rebuilding_a_model_does_not_grow_the_process():
    # Each rebuild makes seven lambdas; names kept for good would add about 1 KB a rebuild.
    rounds = 10000
    script = SCRIPT.replace("ROUNDS", str(rounds)).replace("EXAMPLES", repr(str(EXAMPLES)))
    out = expect_clean_exit(script, timeout=600)
    growth, kept_name_prints = out.split()
    # A sanitizer build keeps what is freed in quarantine (256 MB): its growth says nothing here.
    if not SLOW_BUILD:
        assert int(growth) < 1_000_000, f"{int(growth) / rounds:.0f} bytes per rebuild"
    assert kept_name_prints == "True"
