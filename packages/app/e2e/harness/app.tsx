// The whole page over the sources, with the store reachable from the test: e2e/app.e2e.ts.
import * as store from "../../src/store";
import "../../src/main";

(window as unknown as { harness: unknown }).harness = { store };
