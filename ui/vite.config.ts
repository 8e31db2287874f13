import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { inlineScriptPolicy } from "./build-tools/csp.ts";
import { pdfjsAssets } from "./build-tools/pdfjs-assets.ts";

export default defineConfig({
  plugins: [react(), inlineScriptPolicy(), pdfjsAssets()],
  // The page is served from the root of its own origin, both in the window and in the dev server.
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}", "tests/**/*.test.{ts,tsx}", "build-tools/**/*.test.ts"],
    restoreMocks: true,
  },
});
