"""How a script finds the Python module ombrix, whose readers are the programs'
own: the environment list with each environment's lines and the names of its
results, a header with its markers, a stimulation log. A script reads no file
of a study by a rule of its own; it asks the module.

The module is the one this python3 imports (installed with the ombrix package,
or on PYTHONPATH), else the one built in build/release or build/test-python of
this checkout; without either, a script refuses with one line that says what
to build.
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
BUILDS = ("release", "test-python")


def _imported():
    """The module ombrix as this python3 finds it, or None when there is none: a module that is
    there but fails to import (a missing numpy, another interpreter's build) raises."""
    try:
        import ombrix
    except ModuleNotFoundError as error:
        if error.name != "ombrix":
            raise
        return None
    return ombrix


def load(program):
    """The module ombrix; a script without one ends with a line naming what to build, exit status 1."""
    try:
        found = _imported()
        for build in BUILDS:
            if found is not None:
                break
            folder = os.path.join(ROOT, "build", build, "python")
            if os.path.isdir(os.path.join(folder, "ombrix")):
                sys.path.append(folder)
                found = _imported()
    except ImportError as error:
        print(f"{program}: the Python module ombrix does not import: {error}", file=sys.stderr)
        sys.exit(1)
    if found is None:
        release = os.path.join(ROOT, "build", "release")
        print(f"{program}: no Python module ombrix: install the ombrix package, or build the module in this "
              f"checkout (cmake -S {ROOT} -B {release} -DCMAKE_BUILD_TYPE=Release -DOMBRIX_PYTHON=ON && "
              f"cmake --build {release} --target ombrix_python)", file=sys.stderr)
        sys.exit(1)
    return found
