import { loadCore } from "./loadCore";

/**
 * Secrets kept by the desktop host in the operating system's credential store, by account name. Values
 * travel only between the page and the host: callers keep them in memory, never in local storage, and
 * never log them. Desktop only; a refusal rejects with the host's French text.
 */

/** The stored value, or null when the account holds none. */
export async function loadCredential(account: string): Promise<string | null> {
  const { invoke } = await loadCore();
  const value: unknown = await invoke("load_credential", { account });
  return typeof value === "string" ? value : null;
}

/** Stores the value; an empty value removes the account's entry. */
export async function storeCredential(account: string, value: string): Promise<void> {
  const { invoke } = await loadCore();
  await invoke("store_credential", { account, value });
}
