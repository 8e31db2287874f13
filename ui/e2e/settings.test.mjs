// The settings screen against the development server: Save writes the seven settings, and Test
// connection talks to a loopback stand-in of an OpenAI-compatible provider.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { after, before, test } from "node:test";
import { launchBrowser, startDevserver } from "./support.mjs";

let server;
let browser;
let page;
let provider;
let providerBase;
const providerRequests = [];
const setCalls = [];

function startProvider() {
  return new Promise((resolve) => {
    const srv = createServer((req, res) => {
      let body = "";
      req.on("data", (d) => (body += d));
      req.on("end", () => {
        const cors = { "Access-Control-Allow-Origin": "*", "Access-Control-Allow-Headers": "content-type, authorization" };
        if (req.method === "OPTIONS") {
          res.writeHead(204, cors);
          res.end();
          return;
        }
        providerRequests.push({ url: req.url, auth: req.headers.authorization, body: body ? JSON.parse(body) : null });
        if (req.url.startsWith("/bad/")) {
          res.writeHead(401, { ...cors, "Content-Type": "text/plain" });
          res.end("invalid api key");
          return;
        }
        res.writeHead(200, { ...cors, "Content-Type": "application/json" });
        res.end(JSON.stringify({ choices: [{ message: { role: "assistant", content: req.url.startsWith("/empty/") ? "" : "OK" } }] }));
      });
    });
    srv.listen(0, "127.0.0.1", () => resolve(srv));
  });
}

before(async () => {
  provider = await startProvider();
  providerBase = `http://127.0.0.1:${provider.address().port}`;
  server = await startDevserver();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  page.on("request", (r) => {
    if (r.url().includes("/invoke/set_setting")) setCalls.push(JSON.parse(r.postData()));
  });
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(server.url);
  await page.locator(".icon-rail").waitFor({ timeout: 15000 });
  await page.evaluate(() => window.__torvaneTest.state().setUser({ id: "u1", email: "reader@example.org" }));
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await new Promise((r) => provider?.close(r));
});

async function openSettings() {
  await page.evaluate(() => window.__torvaneTest.state().setSettingsPanelOpen(true, "account"));
  await page.locator(".settings-modal").waitFor();
}

test("Test connection shows the provider's answer and its failures", async () => {
  await openSettings();
  await page.locator(".settings-version", { hasText: /^Torvane v\d+\.\d+\.\d+/ }).waitFor({ timeout: 5000 });
  await page.locator("#use-custom-provider").check();
  await page.getByLabel("Model").fill("tiny-model");
  await page.getByLabel("Base URL").fill(`${providerBase}/v1`);
  await page.getByRole("button", { name: "Test connection" }).click();
  await page.locator(".settings-feedback--ok", { hasText: "Connection successful" }).waitFor({ timeout: 5000 });
  const req = providerRequests.at(-1);
  assert.equal(req.url, "/v1/chat/completions");
  assert.equal(req.auth, "Bearer ollama");
  assert.deepEqual(req.body, {
    model: "tiny-model",
    messages: [
      { role: "system", content: "You are a helpful assistant." },
      { role: "user", content: 'Say "OK" and nothing else.' },
    ],
    stream: false,
    max_tokens: 10,
  });

  await page.getByLabel("Base URL").fill(`${providerBase}/bad/v1`);
  await page.getByLabel("API Key").fill("sk-test");
  await page.getByRole("button", { name: "Test connection" }).click();
  await page.locator(".settings-feedback--err", { hasText: "HTTP 401: invalid api key" }).waitFor({ timeout: 5000 });
  assert.equal(providerRequests.at(-1).auth, "Bearer sk-test");

  await page.getByLabel("Base URL").fill(`${providerBase}/empty/v1`);
  await page.getByRole("button", { name: "Test connection" }).click();
  await page.locator(".settings-feedback--err", { hasText: "Empty response" }).waitFor({ timeout: 5000 });

  const count = providerRequests.length;
  await page.getByLabel("Base URL").fill("http://192.0.2.10:11434/v1");
  await page.getByRole("button", { name: "Test connection" }).click();
  await page.locator(".settings-feedback--err", { hasText: "unencrypted http" }).waitFor({ timeout: 5000 });
  assert.equal(providerRequests.length, count);

  // Choosing a provider keeps the model and takes its default address.
  await page.getByLabel("Provider", { exact: true }).selectOption("groq");
  assert.equal(await page.getByLabel("Model").inputValue(), "tiny-model");
  assert.match(await page.getByLabel("Base URL").inputValue(), /\/openai\/v1$/);
  assert.equal(await page.locator(".settings-feedback").count(), 0);
  await page.screenshot({ path: `${process.env.TMPDIR ?? "/tmp"}/torvane-settings.png` });

  // Closing writes nothing; reopening shows the stored values.
  await page.locator(".settings-close").click();
  assert.equal(await page.locator(".settings-modal").count(), 0);
  assert.equal(setCalls.length, 0);
  await openSettings();
  assert.equal(await page.locator("#use-custom-provider").isChecked(), false);
});

test("Save writes the seven settings and they persist", async () => {
  await page.locator("#use-custom-provider").check();
  await page.getByLabel("Provider", { exact: true }).selectOption("openai");
  await page.getByLabel("Model").fill("gpt-test");
  await page.getByLabel("API Key").fill("sk-saved");
  await page.getByRole("tab", { name: "Editor" }).click();
  await page.locator("#editor-font-size").fill("16");
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue("--note-font-size")), "16px");
  await page.locator("#editor-line-wrap").uncheck();
  await page.getByRole("button", { name: "Save" }).click();
  await page.waitForFunction(() => !document.querySelector(".settings-modal"));
  assert.deepEqual(
    setCalls.map((c) => c.key),
    ["ai_provider", "ai_model", "ai_base_url", "ai_api_key", "ai_use_custom_provider", "editor_font_size", "editor_line_wrap"],
  );
  const stored = {};
  for (const key of setCalls.map((c) => c.key)) stored[key] = await page.evaluate((k) => window.__torvaneTest.invokeRaw("get_setting", { key: k }), key);
  assert.deepEqual(stored, {
    ai_provider: "openai",
    ai_model: "gpt-test",
    ai_base_url: "https://api.openai.com/v1",
    ai_api_key: "sk-saved",
    ai_use_custom_provider: "true",
    editor_font_size: "16",
    editor_line_wrap: "false",
  });
  const s = await page.evaluate(() => {
    const st = window.__torvaneTest.state();
    return [st.aiProvider, st.aiModel, st.editorFontSize, st.editorLineWrap];
  });
  assert.deepEqual(s, ["openai", "gpt-test", 16, false]);
});
