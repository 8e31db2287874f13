// The start-up update check against a loopback stand-in of the update server: a newer version
// is offered in a question box, and "Later" downloads nothing; "no update" (204) or a release
// that is not newer asks nothing.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync, appendFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, startDevserver } from "./support.mjs";

let server;
let browser;
let page;
let files;
let dialogScript;
let dialogLog;
let updates;
const asked = []; // request paths seen by the update stand-in
let answer = () => [204, null];

// A check needs a key to be configured; this one never verifies anything, since no test installs.
const TEST_PUBKEY = Buffer.from(
  "untrusted comment: minisign public key for tests\nRWQf6LRCGA9i59SLOFxz6NxvASXDJeRtuZykwQepbDEGt87ig1BNpWaV\n",
).toString("base64");

function dialogsAsked() {
  if (!existsSync(dialogLog)) return [];
  return readFileSync(dialogLog, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
}

async function waitFor(condition, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error("timed out waiting");
    await new Promise((r) => setTimeout(r, 50));
  }
}

before(async () => {
  files = mkdtempSync(join(tmpdir(), "torvane-e2e-update-"));
  dialogScript = join(files, "dialogs.jsonl");
  dialogLog = join(files, "dialogs.log");
  writeFileSync(dialogScript, "");
  updates = createServer((req, res) => {
    asked.push(req.url);
    const [status, body] = answer(req);
    if (body === null) res.writeHead(status).end();
    else res.writeHead(status, { "Content-Type": "application/json" }).end(JSON.stringify(body));
  });
  await new Promise((r) => updates.listen(0, "127.0.0.1", r));
  const base = `http://127.0.0.1:${updates.address().port}`;
  server = await startDevserver({
    TORVANE_DIALOG_SCRIPT: dialogScript,
    TORVANE_DIALOG_LOG: dialogLog,
    TORVANE_UPDATE_ENDPOINT: `${base}/update/{{target}}/{{arch}}/{{current_version}}`,
    TORVANE_UPDATE_PUBKEY: TEST_PUBKEY,
  });
  browser = await launchBrowser();
  page = await browser.context.newPage();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (updates) {
    updates.closeAllConnections();
    await new Promise((r) => updates.close(r));
  }
  if (files) rmSync(files, { recursive: true, force: true });
});

/** Starts the page and waits until its one update check has reached the stand-in. */
async function startPage() {
  const before = asked.length;
  await (page.url().startsWith("http") ? page.reload() : page.goto(server.url));
  await page.locator(".icon-rail").waitFor({ timeout: 15000 });
  await waitFor(() => asked.length === before + 1);
  return asked.at(-1);
}

const release = (version) => ({
  version,
  notes: "Faster pages.",
  pub_date: "2026-12-01T10:00:00Z",
  platforms: {
    "linux-x86_64": { url: `http://127.0.0.1:${updates.address().port}/package/torvane`, signature: "c2lnbmF0dXJl" },
  },
});

test("a newer version is offered in a question box; Later downloads nothing", async () => {
  answer = () => [200, release("v9.0.0")];
  appendFileSync(dialogScript, JSON.stringify({ message: "Later" }) + "\n");
  const path = await startPage();
  assert.match(path, /^\/update\/linux\/x86_64\/\d+\.\d+\.\d+/);
  await waitFor(() => dialogsAsked().length === 1);
  const question = dialogsAsked()[0];
  assert.equal(question.kind, "message");
  assert.equal(question.title, "Update available");
  assert.equal(question.message, "A new version of Torvane is available (9.0.0). Would you like to update?");
  assert.equal(question.okLabel, "Install");
  assert.equal(question.cancelLabel, "Later");
  await page.waitForTimeout(300);
  assert.deepEqual(
    asked.filter((p) => p.startsWith("/package/")),
    [],
  );
});

test("no update (204) and a release that is not newer ask nothing", async () => {
  answer = () => [204, null];
  const current = (await startPage()).split("/").at(-1);
  for (const [status, body] of [
    [204, null],
    [200, release(current)],
    [200, release("0.0.1")],
  ]) {
    const count = dialogsAsked().length;
    answer = () => [status, body];
    await startPage();
    // The check has been answered; give the page the moment it would take to ask.
    await page.waitForTimeout(500);
    assert.equal(dialogsAsked().length, count, `asked after ${status} ${body?.version ?? ""}`);
  }
});
