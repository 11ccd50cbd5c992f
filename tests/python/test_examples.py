"""The README's main job: the demo compiles its model, reports the constraint hints detection found
by the constraint names of the model, and solves it with HiGHS."""

import pathlib
import re
import subprocess
import sys

import pytest

from child_process import python_environment

DEMO = pathlib.Path(__file__).resolve().parents[2] / "examples" / "demo.py"


def test_the_demo_prints_the_hints_it_found_beside_the_optimum():
    pytest.importorskip("ommx_highs_adapter")
    run = subprocess.run([sys.executable, str(DEMO)], env=python_environment(), capture_output=True, text=True,
                         timeout=300)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    hints = next(line for line in lines if line.startswith("Constraint hints"))
    optimum = next(line for line in lines if line.startswith("Optimum"))
    # Every customer's `served` constraint sums its binary variables to 1: one one-hot hint each.
    assert re.fullmatch(r"Constraint hints found by detection: 30 one-hot \(served\[0\], served\[1\], served\[2\], "
                        r"\.\.\., served\[28\], served\[29\]\)", hints), lines
    assert re.fullmatch(r"Optimum found by HiGHS: \d+\.\d{4}, opening facilities \[[\d, ]+\]", optimum), lines
