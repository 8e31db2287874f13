// Records as the native commands answer them (JSON, snake_case), and the store's own shapes.

export interface Pdf {
  id: string;
  filename: string;
  filepath: string;
  folder_id: string | null;
  page_count: number | null;
  pages_read: number;
  chunk_count: number | null;
  ingested_at: string | null;
  last_opened: string | null;
  content_hash: string | null;
  is_pinned: boolean;
  deleted_at: string | null;
  last_page: number;
}

export interface Folder {
  id: string;
  name: string;
  parent_id: string | null;
  order_index: number;
  created_at: string;
  is_pinned: boolean;
}

export interface OutlineItem {
  id: string;
  pdf_id: string;
  parent_id: string | null;
  title: string;
  page: number;
  order_index: number;
  source: string;
  created_at: string;
}

export interface HlRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export type HighlightColor = "yellow" | "green" | "blue" | "pink";

export interface Highlight {
  id: string;
  pdf_id: string;
  page: number;
  color: string;
  selected_text: string;
  position_x: number;
  position_y: number;
  position_w: number;
  position_h: number;
  rects: HlRect[] | null;
  note: string | null;
  created_at: string;
  updated_at: string | null;
  deleted_at: string | null;
}

export interface Note {
  id: string;
  title: string;
  content_markdown: string;
  folder_id: string | null;
  source_pdf_id: string | null;
  source_page: number | null;
  tags: string[];
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
  sketch_data: string | null;
}

export interface Flashcard {
  id: string;
  source_highlight_id: string | null;
  pdf_id: string | null;
  page: number | null;
  front: string;
  back: string;
  deck_id: string | null;
  confidence_level: number;
  last_reviewed_at: string | null;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

export interface Deck {
  id: string;
  name: string;
  created_at: string;
  updated_at: string;
}

export interface DrawPoint {
  x: number;
  y: number;
}

/** A drawing as the command answers it: `points` is the stored JSON text. */
export interface DrawingRecord {
  id: string;
  pdf_id: string;
  page: number;
  tool_type: string;
  color: string;
  stroke_width: number;
  points: string;
  created_at: string;
}

/** A drawing as the store holds it: `points` parsed. */
export interface Drawing extends Omit<DrawingRecord, "points"> {
  points: DrawPoint[];
}

export interface TextBox {
  id: string;
  pdf_id: string;
  page: number;
  content: string;
  position_x: number;
  position_y: number;
  width: number;
  height: number;
  font_size: number;
  color: string;
  created_at: string;
  updated_at: string;
}

export interface ChatMessage {
  id: string;
  pdf_id: string;
  role: string;
  content: string;
  created_at: string;
}

export interface ChatEntry {
  id: string;
  role: string;
  content: string;
  /** Milliseconds since the epoch. */
  timestamp: number;
}

export interface PendingAnnotation {
  content_hash: string;
  pdf_display_name: string;
  highlight_count: number;
  note_count: number;
  flashcard_count: number;
  fetched_at: string;
  payload_json: string | null;
}

export interface MaterializeResult {
  highlights: Highlight[];
  notes: Note[];
  flashcards: Flashcard[];
  /** Cards of the set left out because their source highlight is neither in the set nor stored. */
  skipped_flashcards: number;
}

/** One document the service holds that this machine does not. */
export interface ManifestEntry {
  content_hash: string;
  display_name?: string | null;
  counts: { highlights: number; notes: number; flashcards: number };
}

export interface PendingImportPrompt {
  pdfId: string;
  contentHash: string;
  displayName: string;
  highlightCount: number;
  noteCount: number;
  flashcardCount: number;
}

export interface UserInfo {
  id: string;
  email: string;
}

export type PaneId = "A" | "B";
export type Lens = "default" | "concepts" | "revision" | "flashcards" | "quotes";
export type DrawTool = "pen" | "arrow" | "rectangle" | "circle" | "textbox";
export type RightPanelTab = "notes" | "highlights" | "chat";
export type SyncStatus = "idle" | "syncing" | "synced" | "error";
export type IngestionStatus = "indexing" | "ocr" | "done" | "error";
export type ReviewFilter = "all" | "low";

export interface Progress {
  done: number;
  total: number;
}

export type JumpToPage = (page: number) => void;
export type OutlineRequest = () => void | Promise<void>;

/** The per-document state of one viewer pane. */
export interface PaneSession {
  pdfId: string;
  currentPage: number;
  pendingJumpPage: number | null;
  jumpToPage: JumpToPage | null;
  highlights: Highlight[];
  activeLens: Lens;
  notes: Note[];
  selectedNoteId: string | null;
  drawings: Drawing[];
  drawMode: boolean;
  textBoxes: TextBox[];
  selectedTextBoxId: string | null;
  placingTextBox: boolean;
  editingTextBoxId: string | null;
  flashcards: Flashcard[];
  chatMessages: ChatEntry[];
  isAiLoading: boolean;
  outline: OutlineItem[];
  outlineLoading: boolean;
  expandedOutlineIds: Set<string>;
  isOutlineSectionExpanded: boolean;
  outlineAttempted: boolean;
  requestOutlineExtraction: OutlineRequest | null;
}

/** The pane fields without the document id: pane A keeps these at the top of the store. */
export type PaneFields = Omit<PaneSession, "pdfId">;

export const PANE_FIELD_NAMES = [
  "currentPage",
  "pendingJumpPage",
  "jumpToPage",
  "highlights",
  "activeLens",
  "notes",
  "selectedNoteId",
  "drawings",
  "drawMode",
  "textBoxes",
  "selectedTextBoxId",
  "placingTextBox",
  "editingTextBoxId",
  "flashcards",
  "chatMessages",
  "isAiLoading",
  "outline",
  "outlineLoading",
  "expandedOutlineIds",
  "isOutlineSectionExpanded",
  "outlineAttempted",
  "requestOutlineExtraction",
] as const satisfies readonly (keyof PaneFields)[];

export function paneFieldsInit(): PaneFields {
  return {
    currentPage: 1,
    pendingJumpPage: null,
    jumpToPage: null,
    highlights: [],
    activeLens: "default",
    notes: [],
    selectedNoteId: null,
    drawings: [],
    drawMode: false,
    textBoxes: [],
    selectedTextBoxId: null,
    placingTextBox: false,
    editingTextBoxId: null,
    flashcards: [],
    chatMessages: [],
    isAiLoading: false,
    outline: [],
    outlineLoading: false,
    expandedOutlineIds: new Set(),
    isOutlineSectionExpanded: false,
    outlineAttempted: false,
    requestOutlineExtraction: null,
  };
}

export function newPaneSession(pdfId: string): PaneSession {
  return { pdfId, ...paneFieldsInit() };
}
