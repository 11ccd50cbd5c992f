"""Runs a script that records what it sees (a JSON list of [label, value]) in a process of its
own twice: with long sums kept compact, and as trees (BQ_COMPACT_SUMS=0); the two lists must be
the same, label for label."""

import json
import os
import subprocess
import sys

# What such a script starts with: `record(label, action)` keeps what the action gives or raises
# (bytes by their digest), and the script ends with `json.dump(seen, sys.stdout)`.
RECORDER = """
import hashlib, json, sys
import brevanquist as bq

seen = []

def record(label, action):
    try:
        value = action()
    except BaseException as error:
        value = ["raised", type(error).__name__, str(error)]
    if isinstance(value, bytes):
        value = hashlib.sha256(value).hexdigest()
    seen.append([label, value if isinstance(value, (str, bool, int, list)) else repr(value)])
"""


# What scripts about chains start from after RECORDER: a problem of a length, binaries, a
# continuous variable and floats; and `record_texts(label, e, more)`, which records the texts of
# `e` alone and in contexts that bind tighter or looser than its root, then the (how, action)
# pairs of `more`.
CHAIN_MODEL = """
p = bq.Problem("p")
n = p.Length("n")
x = p.BinaryVar("x", shape=(n,))
y = p.ContinuousVar("y", lower_bound=-1, upper_bound=1)
c = p.Float("c", shape=(n,))

def record_texts(label, e, more):
    for how, text in [("repr", lambda: repr(e)), ("str", lambda: str(e)),
                      ("negated", lambda: repr(-e)), ("times", lambda: repr(2 * e)),
                      ("times on the right", lambda: repr(e * -2)),
                      ("power", lambda: repr(e ** 2)),
                      ("subtracted", lambda: repr(x[0] - e)),
                      ("compared", lambda: repr(e <= 3)),
                      ("styled", lambda: repr(e.with_latex("W") + x[1])), *more]:
        record(f"{label} {how}", text)
"""

def observations(tmp_path, script, compact):
    # Both ways run the one file, so that spans name the same file.
    target = tmp_path / "model.py"
    target.write_text(script)
    env = dict(os.environ)
    env.pop("BQ_COMPACT_SUMS", None)
    if not compact:
        env["BQ_COMPACT_SUMS"] = "0"
    env.pop("TERM", None)
    run = subprocess.run([sys.executable, "model.py"], cwd=target.parent, env=env,
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def assert_compact_as_trees(tmp_path, script):
    """The observations of the trees, once the compact sums' are found the same."""
    trees = observations(tmp_path, script, compact=False)
    compact = observations(tmp_path, script, compact=True)
    assert [label for label, _ in compact] == [label for label, _ in trees]
    for (label, seen), (_, expected) in zip(compact, trees):
        assert seen == expected, label
    return trees
