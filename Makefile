# The two commands of the README: `make run` and `make test`. Both install what is
# missing first, through scripts/bootstrap.sh.
PYTHON ?= /usr/bin/python3
# Each interpreter builds in its own folders: CMake keeps the interpreter it
# first found in a folder's cache, and fails to find another one's headers
# there. Debian's /usr/bin/python3 builds in build/, any other in
# build-<major.minor>/ (build-3.13/). The interpreter names itself, so a pyenv
# shim, a ~ or a glob in PYTHON= come to the executable they stand for.
PYTHON_FACTS := $(shell $(PYTHON) -c 'import os, sys; debian = os.path.realpath(sys.executable) == os.path.realpath("/usr/bin/python3") and sys.prefix == sys.base_prefix; print(sys.executable, "" if debian else "-%d.%d" % sys.version_info[:2])' 2>/dev/null)
ifneq ($(PYTHON_FACTS),)
override PYTHON := $(word 1,$(PYTHON_FACTS))
PYTHON_SUFFIX := $(word 2,$(PYTHON_FACTS))
else
PYTHON_SUFFIX := -$(notdir $(PYTHON))
endif
BUILD ?= build$(PYTHON_SUFFIX)
ASAN_BUILD ?= build-asan$(PYTHON_SUFFIX)
VENV ?= build-venv$(PYTHON_SUFFIX)
# JOBS bounds the processes of a build (compiling and the link-time
# optimisation's), of a Python suite (pytest-xdist's workers) and of pip's
# build; `make test` shares it between its two chains.
JOBS ?= $(shell nproc)
export PYTHONDONTWRITEBYTECODE = 1
# Builds share compiled objects through ccache (the release, pip and
# further-interpreter builds compile the same core with the same flags).
export CMAKE_CXX_COMPILER_LAUNCHER ?= $(shell command -v ccache >/dev/null && echo ccache)
export CCACHE_BASEDIR ?= $(CURDIR)

# `cmake -S . -B <folder>`, afresh when the folder was configured for another
# interpreter (BUILD= given, or two interpreters of one version).
configure = cmake $(if $(filter-out $(PYTHON),$(shell sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' $(1)/CMakeCache.txt 2>/dev/null)),--fresh) -S . -B $(1)

# The release build's configuration: `make build`'s, and the one checked
# without the tests' libraries.
BUILD_OPTIONS = -G Ninja -DCMAKE_BUILD_TYPE=Release -DPython3_EXECUTABLE=$(PYTHON) -DEXPR_LTO_JOBS=$(JOBS)

# A Python suite runs on JOBS processes where the interpreter has pytest-xdist
# (the bootstrap installs it for Debian's); pytest's closing line is unchanged.
PYTEST = -m pytest -q -p no:cacheprovider $(shell $(PYTHON) -c 'import xdist' 2>/dev/null && echo --numprocesses=$(JOBS))

.PHONY: format-check bootstrap build build-asan build-asan-python run test test-release-stages test-sanitizer-stages test-cpp test-python test-numpy-baseline test-interpreters test-install test-asan test-asan-python bench clean

bootstrap:
	@bash scripts/bootstrap.sh

# The module and its package only: the test and benchmark binaries are built by
# the targets that run them.
build: bootstrap
	@$(call configure,$(BUILD)) $(BUILD_OPTIONS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The unit tests and the module under the sanitizers share one folder, so the
# core is compiled once for both (ccache cannot share it between two folders:
# with -g the folder is part of what it hashes).
build-asan: bootstrap
	@$(call configure,$(ASAN_BUILD)) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEXPR_SANITIZE=ON -DEXPR_PYTHON=ON -DEXPR_BENCH=OFF -DPython3_EXECUTABLE=$(PYTHON) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_tests

# The module itself under the sanitizers, loaded into Debian's (uninstrumented)
# Python by preloading the sanitizer runtimes.
build-asan-python: build-asan
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target expression python_package

run: build
	@PYTHONPATH=$(BUILD)/python $(PYTHON) scripts/examples.py

test-cpp: build
	@cmake --build $(BUILD) -j $(JOBS) --target unit_tests
	@$(BUILD)/unit_tests --gtest_brief=1

test-python: build
	@PYTHONPATH=$(BUILD)/python $(PYTHON) $(PYTEST) src

# numpy picks its float loops by processor (its own vector loops where there is
# AVX-512, the C library's elsewhere), and the suites that take numpy as their
# oracle must hold whichever it picks: they run once more with numpy held to its
# baseline loops, every feature it may dispatch to and the machine has turned
# off (NPY_DISABLE_CPU_FEATURES refuses a feature the machine lacks). On a
# machine without AVX-512 both runs take the C library's loops.
NUMERIC_ORACLES := src/functions/math src/functions/numpy src/operators src/functions/framework/test_float_vectorize.py src/functions/test_package_registry.py
test-numpy-baseline: build
	@features=$$($(PYTHON) -c 'from numpy.core._multiarray_umath import __cpu_dispatch__ as d, __cpu_features__ as f; print(" ".join(x for x in d if f.get(x)))'); \
	  echo "numpy held to its baseline loops: $$features turned off"; \
	  NPY_DISABLE_CPU_FEATURES="$$features" PYTHONPATH=$(BUILD)/python $(PYTHON) $(PYTEST) $(NUMERIC_ORACLES)

# pip's way in (scripts/pip_round_trip.sh: `pip install --no-index .` into a
# fresh virtual environment, build isolation on, then `pip uninstall`) for each
# further interpreter on the machine (cmake/interpreters.cmake), each running
# the suite that needs no numpy against its installed copy: those interpreters
# have no packages, and their environments hold nothing but pip. Each also
# takes the README's routes for another interpreter: `make build PYTHON=`
# names a folder of its own (checked without building), and a .pth file in a
# virtual environment of that interpreter puts a build (pip's) on its path.
# (make through a variable of its own: named as $(MAKE), the line would run under `make -n` too.)
DRY_MAKE := $(MAKE)
test-interpreters: build
	@test -s $(BUILD)/interpreters.txt || echo "no further interpreters"
	@while read -r python folder; do \
	  echo "$$python"; version=$$($$python -c 'import sys; print("%d.%d" % sys.version_info[:2])'); \
	  venv=$(BUILD)/venv-$$version; rm -rf $$venv && $$python -m venv $$venv || exit 1; \
	  JOBS=$(JOBS) scripts/pip_round_trip.sh $$venv src/binding/test_without_numpy.py || exit 1; \
	  $(DRY_MAKE) -s -n build PYTHON=$$python | grep -q -- "-B build-$$version " || { echo "make build PYTHON=$$python does not build in build-$$version/"; exit 1; }; \
	  build=$$(env -u PYTHONPATH $$venv/bin/python -c 'import sys; print("build-pip-" + sys.implementation.cache_tag)'); \
	  echo "$(CURDIR)/$$build/python" > "$$($$venv/bin/python -c 'import sysconfig; print(sysconfig.get_path("purelib"))')/expression.pth"; \
	  env -u PYTHONPATH $$venv/bin/python -c "import expression; print('on the path through a .pth file:', expression.__file__)" || exit 1; \
	done < $(BUILD)/interpreters.txt

# pip's way in for Debian's Python (scripts/pip_round_trip.sh), in a fresh
# virtual environment that sees its system packages: the Python suite against
# the installed copy. And the release build configures on a machine without
# the tests' libraries (GoogleTest, Google Benchmark), here hidden from CMake.
test-install: bootstrap
	@folder=$(BUILD)/without-test-libraries; \
	  cmake --fresh -S . -B $$folder $(BUILD_OPTIONS) -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE >/dev/null \
	  && ninja -C $$folder -t targets all | grep -q '^expression:' && ! ninja -C $$folder -t targets all | grep -q '^unit_tests:' \
	  || { echo "the release build does not configure without GoogleTest and Google Benchmark"; exit 1; }
	@rm -rf $(VENV) && $(PYTHON) -m venv --system-site-packages $(VENV)
	@JOBS=$(JOBS) scripts/pip_round_trip.sh $(VENV) $(PYTEST) src

test-asan: build-asan
	@ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 $(ASAN_BUILD)/unit_tests --gtest_brief=1

# EXPR_SANITIZED: the suites' oracle sweeps run a sample here (src/testing/sweeps.py).
test-asan-python: build-asan-python
	@ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libubsan.so)" \
	  EXPR_SANITIZED=1 PYTHONPATH=$(ASAN_BUILD)/python $(PYTHON) $(PYTEST) src

# Every C++ file keeps the one style of .clang-format, and each floor of src/
# includes only the floors below it (FLOORS, lowest first). The Python passes
# pyflakes (scripts/python_check.py, under Debian's Python, which has it).
FLOORS := core operators platform functions engine binding
# What builds a text column by hand, and the files above core/ that may: the
# binding's readers of the caller's columns, and the built-ins that only move
# texts, keeping the views of those they were given.
HAND_BUILT_TEXTS := TextColumnBuilder<|TextColumn::from_(shared_)?latin1\(|with_latin1_views\(|with_wide\(|set_view\(|\<TextColumn [a-z_]+\([a-z_]
TEXT_MOVERS := src/binding/columns/(read_texts|convert_numpy)\.cpp|src/platform/helpers/(sort|take)\.cpp|$\
  src/functions/list/(editing|group_by|shifting|slicing|truth)\.cpp|$\
  src/functions/(miscellaneous/single|string/text_cast)\.cpp
# What reads a column's storage forms around ColumnReader (core/column_reader.hpp):
# an object column's packed forms, a caller's narrower numbers. Besides the files
# that hold them (core/object_columns.*, core/array.*), only the built-ins that
# move an object column's elements keeping its packed form (PACKED_MOVERS) reach them.
PACKED_FORMS := \<(nan_floats|host_floats|host_ints|host_texts|texts_among_floats|floats_among_texts|date_ordinals|narrow_block)\(\)|objects\.none_mask\(\)
PACKED_MOVERS := src/platform/helpers/take\.cpp|src/functions/list/(editing|slicing)\.cpp|src/functions/miscellaneous/single\.cpp

format-check: bootstrap
	@find src bench -name '*.cpp' -o -name '*.hpp' | sort | xargs clang-format --dry-run --Werror
	@/usr/bin/python3 scripts/python_check.py
	@$(PYTHON) scripts/unused_includes.py || { echo "includes above that nothing uses"; exit 1; }
	@set -- $(FLOORS); while [ $$# -gt 1 ]; do \
	  floor=$$1; shift; above=$$(echo $$* | tr ' ' '|'); \
	  if grep -rnE "#include \"($$above)/" src/$$floor; then echo "src/$$floor includes a floor above it"; exit 1; fi; \
	done
	@for dir in src/functions/*/; do module=$$(basename $$dir); [ $$module != framework ] || continue; \
	  if grep -rn "#include \"functions/$$module/" src bench | grep -v "^src/functions/$$module/" \
	      | grep -vF "#include \"functions/$$module/$$module.hpp\""; then \
	    echo "only functions/$$module/$$module.hpp may be included from outside functions/$$module/"; exit 1; fi; \
	done
	@# The element-wise framework's internals stay its own: a built-in reaches it through vectorized and column_path.
	@if grep -rnE "(fn::detail::|\<detail::)" src bench --include='*.cpp' --include='*.hpp' \
	    | grep -E "^src/functions/|fn::detail::" \
	    | grep -vE "^src/functions/framework/(declare|element_wise|vectorize|answer_columns)(_test)?\.(cpp|hpp):"; then \
	  echo "only the element-wise framework (functions/framework/: declare, element_wise, vectorize, answer_columns) may use its detail::"; exit 1; fi
	@# A built-in is its declaration: no copy of its Function around it, no impl put in after it is made.
	@if grep -rnE "make_shared<(const )?Function>\(\*|->impl = " src bench --include='*.cpp' --include='*.hpp' \
	    | grep -vE "^src/functions/framework/(declare|element_wise|vectorize|answer_columns)(_test)?\.(cpp|hpp):"; then \
	  echo "a built-in's Function is copied or its impl replaced above: give vectorized a column_path instead"; exit 1; fi
	@# A column of text answers has one writer, TextAnswers (core/text/text_answers.hpp): no text column built by hand
	@# above core/ but by the readers of the caller's columns and the built-ins that only move texts (TEXT_MOVERS).
	@if grep -rnE "$(HAND_BUILT_TEXTS)" src bench --include='*.cpp' --include='*.hpp' \
	    | grep -vE "^src/core/|_(test|bench)\.cpp:" | grep -vE "^($(TEXT_MOVERS)):"; then \
	  echo "a text column is built by hand above: write its texts through TextAnswers (core/text/text_answers.hpp)"; exit 1; fi
	@# One way to read a column, ColumnReader (core/column_reader.hpp): no packed form read around it outside the
	@# files that hold the forms and the built-ins that move an object column's elements keeping its form (PACKED_MOVERS).
	@if grep -rnE "$(PACKED_FORMS)" src bench --include='*.cpp' --include='*.hpp' \
	    | grep -vE "^src/core/(column_reader\.hpp|object_columns\.(hpp|cpp)|array\.(hpp|cpp)):|_(test|bench)\.cpp:" \
	    | grep -vE "^($(PACKED_MOVERS)):"; then \
	  echo "a column's storage form is read around ColumnReader here: read it through core/column_reader.hpp (or list the file in PACKED_MOVERS if it only moves the form)"; exit 1; fi

# The release stages and the sanitizer stages run side by side, each chain in
# its own order: the moments one chain leaves cores idle (a link's serial part,
# a suite's last long tests) go to the other. The chains share JOBS (the
# release one takes the larger half; JOBS=1 runs them one after the other).
# Each stage's output comes whole when it ends; scripts/stages.sh says when a
# stage starts and ends, and every minute which are running.
test: format-check
	@if [ $(JOBS) -gt 1 ]; then chains=2; release=$$(( ($(JOBS) + 1) / 2 )); sanitizer=$$(( $(JOBS) / 2 )); \
	  else chains=1; release=1; sanitizer=1; fi; \
	  scripts/stages.sh watch $(MAKE) --no-print-directory -j $$chains test-release-stages test-sanitizer-stages \
	    RELEASE_JOBS=$$release SANITIZER_JOBS=$$sanitizer

RELEASE_JOBS ?= $(JOBS)
SANITIZER_JOBS ?= $(JOBS)
stage = +@scripts/stages.sh run $(1) $(MAKE) --no-print-directory $(1) JOBS=$(2)

test-release-stages:
	$(call stage,test-cpp,$(RELEASE_JOBS))
	$(call stage,test-python,$(RELEASE_JOBS))
	$(call stage,test-numpy-baseline,$(RELEASE_JOBS))
	$(call stage,test-interpreters,$(RELEASE_JOBS))
	$(call stage,test-install,$(RELEASE_JOBS))

test-sanitizer-stages:
	$(call stage,test-asan,$(SANITIZER_JOBS))
	$(call stage,test-asan-python,$(SANITIZER_JOBS))

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target core_bench
	@PYTHONPATH=$(BUILD)/python $(PYTHON) bench/run.py
	@PYTHONPATH=$(BUILD)/python $(PYTHON) bench/memory.py
	@PYTHONPATH=$(BUILD)/python $(PYTHON) bench/sigint_latency.py

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(VENV) build-pip-*
