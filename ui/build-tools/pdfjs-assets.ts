// Puts the PDF engine's worker at the root of the build ("/pdf.worker.min.mjs") and its data
// files under "/pdfjs/", so the window serves them from its own assets and nothing is fetched
// from elsewhere.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join, relative } from "node:path";
import type { Plugin } from "vite";

const DATA_DIRS = ["cmaps", "standard_fonts", "wasm", "iccs"];
// Licence texts and the decoder fallback for engines without WebAssembly are not served.
const SKIP = /(^LICENSE|\.md$|_nowasm_fallback\.js$)/;

function filesUnder(dir: string): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) out.push(...filesUnder(p));
    else if (!SKIP.test(name)) out.push(p);
  }
  return out;
}

export function pdfjsAssets(): Plugin {
  const require = createRequire(import.meta.url);
  const root = dirname(require.resolve("pdfjs-dist/package.json"));
  return {
    name: "torvane-pdfjs-assets",
    apply: "build",
    generateBundle() {
      this.emitFile({
        type: "asset",
        fileName: "pdf.worker.min.mjs",
        source: readFileSync(join(root, "build", "pdf.worker.min.mjs")),
      });
      for (const d of DATA_DIRS) {
        const base = join(root, d);
        for (const file of filesUnder(base)) {
          this.emitFile({
            type: "asset",
            fileName: `pdfjs/${d}/${relative(base, file).split("\\").join("/")}`,
            source: readFileSync(file),
          });
        }
      }
    },
  };
}
