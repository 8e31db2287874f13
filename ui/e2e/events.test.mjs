// Events from the native side reach the page's listeners through the development server's
// event stream, including events sent before the page listened.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, startDevserver } from "./support.mjs";

let server;
let browser;
let page;

async function emitFromNative(name, payload) {
  const res = await fetch(`${server.origin}/__test/emit/${encodeURIComponent(name)}`, {
    method: "POST",
    headers: { "X-Torvane-Token": server.token },
    body: JSON.stringify(payload),
  });
  assert.equal(res.status, 200);
}

before(async () => {
  server = await startDevserver();
  // Sent before any page exists: held until one listens. (A name the interface itself does not
  // listen to: the frame takes held deep links as soon as it mounts.)
  await emitFromNative("test://held", ["torvane://confirm?token=abc"]);
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.__torvaneTest !== undefined);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

function collect(name, count) {
  return page.evaluate(
    ([n, c]) =>
      new Promise((resolve, reject) => {
        const got = [];
        const timer = setTimeout(() => reject(new Error(`only ${got.length} events`)), 5000);
        window.__torvaneTest.listen(n, (p) => {
          got.push(p);
          if (got.length === c) {
            clearTimeout(timer);
            resolve(got);
          }
        });
      }),
    [name, count],
  );
}

test("an event sent before the page listened arrives once", async () => {
  assert.deepEqual(await collect("test://held", 1), [["torvane://confirm?token=abc"]]);
});

test("events arrive in the order sent, with their payloads", async () => {
  // A name the interface does not listen to: its events wait for the collector, however late
  // its listener is registered (the main area takes real drops as they come).
  const got = collect("test://ordered", 2);
  await emitFromNative("test://ordered", { paths: ["/tmp/a.pdf"], position: { x: 1, y: 2 } });
  await emitFromNative("test://ordered", { paths: ["/tmp/b.pdf"], position: { x: 3, y: 4 } });
  assert.deepEqual(await got, [
    { paths: ["/tmp/a.pdf"], position: { x: 1, y: 2 } },
    { paths: ["/tmp/b.pdf"], position: { x: 3, y: 4 } },
  ]);
});

test("the event stream and the test emitter refuse requests without the token", async () => {
  assert.equal((await fetch(`${server.origin}/events`)).status, 403);
  assert.equal((await fetch(`${server.origin}/events?token=wrong`)).status, 403);
  const res = await fetch(`${server.origin}/__test/emit/x`, { method: "POST", body: "{}" });
  assert.equal(res.status, 403);
});
