"""Ctrl-C during a compile that would run for hours: SIGINT is acted on within a second, the
call raises the exception the signal handler raises, and the problem and the compiler work
afterwards. Each case runs in a child process that the test signals."""

import textwrap

import pytest

from brevanquist import _brevanquist as ext
import child_process

pytestmark = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")

# The decoder is imported before the long call: a signal that lands in a first import of it
# (a compile that ended before the signal) would break that import, not test the compile.
PREAMBLE = """
import signal, sys, time
import ommx.v1
import brevanquist as bq
p = bq.Problem("p")
n = p.Length("n")
y = p.ContinuousVar("y", lower_bound=0, upper_bound=1)
x = p.BinaryVar("x", shape=(n,))
"""


def interrupted_call(call: str, then_wait: bool = True) -> str:
    """The lines of a child script around its long `call` (lines at column 0): "ready" just
    before it, then "interrupted" when SIGINT stops it or "finished" when it ends first. With
    `then_wait`, a call that ended before the signal waits for it in short sleeps, so that the
    signal lands there rather than in what the script does next."""
    wait = ("\n    for _ in range(3000): time.sleep(0.01)  # a signal after the call is taken here"
            if then_wait else "")
    return (f'print("ready", flush=True)\ntry:\n{textwrap.indent(call, "    ")}\n'
            f'    print("finished", flush=True){wait}\n'
            'except KeyboardInterrupt:\n    print("interrupted", flush=True)\n')


def signalled_child(body: str, delay: float = 0.5):
    """PREAMBLE + body in a child signalled `delay` seconds after it prints "ready"
    (child_process.signalled_child)."""
    return child_process.signalled_child(PREAMBLE + textwrap.dedent(body), delay)


def signalled_call(setup: str, call: str, after: str = "", delay: float = 0.5,
                   then_wait: bool = True):
    """`setup`, the long `call` between its markers (interrupted_call) and `after`, as the body
    of a signalled_child."""
    body = interrupted_call(textwrap.dedent(call).strip(), then_wait)
    return signalled_child(textwrap.dedent(setup) + body + textwrap.dedent(after), delay)


@pytest.mark.parametrize(
    "objective",
    [
        "bq.sum(n, lambda i: i) * y",  # a sum of numbers that never ends
        "bq.sum(n, lambda i: x[i])",  # a function growing without end
        "bq.sum(n, lambda i: 2.5 * x[i] * x[(i * 7) % n])",  # products of two variables
        "bq.sum(n.filter(lambda i: i < 0), lambda i: i) * y",  # a filter that keeps nothing
    ],
    ids=["numbers", "variables", "products", "filter"],
)
def test_ctrl_c_stops_a_compile_of_a_trillion_terms(objective):
    elapsed, line, rest = signalled_call(
        f"p += {objective}\n", 'p.eval({"n": 10**12}, constraint_detection=False)',
        'print(p.eval({"n": 3}, constraint_detection=False).decision_variables_df.shape[0])\n',
        then_wait=False)
    assert line == "interrupted"
    assert elapsed < 1.0
    assert rest == ["4"]  # the same problem compiles afterwards: y and x[0..2]


def test_ctrl_c_stops_the_bounds_of_a_large_variable():
    # A bound written as a function is evaluated once per element, before any term.
    elapsed, line, rest = signalled_call("""
        z = p.ContinuousVar("z", shape=(n,), lower_bound=0, upper_bound=lambda i: i + 1)
        p += y
        """, 'p.eval({"n": 3 * 10**7}, constraint_detection=False)', """
        print(p.eval({"n": 3}, constraint_detection=False).decision_variables_df.shape[0])
        """, then_wait=False)
    assert line == "interrupted"
    assert elapsed < 1.0
    assert rest == ["7"]  # y, x[0..2] and z[0..2]


@pytest.mark.parametrize(
    "model, delay",
    [("sum", 0.3), ("sum", 0.5), ("family", 0.1)],
    ids=["sum-early", "sum-late", "family"],
)
def test_ctrl_c_stops_a_compile_over_a_million_labels(model, delay):
    # The labels, the placeholder keyed by them, the variable's keys and the sum over them are
    # each a loop over a million strings; the signal lands in one of them (a fast machine may
    # have finished the sum first). The signals come early enough to land inside the compile
    # (a dict in its labels' order is read without an index: the whole family, from the data's
    # conversion to its bytes, takes a few tenths of a second, less on a fast machine, so its
    # signal comes a tenth of a second in). The decoder is left out of the long call: a signal
    # after the compile would otherwise wait for the decoding of the instance, which does not
    # poll for it.
    elapsed, line, rest = signalled_call(f"""
        import ommx.v1
        decoder = vars(ommx.v1.Instance)["from_bytes"]
        ommx.v1.Instance.from_bytes = staticmethod(lambda raw: raw)
        L = p.CategoryLabel("L")
        c = p.Float("c", dict_keys=L)
        z = p.BinaryVar("z", dict_keys=L)
        if "{model}" == "sum":
            p += bq.sum(L, lambda l: z[l])
        else:
            p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=L)
        labels = [f"site-{{i:07d}}" for i in range(10**6)]
        data = {{"n": 1, "L": labels, "c": dict.fromkeys(labels, 2.0)}}
        """, "p.eval(data, constraint_detection=False)", """
        ommx.v1.Instance.from_bytes = decoder
        small = {"n": 1, "L": ["a", "b"], "c": {"a": 1.0, "b": 0.5}}
        print(p.eval(small, constraint_detection=False).decision_variables_df.shape[0])
        """, delay)
    assert line in ("interrupted", "finished")
    assert line == "interrupted" or model == "sum"
    assert elapsed < child_process.SIGNAL_SECONDS
    assert rest[-1] == "4"  # y, x[0], z["a"] and z["b"]


@pytest.mark.parametrize(
    "data, call, delay",
    [
        ('[(f"site-{i:07d}", 1) for i in range(2 * 10**6)]', 'p.Constraint("c", data)', 0.3),
        ('[(f"g{i}", [f"v{i}", f"w{i}"]) for i in range(10**6)]',
         'p.Constraint("c", lambda g, members: y <= 1, domain=data)', 0.5),
        ('[(f"g{i}", [f"v{i}", f"w{i}"]) for i in range(10**6)]',
         'p.Constraint("c", lambda g, members: y <= 1, domain=data)', 2.0),
    ],
    ids=["a comparison", "a domain, early", "a domain, late"],
)
def test_ctrl_c_stops_a_constraint_converting_a_long_list(data, call, delay):
    # A Python value given as the comparison is converted before it is refused: 2 * 10^6
    # pairs take over a second, and the signal stops the conversion. 10^6 labels each beside a
    # list of two as a family's domain: converting and typing it take seconds (the lists'
    # labels gathered as the elements are joined), and the signal lands in one of them. The
    # problem takes the constraints of a loop afterwards.
    # A refused comparison (a ValueError) ends the child with its traceback.
    elapsed, line, rest = signalled_call(
        f"data = {data}\n", call,
        'print(len([p.Constraint(f"r{i}", x[i] + y <= 1) for i in range(3)]))\n',
        delay=delay, then_wait=False)
    assert line == "interrupted"
    assert elapsed < child_process.SIGNAL_SECONDS
    assert rest == ["3"]



@pytest.mark.parametrize("operator", ["+=", "-="])
def test_ctrl_c_stops_an_objective_term_converting_a_long_list(operator):
    # Converting 3 * 10^6 numbers (refused afterwards: a list is no objective term) takes half
    # a second or more either way; the signal stops the conversion, and the problem takes
    # terms afterwards.
    elapsed, line, rest = signalled_call(
        "data = [float(i) for i in range(3 * 10**6)]\n", f"p {operator} data",
        'p -= y\nprint(p.eval({"n": 2}, constraint_detection=False).decision_variables_df.shape[0])\n',
        delay=0.25, then_wait=False)
    assert line == "interrupted"
    assert elapsed < child_process.SIGNAL_SECONDS
    assert rest == ["3"]  # y, x[0] and x[1]

def test_an_interrupted_compiler_stays_usable():
    # The objective goes through a named expression, computed on first use: stopped while it
    # is computed, it is computed again on the next use instead of being left half made.
    elapsed, line, rest = signalled_call("""
        total = p.NamedExpr("total", bq.sum(n, lambda i: i))
        p += total * y
        compiler = bq.Compiler.from_problem(p, {"n": 10**12})
        """, "compiler.eval_problem(p, constraint_detection=False)", """
        print(compiler.eval_function(2 * y))
        print(compiler.get_decision_variable_by_name("y").id)
        small = bq.Compiler.from_problem(p, {"n": 4})
        print(small.eval_problem(p, constraint_detection=False).objective)
        """, then_wait=False)
    assert line == "interrupted"
    assert elapsed < 1.0
    assert rest == ["Function(2*x0)", "0", "Function(6*x0)"]


def test_a_handler_that_does_not_raise_lets_the_compile_finish():
    # SIGINT runs the program's own handler while the work goes on (its time is before the
    # compile ends); when it does not raise, the compile finishes with the whole sum.
    elapsed, line, rest = signalled_child("""
        seen = []
        signal.signal(signal.SIGINT, lambda signum, frame: seen.append(time.perf_counter()))
        p += bq.sum(n, lambda i: i) * y
        print("ready", flush=True)
        instance = p.eval({"n": 10**7}, constraint_detection=False, prune_unused_dec_vars=True)
        ended = time.perf_counter()
        print("finished", flush=True)
        print(len(seen), seen[0] < ended, instance.objective)
        """, delay=0.2)
    assert line == "finished"
    assert rest == ["1", "True", f"Function({10**7 * (10**7 - 1) // 2}*x0)"]


def test_ctrl_c_reaches_a_handler_set_after_the_first_compile():
    # The first compile installs its handler over Python's; the program then sets its own, and
    # a Ctrl-C during the next compile must still stop it, by the program's handler.
    elapsed, line, rest = signalled_child("""
        class Stop(Exception):
            pass
        def stop(signum, frame):
            raise Stop()
        p += bq.sum(n, lambda i: i) * y
        p.eval({"n": 10**4}, constraint_detection=False)
        signal.signal(signal.SIGINT, stop)
        print("ready", flush=True)
        try:
            p.eval({"n": 10**12}, constraint_detection=False)
        except Stop:
            print("stopped", flush=True)
        """)
    assert line == "stopped"
    assert elapsed < child_process.SIGNAL_SECONDS


DEEP_LOOP_SUM_CHILD = """
import os, signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the runner left
import brevanquist as bq
import ommx.v1
os.environ["BQ_COMPACT_SUMS"] = "0"
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
def next_problem():
    # A fresh problem each round: a problem compiled again reuses its detection run.
    p = bq.Problem("p")
    x = p.BinaryVar("x", shape=(p.Length("n"),))
    e = x[0]
    for i in range(1, 200_000):
        e = e + x[i]
    p += p.Constraint("one", e == 1)
    return p
data = {"n": 200_000}
""" + child_process.TIMED_ROUNDS


def test_ctrl_c_stops_a_compile_of_a_deep_loop_sum_with_detection():
    # A sum of 2*10^5 terms added in a Python loop and built as a tree of additions (as sums of
    # terms that cannot be kept compact are): lowering, evaluation, detection and the hint are
    # each long native walks; the signals land in each of them, at fractions of the compile's
    # time. Signalled at fixed delays with the instance decoded, the signal fell in the decoder
    # (0.35-0.6 s late, none of this library's work) or after the compile on this machine.
    fractions = [0.1, 0.3, 0.5, 0.7, 0.9]
    whole, late, _ = child_process.signal_at_fractions(
        DEEP_LOOP_SUM_CHILD.replace("ROUNDS", str(len(fractions))), fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)


def million_terms_child(loop, added):
    """A child that builds `e` over a million and one binaries by `loop`, adds `added` to its
    problem and compiles it again each round without detection (nothing of a compile is kept
    with the problem then)."""
    return f"""
import signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the runner left
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
p = bq.Problem("p")
x = p.BinaryVar("x", shape=(1_000_001,))
e = 0
{loop}
p += {added}
""" + child_process.timed_rounds("p.eval({}, constraint_detection=False)")


# A row of a million products of two variables.
PRODUCTS_ROW_CHILD = million_terms_child("""for i in range(1_000_000):
    e = e + 2.5 * x[i] * x[i + 1]""", 'p.Constraint("row", e <= 1)')


def test_ctrl_c_into_the_compile_of_a_row_of_a_million_products():
    # The row's variables are listed sorted from its two million ids (the lows, then the highs):
    # sorted at once, without a poll, a signal there was answered 0.2-0.6 s late.
    fractions = [0.3, 0.4, 0.5, 0.6]
    whole, late, _ = child_process.signal_at_fractions(
        PRODUCTS_ROW_CHILD.replace("ROUNDS", str(len(fractions))), fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)


# An objective of a million squared differences, `c * (x[i] - x[i + 1])^2` written in a loop.
SQUARES_OBJECTIVE_CHILD = million_terms_child("""for i in range(1_000_000):
    d = x[i] - x[i + 1]
    e = e + (1.0 + i % 7) * d * d""", "e")


def test_ctrl_c_into_the_compile_of_a_million_squared_differences():
    # The evaluation stopped late in the objective held the values it had cached in its
    # context, which died on this thread as the stop unwound: 0.2-0.35 s late.
    fractions = [0.6, 0.7, 0.8]
    whole, late, _ = child_process.signal_at_fractions(
        SQUARES_OBJECTIVE_CHILD.replace("ROUNDS", str(len(fractions))), fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)


# For child scripts: a chain of negated sums `levels` deep, detection on, in a problem of its
# own, and a compile of a problem that the signal may stop, which says whether it finished.
DEEP_CHAIN = """
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
def deep(levels):
    q = bq.Problem("d"); z = q.BinaryVar("z", shape=(10,)); e = z[0]
    for i in range(1, levels): e = -(e + z[i % 10])
    q += e; q += q.Constraint("d", e <= 5); return q
def compile_signalled(q):
    print("ready", flush=True)
    try:
        q.eval({})
        print("finished", flush=True)
        return True
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        return False
"""


@pytest.mark.parametrize("delay", [0.1, 0.3], ids=["early", "late"])
def test_ctrl_c_into_a_deep_compile_leaves_the_large_stacks_as_they_were(delay):
    # A chain of 10^5 negated sums, detection on: the compile's traversals run on the thread's
    # large stack, grown far down, and detection's on a helper's; the signal unwinds both from
    # wherever they are. A thread that keeps its own large stack meanwhile, and the main thread,
    # then compile a deep model again and give the bytes they gave before.
    elapsed, line, rest = signalled_child(DEEP_CHAIN + textwrap.dedent("""
        import threading
        again = deep(20_000)
        expected = again.eval({})
        on_thread = []
        placed, go = threading.Event(), threading.Event()
        def compile_twice():
            on_thread.append(again.eval({}))
            placed.set()
            go.wait()
            on_thread.append(again.eval({}))
        other = threading.Thread(target=compile_twice)
        other.start()
        long = deep(100_000)
        placed.wait()
        if compile_signalled(long):
            try:
                for _ in range(3000): time.sleep(0.01)  # a signal after the compile is taken here
            except KeyboardInterrupt:
                pass
        go.set()
        other.join()
        print(again.eval({}) == expected, on_thread == [expected, expected])
        """), delay=delay)
    assert line in ("interrupted", "finished")  # a fast machine may finish first
    assert elapsed < 1.0
    assert rest == ["True", "True"]


def test_ctrl_c_early_in_a_first_deep_compile_is_answered_within_a_fifth_of_a_second():
    # In the first tenth of a second, detection's helper reads the difference of the
    # constraint's sides along the whole chain. While that reading recursed once per link, a
    # stop unwound 10^5 frames first and was answered 0.15-0.4 s late. The chain is built as its
    # tree: kept compact, it compiles in a few hundredths of a second, before the signal.
    as_tree = 'import os\nos.environ["BQ_COMPACT_SUMS"] = "0"\n'
    late = []
    for delay in [0.02, 0.05, 0.1, 0.15]:
        elapsed, line, _ = signalled_child(
            as_tree + DEEP_CHAIN + "compile_signalled(deep(100_000))\n", delay)
        assert line == "interrupted", (delay, line)
        late.append((delay, round(elapsed, 3)))
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), late


@pytest.mark.parametrize("step,delay", [
    pytest.param(step, delay, id=f"{when}-{name}")
    for name, step in [("sums", "e = 2.5 * x[i] + e"), ("differences", "e = 2.5 * x[i] - e"),
                       ("mixed", "e = x[i] + e if i % 3 else 1.5 - e")]
    for when, delay in [("early", 0.05), ("middle", 0.3), ("late", 0.8)]])
def test_ctrl_c_into_a_compile_of_a_long_chain_on_the_right(step, delay):
    # A chain of 10^6 terms accumulated on the right, detection on: a compact node read in
    # bulk, and walked as its tree where a reader takes it so; the signal lands in either.
    elapsed, line, rest = signalled_call(f"""
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
        e = 0
        for i in range(1_000_000):
            {step}
        p += e
        p += p.Constraint("c", e <= 5)
        """, 'p.eval({"n": 1_000_000})', delay=delay)
    assert line in ("interrupted", "finished")  # a fast machine may finish first
    assert elapsed < child_process.SIGNAL_SECONDS


@pytest.mark.parametrize("detection", [False, True], ids=["detection-off", "detection-on"])
@pytest.mark.parametrize("delay", [0.05, 0.3, 0.6, 0.9], ids=["lowering", "early", "middle",
                                                            "late"])
def test_ctrl_c_into_a_compile_of_a_chain_nested_on_both_sides_in_turn(delay, detection):
    # 3 x 10^5 terms (6 x 10^5 with detection on) written in seven steps in turn (on the left, on the right, differences on
    # either side, negated, with a constant, scaled by 1): no compact form takes
    # the chain, so it is lowered, evaluated and converted node by node, each in one loop along
    # the chain's turns; the signal lands in any of them. Detection on, its reading of the side
    # recurses into the right operand at every turn: while a stop unwound those levels, it was
    # answered 0.15-0.2 s late, 0.3 s at twice as many terms, which it reads then.
    elapsed, line, rest = signalled_call("""
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
        detection = @DETECTION@
        e = 0
        for i in range(600_000 if detection else 300_000):
            t = 2.5 * x[i]
            e = [lambda: e + t, lambda: t + e, lambda: e - t, lambda: -(e + x[i % 10]),
                 lambda: e + t + 1.5, lambda: 1.0 * (e + t), lambda: t - e][i % 7]()
        p += e
        p += p.Constraint("c", e <= 5)
        """.replace("@DETECTION@", str(detection)),
        'p.eval({"n": 1_000_000}, constraint_detection=detection)', delay=delay)
    assert line in ("interrupted", "finished")  # a fast machine may finish first
    assert elapsed < child_process.SIGNAL_SECONDS


@pytest.mark.parametrize("delay", [0.05, 0.3, 0.8], ids=["early", "middle", "late"])
def test_ctrl_c_into_a_compile_of_a_balanced_tree_of_pairs(delay):
    # 10^6 terms summed as pairs level by level, detection on: compact trees below tree nodes,
    # typed, lowered, evaluated and read for the side in bulk, written out where a pass takes
    # them so; the signal lands in any of them.
    elapsed, line, rest = signalled_call("""
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
        level = [(0.1 * (i % 7) + 0.3) * x[i] for i in range(1_000_000)]
        while len(level) > 1:
            level = [level[i] + level[i + 1] if i + 1 < len(level) else level[i]
                     for i in range(0, len(level), 2)]
        p += level[0]
        p += p.Constraint("c", level[0] - x[0] <= 5)
        """, """
        for _ in range(20):
            p.eval({"n": 1_000_000})
        """, delay=delay)
    assert line in ("interrupted", "finished")  # a fast machine may finish first
    assert elapsed < child_process.SIGNAL_SECONDS


# For child scripts: a sum of `levels` terms nested once per term as `spelling` writes it (of the
# previous value `e`, the term `t` and the step `i`), detection on.
NESTED_SPELLING = """
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
def nested(spelling, levels):
    q = bq.Problem("n"); z = q.BinaryVar("z", shape=(levels,)); e = 0
    step = eval("lambda e, t, i: " + spelling)
    for i in range(levels): e = step(e, 2.5 * z[i], i)
    q += e; q += q.Constraint("n", e <= 5); return q
"""


# For child scripts, the body of `if compile_signalled(...):`: a compile that ended before the
# signal waits for it, so that it does not land in the interpreter's exit.
AFTER_A_FINISHED_COMPILE = """
    try:
        for _ in range(3000): time.sleep(0.01)
    except KeyboardInterrupt:
        pass
"""


@pytest.mark.parametrize("delay", [0.2, 0.6], ids=["early", "late"])
def test_ctrl_c_into_a_chain_scaled_by_factors_that_come_round(delay):
    # Factors that repeat after 1,000 levels over 10^6 levels and coefficients of 99 values:
    # the terms that start alike share their scalings at the end, a block of them per thread,
    # each block polling as it goes.
    elapsed, line, rest = signalled_call("""
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
        e = 0
        for i in range(1_000_000):
            e = (e + float(1 + i * 7 % 99) * x[i]) * (1 + (i % 1000) * 1e-7)
        p += e
        """, 'p.eval({"n": 1_000_000}, constraint_detection=False)', delay=delay)
    assert line in ("interrupted", "finished")  # a fast machine may finish first
    assert elapsed < child_process.SIGNAL_SECONDS


@pytest.mark.parametrize("spelling, levels", [
    ("1.0 * (e + t)", 100_000), ("t - e", 100_000),
    ("[e + t, t + e, e - t, -(e + t), e + t + 1.5, 1.0 * (e + t), t - e][i % 7]", 150_000),
], ids=["product-of-sum", "difference", "seven-shapes-in-turn"])
def test_ctrl_c_into_a_compile_nested_through_both_operands_is_answered_within_a_fifth_of_a_second(
        spelling, levels):
    # Evaluation nests through a product's right operand and a sum's left one in turn, and the
    # conversion of the value through a product's last factor and a difference's right operand:
    # while each level recursed, a stop unwound 10^5 levels first and was answered 0.3-0.5 s late.
    # Seven shapes in turn leave no spine longer than a few levels: the evaluation recurses
    # from one spine into the next at every turn, and a stop unwound through each was
    # answered 0.25-0.3 s late at 10^5 levels, 0.3-0.45 s at half as many again.
    script = (DEEP_CHAIN + NESTED_SPELLING + f"if compile_signalled(nested({spelling!r}, {levels})):\n"
              + AFTER_A_FINISHED_COMPILE)

    def answers(delays):
        out = []
        for delay in delays:
            elapsed, line, _ = signalled_child(script, delay)
            assert line in ("interrupted", "finished"), (delay, line)  # a fast machine may finish first
            out.append((delay, line, round(elapsed, 3)))
        return out

    late = answers([0.1, 0.25, 0.4, 0.55])
    # A signal that lands while another process holds the CPU is now and then answered late once:
    # a late delay is signalled again and must be answered in time then (a slow stretch of the
    # compile is late every time).
    again = [delay for delay, _, seconds in late if seconds >= child_process.SIGNAL_SECONDS]
    if again:
        late = answers(again)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, _, seconds in late), late


@pytest.mark.skipif(child_process.ADDRESS_SANITIZER,
                    reason="deeper than the address sanitizer's large stack holds with its frames")
@pytest.mark.parametrize("delay", [0.3, 1.0, 1.8], ids=["early", "middle", "late"])
def test_ctrl_c_into_a_compile_whose_levels_grow_costly_on_the_general_road(delay):
    # `t - e` and `(e + t) * 1.0001` in turn, evaluated on the general road alone: each scaling
    # takes the whole function below it, so near the top a level costs a scan of 3 x 10^4 terms.
    # Polled once every 4096 levels, a signal there was answered 0.5 s late.
    elapsed, line, rest = signalled_call("""
        import _bq_testing
        ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
        _bq_testing.set_general_road_only(True)
        e = 0
        for i in range(30_000):
            t = (1.5 + i % 3) * x[i]
            e = t - e if i % 2 else (e + t) * 1.0001
        p += e
        """, 'p.eval({"n": 30_000}, constraint_detection=False)', delay=delay)
    assert line in ("interrupted", "finished")  # a fast machine may finish first
    assert elapsed < child_process.SIGNAL_SECONDS, (delay, line, elapsed)


SQUARED_DIFFERENCES = """
x = p.BinaryVar("z", shape=(n + 1,))
e = 0
for i in range(300_000):
    d = x[i] - x[i + 1]
    e = e + (1.0 + i % 7) * d * d
"""


@pytest.mark.parametrize("call, delay", [
    ("p += e", 0.2), ("p += e", 0.5), ("bq.from_protobuf(saved)", 0.3),
], ids=["typing-early", "typing-late", "read-back"])
def test_ctrl_c_into_the_typing_of_a_loop_of_squared_differences(call, delay):
    # Each difference is held by two factors and kept once for the whole typing call: an
    # interrupted typing left 3 x 10^5 kept nodes, and a finished one its table of them, to
    # free before the signal was answered (0.15 s late at 10^5 terms, 1.7 s at 10^6).
    saved = "p += e\nsaved = p.to_protobuf()\n" if call.startswith("bq.") else ""
    elapsed, line, rest = signalled_call(SQUARED_DIFFERENCES + saved, call, """
        q = bq.Problem("q")
        v = q.BinaryVar("v", shape=(2,))
        d = v[0] - v[1]
        q += 2.0 * d * d
        print(q.eval({}, constraint_detection=False).decision_variables_df.shape[0])
        """, delay=delay)
    assert line in ("interrupted", "finished")  # a fast machine may finish first
    assert elapsed < child_process.SIGNAL_SECONDS, (delay, line, elapsed)
    assert rest[-1] == "2"


@pytest.mark.parametrize("base, shown, delay, bound", [
    ("x[0] - 1", "e._repr_latex_()", 1.0, 2.5),
    ("0", "p._repr_latex_()", 0.2, child_process.SIGNAL_SECONDS),
], ids=["expanded", "from-records"])
def test_ctrl_c_stops_the_latex_of_a_long_loop_sum(base, shown, delay, bound):
    # Rendering refines the expression on the engine and decodes and prints 10^5 terms: each
    # step of the pass lets the signal in. A chain over a literal (the problem's objective, a
    # constraint over half of it) is rendered from its records in about half a second, and each
    # record lets it in.
    elapsed, line, rest = signalled_call(f"""
        e = {base}
        for i in range(1, 100_000):
            e = e + x[i]
            if i == 50_000:
                half = e
        p += e
        p += p.Constraint("half", half <= 5)
        """, shown, delay=delay)
    assert line in ("interrupted", "finished")
    assert elapsed < bound


FAMILY_CHILD = """
import signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the runner left
import brevanquist as bq
import ommx.v1
REAL_FROM_BYTES = ommx.v1.Instance.from_bytes
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
def next_problem():
    # A fresh problem each round: a problem compiled again reuses what its first compile kept,
    # and the signal would land after the call rather than in it.
    global p, m, k, x, y
    p = bq.Problem("p")
    m, k = p.Length("m"), p.Length("k")
    x = p.BinaryVar("x", shape=(m, k))
    y = p.BinaryVar("y", shape=(k,))
    p += p.Constraint("open", CONSTRAINT)
    return p
data = {"m": 800, "k": 800}
""" + child_process.TIMED_ROUNDS + """
ommx.v1.Instance.from_bytes = REAL_FROM_BYTES
print(len(p.eval({"m": 2, "k": 3}).constraints), flush=True)
"""


@pytest.mark.parametrize("constraint, instances_of_2_by_3", [
    ("lambda i, j: x[i, j] <= y[j], domain=bq.product(m, k)", 6),
    ("x <= bq.genarray(lambda i, j: y[j], (m, k))", 6),
    ("x <= y[0]", 6),
    ("lambda i, j: bq.sum(1, lambda l: x[i, j + l]) <= y[j], domain=bq.product(m, k)", 6),
    ("lambda i, j: x[i, j] <= y[j], domain=bq.filter(lambda i, j: i != j, bq.product(m, k))", 4),
], ids=["family", "array comparison", "array against a scalar", "family of sums",
        "filtered family"])
def test_ctrl_c_stops_a_family_over_a_product_wherever_it_lands(constraint, instances_of_2_by_3):
    # 640,000 instances of one family (evaluated in parts at once, filtered or not): the signal
    # lands in its evaluation, the registration of its subscripts, detection or the writing of
    # its constraints, and is acted on within a fifth of a second; the problem compiles
    # afterwards.
    fractions = [0.1, 0.3, 0.5, 0.7, 0.9]
    child = FAMILY_CHILD.replace("ROUNDS", str(len(fractions))).replace("CONSTRAINT", constraint)
    whole, late, rest = child_process.signal_at_fractions(child, fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)
    assert rest == [str(instances_of_2_by_3)]


RENAMED_FAMILY_CHILD = """
import hashlib, signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the runner left
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
p = bq.Problem("p")
n, m, k = p.Length("n"), p.Length("m"), p.Length("k")
x = p.BinaryVar("x", shape=(n, k))
y = p.BinaryVar("y", shape=(k,))
p += p.Constraint("open", lambda i, j: x[i, j] <= y[j], domain=bq.product(m, k))
p += p.Constraint("open", lambda i, j: x[i, j] <= y[j],
                  domain=bq.filter(lambda i, j: i >= m, bq.product(n, k)))
data = {"n": 800, "m": 400, "k": 800}
def compiled(compiler):
    return compiler.eval_problem(p, constraint_detection=False)
def digest(raw):
    return hashlib.sha256(raw).hexdigest()
# The time of the compile alone, as the rounds signal it after their compiler is made: hashing
# the bytes (a call the interpreter cannot interrupt) stays out of the rounds' timed part.
whole = []
for _ in range(2):  # the first compile also warms the process up
    compiler = bq.Compiler.from_problem(p, data)
    start = time.perf_counter()
    expected = compiled(compiler)
    whole.append(time.perf_counter() - start)
expected = digest(expected)
print(min(whole), flush=True)
same = []
for _ in range(ROUNDS):
    compiler = bq.Compiler.from_problem(p, data)
    print("ready", flush=True)
    try:
        compiled(compiler)
        print("finished", flush=True)
        for _ in range(3000): time.sleep(0.01)  # a signal after the compile is taken here
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    same.append(digest(compiled(compiler)) == expected)
print(*same, flush=True)
"""


def test_ctrl_c_while_a_name_registers_again_leaves_the_compiler_whole():
    # The second definition under a name registers its 320,000 instances one by one against the
    # first one's (their subscripts indexed, each looked up, the new ones indexed in turn): a
    # signal landing there is acted on within a fifth of a second, and the same compiler then
    # compiles the problem to the bytes of an uninterrupted compile.
    fractions = [0.2, 0.4, 0.6, 0.8]
    whole, late, rest = child_process.signal_at_fractions(
        RENAMED_FAMILY_CHILD.replace("ROUNDS", str(len(fractions))), fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)
    assert rest == ["True"] * len(fractions)


LIST_KEYS_CHILD = """
import signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the runner left
import brevanquist as bq
import ommx.v1
REAL_FROM_BYTES = ommx.v1.Instance.from_bytes
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
def model_over(L):
    p = bq.Problem("p")
    if MODEL == "sum":
        x = p.BinaryVar("x", dict_keys=L)
        p += bq.sum(L, lambda l: x[l])
    else:
        c = p.Float("c", dict_keys=L)
        z = p.BinaryVar("z", dict_keys=L)
        p += p.Constraint("cap", lambda l: c[l] * z[l] <= 1, domain=L)
    return p
labels = [f"site-{i:07d}" for i in range(10**6)]
model = model_over(labels)
# The data is made once: dict.fromkeys over a million labels is a built-in the interpreter does
# not interrupt, and a signal landing in it would time the test, not the library.
data = {} if MODEL == "sum" else {"c": dict.fromkeys(labels, 2.0)}
def keys_declared_and_compiled():
    if STAGE == "declare":  # the list converted, typed and read as keys, the sum or family typed
        return model_over(labels)
    q = bq.Problem("q")
    q.Float("c", dict_keys=labels)
    q.BinaryVar("z", dict_keys=labels)
    return q, model.eval(data, constraint_detection=False)
whole = []
for _ in range(2):  # the first round also warms the process up
    start = time.perf_counter()
    kept = keys_declared_and_compiled()
    whole.append(time.perf_counter() - start)
    kept = None
print(min(whole), flush=True)
for _ in range(ROUNDS):
    kept = None  # the last round's keys are released before the signalled one starts
    print("ready", flush=True)
    try:
        kept = keys_declared_and_compiled()
        print("finished", flush=True)
        for _ in range(3000): time.sleep(0.01)  # a signal after the compile is taken here
    except KeyboardInterrupt:
        print("interrupted", flush=True)
ommx.v1.Instance.from_bytes = REAL_FROM_BYTES
small_data = {} if MODEL == "sum" else {"c": {"a": 2.0, "b": 2.0}}
print(len(model_over(["a", "b"]).eval(small_data, constraint_detection=False).decision_variables), flush=True)
"""


@pytest.mark.parametrize("model, stage", [("sum", "compile"), ("family", "compile"), ("family", "declare"),
                                          ("sum", "declare")])
def test_ctrl_c_stops_keys_and_a_compile_over_a_python_list_of_a_million_labels(model, stage):
    # The labels written into the model as a Python list: converting it, reading it as the keys
    # of a placeholder and a variable, and compiling the list-keyed sum or family (the list
    # evaluated as the domain) all loop over the million labels, and so does declaring the sum
    # or family over the list (its typing joins a million literal types); wherever the signal
    # lands it is acted on within a fifth of a second, also when it stops the typing of the sum
    # and the Python frame drops the million-element expression it converted.
    fractions = [0.05, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9]
    child = (LIST_KEYS_CHILD.replace("ROUNDS", str(len(fractions))).replace("MODEL", repr(model))
             .replace("STAGE", repr(stage)))
    whole, late, rest = child_process.signal_at_fractions(child, fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)
    assert rest == ["2"]


# One constraint whose side is a million terms summed as pairs level by level, compiled again
# without detection on the same problem (nothing of such a compile is kept with it): after each
# signalled compile an uninterrupted one gives the bytes of the first.
PAIRED_TREE_ROW_CHILD = """
import hashlib, signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the runner left
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
p = bq.Problem("p")
x = p.BinaryVar("x", shape=(1_000_000,))
level = [(0.1 * (i % 7) + 0.3) * x[i] for i in range(1_000_000)]
while len(level) > 1:
    level = [level[i] + level[i + 1] if i + 1 < len(level) else level[i]
             for i in range(0, len(level), 2)]
p += p.Constraint("row", level[0] <= 5)
del level
def compiled():
    return p.eval({}, constraint_detection=False)
whole = []
for _ in range(2):  # the first compile also warms the process up
    start = time.perf_counter()
    expected = compiled()
    whole.append(time.perf_counter() - start)
# Hashed outside the timed part: a call the interpreter cannot interrupt.
expected = hashlib.sha256(expected).hexdigest()
print(min(whole), flush=True)
same = []
for _ in range(ROUNDS):
    print("ready", flush=True)
    try:
        compiled()
        print("finished", flush=True)
        for _ in range(3000): time.sleep(0.01)  # a signal after the compile is taken here
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    same.append(hashlib.sha256(compiled()).hexdigest() == expected)
print(*same, flush=True)
"""


def test_ctrl_c_into_a_compile_of_a_row_summed_as_pairs_leaves_the_problem_whole():
    # Before the instance's long room is mapped, the half gigabyte the compile freed is given
    # back to the system: in one call it took a tenth of a second and more in the kernel, the
    # signal waiting all along. Signalled through the compile, it is answered within a fifth of
    # a second and the next compile gives the same bytes.
    fractions = [0.2, 0.3, 0.4, 0.5, 0.6]
    whole, late, rest = child_process.signal_at_fractions(
        PAIRED_TREE_ROW_CHILD.replace("ROUNDS", str(len(fractions))), fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)
    assert rest == ["True"] * len(fractions)



# Nine long rows under one name, each a family of one instance (so that they may differ): the
# same written sum of 10^6 terms with a last term of its own. Past the definitions compared pair
# by pair each row is hashed from its records, about half a second a row.
LONG_ROWS_CHILD = """
import signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the runner left
import brevanquist as bq
import ommx.v1
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
p = bq.Problem("p")
x = p.BinaryVar("x", shape=(1_000_000,))
y = p.ContinuousVar("y", lower_bound=0, upper_bound=1)
e = 0
for i in range(1_000_000):
    e = e + (1 + i % 7) * x[i]
def row(k):
    return lambda j: e + (k + 1) * y <= 10**6
for k in range(9):
    p += p.Constraint("row", row(k), domain=[k])
""" + child_process.timed_rounds("p.eval({}, constraint_detection=False)")


def test_ctrl_c_into_hashing_long_rows_held_under_one_name():
    # A row's hash polls as it goes (the rows are hashed inside their families' bodies, not at
    # the root of a side), else a signal waits for the next definition, up to a row's hash (a
    # quarter of a second) late. The definitions are hashed in the first quarter of the compile.
    fractions = [0.05, 0.12, 0.19]
    whole, late, _ = child_process.signal_at_fractions(
        LONG_ROWS_CHILD.replace("ROUNDS", str(len(fractions))), fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)
