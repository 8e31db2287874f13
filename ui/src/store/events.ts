// Events the native side sends to the page (deep links, files dropped on the window).
// Listeners subscribe by name. The window calls window.__torvaneEmit(name, payload); the
// development server streams the same events as server-sent events on /events.
// An event that arrives before anyone listens to its name is kept for the first listener, so a
// deep link that started the program is not lost while the interface is still starting.
import { nativeOrigin, transportHeaders } from "./invoke";

type Handler = (payload: unknown) => void;

const handlers = new Map<string, Set<Handler>>();
const held = new Map<string, unknown[]>();
const MAX_HELD_PER_NAME = 100;

export function listen(name: string, handler: Handler): () => void {
  let set = handlers.get(name);
  if (!set) {
    set = new Set();
    handlers.set(name, set);
  }
  set.add(handler);
  const waiting = held.get(name);
  if (waiting) {
    held.delete(name);
    for (const payload of waiting) call(name, handler, payload);
  }
  return () => {
    set.delete(handler);
  };
}

function call(name: string, h: Handler, payload: unknown): void {
  try {
    h(payload);
  } catch (e) {
    console.error(`[events] handler for ${name} failed:`, e);
  }
}

export function emit(name: string, payload: unknown): void {
  const set = handlers.get(name);
  if (!set || set.size === 0) {
    const waiting = held.get(name) ?? [];
    if (waiting.length === MAX_HELD_PER_NAME) waiting.shift();
    waiting.push(payload);
    held.set(name, waiting);
    return;
  }
  for (const h of [...set]) call(name, h, payload);
}

/** Files dragged from the system onto the window. */
export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: { x: number; y: number } }
  | { type: "over"; position: { x: number; y: number } }
  | { type: "drop"; paths: string[]; position: { x: number; y: number } }
  | { type: "leave" };

export const DRAG_EVENTS = {
  enter: "drag-drop://enter",
  over: "drag-drop://over",
  drop: "drag-drop://drop",
  leave: "drag-drop://leave",
} as const;

/** Follows the window's drag-and-drop events; the returned function stops following. */
export function listenDragDrop(handler: (event: DragDropEvent) => void): () => void {
  const stops = (Object.keys(DRAG_EVENTS) as (keyof typeof DRAG_EVENTS)[]).map((type) =>
    listen(DRAG_EVENTS[type], (payload) => handler({ ...(payload as object), type } as DragDropEvent)),
  );
  return () => stops.forEach((stop) => stop());
}

declare global {
  interface Window {
    __torvaneEmit?: (name: string, payload: unknown) => void;
    webkit?: { messageHandlers?: Record<string, { postMessage(message: unknown): void } | undefined> };
  }
}

// The development server: one event stream for the page's lifetime (EventSource reconnects).
function connectEventStream(): void {
  const token = transportHeaders()["X-Torvane-Token"];
  if (!token || typeof EventSource === "undefined") return;
  const source = new EventSource(`${nativeOrigin()}/events?token=${encodeURIComponent(token)}`);
  source.onmessage = (message: MessageEvent<string>) => {
    try {
      const { name, payload } = JSON.parse(message.data) as { name: string; payload: unknown };
      emit(name, payload);
    } catch (e) {
      console.error("[events] malformed event:", e);
    }
  };
}

if (typeof window !== "undefined") {
  window.__torvaneEmit = emit;
  const protocol = window.location?.protocol;
  if (protocol === "http:" || protocol === "https:") {
    connectEventStream();
  } else {
    // The window holds its events until the page says it can take them.
    window.webkit?.messageHandlers?.torvaneEvents?.postMessage("listening");
  }
}
