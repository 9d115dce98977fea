# Entry points: `make test` sets up, builds and runs every test;
# `make run` preflights the sample ad on the command line;
# `make run ARGS="..."` builds and runs the tessarin program with those arguments;
# `make desktop` opens the sample ad in the desktop program against a sample
# server on loopback (tools/run-desktop); `make desktop FILES="A.pdf ..."`
# opens those files instead.
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
# ccache hits across clones of the repository in other folders.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
FUZZ_SECONDS ?= 60

.PHONY: all setup configure build test run desktop fuzz bench clean format sanitize tsan tsan-inspector screens

all: build

setup:
	@bash scripts/setup

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# A failing test's output scrolls by among thousands of lines: after a
# failure the failed tests run once more, alone, so that their output closes
# the log. The target fails either way.
test: build
	cd $(BUILD) && { ctest --output-on-failure -j $(JOBS) --timeout 300 || \
	  { echo "== the failed tests once more, alone:"; \
	    ctest --rerun-failed --output-on-failure --timeout 300; exit 1; }; }

# `make run` builds quietly (a failed build shows its log) and then shows
# only the job's report, its exit code and, when it failed, its one failure
# line; the exit code is the printed one, make itself does not fail on it
# (tools/run-sample exits with it, for scripts).
run: configure
ifeq ($(strip $(ARGS)),)
	@cmake --build $(BUILD) -j $(JOBS) > $(BUILD)/run-build.log 2>&1 || \
	  { cat $(BUILD)/run-build.log; exit 1; }
	@sh tools/run-sample $(BUILD) || true
else
	cmake --build $(BUILD) -j $(JOBS)
	./$(BUILD)/source/program/tessarin $(ARGS)
endif

# `make desktop` builds what the desktop road needs quietly (a failed build
# shows its log; the job-list peer when the build has it), then runs it in
# the foreground; closing the program ends the sample servers too.
desktop: configure
	@targets="tessarin hg-peer samples hg_desktop_sample"; \
	  if grep -q '^build joblist-peer:' $(BUILD)/build.ninja; then targets="$$targets joblist-peer"; fi; \
	  cmake --build $(BUILD) -j $(JOBS) --target $$targets \
	  > $(BUILD)/desktop-build.log 2>&1 || { cat $(BUILD)/desktop-build.log; exit 1; }
	@sh tools/run-desktop $(BUILD) $(FILES)

# `make screens`: a PNG of each window scene in $(BUILD)/screens, shown on a
# virtual X display and checked (tools/tessarin-screens).
screens: configure
	cmake --build $(BUILD) -j $(JOBS) --target tessarin-screens
	sh tools/tessarin-screens $(BUILD)/screens $(BUILD)/tools/screens/tessarin-screens

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

# `make fuzz` ends with the fuzz build's self check: a fixture target with
# undefined behaviour must be stopped with its input kept.
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DTS_FUZZ=ON -DTS_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	FUZZ_BUILD=$(FUZZ_BUILD) tools/run-fuzzers --self-check
	@echo "fuzzers in $(FUZZ_BUILD)/fuzz; run e.g. tools/run-fuzzers $(FUZZ_SECONDS)"

sanitize: setup
	cmake -S . -B build-asan -G Ninja -DTS_SANITIZE=ON -DTS_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS) --timeout 600

# ThreadSanitizer over the engine's tests that run on several threads.
TSAN_TESTS ?= EngineThreadInit*:XmpCollectorThreads*
tsan: setup
	cmake -S . -B build-tsan -G Ninja -DTS_SANITIZE=thread -DTS_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target engine_tests
	TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/engine_tests --gtest_filter='$(TSAN_TESTS)'

# ThreadSanitizer over the inspector's render worker and its stress test,
# the preview's composer and the inspector view over the stand-in renderer
# (Qt's own calls left out: tools/sanitizers/tsan-qt.supp).
tsan-inspector: setup
	cmake -S . -B build-tsan -G Ninja -DTS_SANITIZE=thread -DTS_BENCH=OFF
	cmake --build build-tsan -j $(JOBS) --target inspector_tests
	cd build-tsan/tests && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tools/sanitizers/tsan-qt.supp" \
		./inspector_tests --gtest_filter='RenderWorker.*:Preview.*:InspectorView*'

format:
	@find libs source tests fuzz bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
