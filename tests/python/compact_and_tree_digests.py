"""The digests a script prints of what it builds (texts, bytes, instances), run in a child process
with compact sums and with trees of plain nodes (BQ_COMPACT_SUMS=0), and their comparison."""

import json
import subprocess
import sys
import textwrap

from child_process import ADDRESS_SANITIZER, python_environment

# What a script prints of each result: the SHA-256 of its bytes (or text), or what it raised.
DIGEST = textwrap.dedent('''
    import hashlib, json, sys

    def digest(action):
        try:
            value = action()
        except BaseException as error:
            return ["raised", type(error).__name__, str(error)]
        if isinstance(value, str):
            value = value.encode()
        return hashlib.sha256(value).hexdigest()
''')


# For a script defining K and SPELLINGS (`SPELLINGS[name](x, y, n)` a sum of n terms over x,
# binary, and y, continuous, K of each): `problem(name, n)`, the problem whose objective and two
# constraints' side are that sum, and the sum.
PROBLEM = textwrap.dedent('''
    def problem(name, n):
        p = bq.Problem("sums")
        x = p.BinaryVar("x", shape=(K,))
        y = p.ContinuousVar("y", shape=(K,), lower_bound=-3, upper_bound=3)
        e = SPELLINGS[name](x, y, n)
        p += e
        p += p.Constraint("at most", e <= 1)
        p += p.Constraint("exactly", e == 1)
        return p, e
''')


def problems_digested(sizes):
    """The end of such a script: the PROBLEM of every spelling at every size shown, saved, read
    back and compiled, with detection and without, the digests printed as JSON."""
    return PROBLEM + textwrap.dedent(f'''
        seen = {{}}
        for name in SPELLINGS:
            for n in {tuple(sizes)}:
                p, e = problem(name, n)
                seen[f"{{name}} {{n}}"] = {{
                    "repr": digest(lambda: repr(e)),
                    "latex": digest(lambda: e._repr_latex_()),
                    "written": digest(lambda: p.to_protobuf()),
                    "read back": digest(lambda: repr(bq.from_protobuf(p.to_protobuf()))),
                    "instance": digest(lambda: p.eval({{}}, constraint_detection=False).to_bytes()),
                    "with detection": digest(lambda: p.eval({{}}).to_bytes()),
                }}
        json.dump(seen, sys.stdout)
    ''')


def observed(tmp_path, script, compact, settings=()):
    """What the script prints, run with `settings` (environment names set to "0") besides."""
    path = tmp_path / "digests.py"
    path.write_text(script)
    # This run's import path: the test-only module is on it only through sys.path.
    env = {k: v for k, v in python_environment().items()
           if k not in ("BQ_COMPACT_SUMS", "TERM", *settings)}
    env.update((name, "0") for name in settings)
    if not compact:
        env["BQ_COMPACT_SUMS"] = "0"
    run = subprocess.run([sys.executable, path.name], cwd=tmp_path, env=env,
                         capture_output=True, text=True, timeout=900)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def refused_by_the_sanitized_stack(digest):
    """Under the address sanitizer the trees of plain nodes of thousands of terms may nest deeper
    than its large stack holds with its frames (a RecursionError past some 8,000 levels in the
    LaTeX of the sums nested on the right, say), where the compact ones, read in loops, answer:
    those entries are compared in the other builds."""
    return ADDRESS_SANITIZER and isinstance(digest, list) and digest[:2] == ["raised",
                                                                            "RecursionError"]


def expect_compact_as_trees(tmp_path, script):
    """The script's digests are the same with compact sums as with trees, and every case
    compiles (none is a failure both ways)."""
    trees = observed(tmp_path, script, compact=False)
    compact = observed(tmp_path, script, compact=True)
    assert list(compact) == list(trees)
    for case, expected in trees.items():
        for what, digest in expected.items():
            if not refused_by_the_sanitized_stack(digest):
                assert compact[case][what] == digest, f"{case}: {what}"
    assert all(isinstance(seen["instance"], str) or refused_by_the_sanitized_stack(seen["instance"])
               for seen in trees.values())
