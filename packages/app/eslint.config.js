// The page's lint: TypeScript-ESLint's recommended rules and React's rules of hooks, for the sources and
// the end-to-end suites. `npm run lint` (part of `make test`) fails on any warning.
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**", "test-results/**"] },
  {
    files: ["src/**/*.{ts,tsx}", "e2e/**/*.ts"],
    extends: [...tseslint.configs.recommended],
    plugins: { "react-hooks": reactHooks },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // A recursive structure (a radix tree's node is a map of nodes) can only be named by an interface.
      "@typescript-eslint/no-empty-object-type": ["error", { allowInterfaces: "with-single-extends" }],
      // The code's convention, which the compiler's unused checks follow too: a leading "_" names a value
      // kept on purpose (an unused parameter a signature requires, a key left out of a rest copy).
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrorsIgnorePattern: "^_", ignoreRestSiblings: true },
      ],
    },
  },
);
