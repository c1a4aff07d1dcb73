# Tolvar Notes — build and test entry points.
APP      := packages/app
BUILD    := build
NATIVE   := $(BUILD)/native
JOBS     ?= $(shell nproc)

# tools/install-deps.sh puts a newer Node there when the system's is too old for the page's toolchain.
export PATH := $(CURDIR)/tools/node/node_modules/.bin:$(PATH)

.PHONY: all deps npm front native-test build run test lint test-native test-unit test-e2e bench clean

all: build

deps:
	@tools/install-deps.sh

$(APP)/node_modules/.package-lock.json: $(APP)/package-lock.json
	cd $(APP) && npm ci --no-audit --no-fund
	@touch $@

npm: deps $(APP)/node_modules/.package-lock.json

front: npm
	cd $(APP) && npm run build

# Release build: the program users run.
build: front
	cmake -S apps/desktop/native -B $(NATIVE) -DCMAKE_BUILD_TYPE=Release -DTOLVAR_TEST_BUILD=OFF -DBUILD_TESTING=OFF
	cmake --build $(NATIVE) -j $(JOBS)
	cp $(NATIVE)/tolvar-notes $(BUILD)/tolvar-notes
	rm -rf $(BUILD)/web-extensions && cp -r $(NATIVE)/web-extensions $(BUILD)/web-extensions

run: build
	./$(BUILD)/tolvar-notes

# The test build lets WebKitWebDriver drive the window; release builds never allow automation.
NATIVE_TEST := $(BUILD)/native-test
export TOLVAR_BIN := $(abspath $(NATIVE_TEST))/tolvar-notes

native-test: front
	cmake -S apps/desktop/native -B $(NATIVE_TEST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TEST_BUILD=ON
	cmake --build $(NATIVE_TEST) -j $(JOBS)

test: native-test
	$(MAKE) lint test-native test-unit test-e2e

# ESLint over the page's sources and suites; any warning fails.
lint:
	cd $(APP) && npm run lint

test-native:
	cd $(NATIVE_TEST) && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j $(JOBS)

test-unit:
	cd $(APP) && npx vitest run

test-e2e:
	cd $(APP) && xvfb-run -a -s "-screen 0 1920x1080x24" npm run e2e

bench: build native-test
	bench/run-all.sh

clean:
	rm -rf $(BUILD) $(APP)/dist
