import { expect, test } from "vitest";
import { forEachToken, tokenize } from "./searchTokens";

test.each([
  ["", [""]],
  ["mot", ["mot"]],
  ["`code` fin.", ["", "code", "fin", ""]],
  ["```mermaid\ngraph", ["", "mermaid", "graph"]],
  ["a==b~~c^d|e+f<g>h", ["a", "b", "c", "d", "e", "f", "g", "h"]],
  ["  élan, «vif»  ", ["", "élan", "vif", ""]],
])("tokens of %j, given one at a time or as an array", (text, tokens) => {
  const seen: string[] = [];
  forEachToken(text, (token) => seen.push(token));
  expect(tokenize(text)).toEqual(tokens);
  expect(seen).toEqual(tokens);
});
