# The two set-up commands of the README: `make demo` and `make test`.
# Each installs what is missing, configures and builds first.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build test demo sanitize tsan lua51 fuzz clean format api-docs

all: build

deps:
	./scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	./scripts/run-demo.sh $(BUILD)

# Regenerates the Lua API reference from the script registrations (docs/lua-api/intro holds
# each module's hand-written introduction).
api-docs: build
	$(BUILD)/bin/hearthkit api > docs/lua-api.md.tmp && mv docs/lua-api.md.tmp docs/lua-api.md

# Test programs only, under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(BUILD)-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHK_SANITIZE=address,undefined \
	      -DHK_BUILD_BENCH=OFF -DHK_BUILD_TOOLS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD)-asan -j $(JOBS) --target hk_tests
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS)

# The threaded test programs under ThreadSanitizer.
tsan: deps
	cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHK_SANITIZE=thread \
	      -DHK_BUILD_BENCH=OFF -DHK_BUILD_TOOLS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD)-tsan -j $(JOBS) --target hk_tests_threaded
	cd $(BUILD)-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L threaded

# The script host's test programs against PUC Lua 5.1 instead of LuaJIT.
lua51: deps
	cmake -S . -B $(BUILD)-lua51 -G Ninja -DHK_LUA=lua51 -DHK_BUILD_BENCH=OFF -DHK_BUILD_TOOLS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD)-lua51 -j $(JOBS) --target hk_tests_lua
	cd $(BUILD)-lua51 && ctest --output-on-failure -j $(JOBS) -L lua

# Every fuzz target for FUZZ_SECONDS, under AddressSanitizer and UndefinedBehaviorSanitizer.
FUZZ_SECONDS ?= 20
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DHK_SANITIZE=address,undefined -DHK_BUILD_FUZZ=ON -DHK_BUILD_TESTS=OFF -DHK_BUILD_BENCH=OFF \
	      -DHK_BUILD_TOOLS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target hk_fuzzers
	./scripts/run-fuzzers.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-lua51 $(BUILD)-fuzz

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i
