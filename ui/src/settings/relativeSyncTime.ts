// How long ago the last sync was, as the account block words it.
import { parseTimeMs } from "../store/appStore";

export function relativeSyncTime(text: string, now = Date.now()): string {
  const age = now - parseTimeMs(text);
  if (!Number.isFinite(age) || age < 0) return "just now";
  const minutes = Math.floor(age / 60000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} hr ago`;
  const days = Math.floor(hours / 24);
  return days === 1 ? "1 day ago" : `${days} days ago`;
}
