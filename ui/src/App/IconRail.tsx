// The narrow column at the window's left edge: home, library, search, full views, settings, account.
import type { ReactNode } from "react";
import { useAppStore } from "../store/appStore";
import { BookIcon, DecksIcon, GearIcon, GraphIcon, PersonIcon, SearchIcon, SparkleIcon } from "./icons";

function RailButton(props: { title: string; active?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      className={props.active ? "ir-btn ir-btn--active" : "ir-btn"}
      title={props.title}
      aria-label={props.title}
      aria-pressed={props.active}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

/** Back to the library's start state; pane B stays open. */
export function goHome(): void {
  const s = useAppStore.getState();
  s.selectPdf(null);
  s.setSettingsPanelOpen(false);
  s.setSearchModalOpen(false);
  s.setExportDialogOpen(false);
  s.setReviewModeOpen(false);
  s.setFeedbackModalOpen(false);
  s.setGlobalChatOpen(false);
  s.clearSummary();
}

export function IconRail() {
  const leftPanelOpen = useAppStore((s) => s.leftPanelOpen);
  const graphViewOpen = useAppStore((s) => s.graphViewOpen);
  const deckManagerOpen = useAppStore((s) => s.deckManagerOpen);
  const globalChatOpen = useAppStore((s) => s.globalChatOpen);
  const isAuthenticated = useAppStore((s) => s.isAuthenticated);
  const s = useAppStore.getState;

  return (
    <nav className="icon-rail" aria-label="Main">
      <div className="ir-brand">
        <button type="button" className="ir-logo" title="Home" aria-label="Home" onClick={goHome}>
          <img src="/logo.png" alt="Torvane" />
        </button>
      </div>
      <div className="ir-nav">
        <RailButton
          title={leftPanelOpen ? "Collapse Library" : "Expand Library"}
          active={leftPanelOpen}
          onClick={() => s().setLeftPanelOpen(!s().leftPanelOpen)}
        >
          <BookIcon />
        </RailButton>
        <RailButton title="Semantic Search (Ctrl+K)" onClick={() => s().setSearchModalOpen(true)}>
          <SearchIcon />
        </RailButton>
        <RailButton title="Knowledge Graph" active={graphViewOpen} onClick={() => s().setGraphViewOpen(!s().graphViewOpen)}>
          <GraphIcon />
        </RailButton>
        <RailButton title="Flashcard Decks" active={deckManagerOpen} onClick={() => s().setDeckManagerOpen(!s().deckManagerOpen)}>
          <DecksIcon />
        </RailButton>
        <RailButton title="Global Chat" active={globalChatOpen} onClick={() => s().setGlobalChatOpen(!s().globalChatOpen)}>
          <SparkleIcon />
        </RailButton>
      </div>
      <div className="ir-bottom">
        <RailButton title="Settings" onClick={() => s().setSettingsPanelOpen(true, "editor")}>
          <GearIcon />
        </RailButton>
        <RailButton
          title={isAuthenticated ? "Account" : "Sign In"}
          onClick={() => (s().isAuthenticated ? s().setSettingsPanelOpen(true, "account") : s().requireAuth())}
        >
          <PersonIcon />
        </RailButton>
      </div>
    </nav>
  );
}
