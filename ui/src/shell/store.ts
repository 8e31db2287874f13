// The key-value store facility: JSON files in the application-data folder, by bare file name.
// Changes stay in memory until `save`, which writes the file atomically; the native side keeps
// the values of protected keys (the session in auth.json) sealed on disk.
import { callFacility } from "./facility";

export class Store {
  private constructor(readonly path: string) {}

  /** Opens the store file `path` (e.g. "auth.json"), loading it on first use. */
  static async load(path: string): Promise<Store> {
    await callFacility<null>("store", "load", { path });
    return new Store(path);
  }

  /** The store already opened under `path`, or null. */
  static async get(path: string): Promise<Store | null> {
    const loaded = await callFacility<boolean>("store", "get_store", { path });
    return loaded ? new Store(path) : null;
  }

  private op<T>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
    return callFacility<T>("store", operation, { path: this.path, ...args });
  }

  get<T>(key: string): Promise<T | undefined> {
    return this.op<T | null>("get", { key }).then((v) => (v === null ? undefined : v));
  }
  set(key: string, value: unknown): Promise<void> {
    return this.op<null>("set", { key, value: value === undefined ? null : value }).then(() => undefined);
  }
  has(key: string): Promise<boolean> {
    return this.op<boolean>("has", { key });
  }
  /** Resolves true when the key was there. */
  delete(key: string): Promise<boolean> {
    return this.op<boolean>("delete", { key });
  }
  clear(): Promise<void> {
    return this.op<null>("clear").then(() => undefined);
  }
  /** Empties the store (it has no defaults). */
  reset(): Promise<void> {
    return this.op<null>("reset").then(() => undefined);
  }
  keys(): Promise<string[]> {
    return this.op<string[]>("keys");
  }
  values<T = unknown>(): Promise<T[]> {
    return this.op<T[]>("values");
  }
  entries<T = unknown>(): Promise<[string, T][]> {
    return this.op<[string, T][]>("entries");
  }
  length(): Promise<number> {
    return this.op<number>("length");
  }
  /** Reads the file again, dropping changes not yet saved. */
  reload(): Promise<void> {
    return this.op<null>("reload").then(() => undefined);
  }
  /** Writes the store to disk (atomically). */
  save(): Promise<void> {
    return this.op<null>("save").then(() => undefined);
  }
}
