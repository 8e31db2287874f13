// The AI providers the settings offer, with their default OpenAI-compatible base addresses, and
// the rule that keeps a provider key off unencrypted connections to other machines.
import { LOCAL_AI_BASE_URL } from "../store/appStore";

export interface ProviderEntry {
  id: string;
  label: string;
  baseUrl: string;
}

export const providerList: readonly ProviderEntry[] = [
  { id: "ollama", label: "Ollama (local)", baseUrl: LOCAL_AI_BASE_URL },
  { id: "openai", label: "OpenAI", baseUrl: "https://api.openai.com/v1" },
  { id: "groq", label: "Groq", baseUrl: "https://api.groq.com/openai/v1" },
  { id: "gemini", label: "Gemini", baseUrl: "https://generativelanguage.googleapis.com/v1beta/openai" },
  { id: "openrouter", label: "OpenRouter", baseUrl: "https://openrouter.ai/api/v1" },
  { id: "anthropic", label: "Anthropic", baseUrl: "https://api.anthropic.com/v1" },
];

/** Provider id to its default base address. */
export const providerBaseUrls: Readonly<Record<string, string>> = Object.fromEntries(providerList.map((p) => [p.id, p.baseUrl]));

const LOOPBACK = /^(localhost|127(?:\.\d{1,3}){3}|\[::1\])$/i;

/**
 * Null when a request with this key may go to this address; otherwise why not. A key is never
 * sent in the clear over the network: plain http is fine only for this machine.
 */
export function providerKeyRefusal(baseUrl: string, apiKey: string): string | null {
  if (apiKey.trim() === "") return null;
  let url: URL;
  try {
    url = new URL(baseUrl);
  } catch {
    return null; // the request itself fails with the web view's own message
  }
  if (url.protocol === "http:" && !LOOPBACK.test(url.hostname)) {
    return "Refusing to send your API key over unencrypted http to another machine. Use an https:// base URL.";
  }
  return null;
}
