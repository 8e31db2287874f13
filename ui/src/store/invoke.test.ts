import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, setInvokeBase } from "./invoke";

function answer(status: number, body: BodyInit, kind?: string): Response {
  const headers = new Headers();
  if (kind) headers.set("X-Torvane-Kind", kind);
  return new Response(body, { status, headers });
}

describe("invoke", () => {
  afterEach(() => setInvokeBase(null));

  it("posts the arguments as JSON text to the command's path and parses the answer", async () => {
    const fetchMock = vi.spyOn(globalThis, "fetch").mockResolvedValue(answer(200, '"[]"', "json"));
    setInvokeBase("http://127.0.0.1:9");
    await expect(invoke("get_pdfs")).resolves.toBe("[]");
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe("http://127.0.0.1:9/invoke/get_pdfs");
    expect(init?.body).toBe("{}");
  });

  it.each([
    ["null", "null", null],
    ["bool", "true", true],
    ["paths", '["/a.pdf"]', ["/a.pdf"]],
    ["text", '""', ""],
  ])("decodes a %s answer", async (kind, body, expected) => {
    vi.spyOn(globalThis, "fetch").mockResolvedValue(answer(200, body, kind));
    await expect(invoke("get_setting", { key: "k" })).resolves.toEqual(expected);
  });

  it("resolves raw bytes as an ArrayBuffer", async () => {
    vi.spyOn(globalThis, "fetch").mockResolvedValue(answer(200, new Uint8Array([1, 2, 3]), "bytes"));
    const buf = (await invoke("read_file", { path: "/x.pdf" })) as ArrayBuffer;
    expect(new Uint8Array(buf)).toEqual(new Uint8Array([1, 2, 3]));
  });

  it("rejects with the error text itself", async () => {
    vi.spyOn(globalThis, "fetch").mockResolvedValue(answer(400, '"Command nope not found"'));
    await expect(invoke("get_pdfs")).rejects.toBe("Command nope not found");
  });

  it("rejects with a string when the transport fails", async () => {
    vi.spyOn(globalThis, "fetch").mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(invoke("get_pdfs")).rejects.toBe("Failed to fetch");
  });
});
