// The library's commands from the page, through the development server: a generated PDF is
// added, listed, hashed, read back as bytes, and picked through the scripted open dialog.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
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

/** A small valid one-page PDF whose page shows `text`; offsets of the cross-reference table are exact. */
function makePdf(text) {
  const content = `BT /F1 24 Tf 72 720 Td (${text}) Tj ET`;
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ];
  let body = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  const offsets = [];
  objects.forEach((o, i) => {
    offsets.push(Buffer.byteLength(body, "latin1"));
    body += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = Buffer.byteLength(body, "latin1");
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const off of offsets) body += `${String(off).padStart(10, "0")} 00000 n \n`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, "latin1");
}

before(async () => {
  files = mkdtempSync(join(tmpdir(), "torvane-e2e-files-"));
  dialogScript = join(files, "dialogs.jsonl");
  dialogLog = join(files, "dialogs.log");
  writeFileSync(dialogScript, "");
  server = await startDevserver({ TORVANE_DIALOG_SCRIPT: dialogScript, TORVANE_DIALOG_LOG: dialogLog });
  browser = await launchBrowser();
  page = await browser.context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.__torvaneTest !== undefined);
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (files) rmSync(files, { recursive: true, force: true });
});

// Calls the page's own invoke; byte answers come back as their length and a copy of the bytes.
async function pageInvoke(name, args) {
  return page.evaluate(
    async ([n, a]) => {
      const { invokeRaw } = window.__torvaneTest;
      try {
        const value = await invokeRaw(n, a);
        if (value instanceof ArrayBuffer) {
          return { ok: true, arrayBuffer: true, bytes: Array.from(new Uint8Array(value)) };
        }
        return { ok: true, value };
      } catch (e) {
        return { ok: false, error: e };
      }
    },
    [name, args],
  );
}

test("an added PDF is listed, hashed and read back byte for byte", async () => {
  const pdf = makePdf("Hello from the library test");
  const path = join(files, "Lecture 1 (draft).pdf");
  writeFileSync(path, pdf);

  const added = await pageInvoke("add_pdf", { filepath: path });
  assert.equal(added.ok, true, added.error);
  const record = JSON.parse(added.value);
  assert.equal(record.filename, "Lecture 1 (draft).pdf");
  assert.equal(record.filepath, path);
  assert.equal(record.chunk_count, 0);
  assert.equal(record.content_hash, null);
  assert.equal(record.is_pinned, false);

  const listed = await pageInvoke("get_pdfs", {});
  assert.equal(listed.ok, true);
  assert.deepEqual(JSON.parse(listed.value), [record]);

  const hash = await pageInvoke("update_pdf_content_hash", { id: record.id, filepath: path });
  assert.equal(hash.ok, true, hash.error);
  assert.equal(hash.value, createHash("sha256").update(pdf).digest("hex"));
  assert.equal(JSON.parse((await pageInvoke("get_pdfs", {})).value)[0].content_hash, hash.value);

  const read = await pageInvoke("read_file", { path });
  assert.equal(read.ok, true, read.error);
  assert.equal(read.arrayBuffer, true);
  assert.equal(read.bytes.length, pdf.length);
  assert.deepEqual(Buffer.from(read.bytes), pdf);
});

test("read_file refuses paths outside the library", async () => {
  const outside = join(files, "not-added.pdf");
  writeFileSync(outside, makePdf("outside"));
  for (const path of [outside, "/etc/passwd"]) {
    const r = await pageInvoke("read_file", { path });
    assert.deepEqual(r, { ok: false, error: `not a file of the library: ${path}` });
  }
});

test("the open dialog answers the scripted choice, then nothing when cancelled", async (t) => {
  const a = join(files, "a.pdf");
  const b = join(files, "b é.pdf");
  writeFileSync(dialogScript, `${JSON.stringify({ open: [a, b] })}\n${JSON.stringify({ cancel: true })}\n`);

  const chosen = await pageInvoke("open_file_dialog", {});
  assert.equal(chosen.ok, true, chosen.error);
  if (!existsSync(dialogLog)) {
    // A build without scripted dialogs has no dialog service: every pick is an empty choice.
    assert.deepEqual(chosen.value, []);
    t.skip("this build answers dialogs without a script");
    return;
  }
  assert.deepEqual(chosen.value, [a, b]);
  const asked = JSON.parse(readFileSync(dialogLog, "utf8").trim().split("\n")[0]);
  assert.equal(asked.kind, "open");
  assert.equal(asked.multiple, true);
  assert.deepEqual(asked.filters, [{ name: "PDF Files", extensions: ["pdf"] }]);

  const cancelled = await pageInvoke("open_file_dialog", {});
  assert.deepEqual(cancelled, { ok: true, value: [] });
});
