# Tolvar Notes — build and test entry points.
APP      := packages/app
BUILD    := build
NATIVE   := $(BUILD)/native
JOBS     ?= $(shell nproc)

# tools/install-deps.sh puts a newer Node there when the system's is too old for the page's toolchain.
export PATH := $(CURDIR)/tools/node/node_modules/.bin:$(PATH)

.PHONY: all deps test-deps npm front native-test build run test lint test-native test-unit test-e2e bench clean

all: build

# Building and running needs a fraction of what the suites need (a browser, a web driver, an X server).
deps:
	@tools/install-deps.sh run

test-deps:
	@tools/install-deps.sh test

$(APP)/node_modules/.package-lock.json: $(APP)/package-lock.json
	cd $(APP) && npm ci --no-audit --no-fund
	@touch $@

npm: deps $(APP)/node_modules/.package-lock.json

# The page is built again only when one of its sources changed: a fresh page would also make the host
# embed its assets again.
FRONT_SOURCES := $(shell find $(APP)/src $(APP)/public $(APP)/index.html $(APP)/vite.config.ts \
                   $(APP)/tsconfig.json $(APP)/package-lock.json -type f 2>/dev/null)
FRONT_STAMP   := $(BUILD)/front.stamp

$(FRONT_STAMP): $(FRONT_SOURCES) | npm
	cd $(APP) && npm run build
	@mkdir -p $(BUILD) && touch $@

front: npm $(FRONT_STAMP)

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

native-test: test-deps front
	cmake -S apps/desktop/native -B $(NATIVE_TEST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TEST_BUILD=ON
	cmake --build $(NATIVE_TEST) -j $(JOBS)

test: native-test
	$(MAKE) lint test-native test-unit test-e2e

# ESLint over the page's sources and suites; any warning fails.
lint:
	cd $(APP) && npm run lint

test-native:
	cd $(NATIVE_TEST) && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j $(JOBS)

# One file: make test-unit FILES=src/mirror/plan.test.ts (paths under packages/app).
test-unit:
	cd $(APP) && npx vitest run $(FILES)

test-e2e:
	cd $(APP) && xvfb-run -a -s "-screen 0 1920x1080x24" npm run e2e -- $(FILES)

bench: build native-test
	bench/run-all.sh

clean:
	rm -rf $(BUILD) $(APP)/dist
