// Draws the application logo (public/logo.png, 256 × 256, transparent corners) from its SVG
// in headless Chromium. Run by hand when the artwork changes: node build-tools/make-logo.mjs
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

const here = import.meta.dirname;
const svg = `
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="face" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#ffd6a0"/>
      <stop offset="0.55" stop-color="#ffc880"/>
      <stop offset="1" stop-color="#f5a623"/>
    </linearGradient>
    <linearGradient id="mark" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#f5a623" stop-opacity="0.95"/>
      <stop offset="1" stop-color="#ffc880" stop-opacity="0.6"/>
    </linearGradient>
  </defs>
  <rect x="8" y="8" width="240" height="240" rx="56" fill="url(#face)"/>
  <rect x="8" y="8" width="240" height="240" rx="56" fill="none" stroke="#ffffff" stroke-opacity="0.25" stroke-width="3"/>
  <!-- an open book -->
  <path d="M128 84 C108 70 80 66 56 70 V182 C80 178 108 182 128 196 Z" fill="#19120a"/>
  <path d="M128 84 C148 70 176 66 200 70 V182 C176 178 148 182 128 196 Z" fill="#302920"/>
  <!-- a highlighted line on the right page -->
  <path d="M146 112 L186 106 L186 122 L146 128 Z" fill="url(#mark)"/>
  <path d="M146 144 L186 138" stroke="#9f8e7a" stroke-width="6" stroke-linecap="round"/>
  <path d="M146 164 L176 160" stroke="#9f8e7a" stroke-width="6" stroke-linecap="round"/>
  <!-- lines on the left page -->
  <path d="M72 106 L110 112" stroke="#524534" stroke-width="6" stroke-linecap="round"/>
  <path d="M72 128 L110 134" stroke="#524534" stroke-width="6" stroke-linecap="round"/>
  <path d="M72 150 L100 154" stroke="#524534" stroke-width="6" stroke-linecap="round"/>
</svg>`;

const profile = mkdtempSync(join(tmpdir(), "torvane-logo-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking", "--no-first-run"],
  viewport: { width: 256, height: 256 },
});
const page = await context.newPage();
await page.setContent(`<html><body style="margin:0;background:transparent">${svg}</body></html>`);
const png = await page.locator("svg").screenshot({ omitBackground: true });
writeFileSync(resolve(here, "..", "public", "logo.png"), png);
writeFileSync(resolve(here, "logo.svg"), svg.trim() + "\n");
await context.close();
rmSync(profile, { recursive: true, force: true });
console.log("wrote public/logo.png");
