// A stand-in for the command bridge in unit tests: answers from a table of handlers, rejects
// everything else as the native side does for a command without a body, and records each call.
import { vi } from "vitest";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeCommands {
  calls: { name: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  invoke: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
  callsOf(name: string): Record<string, unknown>[];
}

export function fakeCommands(handlers: Record<string, Handler> = {}): FakeCommands {
  const fake: FakeCommands = {
    calls: [],
    handlers,
    invoke: vi.fn(async (name: string, args: Record<string, unknown> = {}) => {
      fake.calls.push({ name, args });
      const h = fake.handlers[name];
      if (!h) throw `command ${name} is not available in this build`;
      return h(args);
    }),
    callsOf(name) {
      return fake.calls.filter((c) => c.name === name).map((c) => c.args);
    },
  };
  return fake;
}

/** Settles every promise chain queued so far. */
export async function flush(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

/** A promise with its resolve and reject handed out. */
export function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
