// The engine's shell has no TextEncoder: the search index packs texts as UTF-8 through one.
const scope = globalThis as { TextEncoder?: unknown; TextDecoder?: unknown };
if (!scope.TextEncoder) {
  scope.TextEncoder = class {
    encode(text: string): Uint8Array {
      const bytes = unescape(encodeURIComponent(text));
      const out = new Uint8Array(bytes.length);
      for (let i = 0; i < bytes.length; i++) out[i] = bytes.charCodeAt(i);
      return out;
    }
  };
  scope.TextDecoder = class {
    decode(bytes: Uint8Array): string {
      let text = "";
      for (let i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
      return decodeURIComponent(escape(text));
    }
  };
}
