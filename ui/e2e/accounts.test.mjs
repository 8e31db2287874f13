// Accounts through the sign-in modal and feedback, against the loopback stand-in of the
// maker's service. Steps that need a shell facility the development server does not offer yet
// (the session file, the message box, the updater) run once it offers them.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startServiceStandin } from "./service-standin.mjs";
import { launchBrowser, startDevserver } from "./support.mjs";

let server;
let service;
let browser;
let page;

async function facilityOffered(facility, operation, args) {
  const res = await fetch(`${server.origin}/facility/${facility}/${operation}`, {
    method: "POST",
    headers: { "X-Torvane-Token": server.token, "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  return res.ok;
}

before(async () => {
  server = await startDevserver();
  service = await startServiceStandin();
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.addInitScript((base) => {
    window.__torvaneServiceBase = base;
  }, service.base);
  await page.goto(server.url);
  await page.locator(".icon-rail").waitFor({ timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await service?.stop();
  await server?.stop();
});

async function openSignIn() {
  await page.getByTitle("Sign In").click();
  await page.locator(".auth-modal").waitFor();
}

async function closeModal() {
  if (await page.locator(".auth-modal").count()) await page.getByRole("button", { name: "Dismiss" }).click();
}

test("sign-up sends the trimmed address and shows the check-your-inbox step", async () => {
  await openSignIn();
  await page.getByRole("tab", { name: "Create Account" }).click();
  await page.getByLabel("Email").fill("  new.user@example.org ");
  await page.getByLabel("Password").fill("short");
  await page.getByRole("button", { name: "Create Account" }).click();
  await page.getByText("Password must be at least 8 characters.").waitFor();
  assert.equal(service.requests("/auth/signup").length, 0);

  await page.getByLabel("Password").fill("long enough pw");
  await page.getByRole("button", { name: "Create Account" }).click();
  await page.getByText("Check your inbox. We sent a confirmation link to").waitFor();
  assert.equal(await page.locator(".auth-verify-text strong").innerText(), "new.user@example.org");
  assert.deepEqual(service.requests("/auth/signup").map((r) => r.body), [
    { email: "new.user@example.org", password: "long enough pw" },
  ]);

  await page.getByRole("button", { name: "Resend confirmation email" }).click();
  await page.getByText("Confirmation email sent.").waitFor();
  await closeModal();
});

test("a refused sign-in shows the service's own text; an unreachable one the network text", async () => {
  await openSignIn();
  await page.getByLabel("Email").fill("nobody@example.org");
  await page.getByLabel("Password").fill("whatever1");
  await page.locator(".auth-submit-btn").click();
  await page.getByText("Invalid login credentials").waitFor();

  service.failNext(1, 500, "<html>upstream down</html>");
  await page.locator(".auth-submit-btn").click();
  await page.getByText("Request failed (500)").waitFor();
  await closeModal();
});

test("forgot-password sends the address and confirms without telling whether it exists", async () => {
  await openSignIn();
  await page.getByRole("button", { name: "Forgot password?" }).click();
  await page.getByLabel("Email").fill(" someone@example.org");
  await page.getByRole("button", { name: "Send reset link" }).click();
  await page.getByText("we've sent a link to reset your password.", { exact: false }).waitFor();
  assert.deepEqual(service.requests("/auth/forgot-password").at(-1).body, { email: "someone@example.org" });
  await page.getByRole("button", { name: "Back to sign in" }).click();
  assert.equal(await page.getByRole("tab", { name: "Sign In" }).getAttribute("aria-selected"), "true");
  await closeModal();
});

test("feedback posts its message and context; signed out it carries no token", async () => {
  await page.getByTitle("Send feedback").click();
  const box = page.getByPlaceholder("What's on your mind?");
  await box.fill("   ");
  assert.equal(await page.locator(".feedback-submit-btn").isDisabled(), true);
  await box.fill("  The splash is lovely.  ");
  await page.locator(".feedback-submit-btn").click();
  await page.getByText("Thanks — we read every message.").waitFor();
  const sent = service.requests("/feedback").at(-1);
  assert.equal(sent.headers.authorization, undefined);
  assert.equal(sent.headers["content-type"], "application/json");
  assert.equal(sent.body.message, "The splash is lovely.");
  assert.deepEqual(JSON.parse(sent.body.context), { currentPdfName: null, currentPage: null, appVersion: "0.1.1" });
  await page.locator(".feedback-modal").waitFor({ state: "detached", timeout: 4000 });

  service.failNext(1, 503);
  await page.getByTitle("Send feedback").click();
  await box.fill("again");
  await page.locator(".feedback-submit-btn").click();
  await page.getByText("Something went wrong. Try again.").waitFor();
  assert.equal(await box.inputValue(), "again");
  await page.locator(".feedback-submit-btn").click();
  await page.getByText("Thanks — we read every message.").waitFor();
});

test("sign in and sign out through the modal", async (t) => {
  if (!(await facilityOffered("store", "load", { path: "auth.json" }))) {
    t.skip("the development server offers no session file yet");
    return;
  }
  service.addUser("reader@example.org", "correct horse");
  await page.reload();
  await openSignIn();
  await page.getByLabel("Email").fill(" reader@example.org ");
  await page.getByLabel("Password").fill("correct horse");
  await page.locator(".auth-submit-btn").click();
  await page.locator(".auth-modal").waitFor({ state: "detached" });
  assert.equal(await page.getByTitle("Account").count(), 1);
  const user = await page.evaluate(() => window.__torvaneTest.state().user);
  assert.equal(user.email, "reader@example.org");

  // A restart restores the session from the file.
  await page.reload();
  await page.getByTitle("Account").waitFor({ timeout: 15000 });
  await page.evaluate(() => window.__torvaneTest.state().signOut());
  await page.getByTitle("Sign In").waitFor();
});
