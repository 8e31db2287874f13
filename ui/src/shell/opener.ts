// The shell facility: addresses open in the system's handler, never in the web view.
import { callFacility } from "./facility";

export function openUrl(url: string): Promise<void> {
  return callFacility<null>("shell", "open", { url }).then(() => undefined);
}
