// Small record builders for tests.
import type { Deck, Flashcard, Folder, Highlight, Note, Pdf, TextBox } from "../store/types";

export function pdf(id: string, over: Partial<Pdf> = {}): Pdf {
  return {
    id,
    filename: `${id}.pdf`,
    filepath: `/docs/${id}.pdf`,
    folder_id: null,
    page_count: null,
    pages_read: 0,
    chunk_count: 0,
    ingested_at: "2025-03-01T09:30:00.123456789+00:00",
    last_opened: null,
    content_hash: `hash-${id}`,
    is_pinned: false,
    deleted_at: null,
    last_page: 1,
    ...over,
  };
}

export function folder(id: string, parent_id: string | null = null, over: Partial<Folder> = {}): Folder {
  return { id, name: id, parent_id, order_index: 0, created_at: "2025-03-01T09:30:00+00:00", is_pinned: false, ...over };
}

export function highlight(id: string, pdf_id: string, over: Partial<Highlight> = {}): Highlight {
  return {
    id,
    pdf_id,
    page: 1,
    color: "yellow",
    selected_text: "text",
    position_x: 1,
    position_y: 2,
    position_w: 3,
    position_h: 4,
    rects: null,
    note: null,
    created_at: "2025-03-01T09:30:00+00:00",
    updated_at: null,
    deleted_at: null,
    ...over,
  };
}

export function note(id: string, source_pdf_id: string | null, over: Partial<Note> = {}): Note {
  return {
    id,
    title: "Untitled",
    content_markdown: "",
    folder_id: null,
    source_pdf_id,
    source_page: null,
    tags: [],
    created_at: "2025-03-01T09:30:00+00:00",
    updated_at: "2025-03-01T09:30:00+00:00",
    deleted_at: null,
    sketch_data: null,
    ...over,
  };
}

export function card(id: string, pdf_id: string | null, over: Partial<Flashcard> = {}): Flashcard {
  return {
    id,
    source_highlight_id: null,
    pdf_id,
    page: null,
    front: "front",
    back: "back",
    deck_id: null,
    confidence_level: 0,
    last_reviewed_at: null,
    created_at: "2025-03-01T09:30:00+00:00",
    updated_at: "2025-03-01T09:30:00+00:00",
    deleted_at: null,
    ...over,
  };
}

export function deck(id: string, name = id): Deck {
  return { id, name, created_at: "2025-03-01T09:30:00+00:00", updated_at: "2025-03-01T09:30:00+00:00" };
}

export function textBox(id: string, pdf_id: string, over: Partial<TextBox> = {}): TextBox {
  return {
    id,
    pdf_id,
    page: 1,
    content: "",
    position_x: 0,
    position_y: 0,
    width: 160,
    height: 40,
    font_size: 14,
    color: "#1a1a1a",
    created_at: "2025-03-01T09:30:00+00:00",
    updated_at: "2025-03-01T09:30:00+00:00",
    ...over,
  };
}
