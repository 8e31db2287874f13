// The four highlight colours with their study meanings, and the reading lenses over them.
import type { HighlightColor, Lens } from "../store/types";

export interface HighlightColorInfo {
  hex: string;
  label: string;
  shortLabel: string;
}

export const highlightColors: Record<HighlightColor, HighlightColorInfo> = {
  yellow: { hex: "#FFD60A", label: "Important / key concept", shortLabel: "Important" },
  blue: { hex: "#4DA6FF", label: "Confused / need to revisit", shortLabel: "Confused" },
  green: { hex: "#34C759", label: "Add to flashcards", shortLabel: "Flashcard" },
  pink: { hex: "#FF6B9D", label: "Quotes worth keeping", shortLabel: "Quote" },
};

/** Display order of the colours everywhere they are listed. */
export const highlightColorOrder: readonly HighlightColor[] = ["yellow", "blue", "green", "pink"];

export function isHighlightColor(name: string): name is HighlightColor {
  return Object.prototype.hasOwnProperty.call(highlightColors, name);
}

/** The colour each lens shows; the reading lens shows none. */
export const lensColors: Record<Lens, HighlightColor | null> = {
  default: null,
  concepts: "yellow",
  revision: "blue",
  flashcards: "green",
  quotes: "pink",
};

export const lensOptions: readonly { key: Lens; label: string }[] = [
  { key: "default", label: "Read" },
  { key: "concepts", label: "Concepts" },
  { key: "revision", label: "Revision" },
  { key: "flashcards", label: "Flashcards" },
  { key: "quotes", label: "Quotes" },
];
