import { describe, expect, it, vi } from "vitest";
import { providerBaseUrls, providerKeyRefusal } from "./providers";
import { relativeSyncTime } from "./relativeSyncTime";
import { testProviderConnection } from "./testConnection";

describe("relativeSyncTime", () => {
  const now = Date.parse("2025-03-10T12:00:00Z");
  const ago = (ms: number) => new Date(now - ms).toISOString().replace("Z", "+00:00");
  it.each([
    [30_000, "just now"],
    [5 * 60_000, "5 min ago"],
    [61 * 60_000, "1 hr ago"],
    [25 * 3600_000, "1 day ago"],
    [49 * 3600_000, "2 days ago"],
    [-3600_000, "just now"],
  ])("%d ms back reads %s", (ms, text) => {
    expect(relativeSyncTime(ago(ms), now)).toBe(text);
  });
  it("reads an unparsable time as just now", () => {
    expect(relativeSyncTime("yesterday-ish", now)).toBe("just now");
  });
});

describe("providerKeyRefusal", () => {
  it.each([
    ["http://localhost:11434/v1", "sk-1", false],
    ["http://127.0.0.1:9/v1", "sk-1", false],
    ["http://[::1]:9/v1", "sk-1", false],
    ["https://api.example.com/v1", "sk-1", false],
    ["http://192.168.1.20:11434/v1", "", false],
    ["http://192.168.1.20:11434/v1", "   ", false],
    ["http://192.168.1.20:11434/v1", "sk-1", true],
    ["http://localhost.evil.example/v1", "sk-1", true],
  ])("%s with key %j refused: %s", (url, key, refused) => {
    expect(providerKeyRefusal(url, key) !== null).toBe(refused);
  });
  it("every provider has a default address", () => {
    expect(Object.keys(providerBaseUrls)).toEqual(["ollama", "openai", "groq", "gemini", "openrouter", "anthropic"]);
    expect(providerBaseUrls.groq.endsWith("/openai/v1")).toBe(true);
  });
});

describe("testProviderConnection", () => {
  const ok = (content: unknown) => new Response(JSON.stringify({ choices: [{ message: { content } }] }), { status: 200 });

  it("posts the small request with the trimmed key, or the ollama placeholder for blanks", async () => {
    const fetchFn = vi.fn(async () => ok("OK"));
    await testProviderConnection({ baseUrl: "http://127.0.0.1:1/v1/", model: "m", apiKey: "   " }, fetchFn as never);
    const [url, init] = fetchFn.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("http://127.0.0.1:1/v1//chat/completions");
    expect((init.headers as Record<string, string>).Authorization).toBe("Bearer ollama");
    expect(JSON.parse(init.body as string)).toEqual({
      model: "m",
      messages: [
        { role: "system", content: "You are a helpful assistant." },
        { role: "user", content: 'Say "OK" and nothing else.' },
      ],
      stream: false,
      max_tokens: 10,
    });
  });

  it.each([
    [async () => new Response("bad key", { status: 401 }), "HTTP 401: bad key"],
    [async () => ok(""), "Empty response"],
    [async () => new Response(JSON.stringify({ choices: [] }), { status: 200 }), "Empty response"],
  ])("fails with the texts to show", async (impl, message) => {
    await expect(testProviderConnection({ baseUrl: "https://x.example/v1", model: "m", apiKey: "k" }, vi.fn(impl) as never)).rejects.toThrow(message);
  });

  it("never sends a key over plain http to another machine", async () => {
    const fetchFn = vi.fn(async () => ok("OK"));
    await expect(testProviderConnection({ baseUrl: "http://10.0.0.5/v1", model: "m", apiKey: "sk-secret" }, fetchFn as never)).rejects.toThrow(/unencrypted/);
    expect(fetchFn).not.toHaveBeenCalled();
  });
});
