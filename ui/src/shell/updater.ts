// The updater facility: one signed-update check per start; download and install on request.
// The native side verifies the package's signature before anything is written.
import { callFacility } from "./facility";

export interface Update {
  version: string;
  currentVersion?: string;
  notes: string | null;
  date: string | null;
  /** Downloads, verifies and installs the package found by the check. */
  downloadAndInstall(): Promise<void>;
}

/** Resolves null when there is no newer version; rejects with the failure text. */
export async function check(options: { timeout?: number } = {}): Promise<Update | null> {
  const found = await callFacility<{
    version: string;
    currentVersion?: string;
    notes: string | null;
    date: string | null;
  } | null>("updater", "check", { timeout: options.timeout ?? 10000 });
  if (!found) return null;
  return {
    version: found.version,
    currentVersion: found.currentVersion,
    notes: found.notes ?? null,
    date: found.date ?? null,
    downloadAndInstall: () => callFacility<null>("updater", "download_and_install", {}).then(() => undefined),
  };
}
