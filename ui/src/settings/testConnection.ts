// One small chat request to the provider the user is configuring, to show whether it answers.
import { providerKeyRefusal } from "./providers";

export interface ProviderDraft {
  baseUrl: string;
  model: string;
  apiKey: string;
}

/** Resolves when the provider answered with text; rejects with a message to show otherwise. */
export async function testProviderConnection(draft: ProviderDraft, fetchFn: typeof fetch = fetch): Promise<void> {
  const refusal = providerKeyRefusal(draft.baseUrl, draft.apiKey);
  if (refusal) throw new Error(refusal);
  const credential = draft.apiKey.trim() || "ollama";
  const res = await fetchFn(`${draft.baseUrl}/chat/completions`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${credential}` },
    body: JSON.stringify({
      model: draft.model,
      messages: [
        { role: "system", content: "You are a helpful assistant." },
        { role: "user", content: 'Say "OK" and nothing else.' },
      ],
      stream: false,
      max_tokens: 10,
    }),
  });
  if (!res.ok) {
    let text: string;
    try {
      text = await res.text();
    } catch {
      text = res.statusText;
    }
    throw new Error(`HTTP ${res.status}: ${text}`);
  }
  const body = (await res.json()) as { choices?: { message?: { content?: unknown } }[] };
  const content = body?.choices?.[0]?.message?.content;
  if (typeof content !== "string" || content === "") throw new Error("Empty response");
}
