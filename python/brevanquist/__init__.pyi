# Generated from the module's API description by scripts/generate_stubs.py: do not edit.
"""
    The Brevanquist library. See [official documentation](https://brevanquist.readthedocs.io/en/stable/) for details.
    """

from brevanquist._brevanquist import *
from brevanquist._brevanquist._core import *
from brevanquist._brevanquist import __version__ as __version__
from brevanquist._brevanquist import ConstraintHintWarning as ConstraintHintWarning

__all__ = [
    "__version__", "__main__", "ModelingError", "TypeError", "CompileError", "ProtobufError",
    "Type", "is_same", "abs", "ceil", "floor", "log2", "log10", "ln", "min", "max", "map",
    "genarray", "gendict", "sum", "prod", "cos", "sin", "tan", "cosh", "sinh", "tanh", "acos",
    "asin", "atan", "acosh", "asinh", "atanh", "exp", "roll", "filter", "flat_map", "stream",
    "set", "rows", "indices", "enumerate", "unique", "ndenumerate", "keys", "values", "items",
    "product", "count", "diff", "range", "neg", "sqrt", "band", "bor", "xor", "bnot",
    "to_protobuf", "from_protobuf", "DataType", "Expression", "Placeholder", "CategoryLabel",
    "DecisionVar", "DecisionVarKind", "NamedExpr", "Problem", "ProblemSense", "Constraint",
    "ConstraintSense", "Namespace", "Compiler", "ConstraintDetectionConfig", "ConstraintHintName",
    "DecoratedProblem", "DesugaredProblemBuilder", "DependentVar", "generation", "core",
]
