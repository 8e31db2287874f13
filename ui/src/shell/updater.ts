// The updater facility: one signed-update check per start; download and install on request.
import { callFacility } from "./facility";

export interface Update {
  version: string;
  notes: string | null;
  date: string | null;
  downloadAndInstall(): Promise<void>;
}

/** Resolves null when there is no newer version; rejects with the failure text. */
export async function check(options: { timeout?: number } = {}): Promise<Update | null> {
  const found = await callFacility<{ version: string; notes: string | null; date: string | null } | null>(
    "updater",
    "check",
    { timeout: options.timeout ?? 10000 },
  );
  if (!found) return null;
  return {
    ...found,
    downloadAndInstall: () => callFacility<null>("updater", "download_and_install", {}).then(() => undefined),
  };
}
