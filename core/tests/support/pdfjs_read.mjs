// Reads a PDF with pdf.js as the viewer does and prints, per page, the annotations and text
// items in the shown page's pixel coordinates at scale 1 (origin top left, y down).
//   node pdfjs_read.mjs <pdfjs-dist/legacy/build/pdf.mjs> <file.pdf>
import { readFile } from 'node:fs/promises';
import { pathToFileURL } from 'node:url';

const [, , pdfjsPath, pdfPath] = process.argv;
const pdfjs = await import(pathToFileURL(pdfjsPath).href);
pdfjs.GlobalWorkerOptions.workerSrc = pathToFileURL(pdfjsPath.replace(/pdf\.mjs$/, 'pdf.worker.mjs')).href;
const data = new Uint8Array(await readFile(pdfPath));
const doc = await pdfjs.getDocument({ data, disableFontFace: true, verbosity: 0 }).promise;
const pages = [];
for (let n = 1; n <= doc.numPages; n++) {
  const page = await doc.getPage(n);
  const vp = page.getViewport({ scale: 1 });
  const annots = (await page.getAnnotations()).map((a) => {
    const [x1, y1, x2, y2] = vp.convertToViewportRectangle(a.rect);
    return {
      subtype: a.subtype,
      box: [Math.min(x1, x2), Math.min(y1, y2), Math.max(x1, x2), Math.max(y1, y2)],
      color: a.color ? Array.from(a.color) : null,
      quads: a.quadPoints ? a.quadPoints.length / 8 : 0,
    };
  });
  const texts = (await page.getTextContent()).items
    .filter((i) => i.str.trim() !== '')
    .map((i) => {
      const m = pdfjs.Util.transform(vp.transform, i.transform);
      return { str: i.str, m };
    });
  pages.push({ size: [vp.width, vp.height], annots, texts });
}
console.log(JSON.stringify(pages));
