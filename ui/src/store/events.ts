// Events the native side sends to the page (deep links, files dropped on the window).
// The window calls window.__torvaneEmit(name, payload); listeners subscribe by name.
type Handler = (payload: unknown) => void;

const handlers = new Map<string, Set<Handler>>();

export function listen(name: string, handler: Handler): () => void {
  let set = handlers.get(name);
  if (!set) {
    set = new Set();
    handlers.set(name, set);
  }
  set.add(handler);
  return () => {
    set.delete(handler);
  };
}

export function emit(name: string, payload: unknown): void {
  for (const h of [...(handlers.get(name) ?? [])]) {
    try {
      h(payload);
    } catch (e) {
      console.error(`[events] handler for ${name} failed:`, e);
    }
  }
}

declare global {
  interface Window {
    __torvaneEmit?: (name: string, payload: unknown) => void;
  }
}

if (typeof window !== "undefined") window.__torvaneEmit = emit;
