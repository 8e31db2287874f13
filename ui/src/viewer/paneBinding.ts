// Binds a viewer pane to its share of the store: pane A to the top-level pane fields and actions,
// pane B to the fields inside `paneB` and the actions named with a trailing "B".
import { appStore, useAppStore, type AppState, type PaneActions } from "../store/appStore";
import { paneFieldsInit, type PaneFields, type PaneId } from "../store/types";

const EMPTY: PaneFields = paneFieldsInit();

export function paneFieldsOf(s: AppState, pane: PaneId): PaneFields {
  if (pane === "A") return s;
  return s.paneB ?? EMPTY;
}

/** One pane field, re-rendering when it changes. */
export function usePaneField<K extends keyof PaneFields>(pane: PaneId, key: K): PaneFields[K] {
  return useAppStore((s) => paneFieldsOf(s, pane)[key]);
}

/** The pane's variant of a per-pane action. */
export function paneAction<K extends keyof PaneActions>(pane: PaneId, name: K): PaneActions[K] {
  const s = appStore.getState() as unknown as Record<string, unknown>;
  return (pane === "A" ? s[name] : s[`${name}B`]) as PaneActions[K];
}

/** A pane field read now, outside React. */
export function paneFieldNow<K extends keyof PaneFields>(pane: PaneId, key: K): PaneFields[K] {
  return paneFieldsOf(appStore.getState(), pane)[key];
}
