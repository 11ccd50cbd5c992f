"""The problem schema as the real protobuf runtime sees it: a FileDescriptorProto built here
(proto3; explicit fields as `optional`, the constraints map, the oneofs, `axis_ids` unpacked),
and the message classes the runtime makes from it. Enumerations travel as int32, so the
schema carries them as int32 fields."""

from google.protobuf import descriptor_pb2, descriptor_pool, message_factory

F = descriptor_pb2.FieldDescriptorProto
SCALARS = {"string": F.TYPE_STRING, "uint64": F.TYPE_UINT64, "int32": F.TYPE_INT32, "bool": F.TYPE_BOOL}

# Each message: (name, [(field, number, type, presence)]); presence is "opt" (explicit),
# "implicit", "msg", "rep", "rep_unpacked", or "oneof:<name>". A type that is no scalar names
# a message of this schema.
MESSAGES = [
    ("Message", [("version", 1, "uint64", "implicit"), ("problem", 2, "Problem", "msg")]),
    ("Problem", [
        ("name", 1, "string", "opt"), ("description", 2, "string", "opt"), ("sense", 3, "int32", "opt"),
        ("namespace", 4, "Namespace", "msg"), ("objective", 5, "Expr", "msg"),
        ("constraints", 6, "Problem.ConstraintsEntry", "rep")]),
    ("ConstraintList", [("constraints", 1, "Constraint", "rep")]),
    ("Namespace", [("parameters", 1, "Parameter", "rep"), ("cat_labels", 2, "CategoryLabel", "rep")]),
    ("Parameter", [("DecisionVar", 1, "DecisionVar", "oneof:var"), ("Placeholder", 2, "Placeholder", "oneof:var"),
                   ("NamedExpr", 3, "NamedExpr", "oneof:var")]),
    ("DecisionVar", [
        ("name", 1, "string", "opt"), ("description", 2, "string", "opt"), ("custom_latex", 3, "string", "opt"),
        ("kind", 4, "int32", "implicit"), ("ArrayRepr", 5, "DecisionVarArrayRepr", "oneof:repr"),
        ("TotalDict", 6, "TotalDict", "oneof:repr"), ("lower_bound", 7, "Expr", "msg"), ("upper_bound", 8, "Expr", "msg")]),
    ("DecisionVarArrayRepr", [("shapes", 1, "Expr", "rep")]),
    ("Placeholder", [
        ("name", 1, "string", "opt"), ("description", 2, "string", "opt"), ("custom_latex", 3, "string", "opt"),
        ("dtype", 4, "DataType", "msg"), ("ArrayRepr", 5, "PlaceholderArrayRepr", "oneof:repr"),
        ("TotalDict", 6, "TotalDict", "oneof:repr"), ("PartialDict", 7, "PartialDict", "oneof:repr")]),
    ("PlaceholderArrayRepr", [("ndim", 1, "uint64", "opt"), ("shape_exprs", 2, "Expr", "rep"), ("jagged", 3, "bool", "opt")]),
    ("NamedExpr", [
        ("name", 1, "string", "opt"), ("expr", 2, "Expr", "msg"), ("description", 3, "string", "opt"),
        ("custom_latex", 4, "string", "opt"), ("save_in_ommx", 5, "bool", "opt")]),
    ("CategoryLabel", [("name", 1, "string", "opt"), ("description", 2, "string", "opt"), ("custom_latex", 3, "string", "opt")]),
    ("CategoryLabelRef", [("label", 1, "string", "opt")]),
    ("DataType", [("ScalarKind", 1, "int32", "oneof:dtype"), ("Tuple", 2, "DataTypeTuple", "oneof:dtype"),
                  ("Expr", 3, "Expr", "oneof:dtype"), ("CategoryLabel", 4, "CategoryLabelRef", "oneof:dtype")]),
    ("DataTypeTuple", [("types", 1, "DataType", "rep")]),
    ("TotalDict", [("DictType", 1, "DictType", "oneof:spec"), ("DictKeyExpr", 2, "DictKeyExpr", "oneof:spec")]),
    ("PartialDict", [("DictType", 1, "DictType", "oneof:spec"), ("DictKeyExpr", 2, "DictKeyExpr", "oneof:spec")]),
    ("DictType", [("key_types", 1, "KeyType", "rep")]),
    ("DictKeyExpr", [("inner", 1, "Expr", "msg")]),
    ("KeyType", [("RangeNat", 1, "Expr", "oneof:type"), ("Variants", 2, "Variants", "oneof:type"),
                 ("CatLabel", 3, "CategoryLabelRef", "oneof:type"), ("Str", 4, "int32", "oneof:type"),
                 ("Scalar", 5, "int32", "oneof:type")]),
    ("Variants", [("variants", 1, "string", "rep")]),
    ("Constraint", [("name", 1, "string", "opt"), ("description", 2, "string", "opt"),
                    ("SimpleComparison", 3, "SimpleComparison", "oneof:body"),
                    ("ComparisonFamily", 4, "ComparisonFamily", "oneof:body")]),
    ("SimpleComparison", [("sense", 1, "int32", "opt"), ("left", 2, "Expr", "msg"), ("right", 3, "Expr", "msg")]),
    ("ComparisonFamily", [("domain", 1, "Expr", "msg"), ("body", 2, "Expr", "msg")]),
    # Expressions.
    ("Expr", [("root_id", 1, "uint64", "implicit"), ("expr_nodes", 2, "ExprNode", "rep")]),
    ("LatexMetadata", [("custom_latex", 1, "string", "opt"), ("set_style", 2, "SetStyle", "msg"),
                       ("subscript_styles", 3, "int32", "rep")]),
    ("SetStyle", [("element", 1, "string", "opt"), ("kind", 2, "int32", "implicit")]),
    ("Literal", [("Number", 1, "NumberLit", "oneof:lit"), ("String", 2, "string", "oneof:lit"), ("Bool", 3, "bool", "oneof:lit")]),
    ("NumberLit", [("type", 1, "int32", "implicit"), ("value", 2, "uint64", "implicit")]),
    ("FVar", [("name", 1, "string", "opt")]),
    ("BVar", [("binder_index", 1, "uint64", "opt"), ("var_offset", 2, "uint64", "opt")]),
    ("Tuple", [("component_ids", 1, "uint64", "rep")]),
    ("List", [("element_ids", 1, "uint64", "rep")]),
    ("Dict", [("keys", 1, "uint64", "rep"), ("values", 2, "uint64", "rep")]),
    ("Slice", [("start_id", 1, "uint64", "opt"), ("stop_id", 2, "uint64", "opt"), ("step_id", 3, "uint64", "opt")]),
    ("Range", [("start_id", 1, "uint64", "opt"), ("stop_id", 2, "uint64", "opt"), ("step_id", 3, "uint64", "opt")]),
    ("Lambda", [("body_id", 1, "uint64", "opt"), ("pattern_id", 2, "uint64", "opt")]),
    ("App", [("left_id", 1, "uint64", "opt"), ("right_id", 2, "uint64", "opt")]),
    ("UnaryNumeric", [("kind", 1, "int32", "implicit"), ("operand_id", 2, "uint64", "opt")]),
    ("UnaryLogical", [("kind", 1, "int32", "implicit"), ("operand_id", 2, "uint64", "opt")]),
    ("BinaryNumeric", [("kind", 1, "int32", "implicit"), ("left_id", 2, "uint64", "opt"), ("right_id", 3, "uint64", "opt")]),
    ("BinaryLogical", [("kind", 1, "int32", "implicit"), ("left_id", 2, "uint64", "opt"), ("right_id", 3, "uint64", "opt")]),
    ("Comparison", [("kind", 1, "int32", "implicit"), ("left_id", 2, "uint64", "opt"), ("right_id", 3, "uint64", "opt")]),
    ("NumericFold", [("kind", 1, "int32", "implicit"), ("operand_id", 2, "uint64", "opt")]),
    ("TensorFold", [("kind", 1, "int32", "implicit"), ("operand_id", 2, "uint64", "opt"),
                    ("axis_ids", 3, "uint64", "rep_unpacked"), ("axes", 4, "uint64", "rep")]),
    ("ArrayApplication", [("kind", 1, "int32", "implicit"), ("func_id", 2, "uint64", "opt"), ("operand_id", 3, "uint64", "opt")]),
    ("ArrayOp", [("kind", 1, "int32", "implicit"), ("operand_id", 2, "uint64", "opt")]),
    ("Roll", [("array_id", 1, "uint64", "opt"), ("offset_id", 2, "uint64", "opt"), ("axis", 3, "uint64", "opt")]),
    ("LenAt", [("operand_id", 1, "uint64", "opt"), ("axis", 2, "uint64", "opt")]),
    ("Subscript", [("body_id", 1, "uint64", "opt"), ("subscript_ids", 2, "uint64", "rep")]),
    ("DictOp", [("kind", 1, "int32", "implicit"), ("dict_id", 2, "uint64", "opt")]),
    ("Enumerate", [("operand_id", 1, "uint64", "opt")]),
    ("NdEnumerate", [("operand_id", 1, "uint64", "opt")]),
    ("Unique", [("operand_id", 1, "uint64", "opt")]),
    ("GenArray", [("func_id", 1, "uint64", "opt"), ("shape_ids", 2, "uint64", "rep")]),
    ("GenDict", [("key_id", 1, "uint64", "opt"), ("func_id", 2, "uint64", "opt")]),
]

NODE_KINDS = [
    ("Literal", 2, "Literal"), ("FVar", 3, "FVar"), ("BVar", 4, "BVar"), ("Tuple", 5, "Tuple"), ("List", 6, "List"),
    ("Dict", 7, "Dict"), ("Slice", 8, "Slice"), ("Lambda", 9, "Lambda"), ("App", 10, "App"),
    ("IterCategoryLabels", 11, "CategoryLabelRef"), ("UnaryNumeric", 12, "UnaryNumeric"),
    ("UnaryLogical", 13, "UnaryLogical"), ("BinaryNumeric", 14, "BinaryNumeric"), ("BinaryLogical", 15, "BinaryLogical"),
    ("Comparison", 16, "Comparison"), ("NumericFold", 17, "NumericFold"), ("TensorFold", 18, "TensorFold"),
    ("ArrayApplication", 19, "ArrayApplication"), ("ArrayOp", 20, "ArrayOp"), ("Roll", 21, "Roll"),
    ("LenAt", 22, "LenAt"), ("Subscript", 23, "Subscript"), ("DictOp", 24, "DictOp"), ("Enumerate", 25, "Enumerate"),
    ("NdEnumerate", 26, "NdEnumerate"), ("Unique", 27, "Unique"), ("Range", 28, "Range"), ("GenArray", 29, "GenArray"),
    ("GenDict", 30, "GenDict"), ("CategoryLabelCount", 31, "CategoryLabelRef"),
]
MESSAGES.append(("ExprNode", [("latex", 1, "LatexMetadata", "msg")]
                 + [(name, number, kind, "oneof:kind") for name, number, kind in NODE_KINDS]))


def _message(name, fields):
    proto = descriptor_pb2.DescriptorProto(name=name)
    oneofs = []
    synthetic = []
    for field_name, number, kind, presence in fields:
        field = proto.field.add(name=field_name, number=number, json_name=field_name)
        if kind in SCALARS:
            field.type = SCALARS[kind]
        else:
            field.type = F.TYPE_MESSAGE
            field.type_name = ".brevanquist." + kind
        field.label = F.LABEL_REPEATED if presence.startswith("rep") else F.LABEL_OPTIONAL
        if presence == "rep_unpacked":
            field.options.packed = False
        if presence.startswith("oneof:"):
            group = presence.split(":", 1)[1]
            if group not in oneofs:
                oneofs.append(group)
            field.oneof_index = oneofs.index(group)
        elif presence == "opt":
            synthetic.append(field)
    for group in oneofs:
        proto.oneof_decl.add(name=group)
    for field in synthetic:  # proto3 `optional`: a synthetic oneof of its own, after the real ones
        field.proto3_optional = True
        field.oneof_index = len(proto.oneof_decl)
        proto.oneof_decl.add(name="_" + field.name)
    return proto


def _file():
    file = descriptor_pb2.FileDescriptorProto(name="brevanquist_problem.proto", package="brevanquist", syntax="proto3")
    for name, fields in MESSAGES:
        proto = _message(name, fields)
        if name == "Problem":
            entry = proto.nested_type.add(name="ConstraintsEntry")
            entry.options.map_entry = True
            entry.field.add(name="key", number=1, type=F.TYPE_STRING, label=F.LABEL_OPTIONAL, json_name="key")
            entry.field.add(name="value", number=2, type=F.TYPE_MESSAGE, label=F.LABEL_OPTIONAL,
                            type_name=".brevanquist.ConstraintList", json_name="value")
        file.message_type.append(proto)
    return file


_pool = descriptor_pool.DescriptorPool()
_pool.Add(_file())
CLASSES = {name: message_factory.GetMessageClass(_pool.FindMessageTypeByName("brevanquist." + name))
           for name, _ in MESSAGES}


def parse(data):
    """The runtime's `Message` read from bytes."""
    message = CLASSES["Message"]()
    message.ParseFromString(data)
    return message


def serialize(message):
    return message.SerializeToString(deterministic=True)


def new(message_name, **fields):
    return CLASSES[message_name](**fields)
