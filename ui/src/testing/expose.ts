// Gives end-to-end tests the page's own invoke and event listeners, so they drive the same
// transport code as the interface.
import { listen } from "../store/events";
import { invokeRaw } from "../store/invoke";

declare global {
  interface Window {
    __torvaneTest?: { invokeRaw: typeof invokeRaw; listen: typeof listen };
  }
}

window.__torvaneTest = { invokeRaw, listen };
