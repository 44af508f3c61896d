# One-command set-up: `make run` and `make test` install what is missing,
# configure, build and then run the tool or every test. `make run` installs
# and builds only the two programs; `make test` installs and builds
# everything (tests, benchmarks, the browser tests' npm packages).
# No "Entering/Leaving directory" lines, here or in CMake's own makefiles.
MAKEFLAGS += --no-print-directory

BUILD_DIR ?= build
ASAN_DIR  ?= build-asan
TSAN_DIR  ?= build-tsan
JOBS      ?= $(shell nproc)
DIR       ?= examples/sample-documents
OUT       ?= $(BUILD_DIR)/sample-output
ARGS      ?=

.PHONY: all deps deps-test deps-package programs configure build run test test-windows test-asan test-tsan test-fast package package-test test-fresh-root windows windows-test fuzz clean

all: build

# What building and running the programs needs.
deps:
	@./scripts/install-deps.sh

# Everything the tests need as well.
deps-test:
	@./scripts/install-deps.sh --test

# What `make package` needs beyond the build.
deps-package:
	@./scripts/install-deps.sh --package

# A first configure from `make run` leaves out the tests and benchmarks
# (GoogleTest and the browser tests' tools are not installed then); `make
# build` turns them on when the cache has them off.
$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF

programs: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target varnel varnel-scan

configure: deps-test $(BUILD_DIR)/CMakeCache.txt
	@grep -q '^VARNEL_BUILD_TESTS:BOOL=ON' $(BUILD_DIR)/CMakeCache.txt && \
	  grep -q '^VARNEL_BUILD_BENCH:BOOL=ON' $(BUILD_DIR)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD_DIR) -DVARNEL_BUILD_TESTS=ON -DVARNEL_BUILD_BENCH=ON

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The window when there is a display, with DIR selected when DIR is given.
# Without a display, or with ARGS (options of varnel-scan), the job runs on
# the command line: DIR scanned, the outputs written into OUT unless ARGS
# names its own (-o, --output-dir) or asks for --inventory-only, which
# writes none (and none when OUT is empty).
WINDOW_FOLDER = $(if $(filter file,$(origin DIR)),,"$(DIR)")
OWN_OUTPUT    = $(filter -o -o% --output-dir --output-dir=% --inventory-only,$(ARGS))
SCAN_OUTPUT   = $(if $(OUT),$(if $(OWN_OUTPUT),,-o "$(OUT)"))
run: programs
	@if [ -z "$(strip $(ARGS))" ] && [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/src/varnel/varnel $(WINDOW_FOLDER); \
	else \
	  if [ -z "$(strip $(ARGS))" ]; then \
	    echo "没有图形显示：改为在命令行体检 $(DIR)$(if $(OUT),，结果写入 $(OUT))"; \
	  fi; \
	  $(BUILD_DIR)/src/varnel/varnel-scan $(SCAN_OUTPUT) $(ARGS) "$(DIR)"; \
	fi

# Every test, then every test again under AddressSanitizer + UBSan, then the
# tests that run code on several threads under ThreadSanitizer.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	$(MAKE) test-windows
	$(MAKE) test-asan
	$(MAKE) test-tsan

# The Windows branches of the sources, compiled syntax-only by MinGW-w64.
test-windows: deps-test
	BUILD_DIR=$(BUILD_DIR) ./scripts/check-windows.sh

# The Debian package (.deb under $(BUILD_DIR)/packages); Windows and macOS
# installers: packaging/README.md.
package: build deps-package
	cd $(BUILD_DIR) && cpack

# Installs the package into a clean root (or this machine), runs the
# installed programs and photographs the window; not part of `make test`.
package-test: package
	./scripts/package-test.sh $(BUILD_DIR)/packages

# `make test` and `make package` in a new minbase Debian root given only make
# and git, then the package installed into a second one and run; the roots'
# base is cached outside the work tree. Tests the last commit; not part of
# `make test` (it takes long: `make test` builds everything from nothing).
test-fresh-root:
	@./scripts/install-deps.sh --fresh-root
	./scripts/fresh-root-test.sh

# Varnel for Windows, cross-built with MinGW-w64 from Debian's source packages:
# build-windows/dist/Varnel-<version>-win64/, its .zip and the -setup.exe
# installer. Not part of `make test`: the first run builds the dependencies
# (cached outside the work tree), later runs only Varnel.
windows:
	./scripts/build-windows.sh

# Runs the Windows build under Wine: the command line against the Linux
# build's JSON, a folder of Windows' hard cases, the window, a drop and the
# installer.
windows-test: build
	./scripts/windows-test.sh

test-fast: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# Built with clang, so this run also keeps the project portable beyond GCC.
test-asan: deps-test
	cmake -S . -B $(ASAN_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON -DVARNEL_BUILD_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# Only the test programs that hold thread tests are built, and only the tests
# named for threads run (Concurrent..., Parallel..., ...Threads...), and the
# exports, which write their files side by side: the other tests gain
# nothing from the much slower instrumented build.
TSAN_TARGETS ?= test_text test_parsers test_scanner test_workbooks test_exporters
TSAN_TESTS   ?= Concurr|Parallel|Threads|ExportWorkbooks|ExportScanResult
test-tsan: deps-test
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_SANITIZE_THREAD=ON -DVARNEL_BUILD_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TARGETS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
		ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' --no-tests=error

# Runs every fuzz target for FUZZ_SECONDS (libFuzzer, clang, ASan + UBSan),
# each to its end even when another has found something, and lists every
# finding at the end (status 1 when there is one). New inputs go to
# $(FUZZ_DIR)/fuzz-corpus/<target>, findings to $(FUZZ_DIR)/fuzz-crashes/<target>;
# fuzz/README.md says how to reproduce, minimise and keep one.
FUZZ_DIR     ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_TARGETS ?= docx xlsx pptx pdf text zip xml sensitive scoring result compare
fuzz: deps-test
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_FUZZ=ON -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@failed=""; for t in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_DIR)/fuzz-corpus/$$t $(FUZZ_DIR)/fuzz-crashes/$$t; \
		case $$t in docx|xlsx|pptx|zip|xml) dict=-dict=fuzz/ooxml.dict ;; *) dict= ;; esac; \
		echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
		ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		$(FUZZ_DIR)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=20 -rss_limit_mb=2048 \
			-artifact_prefix=$(FUZZ_DIR)/fuzz-crashes/$$t/ $$dict \
			$(FUZZ_DIR)/fuzz-corpus/$$t fuzz/corpus/$$t fuzz/regressions/$$t || failed="$$failed $$t"; \
	done; \
	findings="$$(find $(FUZZ_DIR)/fuzz-crashes -type f | sort)"; \
	if [ -n "$$failed$$findings" ]; then \
		echo "== findings (targets that stopped:$${failed:- none})"; echo "$$findings"; exit 1; \
	fi; echo "== no findings"

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR) build-windows
