# The two commands of the README, and the sanitizer runs.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
JOBS ?= $(shell nproc)

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
SANITIZE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORBITCLIP_SANITIZE=ON
TSAN_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORBITCLIP_TSAN=ON

.PHONY: all deps build test test-sanitize test-tsan run package skin lint format clean

all: build

deps:
	@./scripts/install-deps

# Configured once; afterwards the build itself notices changed CMake files.
$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

$(SANITIZE_DIR)/build.ninja:
	cmake -S . -B $(SANITIZE_DIR) $(SANITIZE_FLAGS)

$(TSAN_DIR)/build.ninja:
	cmake -S . -B $(TSAN_DIR) $(TSAN_FLAGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	./scripts/check-layout
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize: deps $(SANITIZE_DIR)/build.ninja
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

# Every test program under ThreadSanitizer; tests/tsan.supp names the races it leaves to
# third-party code. Qt is not built for ThreadSanitizer: its painting splits work over a thread
# pool whose futex locks the checker cannot see, so accesses made from inside such libraries are
# not checked (ignore_noninstrumented_modules); our code's accesses still are.
test-tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS)
	TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp:second_deadlock_stack=1:ignore_noninstrumented_modules=1 \
		ctest --test-dir $(TSAN_DIR) --output-on-failure -j $(JOBS)

# Only what ships: no test, fuzz target or benchmark.
run: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target programs
	@./scripts/run-main $(BUILD_DIR)

# The Debian package and Setup beside it in $(BUILD_DIR)/package, the folder that is handed out.
package: build
	cpack --config $(BUILD_DIR)/CPackConfig.cmake
	rm -rf $(BUILD_DIR)/package/_CPack_Packages

# Redraws the skin pictures; the PNGs in resources/skin are committed.
skin: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target skingen
	$(BUILD_DIR)/tools/skingen/skingen resources/skin

# clang-tidy with the project's .clang-tidy over every source of the build (not run by CI).
lint: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)
	./scripts/lint $(BUILD_DIR)

# clang-format with the project's .clang-format over every source of the tree.
format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR)
