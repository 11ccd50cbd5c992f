"""Symbolic mathematical optimisation models compiled into OMMX instances."""

from . import _brevanquist
from ._brevanquist import *  # noqa: F401,F403
# The aliases `ExpressionLike` and `ExpressionFunction` too, for annotations that run.
from ._brevanquist._core import *  # noqa: F401,F403

__version__ = _brevanquist.__version__
__all__ = list(_brevanquist.__all__)
