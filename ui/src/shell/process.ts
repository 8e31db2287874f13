// The process facility: restart after an update.
import { callFacility } from "./facility";

export function relaunch(): Promise<void> {
  return callFacility<null>("process", "restart", {}).then(() => undefined);
}
