"""Calls that once ended in the panic exception (a BaseException that `except Exception` lets
through) and now raise the error of their kind. A panic would fail these tests by escaping
`pytest.raises` of the expected class."""

import textwrap

import pytest

import brevanquist as bq
from brevanquist import _brevanquist as ext
from child_process import STATUS_BYTES, expect_clean_exit
from decorator_helpers import load_module

needs_compiler = pytest.mark.skipif(not hasattr(ext, "Compiler"), reason="Compiler is not in this build")


@needs_compiler
@pytest.mark.parametrize(
    "ndim, error",
    [
        # As many axes as NumPy holds: the subscript is an array, which cannot key a dict.
        (33, TypeError),
        # More than NumPy holds: NumPy's own refusal.
        (65, ValueError),
    ],
)
def test_constraint_subscripts_of_many_axes_go_to_numpy(ndim, error):
    p = bq.Problem("p")
    z = p.ContinuousVar("z", lower_bound=0, upper_bound=1)
    p += z
    # The rows of an array of one element and ndim + 1 axes: one subscript of ndim axes.
    zero = eval("lambda " + ", ".join(f"i{k}" for k in range(ndim + 1)) + ": 0")
    p += p.Constraint("c", lambda row: z <= 1, domain=bq.genarray(zero, (1,) * (ndim + 1)).rows())
    compiler = bq.Compiler.from_problem(p, {})
    compiler.eval_problem(p)
    with pytest.raises(error):
        compiler.get_constraint_id_by_name("c")


@pytest.mark.parametrize(
    "name",
    ["property_raising", "3"],
)
def test_an_object_passing_for_a_function_is_no_reduction(tmp_path, name):
    # `isinstance` believes `__class__`, so the object passes `inspect.isfunction`; a name that
    # cannot be read as a str leaves the call as it is written, which Python then refuses.
    name_member = (
        "@property\n        def __name__(self):\n            raise RuntimeError('no name')"
        if name == "property_raising" else f"__name__ = {name}"
    )
    source = f"""
    import types
    import brevanquist as bq

    class Impostor:
        @property
        def __class__(self):
            return types.FunctionType
        {name_member}

    total = Impostor()

    def run():
        p = bq.Problem("p")

        @p.update
        def _(problem):
            x = problem.BinaryVar(shape=(3,))
            problem += total(x)
    """
    module = load_module(tmp_path, source)
    with pytest.raises(TypeError, match="'Impostor' object is not callable"):
        module.run()


def test_an_object_removing_inspect_while_it_is_looked_at_is_no_reduction(tmp_path):
    module = load_module(tmp_path, """
    import sys
    import types
    import brevanquist as bq

    class Saboteur:
        @property
        def __class__(self):
            sys.modules["inspect"] = None
            return types.FunctionType

    total = Saboteur()

    def run():
        p = bq.Problem("p")
        saved = sys.modules["inspect"]
        try:
            @p.update
            def _(problem):
                x = problem.BinaryVar()
                problem += total(x) + total(x)
        finally:
            sys.modules["inspect"] = saved
    """)
    with pytest.raises(TypeError, match="'Saboteur' object is not callable"):
        module.run()


def test_a_locals_mapping_that_drops_the_definition_fails_as_its_lookup_does(tmp_path):
    path = tmp_path / "applied.py"
    path.write_text(textwrap.dedent("""
        @p.update
        def f(problem):
            x = problem.BinaryVar()
    """))

    class Forgetful(dict):
        def __setitem__(self, key, value):
            if key != "f":
                super().__setitem__(key, value)

    p = bq.Problem("p")
    code = compile(path.read_text(), str(path), "exec")
    with pytest.raises(KeyError, match="'f'"):
        exec(code, {"__name__": "applied"}, Forgetful(p=p))


def test_no_room_for_the_stack_of_a_deep_expression_is_a_memory_error():
    # The address space left after the tree is built holds no stack for its traversal.
    out = expect_clean_exit(STATUS_BYTES + textwrap.dedent("""
        import resource
        import brevanquist as bq

        p = bq.Problem("p")
        e = p.Float("x")
        for _ in range(10**5):
            e = bq.sqrt(e)
        _, hard = resource.getrlimit(resource.RLIMIT_AS)
        resource.setrlimit(resource.RLIMIT_AS, (status_bytes("VmSize") + 4 * 2**20, hard))
        try:
            repr(e)
        except MemoryError as error:
            resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
            print(error)
            print("MemoryError", len(repr(e)) > 10**5)
    """))
    text, result = out.strip().split("\n")
    assert text.startswith("out of memory"), text  # what failed: the stack, or a walk's own room
    assert result.split() == ["MemoryError", "True"]


# Counts beyond what a vector can hold (2^62 elements of 16 bytes and more), reached through
# lazy arrays that cost nothing until they are materialised.
@needs_compiler
@pytest.mark.parametrize(
    "model, n",
    [
        ("p += p.Constraint('c', bq.genarray(lambda i: y, (n,)) <= 1)", 2**62),
        ("p += bq.genarray(lambda i: i * y, (n,))[::-1][0]", 2**62),
        ("p += bq.sum(bq.genarray(lambda i, j: i, (n, n)).indices(), lambda t: t[0]) * y", 2**31),
        ("p += p.Constraint('c', lambda r: y <= 1, domain=bq.genarray(lambda i, j: 0, (2, n)).rows())", 2**62),
        ("z = p.IntegerVar('z', shape=(n, n), lower_bound=lambda i, j: 0, upper_bound=lambda i, j: i)\np += y",
         2**31),
        ("z = p.IntegerVar('z', shape=(n,), lower_bound=0, upper_bound=bq.genarray(lambda i: i, (n,)))\np += y",
         2**62),
    ],
    ids=["array-constraint", "reversed-slice", "indices", "rows-as-domain", "bound-function", "bound-array"],
)
def test_a_count_no_vector_holds_is_a_memory_error(model, n):
    out = expect_clean_exit(textwrap.dedent("""
        import resource
        import brevanquist as bq

        resource.setrlimit(resource.RLIMIT_AS, (4 * 2**30, resource.getrlimit(resource.RLIMIT_AS)[1]))
        p = bq.Problem("p")
        n = p.Length("n")
        y = p.ContinuousVar("y", lower_bound=0, upper_bound=1)
    """) + model + textwrap.dedent(f"""
        try:
            p.eval({{"n": {n}}}, constraint_detection=False)
        except MemoryError:
            print("MemoryError")
    """))
    assert out.split() == ["MemoryError"]


# A natural below a bound is a numeric scalar: the declaration stores it, so compiling does too.
@needs_compiler
@pytest.mark.parametrize(
    "declare, data, subscripts",
    [
        (lambda p, n: p.Natural("m", less_than=10), {"m": 7}, [[]]),
        (lambda p, n: p.Natural("m", less_than=n), {"m": 1}, [[]]),
        (lambda p, n: p.Natural("m", less_than=n, shape=(n,)), {"m": [0, 1]}, [[0], [1]]),
    ],
    ids=["below-a-number", "below-a-placeholder", "array-below-a-placeholder"],
)
def test_a_saved_bounded_natural_becomes_named_functions(declare, data, subscripts):
    p = bq.Problem("p")
    n = p.Length("n")
    z = p.ContinuousVar("z", lower_bound=0, upper_bound=1)
    p.NamedExpr("e", declare(p, n), save_in_ommx=True)
    p += z
    functions = p.eval({"n": 2, **data}, constraint_detection=False).named_functions
    assert [f.subscripts for f in functions] == subscripts


class ClaimsHugeLength:
    """A sequence whose length (and so its length hint) is 2^62 and which holds two numbers."""

    def __len__(self):
        return 2**62

    def __getitem__(self, i):
        if i < 2:
            return 1
        raise IndexError


def test_a_sequence_claiming_a_length_no_vector_holds_fails_as_list_does():
    with pytest.raises(MemoryError):
        list(ClaimsHugeLength())
    with pytest.raises(MemoryError):
        bq.Expression(ClaimsHugeLength())


# A dictionary keyed by a category label the problem does not declare (one of another problem)
# is accepted when declared; generating or compiling it reports the label as undefined, as a
# value type naming such a label does.
@needs_compiler
@pytest.mark.parametrize("total", [True, False], ids=["total", "partial"])
@pytest.mark.parametrize("read_back", [False, True], ids=["built", "decoded"])
def test_a_dictionary_keyed_by_an_undeclared_label_reports_it(total, read_back):
    other = bq.Problem("other").CategoryLabel("L")
    p = bq.Problem("p")
    z = p.ContinuousVar("z", lower_bound=0, upper_bound=1)
    p += z
    if total:
        p.TotalDict("d", dtype=bq.DataType.FLOAT, dict_keys=other)
    else:
        p.PartialDict("d", dtype=bq.DataType.FLOAT, dict_keys=(other, bq.DataType.NATURAL))
    if read_back:
        p = bq.from_protobuf(p.to_protobuf())
    for call in (lambda: p.generate_random_dataset({}, {"L": {}}, seed=1),
                 lambda: p.generate_random_instance({}, seed=1),
                 lambda: p.eval({"d": {}})):
        with pytest.raises(bq.ModelingError) as info:
            call()
        assert info.value.error_code == "E-MD0102"
