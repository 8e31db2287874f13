// The page loads from the development server and its invoke reaches the command bridge.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, startDevserver } from "./support.mjs";

let server;
let browser;
let page;

before(async () => {
  server = await startDevserver();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.__torvaneTest !== undefined);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Calls the page's own invoke module, so the test exercises the code the interface uses.
async function pageInvoke(name, args) {
  return page.evaluate(
    async ([n, a]) => {
      const { invokeRaw } = window.__torvaneTest;
      try {
        const value = await invokeRaw(n, a);
        return { ok: true, value: value instanceof ArrayBuffer ? { bytes: value.byteLength } : value };
      } catch (e) {
        return { ok: false, error: e, type: typeof e };
      }
    },
    [name, args],
  );
}

test("the page is served with its title", async () => {
  assert.equal(await page.title(), "Torvane");
});

test("invoke round-trips a text answer", async () => {
  const r = await pageInvoke("get_app_data_dir", {});
  assert.equal(r.ok, true);
  assert.match(r.value, /com\.torvane\.app$/);
});

test("invoke rejects with the rejection text as a string", async () => {
  const missing = await pageInvoke("add_pdf", {});
  assert.deepEqual(missing, {
    ok: false,
    error: "invalid args `filepath` for command `add_pdf`: command add_pdf missing required key filepath",
    type: "string",
  });
  const unknown = await pageInvoke("get_pdf", {});
  assert.equal(unknown.error, "Command get_pdf not found");
});

test("requests without the token or from another origin are refused", async () => {
  const noToken = await fetch(`${server.origin}/invoke/get_pdfs`, { method: "POST", body: "{}" });
  assert.equal(noToken.status, 403);
  const foreign = await fetch(`${server.origin}/invoke/get_pdfs`, {
    method: "POST",
    body: "{}",
    headers: { "X-Torvane-Token": server.token, Origin: "http://evil.example" },
  });
  assert.equal(foreign.status, 403);
  const ok = await fetch(`${server.origin}/invoke/get_app_data_dir`, {
    method: "POST",
    body: "{}",
    headers: { "X-Torvane-Token": server.token },
  });
  assert.equal(ok.status, 200);
  assert.equal(ok.headers.get("X-Torvane-Kind"), "text");
});
