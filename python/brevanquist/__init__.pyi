# Generated from the module's API description by scripts/generate_stubs.py: do not edit.
"""
    The Brevanquist library. See [official documentation](https://brevanquist.readthedocs.io/en/stable/) for details.
    """

from brevanquist._brevanquist import *
from brevanquist._brevanquist._core import *
from brevanquist._brevanquist import __version__ as __version__
