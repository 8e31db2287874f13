// Stand-ins for the parts of the frame that the library, viewer, study, intelligence, export and
// settings features provide; each keeps its place in the layout until its feature replaces it.
import { useAppStore } from "../store/appStore";

export function LibrarySidebar() {
  const open = useAppStore((s) => s.leftPanelOpen);
  if (!open) return null;
  return <aside className="library-sidebar" aria-label="Library" />;
}

export function MainArea() {
  return <main className="main-area" />;
}

export function RightPanel() {
  return <aside className="right-panel" aria-label="Document panel" />;
}

/** Always mounted; each shows itself from its own store flag once its feature is built. */
export function SettingsPanel() {
  return null;
}
export function LensSummaryOverlay() {
  return null;
}
export function StudyGuideOverlay() {
  return null;
}
export function CompareOverlay() {
  return null;
}
export function SearchModal() {
  return null;
}
export function ExportDialog() {
  return null;
}
export function ReviewMode() {
  return null;
}
