// The page starts behind its launch splash and shows the frame once the session check ended,
// even while most commands and facilities are not there yet.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, startDevserver } from "./support.mjs";

let server;
let browser;
let page;
const pageErrors = [];

before(async () => {
  server = await startDevserver();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  page.on("pageerror", (e) => pageErrors.push(e.message));
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test("the splash shows first, leaves after 1.2 s and the frame stays", async () => {
  await page.goto(server.url);
  assert.equal(await page.locator("#splash").count(), 1);
  assert.equal((await page.locator("#splash .splash-wordmark").innerText()).replace(/\s/g, ""), "Torvane");

  await page.locator(".app-shell .app-body .icon-rail").waitFor({ timeout: 15000 });
  await page.waitForFunction(() => document.getElementById("splash") === null, null, { timeout: 5000 });
  const marked = await page.evaluate(() => performance.now());
  assert.ok(marked >= 1200 + 450 - 50, `splash gone at ${marked} ms`);

  assert.ok(await page.locator(".library-sidebar").isVisible());
  assert.ok(await page.locator(".main-area").isVisible());
  assert.equal(await page.locator(".right-panel").count(), 0);
  assert.equal(await page.getByTitle("Sign In").count(), 1);
  assert.ok(await page.evaluate(() => document.documentElement.classList.contains("splash-fonts-ready")));
  assert.deepEqual(pageErrors, []);
});

test("the bundled text fonts load", async () => {
  const loaded = await page.evaluate(async () => {
    await document.fonts.ready;
    return {
      sans: document.fonts.check("400 14px 'Hanken Grotesk'"),
      serif: await document.fonts.load("italic 600 24px 'Newsreader'").then((f) => f.length > 0),
      mono: await document.fonts.load("400 12px 'JetBrains Mono'").then((f) => f.length > 0),
    };
  });
  assert.deepEqual(loaded, { sans: true, serif: true, mono: true });
});

test("Ctrl+K opens the search and the sign-in modal opens from the rail", async () => {
  await page.keyboard.press("Control+k");
  assert.equal(await page.evaluate(() => window.__torvaneTest.state().searchModalOpen), true);
  await page.getByTitle("Sign In").click();
  await page.locator(".auth-modal").waitFor();
  assert.equal(await page.locator(".auth-brand-mark").innerText(), "Torvane");
  await page.getByRole("button", { name: "Dismiss" }).click();
  assert.equal(await page.locator(".auth-modal").count(), 0);
});

test("a password-reset link delivered as a deep-link event opens the reset form", async () => {
  const res = await fetch(`${server.origin}/__test/emit/${encodeURIComponent("deep-link://new-url")}`, {
    method: "POST",
    headers: { "X-Torvane-Token": server.token },
    body: JSON.stringify(["torvane://auth/reset#access_token=reset-token-1&type=recovery"]),
  });
  assert.equal(res.status, 200);
  await page.getByText("Enter a new password for your account.").waitFor({ timeout: 5000 });
  assert.equal(await page.locator(".auth-reason-banner").count(), 0);
  const marker = await page.evaluate(() => localStorage.getItem("torvane_last_processed_reset_token"));
  assert.match(marker, /^[0-9a-f]{64}$/);
  assert.ok(!JSON.stringify(await page.evaluate(() => ({ ...localStorage }))).includes("reset-token-1"));
  await page.getByRole("button", { name: "Dismiss" }).click();
});
