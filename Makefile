# The two commands of the README: `make run` and `make test`. Both install what is
# missing first, through scripts/bootstrap.sh.
PYTHON ?= /usr/bin/python3
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
export PYTHONDONTWRITEBYTECODE = 1

.PHONY: bootstrap build build-asan run test test-cpp test-python test-asan bench clean

bootstrap:
	@bash scripts/bootstrap.sh

build: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPython3_EXECUTABLE=$(PYTHON) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: bootstrap
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DEXPR_SANITIZE=ON -DEXPR_PYTHON=OFF -DEXPR_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_tests

run: build
	@PYTHONPATH=$(BUILD)/python $(PYTHON) scripts/examples.py

test-cpp: build
	@$(BUILD)/unit_tests --gtest_brief=1

test-python: build
	@PYTHONPATH=$(BUILD)/python $(PYTHON) -m pytest -q -p no:cacheprovider src

test-asan: build-asan
	@ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 $(ASAN_BUILD)/unit_tests --gtest_brief=1

test: test-cpp test-python test-asan

bench: build
	@PYTHONPATH=$(BUILD)/python $(PYTHON) bench/run.py

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
