// The key-value store facility: JSON files in the application-data folder, by bare file name.
import { callFacility } from "./facility";

export class Store {
  private constructor(readonly path: string) {}

  /** Opens (loading from disk) the store file `path`, e.g. "auth.json". */
  static async load(path: string): Promise<Store> {
    await callFacility<null>("store", "load", { path });
    return new Store(path);
  }

  get<T>(key: string): Promise<T | undefined> {
    return callFacility<T | null>("store", "get", { path: this.path, key }).then((v) => (v === null ? undefined : v));
  }
  set(key: string, value: unknown): Promise<void> {
    return callFacility<null>("store", "set", { path: this.path, key, value }).then(() => undefined);
  }
  has(key: string): Promise<boolean> {
    return callFacility<boolean>("store", "has", { path: this.path, key });
  }
  delete(key: string): Promise<boolean> {
    return callFacility<boolean>("store", "delete", { path: this.path, key });
  }
  clear(): Promise<void> {
    return callFacility<null>("store", "clear", { path: this.path }).then(() => undefined);
  }
  keys(): Promise<string[]> {
    return callFacility<string[]>("store", "keys", { path: this.path });
  }
  /** Writes the store to disk (atomically). */
  save(): Promise<void> {
    return callFacility<null>("store", "save", { path: this.path }).then(() => undefined);
  }
}
