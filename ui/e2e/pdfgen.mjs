// Writes small, valid PDFs for the tests: N pages of Helvetica text ("Page n of N" and a few
// lines), with a correct cross-reference table.
import { writeFileSync } from "node:fs";

/**
 * The bytes of a PDF with `pages` pages of `width` × `height` units; `sizeOf(n)` may give page n
 * a size of its own as [width, height].
 */
export function makePdf({ pages = 1, width: w0 = 612, height: h0 = 792, title = "Test document", sizeOf = null } = {}) {
  const objects = [];
  const add = (body) => {
    objects.push(body);
    return objects.length;
  };
  const catalog = add(null);
  const pagesObj = add(null);
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const kids = [];
  for (let n = 1; n <= pages; n++) {
    const [width, height] = sizeOf ? sizeOf(n) : [w0, h0];
    const lines = [
      `BT /F1 28 Tf 72 ${height - 110} Td (Page ${n} of ${pages}) Tj ET`,
      `BT /F1 12 Tf 72 ${height - 150} Td (${title.replace(/[()\\]/g, "")}) Tj ET`,
    ];
    for (let k = 0; k < 12; k++) lines.push(`BT /F1 11 Tf 72 ${height - 190 - k * 18} Td (Line ${k + 1} of page ${n}: the quick brown fox jumps over the lazy dog.) Tj ET`);
    lines.push(`0.85 0.5 0.2 RG 4 w 60 60 ${width - 120} ${height - 120} re S`);
    const stream = lines.join("\n");
    const content = add(`<< /Length ${Buffer.byteLength(stream, "latin1")} >>\nstream\n${stream}\nendstream`);
    kids.push(add(`<< /Type /Page /Parent ${pagesObj} 0 R /MediaBox [0 0 ${width} ${height}] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${content} 0 R >>`));
  }
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${pagesObj} 0 R >>`;
  objects[pagesObj - 1] = `<< /Type /Pages /Count ${pages} /Kids [${kids.map((k) => `${k} 0 R`).join(" ")}] >>`;

  let out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(Buffer.byteLength(out, "latin1"));
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(out, "latin1");
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

export function writePdf(path, options) {
  writeFileSync(path, makePdf(options));
  return path;
}

// node e2e/pdfgen.mjs out.pdf [pages]
if (import.meta.url === `file://${process.argv[1]}`) {
  writePdf(process.argv[2], { pages: Number(process.argv[3] ?? 1) });
}
