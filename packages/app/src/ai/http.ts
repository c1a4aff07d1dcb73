/** Small pieces shared by the page's direct calls to OpenAI-compatible servers. */

/**
 * The detail of a refused HTTP call: the `message` of the body's `error`, else (a JSON body without one)
 * its first 200 characters; a body that is not JSON, or cannot be read, gives none.
 */
export async function errorDetail(response: Response): Promise<string> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return "";
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return "";
  }
  const error = parsed && typeof parsed === "object" ? (parsed as { error?: unknown }).error : undefined;
  const message = error && typeof error === "object" ? (error as { message?: unknown }).message : undefined;
  if (typeof message === "string" && message !== "") return message;
  return text.slice(0, 200);
}

/** A base address as configured, without its surrounding spaces or trailing slashes. */
export function apiBase(baseUrl: unknown): string {
  return String(baseUrl ?? "").trim().replace(/\/+$/, "");
}

/** "Bearer" authorisation for a key that is not blank; none otherwise. */
export function bearer(apiKey: unknown): Record<string, string> {
  const key = String(apiKey ?? "").trim();
  return key ? { Authorization: `Bearer ${key}` } : {};
}
