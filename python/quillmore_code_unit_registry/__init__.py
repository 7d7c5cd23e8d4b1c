"""Registry of the code units of a database migration project."""

from . import _native
from ._native import *  # noqa: F401,F403 -- every name of _native.__all__

__all__ = list(_native.__all__)
