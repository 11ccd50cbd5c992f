"""`from_protobuf` on messages built with the real protobuf runtime: the schema version, the
required fields and enumerations of every message, the declarations rebuilt through the
model's checks, and the expression and constraint readers' edge cases."""

import math
import struct

import pytest

import brevanquist as bq

import protobuf_schema as schema

new = schema.new


def node(**kind):
    return new("ExprNode", latex=new("LatexMetadata"), **kind)


def integer(value):
    return node(Literal=new("Literal", Number=new("NumberLit", type=1, value=value % (1 << 64))))


def real(value):
    bits = struct.unpack("<Q", struct.pack("<d", value))[0]
    return node(Literal=new("Literal", Number=new("NumberLit", type=2, value=bits)))


def fvar(name):
    return node(FVar=new("FVar", name=name))


def expr(*nodes, root=None):
    return new("Expr", root_id=len(nodes) - 1 if root is None else root, expr_nodes=list(nodes))


def placeholder(name, dtype=None, **fields):
    if not {"ArrayRepr", "TotalDict", "PartialDict"} & set(fields):
        fields["ArrayRepr"] = new("PlaceholderArrayRepr", ndim=0, jagged=False)
    dtype = dtype if dtype is not None else new("DataType", ScalarKind=4)
    return new("Parameter", Placeholder=new("Placeholder", name=name, dtype=dtype, **fields))


def decision_var(name, kind=3, lower=None, upper=None, **fields):
    fields.setdefault("ArrayRepr", new("DecisionVarArrayRepr"))
    return new("Parameter", DecisionVar=new(
        "DecisionVar", name=name, kind=kind, lower_bound=lower or expr(integer(0)),
        upper_bound=upper or expr(integer(1)), **fields))


def named(name, body):
    return new("Parameter", NamedExpr=new("NamedExpr", name=name, expr=body))


def message(parameters=(), labels=(), objective=None, constraints=None, **problem_fields):
    fields = dict(name="p", sense=1, namespace=new("Namespace", parameters=list(parameters), cat_labels=list(labels)),
                  objective=objective if objective is not None else expr(integer(0)))
    fields.update(problem_fields)
    problem = new("Problem", **{k: v for k, v in fields.items() if v is not None})
    for key, definitions in (constraints or {}).items():
        problem.constraints[key].constraints.extend(definitions)
    return new("Message", version=2, problem=problem)


def read(msg):
    data = msg if isinstance(msg, bytes) else schema.serialize(msg)
    return bq.from_protobuf(data)


def refusal(msg):
    with pytest.raises(bq.ProtobufError) as info:
        read(msg)
    return info.value


def refused_with(msg, code, text=None):
    error = refusal(msg)
    assert error.error_code == code, str(error)
    if text is not None:
        assert text in str(error), str(error)
    return error


def test_schema_versions():
    refused_with(b"", "E-PE0001", "Unsupported schema version 0: this Brevanquist supports versions 1 to 2.\n\n"
                 "Possible fix: if the version is above the supported range, update brevanquist; otherwise "
                 "re-export the model with a supported Brevanquist release.")
    refused_with(new("Message", version=3), "E-PE0001", "Unsupported schema version 3:")
    refused_with(new("Message", version=2), "E-PE0006", "The serialized message has an empty body.")
    refused_with(new("Message", version=1), "E-PE0006")
    msg = message()
    msg.version = 1
    assert read(msg).name == "p"


@pytest.mark.parametrize("data", [
    bytes([0x12, 0x05, 0x0a]),                      # a length past the end
    bytes([0x08] + [0xff] * 9 + [0x02]),            # a tenth varint byte above 1
    bytes([0x0a, 0x00]),                            # version sent as a string
    bytes([0x00, 0x00]),                            # field number 0
    bytes([0x12, 0x02, 0x0a, 0xff]),                # problem name not UTF-8 (and too short)
    bytes([0x12, 0x03, 0x0a, 0x01, 0xff]),          # problem name not UTF-8
    bytes([0x12, 0x0a] + [0xff] * 9 + [0x01]),      # a length near 2^64
    bytes([0x0c]),                                  # an end-group key without its group
])
def test_bytes_that_do_not_parse(data):
    refused_with(data, "E-PE0007", "Invalid protobuf message; the bytes are corrupted or were not produced by Brevanquist")


def test_unknown_fields_are_skipped():
    data = schema.serialize(message(parameters=[placeholder("N")]))
    # Field 3 of Message (a varint) and field 9 of the problem (a group) are unknown.
    assert read(data + bytes([0x18, 0x05])).name == "p"
    assert read(data + bytes([0x12, 0x04, 0x4b, 0x08, 0x01, 0x4c])).name == "p"


@pytest.mark.parametrize("fields, code, names", [
    (dict(sense=3), "E-PE0002", ("sense", "Problem")),
    (dict(sense=0), "E-PE0002", ("sense", "Problem")),
    (dict(sense=-1), "E-PE0002", ("sense", "Problem")),
    (dict(sense=None, name=None), "E-PE0002", ("sense", "Problem")),
    (dict(name=None), "E-PE0003", ("name", "Problem")),
    (dict(namespace=None), "E-PE0003", ("namespace", "Problem")),
])
def test_problem_fields(fields, code, names):
    msg = message()
    for field, value in fields.items():
        if value is None:
            msg.problem.ClearField(field)
        else:
            setattr(msg.problem, field, value)
    text = ("Unspecified enum value for `{}` in the `{}` message." if code == "E-PE0002"
            else "The required field `{}` is missing from the `{}` message.").format(*names)
    refused_with(msg, code, text)


def test_objective():
    msg = message()
    msg.problem.ClearField("objective")
    refused_with(msg, "E-PE0005", "The serialized problem has no objective function")
    q = read(message(objective=expr(real(1.5))))
    assert q.name == "p" and q.constraints == {} and "objective=1.5" in repr(q)
    error = refused_with(message(objective=expr(fvar("ghost"))), "E-TE0005", "Unbound variable `ghost`")
    assert "ghost" in str(error) and "Traceback" not in str(error)


def test_declarations_see_only_what_comes_before_them():
    n = placeholder("N")
    a = placeholder("a", dtype=new("DataType", ScalarKind=1),
                    ArrayRepr=new("PlaceholderArrayRepr", ndim=1, jagged=False, shape_exprs=[expr(fvar("N"))]))
    refused_with(message(parameters=[a, n]), "E-TE0005", "Unbound variable `N`")
    assert "shape=[N]" in repr(read(message(parameters=[n, a])).placeholders["a"])
    x = decision_var("x", ArrayRepr=new("DecisionVarArrayRepr", shapes=[expr(fvar("N"))]))
    refused_with(message(parameters=[x, n]), "E-TE0005")
    assert "shape=N" in repr(read(message(parameters=[n, x])).decision_vars["x"])


def test_names_are_unique():
    label = new("CategoryLabel", name="L")
    refused_with(message(parameters=[placeholder("L")], labels=[label]), "E-MD0101",
                 "The name `L` is already used by a category label.")
    refused_with(message(parameters=[placeholder("a"), placeholder("a")]), "E-MD0101",
                 "is already used by a placeholder")
    refused_with(message(labels=[new("CategoryLabel")]), "E-PE0003", "`name` is missing from the `CategoryLabelDef`")


@pytest.mark.parametrize("fields, code, text", [
    (dict(kind=6), "E-PE0002", "`kind` in the `DecisionVar` message"),
    (dict(kind=0, name=None), "E-PE0002", "`kind` in the `DecisionVar` message"),
    (dict(name=None), "E-PE0003", "`name` is missing from the `DecisionVar`"),
    (dict(ArrayRepr=None), "E-PE0003", "`repr` is missing from the `DecisionVar`"),
    (dict(lower_bound=None), "E-PE0003", "`lower_bound` is missing"),
    (dict(upper_bound=None), "E-PE0003", "`upper_bound` is missing"),
])
def test_decision_variable_fields(fields, code, text):
    param = decision_var("x")
    for field, value in fields.items():
        if value is None:
            param.DecisionVar.ClearField(field)
        else:
            setattr(param.DecisionVar, field, value)
    refused_with(message(parameters=[param]), code, text)


def test_decision_variable_bounds():
    refused_with(message(parameters=[decision_var("x", lower=expr(real(math.inf)))]), "E-MD0009")
    refused_with(message(parameters=[decision_var("x", upper=expr(real(-math.inf)))]), "E-MD0009")
    refused_with(message(parameters=[decision_var("x", upper=expr(node(Literal=new("Literal", String="s"))))]),
                 "E-TE0004")
    q = read(message(parameters=[decision_var("x", lower=expr(real(-math.inf)), upper=expr(real(math.inf)))]))
    assert "lower_bound=-inf, upper_bound=inf" in repr(q.decision_vars["x"])
    for kind, text in [(1, "BINARY"), (2, "INTEGER"), (3, "CONTINUOUS"), (4, "SEMI_INTEGER"), (5, "SEMI_CONTINUOUS")]:
        assert f"kind={text}" in repr(read(message(parameters=[decision_var("x", kind=kind)])).decision_vars["x"])


@pytest.mark.parametrize("fields, code, text", [
    (dict(name=None), "E-PE0003", "`name` is missing from the `Placeholder`"),
    (dict(ArrayRepr=None), "E-PE0003", "`repr` is missing from the `Placeholder`"),
    (dict(dtype=None), "E-PE0003", "`dtype` is missing from the `Placeholder`"),
    (dict(dtype=new("DataType")), "E-PE0003", "`dtype.dtype` is missing from the `Placeholder`"),
    (dict(dtype=new("DataType", ScalarKind=7)), "E-PE0007", None),
    (dict(dtype=new("DataType", ScalarKind=0)), "E-PE0002", "`kind` in the `ScalarKind` message"),
    (dict(dtype=new("DataType", CategoryLabel=new("CategoryLabelRef"))), "E-PE0003",
     "`label` is missing from the `Placeholder.DataType.CategoryLabel`"),
    (dict(ArrayRepr=new("PlaceholderArrayRepr", jagged=False)), "E-PE0003", "`repr.ndim` is missing"),
    (dict(ArrayRepr=new("PlaceholderArrayRepr", ndim=1)), "E-PE0003", "`repr.jagged` is missing"),
    (dict(TotalDict=new("TotalDict")), "E-PE0003", "`spec` is missing from the `TotalDict`"),
    (dict(PartialDict=new("PartialDict")), "E-PE0003", "`spec` is missing from the `PartialDict`"),
    (dict(PartialDict=new("PartialDict", DictKeyExpr=new("DictKeyExpr"))), "E-PE0003",
     "`inner` is missing from the `TotalDict.KeyType.Expr`"),
])
def test_placeholder_fields(fields, code, text):
    param = placeholder("a")
    for field, value in fields.items():
        if value is None:
            param.Placeholder.ClearField(field)
        else:
            getattr(param.Placeholder, field).CopyFrom(value)
    refused_with(message(parameters=[param]), code, text)


def test_placeholder_shapes_and_data_types():
    n = placeholder("N")
    two = placeholder("a", dtype=new("DataType", ScalarKind=1), ArrayRepr=new("PlaceholderArrayRepr", ndim=2, jagged=False))
    assert "ndim=2" in repr(read(message(parameters=[two])).placeholders["a"])
    half = placeholder("b", dtype=new("DataType", ScalarKind=2), ArrayRepr=new(
        "PlaceholderArrayRepr", ndim=2, jagged=True, shape_exprs=[new("Expr"), expr(fvar("N"))]))
    q = read(message(parameters=[n, half]))
    assert "shape=[:, N]" in repr(q.placeholders["b"]) or "None, N" in repr(q.placeholders["b"])
    tuple_dtype = new("DataType", Tuple=new("DataTypeTuple", types=[new("DataType", ScalarKind=3), new("DataType", Expr=expr(fvar("N")))]))
    q = read(message(parameters=[n, placeholder("c", dtype=tuple_dtype)]))
    assert str(q.type_of("c")).startswith("Tuple[") or "(" in str(q.type_of("c"))
    for number, dtype in [(1, bq.DataType.FLOAT), (2, bq.DataType.INTEGER), (3, bq.DataType.BINARY), (4, bq.DataType.NATURAL)]:
        assert read(message(parameters=[placeholder("s", dtype=new("DataType", ScalarKind=number))])).placeholders["s"].dtype is dtype


def key_type(**member):
    return new("KeyType", **member)


def dict_placeholder(total, *keys):
    spec = new("TotalDict" if total else "PartialDict", DictType=new("DictType", key_types=list(keys)))
    return placeholder("d", dtype=new("DataType", ScalarKind=1), **{"TotalDict" if total else "PartialDict": spec})


def test_dictionary_key_types():
    n = placeholder("N")
    variants = key_type(Variants=new("Variants", variants=["a", "b", "a"]))
    q = read(message(parameters=[dict_placeholder(True, variants)]))
    assert 'Literal["a", "b"]' in repr(q.placeholders["d"])
    for member in ("Str", "Scalar"):
        refused_with(message(parameters=[dict_placeholder(True, key_type(**{member: 2}))]), "E-PE0004",
                     f"Enum `KeyType.Type` has the invalid variant `{member}`; only `RangeNat`, `Variants`, or `CatLabel` are valid")
    assert "str" in str(read(message(parameters=[dict_placeholder(False, key_type(Str=0))])).type_of("d")).lower()
    refused_with(message(parameters=[dict_placeholder(False, key_type(Scalar=0))]), "E-PE0002", "`kind` in the `KeyScalarKind`")
    refused_with(message(parameters=[dict_placeholder(False, key_type(Scalar=4))]), "E-PE0007")
    refused_with(message(parameters=[dict_placeholder(True, key_type())]), "E-PE0003", "`TotalDict.DictType.KeyType`")
    refused_with(message(parameters=[dict_placeholder(False, key_type())]), "E-PE0003", "`PartialDict.DictType.KeyType`")
    refused_with(message(parameters=[dict_placeholder(True, key_type(CatLabel=new("CategoryLabelRef")))]), "E-PE0003",
                 "`TotalDict.KeyType.Type.CatLabel`")
    refused_with(message(parameters=[dict_placeholder(False, key_type(CatLabel=new("CategoryLabelRef")))]), "E-PE0003",
                 "`PartialDict.DictType.KeyType.Type.CatLabel`")
    one = read(message(parameters=[n, dict_placeholder(True, key_type(RangeNat=expr(fvar("N"))))]))
    two = read(message(parameters=[n, dict_placeholder(True, key_type(RangeNat=expr(fvar("N"))), variants)]))
    assert "Tuple" not in str(one.type_of("d")) and ";" in str(one.type_of("d"))
    assert str(two.type_of("d")) != str(one.type_of("d"))
    none = read(message(parameters=[dict_placeholder(True)]))
    assert none.placeholders["d"] is not None


def test_named_expressions():
    q = read(message(parameters=[named("e", expr(real(2.0)))]))
    assert "save_in_ommx" not in repr(q.named_exprs["e"]) or "save_in_ommx=false" in repr(q.named_exprs["e"]).lower()
    bare = named("e", expr(real(2.0)))
    bare.NamedExpr.ClearField("name")
    refused_with(message(parameters=[bare]), "E-PE0003", "`name` is missing from the `Namespace.Parameter.NamedExpr`")
    empty = named("e", expr(real(2.0)))
    empty.NamedExpr.ClearField("expr")
    refused_with(message(parameters=[empty]), "E-PE0003", "`expr` is missing from the `Namespace.Parameter.NamedExpr`")
    # Saved in OMMX with a type the compiler cannot store: refused as Problem.NamedExpr refuses it.
    stream = named("e", expr(integer(3), node(Range=new("Range", stop_id=0))))
    stream.NamedExpr.save_in_ommx = True
    refused_with(message(parameters=[stream]), "E-MD0008", "The named expression `e` has type `Stream[natural]`")
    stream.NamedExpr.save_in_ommx = False
    assert "e" in read(message(parameters=[stream])).named_exprs
    refused_with(message(parameters=[new("Parameter")]), "E-PE0003", "`var` is missing from the `Namespace.Parameter`")


def named_body(*nodes, root=None):
    """The text of a named expression read from the nodes."""
    q = read(message(parameters=[placeholder("N"), named("e", expr(*nodes, root=root))]))
    return repr(q.named_exprs["e"])


def test_expression_nodes():
    a, b = node(Literal=new("Literal", String="a")), node(Literal=new("Literal", String="b"))
    text = named_body(a, b, integer(1), integer(2), integer(3), node(Dict=new("Dict", keys=[0, 1, 0], values=[2, 3, 4])))
    assert '{"a": 3, "b": 2}' in text
    assert '{"a": 1}' in named_body(a, integer(1), node(Dict=new("Dict", keys=[0, 0 + 0], values=[1])))
    assert "N < 1" in named_body(fvar("N"), integer(1), node(Comparison=new("Comparison", kind=3, left_id=0, right_id=1)))
    assert "N <= 1" in named_body(fvar("N"), integer(1), node(Comparison=new("Comparison", kind=5, left_id=0, right_id=1)))
    assert "-1" in named_body(integer(-1))
    assert "range(1, N)" in named_body(integer(1), fvar("N"), node(Range=new("Range", start_id=0, stop_id=1)))


@pytest.mark.parametrize("nodes, root, code, text", [
    ((), 0, "E-PE0000", "node id `0`"),
    ((integer(1),), 1, "E-PE0000", "node id `1`"),
    ((new("ExprNode", Literal=new("Literal", Bool=True)),), 0, "E-PE0003", "`latex` is missing from the `ExprNode`"),
    ((new("ExprNode"),), 0, "E-PE0003", "`latex` is missing from the `ExprNode`"),
    ((node(),), 0, "E-PE0003", "`kind` is missing from the `ExprNode`"),
    ((node(BinaryNumeric=new("BinaryNumeric", kind=9, left_id=7, right_id=0)),), 0, "E-PE0002",
     "`kind` in the `BinaryNumeric` message"),
    ((node(BinaryNumeric=new("BinaryNumeric", kind=0)),), 0, "E-PE0002", "`kind` in the `BinaryNumeric`"),
    ((node(App=new("App", right_id=0)),), 0, "E-PE0003", "`App.left_id` is missing from the `ExprNode`"),
    ((integer(1), node(Range=new("Range", stop_id=0, step_id=0))), None, "E-PE0007", None),
    ((integer(1), node(Lambda=new("Lambda", body_id=0, pattern_id=0))), None, "E-PE0007", None),
    ((node(BVar=new("BVar", binder_index=0, var_offset=0)),), 0, "E-PE0010", "not bound by any enclosing scope"),
    ((node(Literal=new("Literal", Number=new("NumberLit", type=2, value=0x7FF8000000000000))),), 0, "E-TE0500", None),
    ((node(Literal=new("Literal", Number=new("NumberLit", type=3, value=1))),), 0, "E-PE0002",
     "`type` in the `Literal.Number` message"),
    ((node(Literal=new("Literal")),), 0, "E-PE0003", "`Literal.lit` is missing"),
    ((node(FVar=new("FVar")),), 0, "E-PE0003", "`Fvar.name` is missing"),
    ((node(App=new("App", left_id=0, right_id=0)),), 0, "E-PE0000", "node id `0`"),
    ((fvar("N"), node(LenAt=new("LenAt", operand_id=0))), None, "E-PE0003", "`LenAt.axis` is missing"),
    ((new("ExprNode", latex=new("LatexMetadata", set_style=new("SetStyle", kind=3)), FVar=new("FVar", name="N")),), 0,
     "E-PE0002", "`SetKind` in the `LatexMetadata.SetStyle` message"),
    ((new("ExprNode", latex=new("LatexMetadata", subscript_styles=[1, 5]), FVar=new("FVar", name="N")),), 0,
     "E-PE0002", "`SubscriptStyle` in the `LatexMetadata` message"),
])
def test_expression_refusals(nodes, root, code, text):
    refused_with(message(parameters=[placeholder("N"), named("e", expr(*nodes, root=root))]), code, text)


def test_tensor_fold_axes():
    m = placeholder("m", dtype=new("DataType", ScalarKind=1), ArrayRepr=new("PlaceholderArrayRepr", ndim=3, jagged=False))

    def fold(*extra, **fields):
        nodes = [fvar("m"), *extra, node(TensorFold=new("TensorFold", kind=1, operand_id=0, **fields))]
        return message(parameters=[m, named("e", expr(*nodes))])

    assert "axis=2" in repr(read(fold(integer(2), axis_ids=[1])).named_exprs["e"]) or "2" in repr(read(fold(integer(2), axis_ids=[1])).named_exprs["e"])
    assert repr(read(fold(integer(2), axis_ids=[1])).named_exprs["e"]) == repr(read(fold(axes=[2])).named_exprs["e"])
    refused_with(fold(integer(-1), axis_ids=[1]), "E-PE0009",
                 "Invalid axis expression: expected a literal natural number, but got `-1`")
    refused_with(fold(real(1.5), axis_ids=[1]), "E-PE0009", "but got `1.5`")
    refused_with(fold(axis_ids=[0]), "E-PE0009", "but got `m`")
    nodes = [fvar("m"), integer(1), node(TensorFold=new("TensorFold", kind=9, operand_id=0, axis_ids=[1], axes=[1]))]
    refused_with(message(parameters=[m, named("e", expr(*nodes))]), "E-PE0008",
                 "Conflicting axes fields: both `axis_ids` and `axes` are specified.")


def mapped(body, pattern):
    """A named expression mapping the lambda of `body` and `pattern` over range(N)."""
    nodes = [fvar("N"), node(Range=new("Range", stop_id=0)), body, pattern,
             node(Lambda=new("Lambda", body_id=2, pattern_id=3)),
             node(ArrayApplication=new("ArrayApplication", kind=1, func_id=4, operand_id=1))]
    return message(parameters=[placeholder("N"), named("e", expr(*nodes))])


def test_lambdas_and_scopes():
    bvar = node(BVar=new("BVar", binder_index=0, var_offset=0))
    pattern = node(BVar=new("BVar", binder_index=5, var_offset=0))
    assert "lambda" in repr(read(mapped(bvar, pattern)).named_exprs["e"])
    refused_with(mapped(node(BVar=new("BVar", binder_index=0, var_offset=1)), pattern), "E-PE0010")
    refused_with(mapped(node(BVar=new("BVar", binder_index=1, var_offset=0)), pattern), "E-PE0010")
    refused_with(mapped(bvar, integer(1)), "E-PE0007")


def test_reference_cycles_are_refused():
    refused_with(message(parameters=[named("e", expr(node(App=new("App", left_id=1, right_id=1)),
                                                    node(App=new("App", left_id=0, right_id=0)), root=0))]),
                 "E-PE0000", "node id `0`")


def simple(sense, left=True, right=True, name="c"):
    fields = {}
    if sense is not None:
        fields["sense"] = sense
    if left:
        fields["left"] = expr(fvar("x"))
    if right:
        fields["right"] = expr(integer(1))
    return new("Constraint", name=name, SimpleComparison=new("SimpleComparison", **fields))


def constrained(*definitions, key="c"):
    return message(parameters=[decision_var("x")], constraints={key: list(definitions)})


def test_constraints():
    q = read(constrained(simple(5)))
    assert "sense=LESS_THAN_EQUAL, left=x, right=1" in repr(q)
    assert "sense=EQUAL" in repr(read(constrained(simple(1)))) and "GREATER_THAN_EQUAL" in repr(read(constrained(simple(6))))
    for sense, variant in [(2, "NotEqual"), (3, "LessThan"), (4, "GreaterThan")]:
        refused_with(constrained(simple(sense, left=False)), "E-PE0004",
                     f"Enum `Constraint.SimpleComparison.sense` has the invalid variant `{variant}`; only "
                     "`Equal`, `LessThanEqual`, or `GreaterThanEqual` are valid")
    for sense in (None, 0, 7):
        refused_with(constrained(simple(sense)), "E-PE0002", "`sense` in the `Constraint.SimpleComparison`")
    refused_with(constrained(simple(5, left=False)), "E-PE0003", "`SimpleComparison.left` is missing from the `Constraint`")
    refused_with(constrained(simple(5, right=False)), "E-PE0003", "`SimpleComparison.right` is missing")
    refused_with(constrained(new("Constraint")), "E-PE0003", "`name` is missing from the `Constraint`")
    refused_with(constrained(new("Constraint", name="c")), "E-PE0003", "`body` is missing from the `Constraint`")
    refused_with(constrained(simple(5), simple(3)), "E-PE0004")


def test_constraint_families():
    lam = expr(fvar("x"), integer(1), node(Comparison=new("Comparison", kind=5, left_id=0, right_id=1)),
               node(BVar=new("BVar", var_offset=0)), node(Lambda=new("Lambda", body_id=2, pattern_id=3)))
    family = new("Constraint", name="f", ComparisonFamily=new("ComparisonFamily", domain=expr(integer(3)), body=lam))
    assert "domain=" in repr(read(constrained(family, key="f")))
    bad_domain = new("Constraint", name="f", ComparisonFamily=new("ComparisonFamily", domain=expr(real(1.5))))
    refused_with(constrained(bad_domain, key="f"), "E-TE0014")
    no_body = new("Constraint", name="f", ComparisonFamily=new("ComparisonFamily", domain=expr(integer(3))))
    refused_with(constrained(no_body, key="f"), "E-PE0003", "`ComparisonFamily.body` is missing")
    number = expr(integer(1), node(BVar=new("BVar")), node(Lambda=new("Lambda", body_id=0, pattern_id=1)))
    refused_with(constrained(new("Constraint", name="f", ComparisonFamily=new(
        "ComparisonFamily", domain=expr(integer(3)), body=number)), key="f"), "E-TE0004")


def field(number, payload):
    """A length-delimited field (numbers below 16, payloads below 128 bytes)."""
    assert number < 16 and len(payload) < 128
    return bytes([number << 3 | 2, len(payload)]) + payload


def with_constraint_entries(*entries):
    """A problem with the variable x, then a second occurrence of the problem field holding
    the given raw map entries (the reader merges the two)."""
    base = schema.serialize(message(parameters=[decision_var("x")]))
    return base + field(2, b"".join(field(6, entry) for entry in entries))


def entry(key, *definitions):
    return field(1, key.encode()) + field(2, b"".join(field(1, schema.serialize(d)) for d in definitions))


def test_constraint_map_entries():
    # Entries in any order give the same problem, ordered by name; a later entry with a key
    # replaces an earlier one; an entry without key or value is an empty name with no list.
    first = read(with_constraint_entries(entry("b", simple(5, name="b")), entry("a", simple(6, name="a"))))
    second = read(with_constraint_entries(entry("a", simple(6, name="a")), entry("b", simple(5, name="b"))))
    assert repr(first) == repr(second) and list(first.constraints) == ["a", "b"]
    replaced = read(with_constraint_entries(entry("c", simple(5)), entry("c", simple(6))))
    assert "GREATER_THAN_EQUAL" in repr(replaced) and "LESS_THAN_EQUAL" not in repr(replaced)
    # Keys in order up to a repeat of an earlier one: the repeat still replaces it.
    late = read(with_constraint_entries(entry("a", simple(5, name="a")), entry("b", simple(6, name="b")),
                                        entry("a", simple(6, name="a"))))
    assert list(late.constraints) == ["a", "b"] and "LESS_THAN_EQUAL" not in repr(late)
    assert read(with_constraint_entries(entry("c", simple(3)), entry("c", simple(6)))).constraints
    assert read(with_constraint_entries(b"")).constraints == {}
    # The first failing entry in message order is reported.
    error = refusal(with_constraint_entries(entry("z", simple(0, name="z")), entry("a", simple(2, name="a"))))
    assert error.error_code == "E-PE0002"


def test_every_definition_is_checked_as_bytes_before_the_first_is_built():
    # Bytes broken after a definition the model refuses are refused as bytes.
    refused = with_constraint_entries(entry("c", simple(5, left=False)), entry("d", simple(5, name="d")))
    assert refusal(refused).error_code == "E-PE0003"
    assert refusal(refused + bytes([0x12, 0x05, 0x0a])).error_code == "E-PE0007"
    broken_later = with_constraint_entries(entry("c", simple(5, left=False)), entry("d", simple(5, name="d"))[:-1])
    assert refusal(broken_later).error_code == "E-PE0007"


def test_constraint_body_members_last_wins():
    # Both members of the body on the wire: the one that came last holds.
    family = new("Constraint", ComparisonFamily=new("ComparisonFamily", domain=expr(real(1.5))))
    both = schema.serialize(simple(5)) + schema.serialize(family)
    error = refusal(with_constraint_entries(field(1, b"c") + field(2, field(1, both))))
    assert error.error_code == "E-TE0014"  # the family's domain, not the simple comparison
    both = schema.serialize(family) + schema.serialize(simple(5))
    assert "LESS_THAN_EQUAL" in repr(read(with_constraint_entries(field(1, b"c") + field(2, field(1, both)))))


def nested_tuples(depth, innermost):
    dtype = innermost
    for _ in range(depth):
        dtype = new("DataType", Tuple=new("DataTypeTuple", types=[dtype] if dtype is not None else []))
    return dtype


def test_nesting_budget():
    # Message 0, Problem 1, Namespace 2, Parameter 3, Placeholder 4, DataType 5, then a Tuple and
    # a DataType per level: the 48th Tuple is 100 levels down.
    deep = nested_tuples(48, None)
    assert read(message(parameters=[placeholder("t", dtype=deep)])).placeholders["t"] is not None
    deeper = nested_tuples(48, new("DataType", ScalarKind=1))
    refused_with(message(parameters=[placeholder("t", dtype=deeper)]), "E-PE0007")
