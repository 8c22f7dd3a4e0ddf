"""pip's build of the package (pyproject.toml names this module as its backend).

Written with the standard library alone, so that `pip install .` needs nothing
from the network: pip's isolated build environment is empty. The extension
module `_expression` is the one CMake builds (as `make build` does), in a folder
of the interpreter running pip, `build-pip-<interpreter>/`; the wheel holds it
beside the packages of python/.
"""
import base64
import hashlib
import io
import os
import re
import subprocess
import sys
import sysconfig
import tarfile
import time
import tomllib
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
# At the depth of build/, so that a compiler cache shared with `make build`
# (CCACHE_BASEDIR) sees the same relative paths and hands back its objects.
BUILD = ROOT / f"build-pip-{sys.implementation.cache_tag}"
# Neither the tests' nor the benchmarks' libraries are needed for the module.
CMAKE_OPTIONS = ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DEXPR_TESTS=OFF", "-DEXPR_BENCH=OFF",
                 "-DEXPR_MORE_INTERPRETERS=OFF"]
# What no build reads: anywhere, Python's caches; at the top, a build's folders
# (build/, build-*/) and a checkout's own files.
NOT_SOURCES = re.compile(r"__pycache__|\.pytest_cache|.*\.pyc")
NOT_SOURCES_AT_TOP = re.compile(r"build.*|\.git.*")
# A fixed time for every archived file, so that one tree gives one archive.
EPOCH = int(os.environ.get("SOURCE_DATE_EPOCH", 315532800))  # 1980-01-01, the earliest a zip holds


def _project():
    with open(ROOT / "pyproject.toml", "rb") as f:
        return tomllib.load(f)["project"]


def _version():
    """The version of CMakeLists.txt's project(), the one place it is set."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(expression_engine VERSION ([0-9.]+)", text).group(1)


def _name():
    """The project's name as file names spell it (PEP 427)."""
    return re.sub(r"[-_.]+", "_", _project()["name"]).lower()


def _tag():
    """The interpreter's own tag, such as cp312-cp312-linux_x86_64: the module
    is built for this interpreter's ABI and this machine."""
    if sys.implementation.name != "cpython":
        raise RuntimeError(f"the module is built for CPython, not {sys.implementation.name}")
    version = "cp%d%d" % sys.version_info[:2]
    # SOABI names the ABI, a free-threaded build's too (cpython-313t-...).
    abi = "cp" + sysconfig.get_config_var("SOABI").split("-")[1]
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return f"{version}-{abi}-{platform}"


def _metadata():
    project = _project()
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {_version()}",
        f"Summary: {project['description']}",
        f"Requires-Python: {project['requires-python']}",
        *(f"Requires-Dist: {d}" for d in project.get("dependencies", [])),
        "Description-Content-Type: text/markdown",
    ]
    readme = (ROOT / project["readme"]).read_text(encoding="utf-8")
    return "\n".join(lines) + "\n\n" + readme


def _dist_info():
    return f"{_name()}-{_version()}.dist-info"


def _dist_info_files():
    wheel = ["Wheel-Version: 1.0", "Generator: scripts/build_backend.py", "Root-Is-Purelib: false", f"Tag: {_tag()}"]
    return {"METADATA": _metadata(), "WHEEL": "\n".join(wheel) + "\n"}


def _jobs():
    return os.environ.get("JOBS") or os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)


def _build_module():
    """The CMake build of the module for this interpreter; answers the module's path."""
    # The interpreter itself, not a virtual environment's link to it: a folder
    # outlives the environment that first built in it.
    python = os.path.realpath(getattr(sys, "_base_executable", None) or sys.executable)
    cache = BUILD / "CMakeCache.txt"
    cached = re.search(r"^Python3_EXECUTABLE:\w*=(.*)$", cache.read_text(), re.M) if cache.exists() else None
    # CMake keeps the interpreter it first found in a folder (two of one version share its name).
    fresh = ["--fresh"] if cached and cached.group(1) != python else []
    jobs = _jobs()
    subprocess.run(["cmake", *fresh, "-S", str(ROOT), "-B", str(BUILD), *CMAKE_OPTIONS,
                    f"-DPython3_EXECUTABLE={python}", f"-DEXPR_LTO_JOBS={jobs}"],
                   check=True, stdout=sys.stderr)
    # The package beside the module too: the folder serves as `make build`'s does.
    subprocess.run(["cmake", "--build", str(BUILD), "-j", jobs, "--target", "expression", "python_package"],
                   check=True, stdout=sys.stderr)
    return BUILD / "python" / ("_expression" + sysconfig.get_config_var("EXT_SUFFIX"))


def _sources(folder):
    """Every file under folder that a build reads, as (path, name relative to ROOT)."""
    for top, folders, files in os.walk(folder):
        skip = (lambda name: NOT_SOURCES.fullmatch(name) or NOT_SOURCES_AT_TOP.fullmatch(name)) \
            if Path(top) == ROOT else NOT_SOURCES.fullmatch
        folders[:] = sorted(name for name in folders if not skip(name))
        for name in sorted(files):
            if not skip(name):
                path = Path(top, name)
                yield path, path.relative_to(ROOT).as_posix()


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _write_wheel(wheel_directory, members):
    """members: (name in the wheel, bytes, executable); RECORD is added last."""
    dist_info = _dist_info()
    filename = f"{_name()}-{_version()}-{_tag()}.whl"
    record = [_record_line(name, data) for name, data, _ in members] + [f"{dist_info}/RECORD,,"]
    members = [*members, (f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode(), False)]
    with zipfile.ZipFile(Path(wheel_directory) / filename, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data, executable in members:
            info = zipfile.ZipInfo(name, time.gmtime(EPOCH)[:6])
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    return filename


# The hooks pip calls (PEP 517).

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    folder = Path(metadata_directory) / _dist_info()
    folder.mkdir(parents=True, exist_ok=True)
    for name, text in _dist_info_files().items():
        (folder / name).write_text(text, encoding="utf-8")
    return folder.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    module = _build_module()
    members = [(module.name, module.read_bytes(), True)]
    # The packages at the top of the wheel, as python/ holds them.
    members += [(Path(name).relative_to("python").as_posix(), path.read_bytes(), False)
                for path, name in _sources(ROOT / "python")]
    members += [(f"{_dist_info()}/{name}", text.encode(), False) for name, text in _dist_info_files().items()]
    return _write_wheel(wheel_directory, members)


def build_sdist(sdist_directory, config_settings=None):
    """The sources a build reads, under <name>-<version>/ with PKG-INFO."""
    top = f"{_name()}-{_version()}"
    filename = f"{top}.tar.gz"
    files = [(path, name) for path, name in _sources(ROOT) if name != "PKG-INFO"]

    def info(name, size, mode):
        member = tarfile.TarInfo(f"{top}/{name}")
        member.size, member.mode, member.mtime = size, mode, EPOCH
        return member

    with tarfile.open(Path(sdist_directory) / filename, "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        metadata = _metadata().encode()
        sdist.addfile(info("PKG-INFO", len(metadata), 0o644), io.BytesIO(metadata))
        for path, name in files:
            data = path.read_bytes()
            sdist.addfile(info(name, len(data), 0o755 if os.access(path, os.X_OK) else 0o644), io.BytesIO(data))
    return filename
