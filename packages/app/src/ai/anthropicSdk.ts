/**
 * The Anthropic client library, loaded with the first Anthropic request so that the page's start-up does
 * not carry it. Its error classes can only be met once it is loaded, which is what the error mapping
 * relies on.
 */
type Sdk = typeof import("@anthropic-ai/sdk");

let loaded: Sdk | null = null;
let loading: Promise<Sdk> | null = null;

export function loadAnthropicSdk(): Promise<Sdk> {
  loading ??= import("@anthropic-ai/sdk").then((sdk) => (loaded = sdk));
  return loading;
}

export function loadedAnthropicSdk(): Sdk | null {
  return loaded;
}
