// The frame's questions go through the shell's message box with custom buttons.
import { message } from "../shell/dialog";

export interface AskOptions {
  title?: string;
  okLabel?: string;
  cancelLabel?: string;
}

/** Answers true when the pressed button is the ok button. */
export function askDialog(text: string, options: AskOptions = {}): Promise<boolean> {
  return message(text, {
    title: options.title,
    okLabel: options.okLabel ?? "Yes",
    cancelLabel: options.cancelLabel ?? "No",
  });
}
