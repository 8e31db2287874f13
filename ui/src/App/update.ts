// One update check per start; a newer version is offered in a question box.
import { check } from "../shell/updater";
import { relaunch } from "../shell/process";
import { askDialog } from "./askDialog";

export const UPDATE_CHECK_TIMEOUT_MS = 10_000;

export async function checkForUpdate(): Promise<void> {
  try {
    const update = await check({ timeout: UPDATE_CHECK_TIMEOUT_MS });
    if (!update) return;
    const install = await askDialog(
      "A new version of Torvane is available (" + update.version + "). Would you like to update?",
      { title: "Update available", okLabel: "Install", cancelLabel: "Later" },
    );
    if (!install) return;
    await update.downloadAndInstall();
    await relaunch();
  } catch (e) {
    console.error("Update check failed:", e);
  }
}
