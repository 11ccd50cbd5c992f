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
