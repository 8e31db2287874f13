// The real window opens a PDF: WebKitWebDriver drives ./build/torvane under Xvfb (see
// smoke-window.sh), a generated PDF is added to the library and selected, and its first page must
// be drawn by the PDF engine with its text layer, then a screenshot is written.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { writePdf } from "../ui/e2e/pdfgen.mjs";
import { childLogs, cleanUp, fresh, openSession, waitFor } from "./lib/window-driver.mjs";

const root = resolve(import.meta.dirname, "..");
const program = process.env.TORVANE_BIN ?? join(root, "build", "torvane");
const shotPath = join(root, "build", "smoke-viewer.png");

async function main() {
  const dataHome = fresh("torvane-viewer-smoke-data-");
  const pdfPath = writePdf(join(fresh("torvane-viewer-smoke-pdf-"), "smoke.pdf"), { pages: 12, title: "Window smoke" });
  const exitFile = join(fresh("torvane-viewer-smoke-exit-"), "code");
  const session = await openSession({ program, env: { XDG_DATA_HOME: dataHome, XDG_CACHE_HOME: dataHome }, exitFile });
  const { s, wd, run, runAsync } = session;
  try {
    await wd("POST", `${s}/url`, { url: "torvane-app://localhost/index.html" });
    await waitFor("the library sidebar", 20000, () => run("return !!document.querySelector('.library-sidebar')"));
    const added = await runAsync(
      `const [p, done] = arguments;
       window.__torvaneTest.state().addPdf(p).then((r) => done({ ok: true, id: r.id }), (e) => done({ ok: false, error: String(e) }));`,
      [pdfPath],
    );
    assert.equal(added.ok, true, added.error);
    await waitFor("the library row", 10000, () => run("return !!document.querySelector('.pdf-item[data-pdf-id]')"));
    await run("document.querySelector('.pdf-item[data-pdf-id] .pdf-name').click(); return null;");

    await waitFor("the page count in the toolbar", 20000, () => run("return document.querySelector('.page-total')?.textContent === '/ 12'"));
    const drawn = () =>
      run(`const c = document.querySelector('.pdf-page-wrap[data-page="1"] canvas.page-canvas');
           if (!c || !c.width) return false;
           const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
           let dark = 0;
           for (let i = 0; i < d.length; i += 4 * 89) if (d[i] < 128 && d[i + 3] > 0) dark++;
           return dark > 20;`);
    await waitFor("page 1 drawn by the engine", 20000, drawn);
    await waitFor("page 1's text layer", 10000, () =>
      run(`return [...document.querySelectorAll('.pdf-page-wrap[data-page="1"] .textLayer span')].some((e) => e.textContent.includes('Page 1 of 12'))`),
    );
    const errors = await run("return document.querySelector('.viewer-error-detail')?.textContent ?? null");
    assert.equal(errors, null);

    await runAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`);
    const png = Buffer.from(await wd("GET", `${s}/screenshot`), "base64");
    writeFileSync(shotPath, png);
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    console.log(`smoke: the window shows a PDF's first page (screenshot ${shotPath})`);
  } finally {
    await session.close();
  }
}

try {
  await main();
} catch (e) {
  console.log(childLogs());
  console.log("viewer smoke failed:", e);
  process.exitCode = 1;
} finally {
  cleanUp();
}
