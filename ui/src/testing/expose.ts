// Gives end-to-end tests the page's own invoke, so they drive the same transport code.
import { invokeRaw } from "../store/invoke";

declare global {
  interface Window {
    __torvaneTest?: { invokeRaw: typeof invokeRaw };
  }
}

window.__torvaneTest = { invokeRaw };
