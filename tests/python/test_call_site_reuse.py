"""A site met again is found by where its instruction lives: what it finds must be what a fresh
read of the frame gives, when code objects are freed and others take their memory, when one
line is reached from several code objects, and when several threads build at once."""

import sys
import threading

from brevanquist import _brevanquist as bq
import _bq_testing as probe

E = bq.Expression


def test_code_objects_freed_and_made_again_get_their_own_lines(tmp_path):
    # More code objects than the process keeps the sites of, each run twice and dropped: once
    # the kept ones are let go, new code objects are made in the memory they held, at the same
    # offsets, with the call on another line. Each call must still read its own line.
    path = str(tmp_path / "made_again.py")
    line = "spans = [probe.expr_span(E(0)) for _ in (0, 1)]\n"
    start, end = line.index("E(0)"), line.index("E(0)") + len("E(0)")
    wrong = []
    for k in range(3 * 4096 + 100):
        blank = k % 7
        code = compile("\n" * blank + line, path, "exec")
        scope = {"probe": probe, "E": E}
        exec(code, scope)
        if scope["spans"] != [(path, blank + 1, start, blank + 1, end)] * 2:
            wrong.append((k, scope["spans"]))
        del code, scope
    assert wrong == []


def test_the_same_line_from_two_code_objects_agrees_with_inspect(tmp_path):
    # One text compiled twice (two code objects at one file and line), and two lambdas of one
    # line (two code objects, one line, other columns), each met more than once.
    path = tmp_path / "twice.py"
    path.write_text("f = lambda: probe.capture_both(); g = lambda: probe.capture_both()\n")
    made = []
    for _ in range(2):
        scope = {"probe": probe}
        exec(compile(path.read_text(), str(path), "exec"), scope)
        made.append(scope)
    first = {name: made[0][name]()[1] for name in ("f", "g")}
    assert first["f"][2] != first["g"][2]
    for scope in made + made:
        for name in ("f", "g"):
            by_inspect, by_frame = scope[name]()
            assert by_frame == by_inspect == first[name]


def test_eval_code_met_again_agrees_with_inspect():
    # An eval'd code object has no function around it: its frame is the innermost one.
    code = compile("probe.capture_both()", "<evaluated>", "eval")
    results = [eval(code, {"probe": probe}) for _ in range(3)]
    assert results[0][0] is not None
    assert all(by_frame == by_inspect == results[0][0] for by_inspect, by_frame in results)


def site_a():
    return probe.expr_span(E(1))


def site_b():
    return probe.expr_span(-E(1))


def test_threads_building_at_once_read_their_own_sites():
    # Threads switched as often as the interpreter allows, each calling in from its own two
    # sites in turn: every span is its site's, as the first call of that site read it.
    expected = {site_a: site_a(), site_b: site_b()}
    assert expected[site_a][1] != expected[site_b][1]
    wrong = []

    def build(order):
        for _ in range(2000):
            for site in order:
                span = site()
                if span != expected[site]:
                    wrong.append((site.__name__, span))

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        threads = [threading.Thread(target=build, args=((site_a, site_b) if k % 2 else (site_b, site_a),))
                   for k in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert wrong == []
