// Gives end-to-end tests the page's own invoke, event listeners and store, so they drive the
// same code as the interface.
import { appStore } from "../store/appStore";
import { listen } from "../store/events";
import { invokeRaw } from "../store/invoke";

declare global {
  interface Window {
    __torvaneTest?: { invokeRaw: typeof invokeRaw; listen: typeof listen; state: typeof appStore.getState };
  }
}

window.__torvaneTest = { invokeRaw, listen, state: appStore.getState };
