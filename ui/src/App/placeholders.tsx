// Stand-ins for the parts of the frame that the library, viewer, study, intelligence, export and
// settings features provide; each keeps its place in the layout until its feature replaces it.
export { LibrarySidebar } from "../library/LibrarySidebar";
export { MainArea } from "../viewer/MainArea";
export { SettingsPanel } from "../settings/SettingsPanel";

export function RightPanel() {
  return <aside className="right-panel" aria-label="Document panel" />;
}

/** Always mounted; each shows itself from its own store flag once its feature is built. */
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
