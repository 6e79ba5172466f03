# The two set-up commands: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
# ccache, when present, keeps rebuilds of several checkouts cheap.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: deps configure program build run test format format-check fuzz package install clean

deps:
	@scripts/install-deps

# MAINTAINER="Name <address>" names who signs the Debian package.
configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) \
		$(if $(MAINTAINER),"-DTESSALINE_MAINTAINER=$(MAINTAINER)") >/dev/null

# The program, its manual and its manual page: what `make run`, `make install` and the package need.
program: configure
	@cmake --build $(BUILD) -j$(JOBS) --target tessaline manpage

# Everything, the tests and benchmarks too.
build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: program
	$(BUILD)/app/tessaline

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j$(JOBS)

# Rewrites every tracked C and C++ file in the house style; format-check only reports (CI runs it).
format: deps
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

format-check:
	@scripts/format-check

# libFuzzer on the file readers and the condition parser, with AddressSanitizer and UBSan:
# each target runs FUZZ_SECONDS; crashes are kept in $(FUZZ_BUILD)/artifacts/.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	@cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ $(LAUNCHER) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Debian package, build/tessaline_<version>_<arch>.deb.
package: program
	cd $(BUILD) && cpack -G DEB

# Installs into PREFIX (default /usr/local), the program stripped; DESTDIR stages it elsewhere.
PREFIX ?= /usr/local
install: program
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
