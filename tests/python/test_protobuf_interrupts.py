"""Ctrl-C while a large problem is written as protobuf bytes, read back or shown: the signal is
acted on within a fifth of a second wherever it lands (expanding a chain built in a loop or a
long list of labels, walking the nodes, sizing and writing the message, reading it, printing the
chain, refining it for LaTeX), the call raises KeyboardInterrupt,
and the next call gives the same bytes or text as before. The child times a whole write (the better of
two), then is signalled at fractions of that time during fresh ones."""

import pytest

import child_process

CHILD = """
import hashlib, signal, sys, time
signal.signal(signal.SIGINT, signal.default_int_handler)  # whatever the runner left
import brevanquist as bq

MODEL

def timed():
    start = time.perf_counter()
    data = WRITE
    return time.perf_counter() - start, hashlib.sha256(data).hexdigest()
(first, before), (second, _) = timed(), timed()
print(min(first, second), flush=True)
for _ in range(ROUNDS):
    print("ready", flush=True)
    try:
        WRITE
        print("finished", flush=True)
        for _ in range(3000): time.sleep(0.01)  # a signal after the write is taken here
    except KeyboardInterrupt:
        print("interrupted", flush=True)
print(hashlib.sha256(WRITE).hexdigest() == before)
"""

# An objective of 200,000 terms added in a Python loop, kept as a compact sum until written.
CHAIN = """
p = bq.Problem("p")
x = p.BinaryVar("x", shape=(p.Length("n"),))
e = x[0]
for i in range(1, 200_000):
    e = e + x[i] * i
p += e
"""

# The same terms accumulated on the right, written from its last term to its first.
RIGHT_CHAIN = CHAIN.replace("e = e + x[i] * i", "e = x[i] * i + e")

# A variable keyed by a Python list of 300,000 labels, a sum over them and a family over them.
LABELS = """
L = [f"s{i:08d}" for i in range(300_000)]
p = bq.Problem("l")
z = p.BinaryVar("z", dict_keys=L)
p += bq.sum(L, lambda l: z[l])
p += p.Constraint("one", lambda l: z[l] <= 1, domain=L)
"""

# 200,000 terms added in pairs, the pairs in pairs, and so on up: a tree of additions.
TREE = """
p = bq.Problem("p")
x = p.BinaryVar("x", shape=(p.Length("n"),))
level = [x[i] * i for i in range(200_000)]
while len(level) > 1:
    level = [level[i] + level[i + 1] for i in range(0, len(level) - 1, 2)] + level[len(level) // 2 * 2:]
p += level[0]
"""

# 100,000 constraints written one by one in a Python loop, each under its own name.
NAMED_ROWS = """
p = bq.Problem("rows")
x = p.BinaryVar("x", shape=(100_001,))
for i in range(100_000):
    p += p.Constraint(f"pair{i}", (i % 50 + 1) * x[i] + x[i + 1] <= 1)
p += sum(x[i] for i in range(0, 100_001, 7))
"""

# An objective nested 20,000 levels deep, each level a term and a constant factor or a constant:
# shown in LaTeX, it is refined whole on the engine.
NESTED = """
p = bq.Problem("d")
x = p.BinaryVar("x", shape=(20_000,))
e = 0
for i in range(20_000):
    e = STEP
p += e
"""

# 100,000 levels nested on the left and on the right in turn, with negations, constant factors
# and constants among them: no compact form holds it, so each level is a node of its own.
TURNS = """
p = bq.Problem("t")
x = p.BinaryVar("x", shape=(100_000,))
e = 0
for i in range(100_000):
    t = 2 * x[i]
    e = [e + t, t + e, e - t, -(e + x[i % 10]), e + t + 1.5, 1.0 * (e + t), t - e][i % 7]
p += e
"""

# A difference nested on the right a million levels deep, each level scaled by a factor that
# drifts: a compact tree whose terms are all listed before its additions and products.
RIGHT_TREE = """
p = bq.Problem("r")
x = p.BinaryVar("x", shape=(1_000_000,))
e = 0
for i in range(1_000_000):
    e = (2.5 * x[i] - e) * (1 + (i % 1000) * 1e-7)
p += e
"""

FRACTIONS = [0.05, 0.5, 0.9]


# The same chain saved, to be read back.
SAVED_CHAIN = CHAIN + """
saved = p.to_protobuf()
"""


@pytest.mark.parametrize("model, write", [
    (CHAIN, "p.to_protobuf()"),
    (RIGHT_CHAIN, "p.to_protobuf()"),
    (LABELS, "bq.to_protobuf(p)"),
    # The tree's two million steps after its last term were written without a poll (0.25-0.4 s).
    (RIGHT_TREE, "p.to_protobuf()"),
    # Reading the chain back (then writing what was read, for the digest), and showing it.
    (SAVED_CHAIN, "bq.from_protobuf(saved).to_protobuf()"),
    (RIGHT_CHAIN + SAVED_CHAIN[len(CHAIN):], "bq.from_protobuf(saved).to_protobuf()"),
    (TREE + SAVED_CHAIN[len(CHAIN):], "bq.from_protobuf(saved).to_protobuf()"),
    (CHAIN, "repr(p).encode()"),
    # Many small constraints, each read and checked in tens of microseconds: no poll between
    # them (past the small sides' own, which never reached their count), and the decoded
    # problem and sides freed before the answer, answered 0.3-0.5 s late.
    (NAMED_ROWS + "saved = p.to_protobuf()\n", "bq.from_protobuf(saved).to_protobuf()"),
    # The engine typed the whole expression without a poll, and a stop freed the instance and
    # the engine's form of the expression before it was answered (0.25-0.4 s).
    (NESTED.replace("STEP", "(e + 2.5 * x[i]) * 1.0"), "p._repr_latex_().encode()"),
    (NESTED.replace("STEP", "e + 2.5 * x[i] + 1.5"), "p._repr_latex_().encode()"),
    # Printed node by node, a level of recursion each: a stop unwound through every level was
    # answered 0.27-0.42 s late.
    (TURNS, "repr(p).encode()"),
    (TURNS, "p._repr_latex_().encode()"),
    # Typed a frame per level when read back: a stop unwound through every level was answered
    # 0.26-0.37 s late.
    (TURNS + "saved = p.to_protobuf()\n", "bq.from_protobuf(saved).to_protobuf()"),
], ids=["chain-built-in-a-loop", "right-chain", "python-list-of-labels", "tree-on-the-right",
        "chain-read-back",
        "right-chain-read-back", "tree-read-back", "chain-shown", "named-rows-read-back",
        "nested-factors-in-latex", "constants-in-latex", "turns-shown",
        "turns-in-latex", "turns-read-back"])
def test_ctrl_c_stops_to_protobuf_within_a_fifth_of_a_second(model, write):
    assert_answered_in_time(model, write, FRACTIONS)


def assert_answered_in_time(model, write, fractions):
    script = (CHILD.replace("MODEL", model).replace("WRITE", write)
              .replace("ROUNDS", str(len(fractions))))
    whole, late, rest = child_process.signal_at_fractions(script, fractions)
    assert all(seconds < child_process.SIGNAL_SECONDS for _, seconds in late), (whole, late)
    # Nothing of the stopped writes stays behind: the bytes are those written before them.
    assert rest == ["True"]


@pytest.mark.parametrize("model", [CHAIN, RIGHT_CHAIN], ids=["chain", "right-chain"])
def test_ctrl_c_stops_the_text_of_a_million_terms_within_a_fifth_of_a_second(model):
    # Printed from its records, a term at a time: a stop seen by a term's node only returns from
    # the nodes, and the loop over the records went on writing the other terms' operators and
    # parentheses (0.2-0.35 s late). The first fifth measures the sum and its names, which stop
    # at once.
    assert_answered_in_time(model.replace("200_000", "1_000_000"), "repr(p).encode()",
                            [0.3, 0.5, 0.7])
