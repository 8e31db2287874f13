// The dialog facility: native message boxes and file dialogs.
import { callFacility } from "./facility";

export interface MessageOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
  cancelLabel?: string;
}

/** A message box; with a cancel label, a question. Resolves true when the ok button was chosen. */
export function message(text: string, options: MessageOptions = {}): Promise<boolean> {
  return callFacility<boolean>("dialog", "message", { message: text, ...options });
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

/** Paths chosen in an open dialog; empty when cancelled. */
export function openFiles(options: { title?: string; filters?: DialogFilter[]; multiple?: boolean } = {}): Promise<string[]> {
  return callFacility<string[]>("dialog", "open", options);
}

/** Path chosen in a save dialog; null when cancelled. */
export function saveFile(options: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {}): Promise<string | null> {
  return callFacility<string | null>("dialog", "save", options);
}
