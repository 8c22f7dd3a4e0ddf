"""`pip install .`: the extension module `_expression` is the one CMake builds (as `make build`
does, in a build folder of the interpreter running pip), installed beside the
packages `expression` and `tolvara` of python/."""
import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
# One folder per interpreter, beside build/ (at its depth, so a compiler cache
# shared with `make build` finds the same relative paths).
BUILD = ROOT / f"build-pip-{sys.implementation.cache_tag}"


def version():
    """The version of CMakeLists.txt's project(), the one place it is set."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(expression_engine VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        jobs = os.environ.get("JOBS") or str(os.cpu_count() or 1)
        subprocess.run(
            ["cmake", "-S", str(ROOT), "-B", str(BUILD), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
             f"-DPython3_EXECUTABLE={sys.executable}", "-DEXPR_BENCH=OFF", "-DEXPR_MORE_INTERPRETERS=OFF"],
            check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(BUILD), "-j", jobs, "--target", "expression"], check=True)
        built = BUILD / "python" / ("_expression" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


# setuptools' own files go to the build folder too, not into the source tree.
(BUILD / "setuptools").mkdir(parents=True, exist_ok=True)
setup(
    version=version(),
    ext_modules=[Extension("_expression", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(BUILD / "setuptools")}, "egg_info": {"egg_base": str(BUILD / "setuptools")}},
)
