// The lint of the page's side of the bridge (bridge_page.js), run by the page's `npm run lint`. It names
// ESLint's own rules only: this folder has no packages of its own to take a shared set from.
export default [
  {
    files: ["bridge_page.js"],
    languageOptions: {
      ecmaVersion: 2017,
      sourceType: "script",
      globals: { setTimeout: "readonly" },
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "no-undef": "error",
      "no-unused-vars": "error",
      "no-redeclare": "error",
      "no-shadow": "error",
      "no-unreachable": "error",
      "no-dupe-keys": "error",
      "no-self-assign": "error",
      "no-cond-assign": "error",
      "no-constant-condition": "error",
      "no-empty": "error",
      "no-fallthrough": "error",
      "no-unsafe-finally": "error",
      "no-unsafe-negation": "error",
      "no-implicit-globals": "error",
      eqeqeq: "error",
      "use-isnan": "error",
      "valid-typeof": "error",
    },
  },
];
