"""Symbolic mathematical optimisation models compiled into OMMX instances."""

from . import _brevanquist
from ._brevanquist import *  # noqa: F401,F403
# Not in the extension's `__all__`, so not brought by the star import.
from ._brevanquist import ConstraintHintWarning  # noqa: F401
# The aliases `ExpressionLike` and `ExpressionFunction` too, for annotations that run.
from ._brevanquist._core import *  # noqa: F401,F403

# A NumPy scalar's operators give up to an Expression's reflected ones (`c[i] * x[i]` with `c`
# an array), which apply them to the scalar's Python value as NumPy's object loop would; an
# array's (priority 0) keep theirs, so an array times an expression stays an object array.
_brevanquist.Expression.__array_priority__ = -1.0

__version__ = _brevanquist.__version__
__all__ = list(_brevanquist.__all__)
