"""The bytes a compile hands to ommx, taken before ommx decodes them: tests compare them, or
decode them with the real `from_bytes` (REAL_FROM_BYTES) themselves."""

import contextlib
import types

import ommx.v1
import pytest

REAL_FROM_BYTES = ommx.v1.Instance.from_bytes


def instance_bytes(problem, data, detection=False):
    ommx.v1.Instance.from_bytes = staticmethod(lambda raw: raw)
    try:
        return problem.eval(data, constraint_detection=detection)
    finally:
        ommx.v1.Instance.from_bytes = REAL_FROM_BYTES


def compiled_with_roads(model, general, detection=True):
    """The bytes of compiling `model()` (a problem and its data), on the general road alone when
    `general`, and the names of the fast roads taken."""
    import _bq_testing

    _bq_testing.reset_fast_roads_taken()
    _bq_testing.set_general_road_only(general)
    try:
        problem, data = model()
        raw = instance_bytes(problem, data, detection=detection)
    finally:
        _bq_testing.set_general_road_only(False)
    return raw, {road for road, count in _bq_testing.fast_roads_taken().items() if count}


def outcome_with_roads(run, general, failure=lambda error: (type(error), str(error))):
    """What `run()` gives (or `failure` of its error), on the general road alone when `general`,
    and how often each fast road was taken."""
    import _bq_testing

    _bq_testing.reset_fast_roads_taken()
    _bq_testing.set_general_road_only(general)
    try:
        try:
            result = run()
        except Exception as error:  # noqa: BLE001 - the error is what is compared
            result = failure(error)
    finally:
        _bq_testing.set_general_road_only(False)
    return result, _bq_testing.fast_roads_taken()


def compiled_or_error(problem, data, general):
    """The bytes of compiling `problem` without detection (or its error's type and text), on the
    general road alone when `general`, and how often each fast road was taken."""
    return outcome_with_roads(lambda: instance_bytes(problem, data), general)


def added_and_compiled(problem, add, data, general, road):
    """`add(problem)`, then the problem's message and compiled bytes without detection (or the
    failure's type, error code and text), on the general road alone when `general`, and whether
    fast road `road` was taken."""

    def run():
        add(problem)
        return problem.to_protobuf() + instance_bytes(problem, data)

    result, taken = outcome_with_roads(
        run, general, lambda error: (type(error).__name__, getattr(error, "error_code", None), str(error)))
    return result, taken[road] > 0


# The data of the placeholder `w` of written_sum_outcome's problems.
WRITTEN_SUM_W = [1.0, 2.0, 3.0, 4.5]


def written_sum_outcome(name, term, terms, general, road, more=None, add=None):
    """A problem `name` of length n, with (in a namespace `v`) binaries x and continuous y in
    [-1, 1] of n + 2 elements, an integer z in [0, 3], a float placeholder w of 1 axis and
    `foreign`, a binary of another problem, and what `more(p, v)` declares: the sum e of
    `term(v, i)` for i below `terms`, added by `add(p, e)` (as the objective when None), with
    n = `terms` and w = WRITTEN_SUM_W; then added_and_compiled's outcome on road `road`."""
    import brevanquist as bq

    p = bq.Problem(name)
    n = p.Length("n")
    v = types.SimpleNamespace(
        x=p.BinaryVar("x", shape=(n + 2,)),
        y=p.ContinuousVar("y", shape=(n + 2,), lower_bound=-1, upper_bound=1),
        z=p.IntegerVar("z", lower_bound=0, upper_bound=3),
        w=p.Placeholder("w", ndim=1, dtype=float),
        foreign=bq.Problem("other").BinaryVar("f"))
    if more is not None:
        more(p, v)
    e = 0
    for i in range(terms):
        e = e + term(v, i)

    def added(p):
        if add is None:
            p += e
        else:
            add(p, e)

    return added_and_compiled(p, added, {"n": terms, "w": WRITTEN_SUM_W}, general, road)


def sum_built(make, general, size):
    """What the sum `make(x)` over `size` binaries builds, on the general road alone when
    `general`: its nodes, debug form (spans included), texts and the saved bytes and instance of a
    problem of it as the objective and a row."""
    import _bq_testing
    import brevanquist as bq

    _bq_testing.set_general_road_only(general)
    try:
        p = bq.Problem("sums")
        x = p.BinaryVar("x", shape=(size,))
        e = make(x)
        p += e
        p += p.Constraint("row", e <= 3)
        return {"nodes": _bq_testing.expr_sum_nodes(e), "spans": _bq_testing.expr_debug(e),
                "repr": repr(e), "latex": e._repr_latex_(), "saved": p.to_protobuf(),
                "instance": instance_bytes(p, {}, detection=True)}
    finally:
        _bq_testing.set_general_road_only(False)


@contextlib.contextmanager
def squared_differences_kept_as(records):
    """Written squared differences (`c * d * d`, d = x[i] - x[j]) built as compact-sum records
    when `records`, else as trees, within the block."""
    import _bq_testing

    was = _bq_testing.set_squared_difference_terms(records)
    try:
        yield
    finally:
        _bq_testing.set_squared_difference_terms(was)


@pytest.fixture(autouse=True, params=["records", "trees"])
def kept_as(request):
    """Imported by a test module: its every test run with the loop's squared differences kept as
    compact-sum records and as the trees the trees' own roads take; the test may ask which."""
    with squared_differences_kept_as(request.param == "records"):
        yield request.param
