"""Inputs whose cost could grow out of all proportion to their size: a placeholder's `ndim`, a
lambda pattern's position, and sub-expressions shared by several parents, from Python and from
a decoded message. Each ends in a catalogued error or the sound result within a second and
200 MB, measured in a child process (the way each once went was gigabytes or never returning);
a long decode stops on Ctrl-C."""

import json
import textwrap

import pytest

import brevanquist as bq

import protobuf_schema as schema
from child_process import (MEGABYTES, SECONDS, SIGNAL_SECONDS, SLOW_BUILD, STATUS_BYTES, expect_clean_exit,
                           run_python, signal_at_fractions, signalled_child, timed_rounds)

new = schema.new

# The messages: ndim 2^64 - 1 (46 bytes), and a lambda pattern's position 10^7
# (113 bytes).
NDIM_MESSAGE = "0802122d0a01701801221a0a1812160a0161220208012a0d08ffffffffffffffffff0118002a0a12080a0012040a020801"
OFFSET_MESSAGE = (
    "0802126d0a01701801225a0a0f120d0a014e220208042a04080018000a471a450a01651240080512070a001a030a014e12"
    "070a00e20102100012080a0022040800100012090a0022051080ade20412080a004a0408021003120b0a009a0106080110"
    "0418012a0a12080a0012040a020801")


def node(**kind):
    return new("ExprNode", latex=new("LatexMetadata"), **kind)


def expr(*nodes, root=None):
    return new("Expr", root_id=len(nodes) - 1 if root is None else root, expr_nodes=list(nodes))


def message(parameters=(), objective=None):
    problem = new("Problem", name="p", sense=1, namespace=new("Namespace", parameters=list(parameters)),
                  objective=objective or expr(node(Literal=new("Literal", Number=new("NumberLit", type=1, value=0)))))
    return schema.serialize(new("Message", version=2, problem=problem)).hex()


FLOAT = new("DataType", ScalarKind=4)
PAIR = new("DataType", Tuple=new("DataTypeTuple", types=[FLOAT, FLOAT]))


def placeholder_message(ndim, jagged=False, dtype=FLOAT, name="a"):
    repr_ = new("PlaceholderArrayRepr", ndim=ndim, jagged=jagged)
    return message([new("Parameter", Placeholder=new("Placeholder", name=name, dtype=dtype, ArrayRepr=repr_))])


def doubled_objective_message(rounds):
    """An objective of `rounds` doublings of a variable: each node is the sum of the one below
    with itself."""
    var = new("Parameter", DecisionVar=new("DecisionVar", name="x", kind=3, ArrayRepr=new("DecisionVarArrayRepr"),
                                           lower_bound=expr(node(Literal=new("Literal", Number=new("NumberLit", type=1, value=0)))),
                                           upper_bound=expr(node(Literal=new("Literal", Number=new("NumberLit", type=1, value=1))))))
    nodes = [node(FVar=new("FVar", name="x"))]
    nodes += [node(BinaryNumeric=new("BinaryNumeric", kind=1, left_id=i, right_id=i)) for i in range(rounds)]
    return message([var], objective=expr(*nodes))


# A child that runs SETUP, then times BODY and measures how far its peak memory grew; BODY
# leaves what it found in `result`.
SETUP = STATUS_BYTES + """
import json, resource, time
import brevanquist as bq
def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
warm = bq.Problem("warm")
warm += warm.ContinuousVar("w", lower_bound=0, upper_bound=1)
warm.eval({})  # the detection instance, prepared once per process
before, start = peak(), time.perf_counter()
result = None
"""
REPORT = """
print(json.dumps({"seconds": time.perf_counter() - start, "grown": peak() - before, "result": result}))
"""


def measured(body):
    run = run_python(SETUP + textwrap.dedent(body) + REPORT, timeout=120)
    assert run.returncode == 0, run.stderr[-3000:]
    report = json.loads(run.stdout.strip().splitlines()[-1])
    assert report["seconds"] < SECONDS, report
    assert report["grown"] < MEGABYTES * 2**20, report
    return report["result"]


REFUSED = """
try:
    {call}
    result = "accepted"
except Exception as error:
    result = [type(error).__name__, getattr(error, "error_code", None)]
"""


@pytest.mark.parametrize("call, refusal", [
    ('bq.Problem("q").Float("a", ndim=2**64 - 1)', ["ValueError", "E-MD0010"]),
    ('bq.Problem("q").Float("a", ndim=65)', ["ValueError", "E-MD0010"]),
    ('bq.Problem("q").Integer("a", shape=tuple(range(1, 66)))', ["ValueError", "E-MD0010"]),
    (f'bq.from_protobuf(bytes.fromhex("{NDIM_MESSAGE}"))', ["ProtobufError", "E-MD0010"]),
    (f'bq.from_protobuf(bytes.fromhex("{placeholder_message(10**9)}"))', ["ProtobufError", "E-MD0010"]),
    (f'bq.from_protobuf(bytes.fromhex("{placeholder_message(2**40)}"))', ["ProtobufError", "E-MD0010"]),
    (f'bq.from_protobuf(bytes.fromhex("{OFFSET_MESSAGE}"))', ["ProtobufError", "E-PE0007"]),
    (f'bq.from_protobuf(bytes.fromhex("{OFFSET_MESSAGE.replace("80ade204", "80c2d72f")}"))',
     ["ProtobufError", "E-PE0007"]),  # the position 10^8
], ids=["ndim-2^64-1", "ndim-65", "shape-of-65", "message-ndim-2^64-1", "message-ndim-10^9",
        "message-ndim-2^40", "message-offset-10^7", "message-offset-10^8"])
def test_refused_at_once(call, refusal):
    assert measured(REFUSED.format(call=call)) == refusal


# Random data of many axes whose lengths are 1 or 2: expected to take gigabytes once the Python
# lists and numbers it becomes are counted, refused at once in a process of 4 GiB of address
# space beyond what it holds once loaded (the way it once went was 16 s of drawing to that
# limit, then a bare MemoryError). The cap is counted from what the process holds, since a
# sanitized build reserves terabytes of address space before anything is drawn.
@pytest.mark.parametrize("declare", [
    'p.Float("J", jagged=True, ndim=40)',
    'p.Float("J", jagged=True, ndim=45)',
    'p.Placeholder("J", dtype=(bq.DataType.FLOAT, bq.DataType.FLOAT), jagged=True, ndim=59)',
    'p.Placeholder("J", dtype=(bq.DataType.FLOAT, bq.DataType.FLOAT), ndim=64)',
    f'p = bq.from_protobuf(bytes.fromhex("{placeholder_message(45, jagged=True, name="J")}"))',
    f'p = bq.from_protobuf(bytes.fromhex("{placeholder_message(59, jagged=True, dtype=PAIR, name="J")}"))',
    f'p = bq.from_protobuf(bytes.fromhex("{placeholder_message(64, dtype=PAIR, name="J")}"))',
], ids=["jagged-40", "jagged-45", "jagged-pairs-59", "pairs-64", "message-jagged-45", "message-jagged-pairs-59",
        "message-pairs-64"])
def test_random_data_beyond_the_memory_budget_is_refused_at_once(declare):
    result = measured(f"""
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (status_bytes("VmSize") + 4 * 2**30,
                                            resource.getrlimit(resource.RLIMIT_AS)[1]))
        p = bq.Problem("p")
        {declare}
        try:
            p.generate_random_dataset(default={{"size": (1, 3)}}, seed=1)
            result = "drawn"
        except MemoryError as error:
            result = str(error)
        """)
    assert result.startswith("cannot allocate random data for placeholder `J`: "), result
    assert "beyond the memory budget" in result


def test_random_data_stops_on_ctrl_c_while_it_becomes_python_objects():
    # 1.5 million pairs are drawn in a tenth of the call; the rest makes their lists and numbers.
    script = textwrap.dedent("""
        import time
        import numpy  # the signal is meant for the generation, not for an import it starts
        import brevanquist as bq
        p = bq.Problem("p")
        p.Placeholder("T", dtype=(bq.DataType.FLOAT, bq.DataType.FLOAT), shape=(1_500_000,))
        print("ready", flush=True)
        try:
            p.generate_random_dataset(seed=3)
            print("finished", flush=True)
            for _ in range(3000): time.sleep(0.01)  # a signal after the call is taken here
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        q = bq.Problem("q")
        q.Placeholder("T", dtype=(bq.DataType.FLOAT, bq.DataType.FLOAT), shape=(2,))
        print(len(q.generate_random_dataset(seed=3)["T"]))
        """)
    elapsed, line, rest = signalled_child(script, delay=0.4)
    assert line == "interrupted"
    assert elapsed < SIGNAL_SECONDS
    assert rest == ["2"]  # generation works afterwards


def test_sixty_four_axes_are_a_placeholder():
    p = bq.Problem("q")
    assert p.Float("a", ndim=64).ndim == 64
    with pytest.raises(ValueError, match="declared with 65 dimensions, but at most 64 are supported"):
        p.Float("b", ndim=65)


def test_a_message_of_shared_nodes_reads_and_compiles():
    # 40 doublings: 41 nodes in the message, 2^41 - 1 written out.
    result = measured(f"""
        q = bq.from_protobuf(bytes.fromhex("{doubled_objective_message(40)}"))
        result = str(q.eval({{}}).objective)
        """)
    assert result == f"Function({2**40}*x0)"


@pytest.mark.parametrize("rounds", [20, 22, 40])
def test_every_problem_written_reads_back_however_its_nodes_are_shared(rounds):
    result = measured(f"""
        p = bq.Problem("p")
        x = p.BinaryVar("x")
        e = x
        for _ in range({rounds}):
            e = e + e
        p += e
        p += p.Constraint("c", e <= 1)
        p += p.NamedExpr("d", e)
        data = bq.to_protobuf(p)
        q = bq.from_protobuf(data)
        result = [bq.to_protobuf(q) == data, len(data), str(q.eval({{}}).objective)]
        """)
    assert result[0] and result[1] < 2000
    assert result[2] == f"Function({2 ** (rounds + 1)}*x0)"  # e, and the named expression


@pytest.mark.parametrize("use, expected", [
    ("p += e", ["Function(1099511627776*x0)"]),
    ('p += p.Constraint("c", e <= 1)', ["Function(1099511627776*x0 - 1)"]),
    ('p += p.NamedExpr("d", e)', ["Function(1099511627776*x0)"]),
    ("p += bq.sum(2, lambda i: e * y[i])",
     ["Function(1099511627776*x0*x1 + 1099511627776*x0*x2)"]),
    ('p += p.Constraint("c", lambda i: e + y[i] <= 1, domain=2)',
     ["Function(1099511627776*x0 + x1 - 1)", "Function(1099511627776*x0 + x2 - 1)"]),
], ids=["objective", "constraint", "named-expression", "lambda-body", "constraint-family"])
def test_forty_doublings_in_python_are_the_sum_with_coefficient_2_to_the_40(use, expected):
    result = measured(f"""
        p = bq.Problem("p")
        x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
        y = p.BinaryVar("y", shape=(2,))
        e = x
        for _ in range(40):
            e = e + e
        {use}
        instance = p.eval({{}})
        result = [str(c.function) for c in instance.constraints] or [str(instance.objective)]
        """)
    assert result == expected


# A named expression listing one of 100 literals 400,000 times, written field by field: reading
# and typing it take half a second, each a long native walk that the signal must stop. The
# signal comes early in the typing.
LITERAL_LIST = """
def varint(n):
    out = bytearray()
    while True:
        b, n = n & 0x7F, n >> 7
        out.append(b | 0x80 if n else b)
        if not n:
            return bytes(out)
def field(number, wire, payload):
    key = varint(number << 3 | wire)
    return key + varint(len(payload)) + payload if wire == 2 else key + payload
latex = field(1, 2, b"")
literal = field(2, 2, latex + field(2, 2, field(1, 2, field(1, 0, varint(1)) + field(2, 0, varint(0)))))
elements = field(2, 2, latex + field(6, 2, field(1, 2, bytes(range(100)) * 4_000)))
body = field(1, 0, varint(100)) + literal * 100 + elements
named = field(3, 2, field(1, 2, b"e") + field(2, 2, body))
problem = field(1, 2, b"p") + field(3, 0, varint(1)) + field(4, 2, field(1, 2, named)) + field(5, 2, literal)
data = field(1, 0, varint(2)) + field(2, 2, problem)
"""
# A sum of a million terms written in a loop, as the writer writes it: long enough a read that
# the signals land in its wire reading, decoding and typing.
CHAIN = """
p = bq.Problem("p")
x = p.BinaryVar("x", shape=(p.Length("n"),))
e = x[0]
for i in range(1, 1_000_000):
    e = e + x[i] * i
p += e
data = bq.to_protobuf(p)
"""


# Reads of `data`, a signal at each fraction of a read's time, wherever a faster or slower
# machine puts the read's phases; the reader works afterwards.
READ_ROUNDS = timed_rounds("bq.from_protobuf(data)") + """
print(bq.from_protobuf(bq.to_protobuf(bq.Problem("q"))).name)
"""


@pytest.mark.parametrize("message, fractions", [(LITERAL_LIST, (0.5,)), (CHAIN, (0.1, 0.7))],
                         ids=["literal-list", "chain"])
def test_a_long_read_stops_on_ctrl_c(message, fractions):
    # Read at the wire level, decoded and typed: what was built is freed on the way out, off the
    # caller's thread, and the reader works afterwards.
    script = ("import signal, time\n"
              "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
              "import brevanquist as bq\n" + message +
              READ_ROUNDS.replace("ROUNDS", str(len(fractions))))
    whole, late, rest = signal_at_fractions(script, fractions)
    assert all(seconds < SIGNAL_SECONDS for _, seconds in late), (whole, late)
    assert rest == ["q"]


def test_a_natural_past_64_bits_is_out_of_range():
    # Found by the structure-aware fuzzer: a shape of N ** N overflows into floats, and was the
    # internal error E-TE0022 "Must be natural".
    p = bq.Problem("p")
    n = p.Natural("N")
    m = p.Float("m", shape=(n ** n,))
    x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
    p += x * bq.sum(m)
    with pytest.raises(ValueError) as info:
        p.eval({"N": 100, "m": [1.0]}, constraint_detection=False)
    assert info.value.error_code == "E-TE0501"
    assert "is out of the valid range: 0 to 18446744073709551615" in str(info.value)


# A child whose address space may grow by 300 MB past what it holds once the package is
# loaded, showing forty doublings in every way a user or a notebook shows them: each text is
# refused at once with a MemoryError naming it and its bound (an Exception, which a notebook's
# display shows as the error of that cell), never an abort.
SHOWN = STATUS_BYTES + """
import json, resource, time
import brevanquist as bq
_, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (status_bytes("VmSize") + 300 * 2**20, hard))
p = bq.Problem("p")
x = p.BinaryVar("x")
n = p.Natural("N")
e, s = x, n
for _ in range(40):
    e, s = e + e, s + s
c = p.Constraint("c", e <= 1)
d = p.NamedExpr("d", e)
m = p.Float("m", shape=(s,))
p += e
p += c
start = time.perf_counter()
try:
    {text}
    result = "shown"
except MemoryError as error:
    result = str(error)
print(json.dumps([result, time.perf_counter() - start]))
"""


@pytest.mark.parametrize("text, refusal", [
    ("repr(e)", "the text of this Expression would write out more than 67108864 characters"),
    ("str(e)", "the text of this Expression would write out more than 67108864 characters"),
    ("repr(c)", "the text of this Constraint would write out more than 67108864 characters"),
    ("repr(d)", "the text of this NamedExpr would write out more than 67108864 characters"),
    ("repr(m)", "the text of this Placeholder would write out more than 67108864 characters"),
    ("repr(p)", "the text of this Problem would write out more than 67108864 characters"),
    ("e._repr_latex_()", "the LaTeX of this Expression would write out more than 1048576 nodes"),
    ("c._repr_latex_()", "the LaTeX of this Constraint would write out more than 1048576 nodes"),
    ("d._repr_latex_()", "the LaTeX of this NamedExpr would write out more than 1048576 nodes"),
    ("p._repr_latex_()", "the LaTeX of this Problem would write out more than 1048576 nodes"),
])
def test_showing_forty_doublings_is_refused_at_once(text, refusal):
    result, seconds = json.loads(expect_clean_exit(SHOWN.format(text=text)).strip().splitlines()[-1])
    assert result.startswith(refusal), result
    assert "written out once per use" in result
    assert seconds < 2 * SECONDS


# A child showing a problem of many rows under their own names, its address space allowed to
# grow by MEGABYTES once they are built: past the nodes' budget the LaTeX is refused before any
# row is converted; within it, but longer than a text may be, as the printed rows pass the
# length (each row is printed as it is made, so the rows' document trees never pile up).
MANY_ROWS = STATUS_BYTES + """
import json, resource, time
import brevanquist as bq
p = bq.Problem("rows")
x = p.BinaryVar("x", shape=({rows} + 1,))
for i in range({rows}):
    p += p.Constraint(f"pair{{i}}", (1.5 + i % 7) * x[i] + x[i + 1] <= 1)
_, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (status_bytes("VmSize") + {megabytes} * 2**20, hard))
start = time.perf_counter()
try:
    p._repr_latex_()
    result = "shown"
except MemoryError as error:
    result = str(error)
print(json.dumps([result, time.perf_counter() - start]))
"""


@pytest.mark.parametrize("rows, refusal, seconds", [
    (120_000, "the LaTeX of this Problem would write out more than 1048576 nodes", SECONDS / 2),
    (70_000, "the LaTeX of this Problem would be longer than 4194304 characters", 4 * SECONDS),
])
def test_showing_many_named_rows_is_refused_in_bounded_time_and_memory(rows, refusal, seconds):
    script = MANY_ROWS.format(rows=rows, megabytes=MEGABYTES // 2)
    result, took = json.loads(expect_clean_exit(script).strip().splitlines()[-1])
    assert result.startswith(refusal), result
    assert took < seconds


# Only a sum of a shared operand with itself is doubled in place: any other operator holds the
# operand's function once per use, 2^40 variables after 40 rounds, copied as it grows until a
# copy would pass its bound (a quarter of a second or more): the signal comes early in that.
@pytest.mark.parametrize("rounds, step, text, delay", [
    (23, "e + e", "repr(e)", 0.2),
    (18, "e + e", "c._repr_latex_()", 0.2),
    (40, "e * e", "p.eval({})", 0.05),
    (40, "e - e", "p.eval({})", 0.05),
    (40, "bq.max(e, e)", "p.eval({})", 0.05),
], ids=["text", "latex", "compiled-product", "compiled-difference", "compiled-max"])
def test_a_long_text_or_function_within_its_budget_stops_on_ctrl_c(rounds, step, text, delay):
    # 2^24 nodes of text (40 million characters), the LaTeX of a constraint of 2^19 nodes
    # (seconds of refinement on the engine) and functions that double at every round: each
    # ends on the signal.
    script = textwrap.dedent(f"""
        import brevanquist as bq
        p = bq.Problem("p")
        x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
        e = x
        for _ in range({rounds}):
            e = {step}
        c = p.Constraint("c", e <= 1)
        p += c
        print("ready", flush=True)
        try:
            {text}
            print("finished", flush=True)
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        """)
    elapsed, line, _ = signalled_child(script, delay=delay)
    assert line == "interrupted"
    assert elapsed < SIGNAL_SECONDS


@pytest.mark.parametrize("rounds", [20, 40])
@pytest.mark.parametrize("call", ['p.BinaryVar("y", shape=(e,))', 'p.Constraint("c", e)'],
                         ids=["type-error", "model-error"])
def test_an_error_naming_many_doublings_shows_the_start_of_their_text(call, rounds):
    # The error the model earns, not a MemoryError for the text of the expression it names (40
    # doublings), nor a message of megabytes (20 doublings: a text within the bound of a repr).
    p = bq.Problem("p")
    e = p.BinaryVar("x")
    for _ in range(rounds):
        e = e + e
    with pytest.raises(Exception) as raised:
        eval(call, {"p": p, "e": e})
    message = str(raised.value)
    assert not isinstance(raised.value, MemoryError), message
    assert "x + x + x + x" in message and "…" in message
    assert len(message) < 20_000


# A child whose address space may grow by 300 MB past what it holds once it has compiled once,
# compiling forty rounds of an operator other than a sum of an operand with itself: the function
# holds the operand once per use, 2^40 copies of x + 1, and the copy that would pass its bound is
# refused at once with a MemoryError naming it (the way it went was every copy made in full, to
# the memory cap or to the machine's end). What a user shows or saves of such a problem is its
# cells: a message of a kilobyte that reads back, and texts refused for their own bound.
COPIED = STATUS_BYTES + """
import json, resource, time
import brevanquist as bq
warm = bq.Problem("warm")
warm += warm.ContinuousVar("w", lower_bound=0, upper_bound=1)
warm.eval({{}})  # the threads and stacks a compile keeps, made once per process
_, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (status_bytes("VmSize") + {room} * 2**20, hard))
p = bq.Problem("p")
x = p.ContinuousVar("x", lower_bound=0, upper_bound=1)
y = p.BinaryVar("y", shape=(2,))
e = x + 1
for _ in range(40):
    e = {step}
{use}
start = time.perf_counter()
try:
    {call}
    result = "done"
except MemoryError as error:
    result = str(error)
print(json.dumps([result, time.perf_counter() - start]))
"""
COPY_REFUSED = "a copy of a function of decision variables would take more than "
# A sanitized build keeps freed memory in quarantine beside its shadow memory.
COPY_ROOM = 3000 if SLOW_BUILD else 300


@pytest.mark.parametrize("step, use, call, outcome", [
    ("e * e", "p += e", "p.eval({})", COPY_REFUSED),
    ("e - e", "p += e", "p.eval({})", COPY_REFUSED),
    ("bq.max(e, e)", "p += e", "p.eval({})", COPY_REFUSED),
    ("e + 2 * e", "p += e", "p.eval({})", COPY_REFUSED),
    ("e / e", 'p += p.Constraint("c", e <= 1)', "p.eval({})", COPY_REFUSED),
    ("e * e", 'p += p.Constraint("c", lambda i: e * y[i] <= 1, domain=2)', "p.eval({})", COPY_REFUSED),
    ("e - e", "p += e", "bq.from_protobuf(bq.to_protobuf(p)).eval({})", COPY_REFUSED),
    ("e * e", "p += e", "assert bq.to_protobuf(bq.from_protobuf(bq.to_protobuf(p))) == bq.to_protobuf(p)", "done"),
    ("e * e", "p += e", "repr(p)", "the text of this Problem would write out more than 67108864 characters"),
    ("e - e", "p += e", "p._repr_latex_()", "the LaTeX of this Problem would write out more than 1048576 nodes"),
], ids=["product", "difference", "max", "sum-of-multiples", "constraint", "constraint-family", "decoded",
        "saved", "text", "latex"])
def test_forty_rounds_that_copy_their_operand_end_at_once(step, use, call, outcome):
    script = COPIED.format(step=step, use=use, call=call, room=COPY_ROOM)
    result, seconds = json.loads(expect_clean_exit(script).strip().splitlines()[-1])
    assert result.startswith(outcome), result
    assert seconds < 2 * SECONDS


def test_a_shared_sum_of_a_million_terms_is_copied_where_memory_allows():
    # 1.2 million term records are 38 MB to copy: past the size under which copies are never
    # measured, well within a sixteenth of the 2 GB this child may still allocate.
    script = STATUS_BYTES + f"""
import resource
import ommx.v1
import brevanquist as bq
_, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (status_bytes("VmSize") + {10 * COPY_ROOM} * 2**20, hard))
ommx.v1.Instance.from_bytes = staticmethod(lambda data: data)
n = 1_200_000
p = bq.Problem("p")
x = p.BinaryVar("x", shape=(n,))
e = bq.sum(n, lambda i: x[i])
p += p.Constraint("c", e + e * 2 <= 5)
print(len(p.eval({{}}, constraint_detection=False)))
"""
    assert int(expect_clean_exit(script).strip().splitlines()[-1]) > 3 * 1_200_000
