// Accounts through the sign-in modal and feedback, against the loopback stand-in of the
// maker's service. The session file, the confirmation links and their question box go through
// the development server's shell facilities, its dialogs answered from a script.
import assert from "node:assert/strict";
import { appendFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startServiceStandin } from "./service-standin.mjs";
import { launchBrowser, startDevserver } from "./support.mjs";

let server;
let service;
let browser;
let page;
let files;
let dialogScript;
let dialogLog;
let devEnv;

const authFile = () => join(server.dataHome, "com.torvane.app", "auth.json");

async function waitFor(condition, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error("timed out waiting");
    await new Promise((r) => setTimeout(r, 50));
  }
}

before(async () => {
  files = mkdtempSync(join(tmpdir(), "torvane-e2e-accounts-"));
  dialogScript = join(files, "dialogs.jsonl");
  dialogLog = join(files, "dialogs.log");
  writeFileSync(dialogScript, "");
  // No update key: the start-up update check asks no question that would take a scripted answer.
  devEnv = { TORVANE_DIALOG_SCRIPT: dialogScript, TORVANE_DIALOG_LOG: dialogLog, TORVANE_UPDATE_PUBKEY: "" };
  server = await startDevserver(devEnv);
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
  if (files) rmSync(files, { recursive: true, force: true });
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

test("a sign-in survives a restart through the sealed session file; sign-out ends it", async () => {
  service.addUser("reader@example.org", "correct horse");
  await page.reload();
  await page.locator(".icon-rail").waitFor({ timeout: 15000 });
  await openSignIn();
  await page.getByLabel("Email").fill(" reader@example.org ");
  await page.getByLabel("Password").fill("correct horse");
  await page.locator(".auth-submit-btn").click();
  await page.locator(".auth-modal").waitFor({ state: "detached" });
  await page.getByTitle("Account").waitFor();
  assert.equal((await page.evaluate(() => window.__torvaneTest.state().user)).email, "reader@example.org");

  // A restart of the program on the same data folder finds the session and checks it.
  const dataHome = server.dataHome;
  const meBefore = service.requests("/auth/me").length;
  await server.stop({ keepData: true });
  server = await startDevserver(devEnv, { dataHome });
  await page.goto(server.url);
  await page.getByTitle("Account").waitFor({ timeout: 15000 });
  const me = service.requests("/auth/me");
  assert.ok(me.length > meBefore);
  const token = /^Bearer (.+)$/.exec(me.at(-1).headers.authorization)[1];
  const file = readFileSync(authFile(), "utf8");
  assert.ok(!file.includes(token), "the access token is stored sealed");

  await page.getByTitle("Account").click();
  await page.getByRole("button", { name: "Sign out" }).click();
  await page.getByTitle("Sign In").waitFor();
  assert.ok(!readFileSync(authFile(), "utf8").includes("tvsealed1:"), "no session is left in the file");
  await page.keyboard.press("Escape");

  // Signed out stays signed out after the next start.
  await page.reload();
  await page.locator(".icon-rail").waitFor({ timeout: 15000 });
  await page.waitForFunction(() => !window.__torvaneTest.state().authLoading);
  assert.equal(await page.getByTitle("Sign In").count(), 1);
});

/** Dialogs asked so far (the development server's log of scripted dialogs). */
function dialogsAsked() {
  if (!existsSync(dialogLog)) return [];
  return readFileSync(dialogLog, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
}

function answerDialog(answer) {
  appendFileSync(dialogScript, JSON.stringify(answer) + "\n");
}

async function emitDeepLink(url) {
  const res = await fetch(`${server.origin}/__test/emit/${encodeURIComponent("deep-link://new-url")}`, {
    method: "POST",
    headers: { "X-Torvane-Token": server.token, "Content-Type": "application/json" },
    body: JSON.stringify([url]),
  });
  assert.equal(res.status, 200);
}

const confirmLink = ({ access_token, refresh_token }) =>
  `torvane://auth/confirm#access_token=${access_token}&refresh_token=${refresh_token}&type=signup`;

test("a confirmation link signs in only after the question box is answered with Sign in", async () => {
  assert.equal(await page.getByTitle("Sign In").count(), 1);
  service.addUser("stranger@example.org", "unused pw 1");
  service.addUser("confirmed@example.org", "unused pw 2");

  // Declined: the link's account is not adopted.
  const asked = dialogsAsked().length;
  answerDialog({ message: "Cancel" });
  await emitDeepLink(confirmLink(service.tokensFor("stranger@example.org")));
  await waitFor(() => dialogsAsked().length === asked + 1);
  const question = dialogsAsked().at(-1);
  assert.equal(question.kind, "message");
  assert.equal(question.title, "Confirm sign-in");
  assert.equal(question.message, "This confirmation link signs you in to Torvane as stranger@example.org. Continue?");
  assert.equal(question.okLabel, "Sign in");
  assert.equal(question.cancelLabel, "Cancel");
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__torvaneTest.state().isAuthenticated), false);
  assert.equal(await page.getByTitle("Sign In").count(), 1);

  // Accepted: signed in as the link's account, with the welcome toast.
  const link = confirmLink(service.tokensFor("confirmed@example.org"));
  answerDialog({ message: "Sign in" });
  await emitDeepLink(link);
  await page.getByText("Email confirmed! Welcome to Torvane.").waitFor();
  await page.getByTitle("Account").waitFor();
  assert.equal((await page.evaluate(() => window.__torvaneTest.state().user)).email, "confirmed@example.org");
  assert.match(dialogsAsked().at(-1).message, /as confirmed@example\.org\./);
  assert.ok(readFileSync(authFile(), "utf8").includes("tvsealed1:"), "the adopted session is saved sealed");

  // The same link delivered again is not handled twice: no second question.
  const count = dialogsAsked().length;
  await emitDeepLink(link);
  await page.waitForTimeout(500);
  assert.equal(dialogsAsked().length, count);

  await page.getByTitle("Account").click();
  await page.getByRole("button", { name: "Sign out" }).click();
  await page.getByTitle("Sign In").waitFor();
  await page.keyboard.press("Escape");
});
