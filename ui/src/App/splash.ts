// The launch splash leaves no earlier than 1,200 ms after the page started loading and is
// removed 450 ms after it is marked done (it fades out by its own transition).

export const SPLASH_MIN_MS = 1200;
export const SPLASH_REMOVE_MS = 450;

/**
 * Starts dismissing the splash; the returned function cancels a wait that has not ended yet
 * (once marked, the removal goes ahead).
 */
export function dismissSplash(sincePageStartMs: number = performance.now()): () => void {
  const el = document.getElementById("splash");
  if (!el) return () => {};
  const mark = () => {
    el.classList.add("splash-done");
    setTimeout(() => el.remove(), SPLASH_REMOVE_MS);
  };
  const wait = SPLASH_MIN_MS - sincePageStartMs;
  if (wait <= 0) {
    mark();
    return () => {};
  }
  const timer = setTimeout(mark, wait);
  return () => clearTimeout(timer);
}
