import { expect, test } from "vitest";
import { deriveServerUrls } from "./serverUrls";

test.each([
  ["notes.maison.lan:8443", "https://notes.maison.lan:8443", "wss://notes.maison.lan:8443"],
  ["HTTP://192.168.1.20:1234", "http://192.168.1.20:1234", "ws://192.168.1.20:1234"],
  ["ws://nas.local", "http://nas.local", "ws://nas.local"],
  ["wss://notes.example.org", "https://notes.example.org", "wss://notes.example.org"],
  ["HtTpS://notes.example.org", "https://notes.example.org", "wss://notes.example.org"],
  ["  https://maison.example/tolvar/sync///  ", "https://maison.example/tolvar/sync", "wss://maison.example/tolvar/sync"],
  // Only a scheme followed by "://" counts; anything else is a host and gets TLS.
  ["http.maison.lan", "https://http.maison.lan", "wss://http.maison.lan"],
  ["ftp://maison.lan", "https://ftp://maison.lan", "wss://ftp://maison.lan"],
])("%j signs in at %s and replicates at %s", (typed, httpBase, wsUrl) => {
  expect(deriveServerUrls(typed)).toEqual({ httpBase, wsUrl });
});
