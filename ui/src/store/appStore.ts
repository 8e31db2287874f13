// The interface's one application state store. Actions that call a command change state only
// after it succeeded; every list, map and set is replaced, never changed in place, so views can
// compare by identity.
import { create } from "zustand";
import { invoke } from "./invoke";
import {
  newPaneSession,
  paneFieldsInit,
  PANE_FIELD_NAMES,
  type ChatEntry,
  type ChatMessage,
  type Deck,
  type DrawTool,
  type Drawing,
  type DrawingRecord,
  type DrawPoint,
  type Flashcard,
  type Folder,
  type Highlight,
  type IngestionStatus,
  type Lens,
  type ManifestEntry,
  type Note,
  type OutlineItem,
  type OutlineRequest,
  type JumpToPage,
  type PaneFields,
  type PaneId,
  type PaneSession,
  type Pdf,
  type PendingImportPrompt,
  type Progress,
  type ReviewFilter,
  type RightPanelTab,
  type SyncStatus,
  type TextBox,
  type UserInfo,
} from "./types";
import {
  checkRemoteAnnotations,
  forgetPullWatermark,
  pushAfterContentHash,
  schedulePush,
  syncPull,
} from "../sync";
import {
  adoptSessionTokens,
  restoreSession,
  signOutSession,
  SESSION_CHECK_TIMEOUT_MS,
  withTimeout,
  type MeRecord,
} from "../account/account";

export type AuthSuccess = () => void | Promise<void>;

/** Default OpenAI-compatible base address of a local Ollama server. */
export const LOCAL_AI_BASE_URL = "http://localhost:11434/v1";

export type FullView = "globalChatOpen" | "graphViewOpen" | "deckManagerOpen" | "trashViewOpen" | "noteWorkspaceOpen";
export const FULL_VIEWS: readonly FullView[] = [
  "globalChatOpen",
  "graphViewOpen",
  "deckManagerOpen",
  "trashViewOpen",
  "noteWorkspaceOpen",
];

/** What became of a confirmation link's tokens. */
export type VerificationOutcome = "adopted" | "declined" | "failed";

export interface AppFields extends PaneFields {
  // account
  user: UserInfo | null;
  isAuthenticated: boolean;
  authLoading: boolean;
  authTokenError: string | null;
  passwordResetToken: string | null;
  authPromptOpen: boolean;
  authPromptReason: string | null;
  authPromptOnSuccess: AuthSuccess | null;
  emailVerifyToastOpen: boolean;
  // library
  pdfs: Pdf[];
  selectedPdfId: string | null;
  folders: Folder[];
  trashedPdfs: Pdf[];
  remoteOnlyPdfs: ManifestEntry[];
  pendingImportPrompt: PendingImportPrompt | null;
  // panes
  focusedPane: PaneId;
  paneB: PaneSession | null;
  // full views
  globalChatOpen: boolean;
  graphViewOpen: boolean;
  deckManagerOpen: boolean;
  trashViewOpen: boolean;
  noteWorkspaceOpen: boolean;
  // panels, dialogs, overlays
  leftPanelOpen: boolean;
  rightPanelOpen: boolean;
  rightPanelTab: RightPanelTab;
  settingsPanelOpen: boolean;
  settingsInitialTab: string;
  feedbackModalOpen: boolean;
  searchModalOpen: boolean;
  exportDialogOpen: boolean;
  exportDialogPdfId: string | null;
  highlightFilter: string;
  flashHighlightId: string | null;
  // preferences mirrored from settings
  aiProvider: string;
  aiModel: string;
  aiBaseUrl: string;
  aiApiKey: string;
  aiUseCustomProvider: boolean;
  editorFontSize: number;
  editorLineWrap: boolean;
  // sync status
  syncStatus: SyncStatus;
  lastSyncedAt: string | null;
  // ingestion status
  ingestionStatus: Record<string, IngestionStatus>;
  ocrProgress: Record<string, Progress>;
  isModelLoading: boolean;
  // drawing tool
  activeDrawTool: DrawTool;
  drawColor: string;
  strokeWidth: number;
  drawingClipboard: Drawing[];
  // flashcards and review
  allCards: Flashcard[];
  decks: Deck[];
  isGeneratingFlashcards: boolean;
  generationProgress: Progress | null;
  reviewDeck: Flashcard[];
  reviewQueue: Flashcard[];
  reviewFilter: ReviewFilter;
  currentReviewIndex: number;
  reviewModeOpen: boolean;
  // notes
  standaloneNotes: Note[];
  suggestedTags: string[];
  isSuggestingTags: boolean;
  activeTagFilter: string | null;
  // library chat
  globalChatMessages: ChatEntry[];
  isGlobalChatLoading: boolean;
  // AI document tools
  summaryContent: string | null;
  summaryLens: Lens | null;
  summaryPdfId: string | null;
  isSummarizing: boolean;
  studyGuideContent: string | null;
  studyGuidePdfId: string | null;
  isGeneratingStudyGuide: boolean;
  comparePickerOpen: boolean;
  compareTargetPdfId: string | null;
  comparePdfId: string | null;
  compareContent: string | null;
  isComparing: boolean;
}

/** The actions that exist once per pane: pane A under these names, pane B with "B" appended. */
export interface PaneActions {
  loadHighlights(pdfId: string): Promise<void>;
  addHighlight(highlight: Highlight): void;
  removeHighlight(id: string): void;
  setActiveLens(lens: Lens): void;
  loadNotes(pdfId: string): Promise<void>;
  addNote(note: Note): void;
  updateNote(id: string, patch: Partial<Note>): void;
  removeNote(id: string): void;
  setSelectedNoteId(id: string | null): void;
  setCurrentPage(page: number): void;
  setJumpToPage(fn: JumpToPage | null): void;
  setPendingJumpPage(page: number | null): void;
  loadDrawings(pdfId: string): Promise<void>;
  addDrawing(drawing: Drawing): void;
  removeDrawing(id: string): void;
  setDrawMode(flag: boolean): void;
  loadTextBoxes(pdfId: string): Promise<void>;
  addTextBox(box: TextBox): void;
  updateTextBoxLocal(id: string, patch: Partial<TextBox>): void;
  removeTextBox(id: string): void;
  setSelectedTextBoxId(id: string | null): void;
  setPlacingTextBox(flag: boolean): void;
  setEditingTextBoxId(id: string | null): void;
  loadFlashcards(pdfId: string): Promise<void>;
  addFlashcard(card: Flashcard): void;
  removeFlashcard(id: string): void;
  updateFlashcardLocal(id: string, patch: Partial<Flashcard>): void;
  loadChatMessages(pdfId: string): Promise<void>;
  addChatMessage(entry: ChatEntry): void;
  clearChat(): void;
  setAiLoading(flag: boolean): void;
  setOutline(items: OutlineItem[]): void;
  loadOutline(pdfId: string): Promise<void>;
  setOutlineLoading(flag: boolean): void;
  setOutlineSectionExpanded(flag: boolean): void;
  setOutlineAttempted(flag: boolean): void;
  setRequestOutlineExtraction(fn: OutlineRequest | null): void;
  toggleOutlineExpanded(itemId: string): void;
}

type Suffixed<T, S extends string> = { [K in keyof T as `${K & string}${S}`]: T[K] };
export type PaneActionsB = Suffixed<PaneActions, "B">;

export interface AppActions extends PaneActions, PaneActionsB {
  // account
  setUser(user: UserInfo): void;
  clearUser(): void;
  initAuth(): Promise<void>;
  signOut(): Promise<void>;
  completeEmailVerification(accessToken: string, refreshToken: string): Promise<VerificationOutcome>;
  clearAuthTokenError(): void;
  setPasswordResetToken(token: string | null): void;
  requireAuth(reason?: string | null, onSuccess?: AuthSuccess | null): void;
  dismissAuthPrompt(): void;
  showEmailVerifyToast(): void;
  dismissEmailVerifyToast(): void;
  // library
  addPdf(filepath: string): Promise<Pdf>;
  loadPdfs(): Promise<void>;
  loadTrashedPdfs(): Promise<void>;
  trashPdf(id: string): Promise<void>;
  restorePdf(id: string): Promise<void>;
  permanentlyDeletePdf(id: string): Promise<void>;
  renamePdf(id: string, filename: string): Promise<void>;
  updatePdfChunkCount(id: string, n: number): void;
  updatePdfLastPage(id: string, page: number): void;
  setPdfPinned(pdfId: string, pinned: boolean): Promise<void>;
  movePdfToFolder(pdfId: string, folderId: string | null): Promise<void>;
  loadFolders(): Promise<void>;
  createFolder(name: string, parentId: string | null): Promise<Folder>;
  renameFolder(id: string, name: string): Promise<void>;
  deleteFolder(id: string): Promise<void>;
  reorderFolders(orderedIds: string[]): Promise<void>;
  moveFolderToParent(folderId: string, parentId: string | null): Promise<void>;
  setFolderPinned(folderId: string, pinned: boolean): Promise<void>;
  // sync status and the import banner
  setRemoteOnlyPdfs(list: ManifestEntry[]): void;
  setPendingImportPrompt(prompt: PendingImportPrompt | null): void;
  clearPendingImportPrompt(): void;
  setSyncStatus(status: SyncStatus): void;
  setLastSyncedAt(text: string | null): void;
  loadLastSyncedAt(): Promise<void>;
  // panes
  selectPdf(id: string | null): void;
  openPaneB(pdfId: string): void;
  selectPdfB(pdfId: string): void;
  closePaneB(): void;
  promoteBToA(): void;
  focusPane(pane: PaneId): void;
  // views and dialogs
  setGlobalChatOpen(open: boolean): void;
  setGraphViewOpen(open: boolean): void;
  setDeckManagerOpen(open: boolean): void;
  setTrashViewOpen(open: boolean): void;
  setNoteWorkspaceOpen(open: boolean): void;
  setLeftPanelOpen(open: boolean): void;
  setRightPanelOpen(open: boolean): void;
  setRightPanelTab(tab: RightPanelTab): void;
  setFeedbackModalOpen(open: boolean): void;
  setSearchModalOpen(open: boolean): void;
  setHighlightFilter(filter: string): void;
  setFlashHighlightId(id: string | null): void;
  setSettingsPanelOpen(open: boolean, tab?: string): void;
  setExportDialogOpen(open: boolean, pdfId?: string | null): void;
  // preferences
  setAiSettings(partial: Partial<Pick<AppFields, "aiProvider" | "aiModel" | "aiBaseUrl" | "aiApiKey" | "aiUseCustomProvider">>): void;
  setUiPrefs(partial: Partial<Pick<AppFields, "editorFontSize" | "editorLineWrap">>): void;
  loadAiSettings(): Promise<void>;
  loadUiPrefs(): Promise<void>;
  // ingestion status
  setIngestionStatus(pdfId: string, status: IngestionStatus | null): void;
  setOcrProgress(pdfId: string, progress: Progress | null): void;
  setModelLoading(flag: boolean): void;
  // library-wide study state
  loadAllCards(): Promise<void>;
  loadDecks(): Promise<void>;
  createDeck(name: string): Promise<Deck>;
  renameDeck(id: string, name: string): Promise<void>;
  deleteDeck(id: string): Promise<void>;
  startReview(cards: Flashcard[]): void;
  setReviewFilter(filter: ReviewFilter): void;
  advanceReview(): void;
  setReviewModeOpen(open: boolean): void;
  setIsGeneratingFlashcards(flag: boolean): void;
  setGenerationProgress(progress: Progress | null): void;
  loadStandaloneNotes(): Promise<void>;
  createStandaloneNote(): Promise<Note>;
  openStandaloneNote(noteId: string): void;
  updateStandaloneNoteLocal(id: string, patch: Partial<Note>): void;
  removeStandaloneNoteLocal(id: string): void;
  setSuggestedTags(tags: string[]): void;
  clearSuggestedTags(): void;
  setIsSuggestingTags(flag: boolean): void;
  setActiveTagFilter(tag: string | null): void;
  setActiveDrawTool(tool: DrawTool): void;
  setDrawColor(color: string): void;
  setStrokeWidth(width: number): void;
  setDrawingClipboard(list: Drawing[]): void;
  addGlobalChatMessage(entry: ChatEntry): void;
  clearGlobalChat(): void;
  setGlobalChatLoading(flag: boolean): void;
  setSummary(content: string | null, lens: Lens | null, pdfId?: string | null): void;
  clearSummary(): void;
  setIsSummarizing(flag: boolean): void;
  setIsGeneratingStudyGuide(flag: boolean): void;
  setComparePickerOpen(open: boolean): void;
  setIsComparing(flag: boolean): void;
  setStudyGuide(content: string | null, pdfId?: string | null): void;
  clearStudyGuide(): void;
  setCompareResult(targetPdfId: string | null, content: string | null, pdfId?: string | null): void;
  clearCompare(): void;
}

export type AppState = AppFields & AppActions;

export function initialFields(): AppFields {
  return {
    ...paneFieldsInit(),
    user: null,
    isAuthenticated: false,
    authLoading: true,
    authTokenError: null,
    passwordResetToken: null,
    authPromptOpen: false,
    authPromptReason: null,
    authPromptOnSuccess: null,
    emailVerifyToastOpen: false,
    pdfs: [],
    selectedPdfId: null,
    folders: [],
    trashedPdfs: [],
    remoteOnlyPdfs: [],
    pendingImportPrompt: null,
    focusedPane: "A",
    paneB: null,
    globalChatOpen: false,
    graphViewOpen: false,
    deckManagerOpen: false,
    trashViewOpen: false,
    noteWorkspaceOpen: false,
    leftPanelOpen: true,
    rightPanelOpen: true,
    rightPanelTab: "notes",
    settingsPanelOpen: false,
    settingsInitialTab: "account",
    feedbackModalOpen: false,
    searchModalOpen: false,
    exportDialogOpen: false,
    exportDialogPdfId: null,
    highlightFilter: "all",
    flashHighlightId: null,
    aiProvider: "ollama",
    aiModel: "llama3.2",
    aiBaseUrl: LOCAL_AI_BASE_URL,
    aiApiKey: "",
    aiUseCustomProvider: false,
    editorFontSize: 13,
    editorLineWrap: true,
    syncStatus: "idle",
    lastSyncedAt: null,
    ingestionStatus: {},
    ocrProgress: {},
    isModelLoading: false,
    activeDrawTool: "pen",
    drawColor: "#1a1a1a",
    strokeWidth: 2,
    drawingClipboard: [],
    allCards: [],
    decks: [],
    isGeneratingFlashcards: false,
    generationProgress: null,
    reviewDeck: [],
    reviewQueue: [],
    reviewFilter: "all",
    currentReviewIndex: 0,
    reviewModeOpen: false,
    standaloneNotes: [],
    suggestedTags: [],
    isSuggestingTags: false,
    activeTagFilter: null,
    globalChatMessages: [],
    isGlobalChatLoading: false,
    summaryContent: null,
    summaryLens: null,
    summaryPdfId: null,
    isSummarizing: false,
    studyGuideContent: null,
    studyGuidePdfId: null,
    isGeneratingStudyGuide: false,
    comparePickerOpen: false,
    compareTargetPdfId: null,
    comparePdfId: null,
    compareContent: null,
    isComparing: false,
  };
}

// ---------------------------------------------------------------------------------------------
// helpers

function parse<T>(text: string): T {
  return JSON.parse(text) as T;
}

/** Native times carry up to nine fraction digits; cut them to milliseconds before parsing. */
export function parseTimeMs(text: string): number {
  const cut = text.replace(/(\.\d{3})\d+/, "$1");
  const ms = Date.parse(cut);
  return Number.isNaN(ms) ? Date.parse(text) : ms;
}

function replaceById<T extends { id: string }>(list: T[], id: string, patch: Partial<T>): T[] {
  return list.map((item) => (item.id === id ? { ...item, ...patch } : item));
}

function withoutId<T extends { id: string }>(list: T[], id: string): T[] {
  return list.filter((item) => item.id !== id);
}

function parseDrawing(record: DrawingRecord | Drawing): Drawing {
  const points = typeof record.points === "string" ? parse<DrawPoint[]>(record.points) : record.points;
  return { ...record, points };
}

function toChatEntry(m: ChatMessage): ChatEntry {
  return { id: m.id, role: m.role, content: m.content, timestamp: parseTimeMs(m.created_at) };
}

function closedFullViews(): Pick<AppFields, FullView> {
  return {
    globalChatOpen: false,
    graphViewOpen: false,
    deckManagerOpen: false,
    trashViewOpen: false,
    noteWorkspaceOpen: false,
  };
}

function openOnly(view: FullView): Pick<AppFields, FullView> {
  return { ...closedFullViews(), [view]: true };
}

type Get = () => AppState;
type SetState = (partial: Partial<AppState>) => void;

/** Runs a follow-up without waiting for it; a failure is one console line. */
function unawaited(work: () => Promise<unknown>, text?: string): void {
  let p: Promise<unknown>;
  try {
    p = work();
  } catch (e) {
    p = Promise.reject(e);
  }
  p.catch((e: unknown) => {
    if (text) console.error(text, e);
    else console.error(e);
  });
}

/**
 * Looks for annotations of that document waiting from another device and, when there are any,
 * shows the import banner. Callers do not wait for it.
 */
export async function checkPendingImport(pdfId: string, contentHash: string): Promise<void> {
  try {
    const record = await checkRemoteAnnotations(contentHash);
    if (record && (record.highlight_count > 0 || record.note_count > 0 || record.flashcard_count > 0)) {
      useAppStore.getState().setPendingImportPrompt({
        pdfId,
        contentHash,
        displayName: record.pdf_display_name,
        highlightCount: record.highlight_count,
        noteCount: record.note_count,
        flashcardCount: record.flashcard_count,
      });
    }
  } catch (e) {
    console.error("[sync] pending import check failed", e);
  }
}

/** Asks for the content hash of a PDF that has none, then runs what waits for it. */
function contentHashFollowUp(get: Get, set: SetState, pdf: Pdf): void {
  unawaited(async () => {
    const hash = await invoke("update_pdf_content_hash", { id: pdf.id, filepath: pdf.filepath });
    // Matched by id now: a loadPdfs in between may have replaced the list.
    set({ pdfs: replaceById(get().pdfs, pdf.id, { content_hash: hash }) });
    void checkPendingImport(pdf.id, hash);
    pushAfterContentHash(pdf.id);
  });
}

// ---------------------------------------------------------------------------------------------
// pane actions, once per pane

function paneActions(get: Get, set: SetState, pane: PaneId): PaneActions {
  /** The pane's fields, or null when pane B is closed. */
  const fields = (): PaneFields | null => (pane === "A" ? get() : get().paneB);
  const pdfIdOf = (): string | null => (pane === "A" ? get().selectedPdfId : (get().paneB?.pdfId ?? null));

  /** Applies a patch to the pane's fields (with extra top-level fields); nothing when B is closed. */
  const patch = (p: Partial<PaneFields>, extra: Partial<AppFields> = {}): boolean => {
    if (pane === "A") {
      set({ ...p, ...extra });
      return true;
    }
    const b = get().paneB;
    if (!b) return false;
    set({ ...extra, paneB: { ...b, ...p } });
    return true;
  };

  /** A load's answer lands only while the pane still shows what it was asked for. */
  const stillShowing = (pdfId: string): boolean => pane === "A" || get().paneB?.pdfId === pdfId;

  const push = (pdfId: string | null | undefined) => {
    if (pdfId) schedulePush(pdfId);
  };

  return {
    async loadHighlights(pdfId) {
      const list = parse<Highlight[]>(await invoke("get_highlights", { pdfId }));
      if (stillShowing(pdfId)) patch({ highlights: list });
    },
    addHighlight(highlight) {
      const f = fields();
      if (f && patch({ highlights: [...f.highlights, highlight] })) push(highlight.pdf_id);
    },
    removeHighlight(id) {
      const f = fields();
      const found = f?.highlights.find((h) => h.id === id);
      if (!f || !found) return;
      if (patch({ highlights: withoutId(f.highlights, id) })) push(found.pdf_id);
    },
    setActiveLens(lens) {
      patch({ activeLens: lens });
    },
    async loadNotes(pdfId) {
      const list = parse<Note[]>(await invoke("get_notes", { pdfId }));
      if (stillShowing(pdfId)) patch({ notes: list });
    },
    addNote(note) {
      const f = fields();
      if (f && patch({ notes: [note, ...f.notes] })) push(note.source_pdf_id);
    },
    updateNote(id, p) {
      const f = fields();
      const found = f?.notes.find((n) => n.id === id);
      if (!f || !found) return;
      if (patch({ notes: replaceById(f.notes, id, p) })) push(found.source_pdf_id);
    },
    removeNote(id) {
      const f = fields();
      const found = f?.notes.find((n) => n.id === id);
      if (!f || !found) return;
      if (patch({ notes: withoutId(f.notes, id) })) push(found.source_pdf_id);
    },
    setSelectedNoteId(id) {
      patch({ selectedNoteId: id });
    },
    setCurrentPage(page) {
      patch({ currentPage: page });
    },
    setJumpToPage(fn) {
      patch({ jumpToPage: fn });
    },
    setPendingJumpPage(page) {
      patch({ pendingJumpPage: page });
    },
    async loadDrawings(pdfId) {
      const records = parse<DrawingRecord[]>(await invoke("get_drawings", { pdfId }));
      const list = records.map(parseDrawing);
      if (stillShowing(pdfId)) patch({ drawings: list });
    },
    addDrawing(drawing) {
      const f = fields();
      if (f) patch({ drawings: [...f.drawings, drawing] });
    },
    removeDrawing(id) {
      const f = fields();
      if (f && f.drawings.some((d) => d.id === id)) patch({ drawings: withoutId(f.drawings, id) });
    },
    setDrawMode(flag) {
      patch({ drawMode: flag });
    },
    async loadTextBoxes(pdfId) {
      const list = parse<TextBox[]>(await invoke("get_text_boxes", { pdfId }));
      if (stillShowing(pdfId)) patch({ textBoxes: list });
    },
    addTextBox(box) {
      const f = fields();
      if (f) patch({ textBoxes: [...f.textBoxes, box] });
    },
    updateTextBoxLocal(id, p) {
      const f = fields();
      if (f) patch({ textBoxes: replaceById(f.textBoxes, id, p) });
    },
    removeTextBox(id) {
      const f = fields();
      if (f) patch({ textBoxes: withoutId(f.textBoxes, id) });
    },
    setSelectedTextBoxId(id) {
      patch({ selectedTextBoxId: id });
    },
    setPlacingTextBox(flag) {
      patch({ placingTextBox: flag });
    },
    setEditingTextBoxId(id) {
      patch({ editingTextBoxId: id });
    },
    async loadFlashcards(pdfId) {
      const list = parse<Flashcard[]>(await invoke("get_flashcards", { pdfId }));
      if (stillShowing(pdfId)) patch({ flashcards: list });
    },
    addFlashcard(card) {
      const f = fields();
      const allCards = [...get().allCards, card];
      if (f) patch({ flashcards: [...f.flashcards, card] }, { allCards });
      else set({ allCards }); // a card made for a closed pane B still belongs to the library
      push(card.pdf_id);
    },
    removeFlashcard(id) {
      const f = fields();
      if (!f) return;
      const s = get();
      const found = f.flashcards.find((c) => c.id === id) ?? s.allCards.find((c) => c.id === id);
      patch({ flashcards: withoutId(f.flashcards, id) }, { allCards: withoutId(s.allCards, id) });
      push(found?.pdf_id);
    },
    updateFlashcardLocal(id, p) {
      const f = fields();
      if (!f) return;
      const s = get();
      const found = f.flashcards.find((c) => c.id === id) ?? s.allCards.find((c) => c.id === id);
      patch(
        { flashcards: replaceById(f.flashcards, id, p) },
        {
          allCards: replaceById(s.allCards, id, p),
          reviewDeck: replaceById(s.reviewDeck, id, p),
          reviewQueue: replaceById(s.reviewQueue, id, p),
        },
      );
      // Moving a card between decks is not a change the service keeps.
      if (Object.keys(p).some((k) => k !== "deck_id")) push(found?.pdf_id);
    },
    async loadChatMessages(pdfId) {
      const list = parse<ChatMessage[]>(await invoke("get_chat_messages", { pdfId })).map(toChatEntry);
      if (stillShowing(pdfId)) patch({ chatMessages: list });
    },
    addChatMessage(entry) {
      const f = fields();
      if (!f) return;
      const pdfId = pdfIdOf();
      patch({ chatMessages: [...f.chatMessages, entry] });
      if (pdfId) {
        unawaited(
          () => invoke("add_chat_message", { pdfId, id: entry.id, role: entry.role, content: entry.content }),
          "[chat] failed to persist message",
        );
      }
    },
    clearChat() {
      if (!fields()) return;
      const pdfId = pdfIdOf();
      patch({ chatMessages: [] });
      if (pdfId) unawaited(() => invoke("clear_chat_messages", { pdfId }), "[chat] failed to clear history");
    },
    setAiLoading(flag) {
      patch({ isAiLoading: flag });
    },
    setOutline(items) {
      patch({ outline: items });
    },
    async loadOutline(pdfId) {
      const list = parse<OutlineItem[]>(await invoke("get_outline", { pdfId }));
      if (stillShowing(pdfId)) patch({ outline: list });
    },
    setOutlineLoading(flag) {
      patch({ outlineLoading: flag });
    },
    setOutlineSectionExpanded(flag) {
      patch({ isOutlineSectionExpanded: flag });
    },
    setOutlineAttempted(flag) {
      patch({ outlineAttempted: flag });
    },
    setRequestOutlineExtraction(fn) {
      patch({ requestOutlineExtraction: fn });
    },
    toggleOutlineExpanded(itemId) {
      const f = fields();
      if (!f) return;
      const next = new Set(f.expandedOutlineIds);
      if (next.has(itemId)) next.delete(itemId);
      else next.add(itemId);
      patch({ expandedOutlineIds: next });
    },
  };
}

function suffixB(actions: PaneActions): PaneActionsB {
  const out: Record<string, unknown> = {};
  for (const [name, fn] of Object.entries(actions)) out[`${name}B`] = fn;
  return out as unknown as PaneActionsB;
}

// ---------------------------------------------------------------------------------------------
// the store

/** Shows the account's e-mail before a confirmation link's tokens become the session. */
let confirmAdoption: (me: MeRecord) => Promise<boolean> = async () => true;
export function setAdoptionConfirm(fn: (me: MeRecord) => Promise<boolean>): void {
  confirmAdoption = fn;
}

export const useAppStore = create<AppState>()((setRaw, get) => {
  const set: SetState = (partial) => setRaw(partial);

  /** Removes a PDF from the panes that show it (trash or deletion). */
  const dropFromPanes = (id: string): Partial<AppFields> => {
    const s = get();
    const out: Partial<AppFields> = {};
    if (s.selectedPdfId === id) out.selectedPdfId = null;
    if (s.paneB?.pdfId === id) {
      out.paneB = null;
      if (s.focusedPane === "B") out.focusedPane = "A";
    }
    return out;
  };

  const fullViewSetter = (view: FullView) => (open: boolean) => {
    set(open ? openOnly(view) : { [view]: false });
  };

  const startOpenFollowUps = (pdf: Pdf | undefined, loadChat: () => Promise<void>) => {
    if (pdf?.content_hash) {
      const hash = pdf.content_hash;
      unawaited(() => syncPull(hash), "[sync] pull on open failed");
    }
    unawaited(loadChat, "[chat] failed to load history");
  };

  return {
    ...initialFields(),
    ...paneActions(get, set, "A"),
    ...suffixB(paneActions(get, set, "B")),

    // account --------------------------------------------------------------------------------
    setUser(user) {
      set({ user, isAuthenticated: true });
    },
    clearUser() {
      set({ user: null, isAuthenticated: false });
    },
    async initAuth() {
      set({ authLoading: true, authTokenError: null });
      try {
        const restored = await withTimeout(restoreSession(), SESSION_CHECK_TIMEOUT_MS, "Session check");
        if (restored) set({ user: { id: restored.user.user_id, email: restored.user.email }, isAuthenticated: true });
        else set({ user: null, isAuthenticated: false });
      } catch (e) {
        console.error("Failed to resolve session:", e);
        set({ user: null, isAuthenticated: false });
      } finally {
        set({ authLoading: false });
      }
    },
    async signOut() {
      await signOutSession();
      set({ user: null, isAuthenticated: false });
    },
    async completeEmailVerification(accessToken, refreshToken) {
      try {
        const session = await adoptSessionTokens(accessToken, refreshToken, (me) => confirmAdoption(me));
        if (!session) return "declined";
        set({ user: { id: session.user_id, email: session.email }, isAuthenticated: true, authTokenError: null });
        return "adopted";
      } catch (e) {
        console.error("Failed to complete email verification:", e);
        const message = e instanceof Error && e.message ? e.message : typeof e === "string" && e ? e : "";
        set({ authTokenError: message || "Invalid or expired token" });
        return "failed";
      }
    },
    clearAuthTokenError() {
      set({ authTokenError: null });
    },
    setPasswordResetToken(token) {
      set({ passwordResetToken: token });
    },
    requireAuth(reason, onSuccess) {
      set({ authPromptOpen: true, authPromptReason: reason ?? null, authPromptOnSuccess: onSuccess ?? null });
    },
    dismissAuthPrompt() {
      set({ authPromptOpen: false, authPromptReason: null, authPromptOnSuccess: null, passwordResetToken: null });
    },
    showEmailVerifyToast() {
      set({ emailVerifyToastOpen: true });
    },
    dismissEmailVerifyToast() {
      set({ emailVerifyToastOpen: false });
    },

    // library --------------------------------------------------------------------------------
    async addPdf(filepath) {
      const record = parse<Pdf>(await invoke("add_pdf", { filepath }));
      const pdfs = get().pdfs;
      if (!pdfs.some((p) => p.id === record.id || p.filepath === record.filepath)) set({ pdfs: [...pdfs, record] });
      if (record.content_hash) void checkPendingImport(record.id, record.content_hash);
      else contentHashFollowUp(get, set, record);
      return record;
    },
    async loadPdfs() {
      const list = parse<Pdf[]>(await invoke("get_pdfs"));
      set({ pdfs: list });
      for (const pdf of list) if (!pdf.content_hash) contentHashFollowUp(get, set, pdf);
    },
    async loadTrashedPdfs() {
      set({ trashedPdfs: parse<Pdf[]>(await invoke("get_trashed_pdfs")) });
    },
    async trashPdf(id) {
      await invoke("trash_pdf", { id });
      set({ pdfs: withoutId(get().pdfs, id), ...dropFromPanes(id) });
    },
    async restorePdf(id) {
      await invoke("restore_pdf", { id });
      set({ trashedPdfs: withoutId(get().trashedPdfs, id) });
      await get().loadPdfs();
    },
    async permanentlyDeletePdf(id) {
      const s = get();
      const hash = (s.pdfs.find((p) => p.id === id) ?? s.trashedPdfs.find((p) => p.id === id))?.content_hash ?? null;
      await invoke("delete_pdf", { id });
      forgetPullWatermark(hash);
      set({ pdfs: withoutId(get().pdfs, id), trashedPdfs: withoutId(get().trashedPdfs, id), ...dropFromPanes(id) });
    },
    async renamePdf(id, filename) {
      await invoke("rename_pdf", { id, filename });
      set({ pdfs: replaceById(get().pdfs, id, { filename }) });
    },
    updatePdfChunkCount(id, n) {
      set({ pdfs: replaceById(get().pdfs, id, { chunk_count: n }) });
    },
    updatePdfLastPage(id, page) {
      set({ pdfs: replaceById(get().pdfs, id, { last_page: page }) });
    },
    async setPdfPinned(pdfId, pinned) {
      await invoke("set_pdf_pinned", { pdfId, pinned });
      set({ pdfs: replaceById(get().pdfs, pdfId, { is_pinned: pinned }) });
    },
    async movePdfToFolder(pdfId, folderId) {
      await invoke("move_pdf_to_folder", { pdfId, folderId });
      set({ pdfs: replaceById(get().pdfs, pdfId, { folder_id: folderId }) });
    },
    async loadFolders() {
      set({ folders: parse<Folder[]>(await invoke("get_folders")) });
    },
    async createFolder(name, parentId) {
      const folder = parse<Folder>(await invoke("create_folder", { name, parentId }));
      set({ folders: [...get().folders, folder] });
      return folder;
    },
    async renameFolder(id, name) {
      await invoke("rename_folder", { id, name });
      set({ folders: replaceById(get().folders, id, { name }) });
    },
    async deleteFolder(id) {
      await invoke("delete_folder", { id });
      const { folders, pdfs } = get();
      const gone = new Set([id]);
      for (let grew = true; grew; ) {
        grew = false;
        for (const f of folders) {
          if (f.parent_id !== null && gone.has(f.parent_id) && !gone.has(f.id)) {
            gone.add(f.id);
            grew = true;
          }
        }
      }
      set({
        folders: folders.filter((f) => !gone.has(f.id)),
        pdfs: pdfs.map((p) => (p.folder_id !== null && gone.has(p.folder_id) ? { ...p, folder_id: null } : p)),
      });
    },
    async reorderFolders(orderedIds) {
      await invoke("reorder_folders", { orderedIds });
      const position = new Map(orderedIds.map((id, i) => [id, i]));
      set({
        folders: get().folders.map((f) => (position.has(f.id) ? { ...f, order_index: position.get(f.id)! } : f)),
      });
    },
    async moveFolderToParent(folderId, parentId) {
      await invoke("move_folder_to_parent", { folderId, parentId });
      set({ folders: replaceById(get().folders, folderId, { parent_id: parentId }) });
    },
    async setFolderPinned(folderId, pinned) {
      await invoke("set_folder_pinned", { folderId, pinned });
      set({ folders: replaceById(get().folders, folderId, { is_pinned: pinned }) });
    },

    // sync status and the import banner -------------------------------------------------------
    setRemoteOnlyPdfs(list) {
      set({ remoteOnlyPdfs: list });
    },
    setPendingImportPrompt(prompt) {
      set({ pendingImportPrompt: prompt });
    },
    clearPendingImportPrompt() {
      set({ pendingImportPrompt: null });
    },
    setSyncStatus(status) {
      set({ syncStatus: status });
    },
    setLastSyncedAt(text) {
      set({ lastSyncedAt: text });
    },
    async loadLastSyncedAt() {
      let value = "";
      try {
        value = await invoke("get_setting", { key: "sync_last_synced_at" });
      } catch {
        value = "";
      }
      if (value) set({ lastSyncedAt: value });
    },

    // panes ----------------------------------------------------------------------------------
    selectPdf(id) {
      const s = get();
      if (id !== null && s.paneB?.pdfId === id) {
        get().focusPane("B");
        return;
      }
      if (id !== null && id === s.selectedPdfId) {
        // Already shown: keep its loaded state, which nothing would reload; a pending jump set
        // by the caller stays for the viewer to take.
        set({ ...closedFullViews(), focusedPane: "A" });
        return;
      }
      const pdf = id === null ? undefined : s.pdfs.find((p) => p.id === id);
      const jump = s.pendingJumpPage ?? (pdf && pdf.last_page > 1 ? pdf.last_page : null);
      set({
        selectedPdfId: id,
        selectedNoteId: null,
        currentPage: 1,
        pendingJumpPage: jump,
        chatMessages: [],
        summaryContent: null,
        summaryLens: null,
        summaryPdfId: null,
        isSummarizing: false,
        studyGuideContent: null,
        studyGuidePdfId: null,
        isGeneratingStudyGuide: false,
        comparePickerOpen: false,
        compareTargetPdfId: null,
        comparePdfId: null,
        compareContent: null,
        isComparing: false,
        drawings: [],
        drawMode: false,
        textBoxes: [],
        selectedTextBoxId: null,
        placingTextBox: false,
        editingTextBoxId: null,
        flashcards: [],
        activeTagFilter: null,
        suggestedTags: [],
        outline: [],
        outlineLoading: false,
        expandedOutlineIds: new Set(),
        isOutlineSectionExpanded: false,
        outlineAttempted: false,
        requestOutlineExtraction: null,
        ...closedFullViews(),
        focusedPane: "A",
      });
      if (id !== null) startOpenFollowUps(pdf, () => get().loadChatMessages(id));
    },
    openPaneB(pdfId) {
      const s = get();
      if (pdfId === s.selectedPdfId) {
        set({ focusedPane: "A" });
        return;
      }
      const pdf = s.pdfs.find((p) => p.id === pdfId);
      const session = newPaneSession(pdfId);
      session.pendingJumpPage = pdf && pdf.last_page > 1 ? pdf.last_page : null;
      set({ paneB: session, focusedPane: "B" });
      startOpenFollowUps(pdf, () => get().loadChatMessagesB(pdfId));
    },
    selectPdfB(pdfId) {
      if (get().paneB) get().openPaneB(pdfId);
    },
    closePaneB() {
      const s = get();
      set({ paneB: null, ...(s.focusedPane === "B" ? { focusedPane: "A" as const } : {}) });
    },
    promoteBToA() {
      const b = get().paneB;
      if (!b) return;
      const moved: Partial<AppFields> = { selectedPdfId: b.pdfId };
      for (const name of PANE_FIELD_NAMES) (moved as Record<string, unknown>)[name] = b[name];
      set({ ...moved, paneB: null, focusedPane: "A" });
    },
    focusPane(pane) {
      set({ focusedPane: pane });
    },

    // views and dialogs ------------------------------------------------------------------------
    setGlobalChatOpen: fullViewSetter("globalChatOpen"),
    setGraphViewOpen: fullViewSetter("graphViewOpen"),
    setDeckManagerOpen: fullViewSetter("deckManagerOpen"),
    setTrashViewOpen: fullViewSetter("trashViewOpen"),
    setNoteWorkspaceOpen: fullViewSetter("noteWorkspaceOpen"),
    setLeftPanelOpen(open) {
      set({ leftPanelOpen: open });
    },
    setRightPanelOpen(open) {
      set({ rightPanelOpen: open });
    },
    setRightPanelTab(tab) {
      set({ rightPanelTab: tab });
    },
    setFeedbackModalOpen(open) {
      set({ feedbackModalOpen: open });
    },
    setSearchModalOpen(open) {
      set({ searchModalOpen: open });
    },
    setHighlightFilter(filter) {
      set({ highlightFilter: filter });
    },
    setFlashHighlightId(id) {
      set({ flashHighlightId: id });
    },
    setSettingsPanelOpen(open, tab) {
      set(tab === undefined ? { settingsPanelOpen: open } : { settingsPanelOpen: open, settingsInitialTab: tab });
    },
    setExportDialogOpen(open, pdfId) {
      if (!open) set({ exportDialogOpen: false });
      else set({ exportDialogOpen: true, exportDialogPdfId: pdfId ?? get().selectedPdfId });
    },

    // preferences ----------------------------------------------------------------------------
    setAiSettings(partial) {
      set(partial);
    },
    setUiPrefs(partial) {
      set(partial);
      if (partial.editorFontSize !== undefined) setNoteFontSize(partial.editorFontSize);
    },
    async loadAiSettings() {
      try {
        const [provider, model, baseUrl, apiKey, useCustom] = await Promise.all(
          ["ai_provider", "ai_model", "ai_base_url", "ai_api_key", "ai_use_custom_provider"].map((key) =>
            invoke("get_setting", { key }),
          ),
        );
        set({
          aiProvider: provider || "ollama",
          aiModel: model || "llama3.2",
          aiBaseUrl: baseUrl || LOCAL_AI_BASE_URL,
          aiApiKey: apiKey ?? "",
          aiUseCustomProvider: useCustom === "true",
        });
      } catch (e) {
        console.error("Failed to load AI settings:", e);
      }
    },
    async loadUiPrefs() {
      try {
        const [sizeText, wrapText] = await Promise.all([
          invoke("get_setting", { key: "editor_font_size" }),
          invoke("get_setting", { key: "editor_line_wrap" }),
        ]);
        const read = sizeText ? Number(sizeText) : 13;
        const size = Number.isFinite(read) ? read : 13;
        const wrap = !wrapText ? true : wrapText === "true";
        set({ editorFontSize: size, editorLineWrap: wrap });
        setNoteFontSize(size);
      } catch (e) {
        console.error("Failed to load UI preferences:", e);
      }
    },

    // ingestion status -------------------------------------------------------------------------
    setIngestionStatus(pdfId, status) {
      const next = { ...get().ingestionStatus };
      if (status === null) delete next[pdfId];
      else next[pdfId] = status;
      set({ ingestionStatus: next });
    },
    setOcrProgress(pdfId, progress) {
      const next = { ...get().ocrProgress };
      if (progress === null) delete next[pdfId];
      else next[pdfId] = progress;
      set({ ocrProgress: next });
    },
    setModelLoading(flag) {
      set({ isModelLoading: flag });
    },

    // library-wide study state ---------------------------------------------------------------
    async loadAllCards() {
      set({ allCards: parse<Flashcard[]>(await invoke("get_all_flashcards")) });
    },
    async loadDecks() {
      set({ decks: parse<Deck[]>(await invoke("get_decks")) });
    },
    async createDeck(name) {
      const deck = parse<Deck>(await invoke("create_deck", { name }));
      set({ decks: [...get().decks, deck] });
      return deck;
    },
    async renameDeck(id, name) {
      const deck = parse<Deck>(await invoke("rename_deck", { id, name }));
      set({ decks: get().decks.map((d) => (d.id === id ? deck : d)) });
    },
    async deleteDeck(id) {
      await invoke("delete_deck", { id });
      const s = get();
      const unassign = (cards: Flashcard[]) => cards.map((c) => (c.deck_id === id ? { ...c, deck_id: null } : c));
      set({
        decks: withoutId(s.decks, id),
        allCards: unassign(s.allCards),
        flashcards: unassign(s.flashcards),
        ...(s.paneB ? { paneB: { ...s.paneB, flashcards: unassign(s.paneB.flashcards) } } : {}),
      });
    },
    startReview(cards) {
      set({ reviewDeck: cards, reviewQueue: cards, reviewFilter: "all", currentReviewIndex: 0, reviewModeOpen: true });
    },
    setReviewFilter(filter) {
      const deck = get().reviewDeck;
      set({
        reviewFilter: filter,
        reviewQueue: filter === "low" ? deck.filter((c) => c.confidence_level <= 1) : [...deck],
        currentReviewIndex: 0,
      });
    },
    advanceReview() {
      set({ currentReviewIndex: get().currentReviewIndex + 1 });
    },
    setReviewModeOpen(open) {
      set({ reviewModeOpen: open });
    },
    setIsGeneratingFlashcards(flag) {
      set({ isGeneratingFlashcards: flag });
    },
    setGenerationProgress(progress) {
      set({ generationProgress: progress });
    },
    async loadStandaloneNotes() {
      const all = parse<Note[]>(await invoke("get_notes"));
      set({ standaloneNotes: all.filter((n) => n.source_pdf_id === null || n.source_pdf_id === undefined) });
    },
    async createStandaloneNote() {
      const note = parse<Note>(await invoke("create_note", { title: "Untitled", sourcePdfId: null, sourcePage: null }));
      set({ standaloneNotes: [note, ...get().standaloneNotes] });
      get().openStandaloneNote(note.id);
      return note;
    },
    openStandaloneNote(noteId) {
      set({ selectedNoteId: noteId, ...openOnly("noteWorkspaceOpen") });
    },
    updateStandaloneNoteLocal(id, patch) {
      set({ standaloneNotes: replaceById(get().standaloneNotes, id, patch) });
    },
    removeStandaloneNoteLocal(id) {
      set({ standaloneNotes: withoutId(get().standaloneNotes, id) });
    },
    setSuggestedTags(tags) {
      set({ suggestedTags: tags });
    },
    clearSuggestedTags() {
      set({ suggestedTags: [] });
    },
    setIsSuggestingTags(flag) {
      set({ isSuggestingTags: flag });
    },
    setActiveTagFilter(tag) {
      set({ activeTagFilter: tag });
    },
    setActiveDrawTool(tool) {
      set({ activeDrawTool: tool, placingTextBox: tool === "textbox" });
    },
    setDrawColor(color) {
      set({ drawColor: color });
    },
    setStrokeWidth(width) {
      set({ strokeWidth: width });
    },
    setDrawingClipboard(list) {
      set({ drawingClipboard: list });
    },
    addGlobalChatMessage(entry) {
      set({ globalChatMessages: [...get().globalChatMessages, entry] });
    },
    clearGlobalChat() {
      set({ globalChatMessages: [] });
    },
    setGlobalChatLoading(flag) {
      set({ isGlobalChatLoading: flag });
    },
    setSummary(content, lens, pdfId) {
      set(pdfId === undefined ? { summaryContent: content, summaryLens: lens } : { summaryContent: content, summaryLens: lens, summaryPdfId: pdfId });
    },
    clearSummary() {
      set({ summaryContent: null, summaryLens: null, summaryPdfId: null, isSummarizing: false });
    },
    setIsSummarizing(flag) {
      set({ isSummarizing: flag });
    },
    setIsGeneratingStudyGuide(flag) {
      set({ isGeneratingStudyGuide: flag });
    },
    setComparePickerOpen(open) {
      set({ comparePickerOpen: open });
    },
    setIsComparing(flag) {
      set({ isComparing: flag });
    },
    setStudyGuide(content, pdfId) {
      set(pdfId === undefined ? { studyGuideContent: content } : { studyGuideContent: content, studyGuidePdfId: pdfId });
    },
    clearStudyGuide() {
      set({ studyGuideContent: null, studyGuidePdfId: null, isGeneratingStudyGuide: false });
    },
    setCompareResult(targetPdfId, content, pdfId) {
      set(
        pdfId === undefined
          ? { compareTargetPdfId: targetPdfId, compareContent: content }
          : { compareTargetPdfId: targetPdfId, compareContent: content, comparePdfId: pdfId },
      );
    },
    clearCompare() {
      set({ compareTargetPdfId: null, comparePdfId: null, compareContent: null, isComparing: false });
    },
  };
});

/** The same store for code outside React (getState, setState, subscribe). */
export const appStore = useAppStore;

/** The note editor's font size follows this style variable on the page root. */
function setNoteFontSize(size: number): void {
  if (typeof document !== "undefined") document.documentElement.style.setProperty("--note-font-size", `${size}px`);
}

/** For tests: every field back to its initial value, actions kept. */
export function resetAppStore(): void {
  useAppStore.setState(initialFields());
}
