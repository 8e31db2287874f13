import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeCommands, flush, type FakeCommands } from "../testing/fakeCommands";
import { card, deck, folder, highlight, note, pdf, textBox } from "../testing/records";
import type { AppFields, AppState } from "./appStore";
import { newPaneSession, paneFieldsInit, type PaneSession } from "./types";

const h = vi.hoisted(() => ({ fake: null as unknown as FakeCommands }));

vi.mock("./invoke", () => ({
  invoke: (name: string, args?: Record<string, unknown>) => h.fake.invoke(name, args),
}));
vi.mock("../sync", () => ({
  schedulePush: vi.fn(),
  pushAfterContentHash: vi.fn(),
  syncPull: vi.fn(async () => {}),
  forgetPullWatermark: vi.fn(),
  foregroundSync: vi.fn(async () => {}),
  refreshManifest: vi.fn(async () => {}),
  checkRemoteAnnotations: vi.fn(async () => null),
}));
vi.mock("../account/account", async (importOriginal) => {
  const real = await importOriginal<typeof import("../account/account")>();
  return {
    ...real,
    restoreSession: vi.fn(async () => null),
    signOutSession: vi.fn(async () => {}),
    adoptSessionTokens: vi.fn(),
  };
});

import * as sync from "../sync";
import * as account from "../account/account";
import { appStore, checkPendingImport, initialFields, resetAppStore, setAdoptionConfirm } from "./appStore";

const S = () => appStore.getState();
const J = (v: unknown) => JSON.stringify(v);

let errors: unknown[][];

beforeEach(() => {
  h.fake = fakeCommands();
  resetAppStore();
  vi.mocked(sync.schedulePush).mockClear();
  vi.mocked(sync.pushAfterContentHash).mockClear();
  vi.mocked(sync.syncPull).mockReset().mockResolvedValue(undefined);
  vi.mocked(sync.forgetPullWatermark).mockClear();
  vi.mocked(sync.checkRemoteAnnotations).mockReset().mockResolvedValue(null);
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...a: unknown[]) => {
    errors.push(a);
  });
});

afterEach(() => {
  vi.useRealTimers();
});

function setState(p: Partial<AppFields>) {
  appStore.setState(p);
}

function pushes(): string[] {
  return vi.mocked(sync.schedulePush).mock.calls.map((c) => c[0]);
}

describe("initial state", () => {
  it("holds every field at its initial value", () => {
    const s = S();
    const expected: Partial<AppFields> = {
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
      aiBaseUrl: "http://localhost:11434/v1",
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
      ...paneFieldsInit(),
    };
    for (const [k, v] of Object.entries(expected)) expect(s[k as keyof AppState], k).toEqual(v);
    // No field without a stated initial value sneaks in.
    expect(Object.keys(initialFields()).sort()).toEqual(Object.keys(expected).sort());
  });

  it("gives a new pane session its initial fields", () => {
    const p = newPaneSession("p1");
    expect(p).toEqual({ pdfId: "p1", ...paneFieldsInit() });
    expect(Object.keys(p)).toHaveLength(23);
  });
});

describe("plain actions", () => {
  const cases: [string, (s: AppState) => void, Partial<AppFields>][] = [
    ["setUser", (s) => s.setUser({ id: "u", email: "e@x" }), { user: { id: "u", email: "e@x" }, isAuthenticated: true }],
    ["requireAuth", (s) => s.requireAuth("Sign in to x"), { authPromptOpen: true, authPromptReason: "Sign in to x", authPromptOnSuccess: null }],
    ["requireAuth without reason", (s) => s.requireAuth(), { authPromptOpen: true, authPromptReason: null }],
    ["setPasswordResetToken", (s) => s.setPasswordResetToken("t"), { passwordResetToken: "t" }],
    ["showEmailVerifyToast", (s) => s.showEmailVerifyToast(), { emailVerifyToastOpen: true }],
    ["setSettingsPanelOpen with tab", (s) => s.setSettingsPanelOpen(true, "editor"), { settingsPanelOpen: true, settingsInitialTab: "editor" }],
    ["setSettingsPanelOpen without tab", (s) => s.setSettingsPanelOpen(true), { settingsPanelOpen: true, settingsInitialTab: "account" }],
    ["setRightPanelTab", (s) => s.setRightPanelTab("chat"), { rightPanelTab: "chat" }],
    ["setHighlightFilter", (s) => s.setHighlightFilter("pink"), { highlightFilter: "pink" }],
    ["setActiveDrawTool textbox", (s) => s.setActiveDrawTool("textbox"), { activeDrawTool: "textbox", placingTextBox: true }],
    ["setIngestionStatus", (s) => s.setIngestionStatus("p", "ocr"), { ingestionStatus: { p: "ocr" } }],
    ["setOcrProgress", (s) => s.setOcrProgress("p", { done: 1, total: 3 }), { ocrProgress: { p: { done: 1, total: 3 } } }],
    ["setSummary with id", (s) => s.setSummary("sum", "concepts", "p"), { summaryContent: "sum", summaryLens: "concepts", summaryPdfId: "p" }],
    ["setStudyGuide without id", (s) => s.setStudyGuide("g"), { studyGuideContent: "g", studyGuidePdfId: null }],
    ["setCompareResult", (s) => s.setCompareResult("t", null, "p"), { compareTargetPdfId: "t", compareContent: null, comparePdfId: "p" }],
    ["setAiSettings", (s) => s.setAiSettings({ aiModel: "m" }), { aiModel: "m", aiProvider: "ollama" }],
    ["advanceReview", (s) => s.advanceReview(), { currentReviewIndex: 1 }],
  ];
  it.each(cases)("%s", (_name, act, expected) => {
    act(S());
    for (const [k, v] of Object.entries(expected)) expect(S()[k as keyof AppState], k).toEqual(v);
  });

  it("clears what it was asked to clear", () => {
    setState({
      authPromptOpen: true,
      authPromptReason: "r",
      authPromptOnSuccess: () => {},
      passwordResetToken: "t",
      summaryContent: "s",
      summaryLens: "quotes",
      summaryPdfId: "p",
      isSummarizing: true,
    });
    S().dismissAuthPrompt();
    S().clearSummary();
    expect(S()).toMatchObject({
      authPromptOpen: false,
      authPromptReason: null,
      authPromptOnSuccess: null,
      passwordResetToken: null,
      summaryContent: null,
      summaryLens: null,
      summaryPdfId: null,
      isSummarizing: false,
    });
  });

  it("replaces maps instead of changing them, and deletes entries for null", () => {
    S().setIngestionStatus("a", "indexing");
    const first = S().ingestionStatus;
    S().setIngestionStatus("b", "done");
    expect(first).toEqual({ a: "indexing" });
    S().setIngestionStatus("a", null);
    expect(S().ingestionStatus).toEqual({ b: "done" });
  });

  it("opens one full view at a time; closing one touches no other", () => {
    const s = S();
    s.setDeckManagerOpen(true);
    s.setGraphViewOpen(true);
    expect(S()).toMatchObject({ deckManagerOpen: false, graphViewOpen: true });
    s.setTrashViewOpen(true);
    s.setGlobalChatOpen(false);
    expect(S()).toMatchObject({ trashViewOpen: true, graphViewOpen: false, globalChatOpen: false });
    s.openStandaloneNote("n1");
    expect(S()).toMatchObject({ noteWorkspaceOpen: true, trashViewOpen: false, selectedNoteId: "n1" });
    s.setNoteWorkspaceOpen(false);
    expect(S()).toMatchObject({ noteWorkspaceOpen: false, trashViewOpen: false });
  });

  it("opens the export dialog for the given PDF, else pane A's, and keeps the id on close", () => {
    setState({ selectedPdfId: "a" });
    S().setExportDialogOpen(true);
    expect(S()).toMatchObject({ exportDialogOpen: true, exportDialogPdfId: "a" });
    S().setExportDialogOpen(true, "b");
    expect(S().exportDialogPdfId).toBe("b");
    S().setExportDialogOpen(false);
    expect(S()).toMatchObject({ exportDialogOpen: false, exportDialogPdfId: "b" });
  });

  it("filters the review queue by confidence and starts over", () => {
    const cards = [0, 1, 2, 3].map((lvl) => card(`c${lvl}`, null, { confidence_level: lvl }));
    S().startReview(cards);
    S().advanceReview();
    S().setReviewFilter("low");
    expect(S().reviewQueue.map((c) => c.id)).toEqual(["c0", "c1"]);
    expect(S()).toMatchObject({ reviewFilter: "low", currentReviewIndex: 0, reviewModeOpen: true });
    S().setReviewFilter("all");
    expect(S().reviewQueue.map((c) => c.id)).toEqual(["c0", "c1", "c2", "c3"]);
  });
});

describe("command-calling actions", () => {
  type Case = {
    name: string;
    before?: Partial<AppFields>;
    run: (s: AppState) => Promise<unknown>;
    command: string;
    args: Record<string, unknown>;
    answer: unknown;
    after: (s: AppState) => unknown;
    expected: unknown;
  };
  const cases: Case[] = [
    {
      name: "loadTrashedPdfs",
      run: (s) => s.loadTrashedPdfs(),
      command: "get_trashed_pdfs",
      args: {},
      answer: J([pdf("t")]),
      after: (s) => s.trashedPdfs.map((p) => p.id),
      expected: ["t"],
    },
    {
      name: "renamePdf",
      before: { pdfs: [pdf("a"), pdf("b")] },
      run: (s) => s.renamePdf("b", "New"),
      command: "rename_pdf",
      args: { id: "b", filename: "New" },
      answer: null,
      after: (s) => s.pdfs.map((p) => p.filename),
      expected: ["a.pdf", "New"],
    },
    {
      name: "setPdfPinned",
      before: { pdfs: [pdf("a")] },
      run: (s) => s.setPdfPinned("a", true),
      command: "set_pdf_pinned",
      args: { pdfId: "a", pinned: true },
      answer: null,
      after: (s) => s.pdfs[0].is_pinned,
      expected: true,
    },
    {
      name: "movePdfToFolder",
      before: { pdfs: [pdf("a")] },
      run: (s) => s.movePdfToFolder("a", "f"),
      command: "move_pdf_to_folder",
      args: { pdfId: "a", folderId: "f" },
      answer: null,
      after: (s) => s.pdfs[0].folder_id,
      expected: "f",
    },
    {
      name: "loadFolders",
      run: (s) => s.loadFolders(),
      command: "get_folders",
      args: {},
      answer: J([folder("f")]),
      after: (s) => s.folders.map((f) => f.id),
      expected: ["f"],
    },
    {
      name: "createFolder",
      before: { folders: [folder("f")] },
      run: (s) => s.createFolder("New", null),
      command: "create_folder",
      args: { name: "New", parentId: null },
      answer: J(folder("g")),
      after: (s) => s.folders.map((f) => f.id),
      expected: ["f", "g"],
    },
    {
      name: "renameFolder",
      before: { folders: [folder("f")] },
      run: (s) => s.renameFolder("f", "Renamed"),
      command: "rename_folder",
      args: { id: "f", name: "Renamed" },
      answer: null,
      after: (s) => s.folders[0].name,
      expected: "Renamed",
    },
    {
      name: "reorderFolders",
      before: { folders: [folder("a", null, { order_index: 5 }), folder("b", null, { order_index: 6 }), folder("c", null, { order_index: 9 })] },
      run: (s) => s.reorderFolders(["b", "a"]),
      command: "reorder_folders",
      args: { orderedIds: ["b", "a"] },
      answer: null,
      after: (s) => s.folders.map((f) => [f.id, f.order_index]),
      expected: [["a", 1], ["b", 0], ["c", 9]],
    },
    {
      name: "moveFolderToParent",
      before: { folders: [folder("a", null, { order_index: 3 })] },
      run: (s) => s.moveFolderToParent("a", "p"),
      command: "move_folder_to_parent",
      args: { folderId: "a", parentId: "p" },
      answer: null,
      after: (s) => [s.folders[0].parent_id, s.folders[0].order_index],
      expected: ["p", 3],
    },
    {
      name: "setFolderPinned",
      before: { folders: [folder("a")] },
      run: (s) => s.setFolderPinned("a", true),
      command: "set_folder_pinned",
      args: { folderId: "a", pinned: true },
      answer: null,
      after: (s) => s.folders[0].is_pinned,
      expected: true,
    },
    {
      name: "loadAllCards",
      run: (s) => s.loadAllCards(),
      command: "get_all_flashcards",
      args: {},
      answer: J([card("c", null)]),
      after: (s) => s.allCards.map((c) => c.id),
      expected: ["c"],
    },
    {
      name: "loadDecks",
      run: (s) => s.loadDecks(),
      command: "get_decks",
      args: {},
      answer: J([deck("d")]),
      after: (s) => s.decks.map((d) => d.id),
      expected: ["d"],
    },
    {
      name: "createDeck",
      before: { decks: [deck("d")] },
      run: (s) => s.createDeck("New"),
      command: "create_deck",
      args: { name: "New" },
      answer: J(deck("e", "New")),
      after: (s) => s.decks.map((d) => d.name),
      expected: ["d", "New"],
    },
    {
      name: "renameDeck",
      before: { decks: [deck("d"), deck("e")] },
      run: (s) => s.renameDeck("d", "R"),
      command: "rename_deck",
      args: { id: "d", name: "R" },
      answer: J({ ...deck("d", "R"), updated_at: "later" }),
      after: (s) => s.decks.map((d) => [d.name, d.updated_at]),
      expected: [["R", "later"], ["e", "2025-03-01T09:30:00+00:00"]],
    },
    {
      name: "loadStandaloneNotes",
      run: (s) => s.loadStandaloneNotes(),
      command: "get_notes",
      args: {},
      answer: J([note("n1", null), note("n2", "p"), { ...note("n3", null), source_pdf_id: undefined }]),
      after: (s) => s.standaloneNotes.map((n) => n.id),
      expected: ["n1", "n3"],
    },
    {
      name: "createStandaloneNote",
      before: { standaloneNotes: [note("old", null)], graphViewOpen: true },
      run: (s) => s.createStandaloneNote(),
      command: "create_note",
      args: { title: "Untitled", sourcePdfId: null, sourcePage: null },
      answer: J(note("new", null)),
      after: (s) => [s.standaloneNotes.map((n) => n.id), s.selectedNoteId, s.noteWorkspaceOpen, s.graphViewOpen],
      expected: [["new", "old"], "new", true, false],
    },
    {
      name: "loadHighlights",
      run: (s) => s.loadHighlights("p"),
      command: "get_highlights",
      args: { pdfId: "p" },
      answer: J([highlight("h", "p")]),
      after: (s) => s.highlights.map((x) => x.id),
      expected: ["h"],
    },
    {
      name: "loadNotes",
      run: (s) => s.loadNotes("p"),
      command: "get_notes",
      args: { pdfId: "p" },
      answer: J([note("n", "p")]),
      after: (s) => s.notes.map((x) => x.id),
      expected: ["n"],
    },
    {
      name: "loadDrawings parses points",
      run: (s) => s.loadDrawings("p"),
      command: "get_drawings",
      args: { pdfId: "p" },
      answer: J([{ id: "d", pdf_id: "p", page: 1, tool_type: "pen", color: "#000", stroke_width: 2, points: '[{"x":1,"y":2}]', created_at: "t" }]),
      after: (s) => s.drawings[0].points,
      expected: [{ x: 1, y: 2 }],
    },
    {
      name: "loadTextBoxes",
      run: (s) => s.loadTextBoxes("p"),
      command: "get_text_boxes",
      args: { pdfId: "p" },
      answer: J([textBox("t", "p")]),
      after: (s) => s.textBoxes.map((x) => x.id),
      expected: ["t"],
    },
    {
      name: "loadFlashcards",
      run: (s) => s.loadFlashcards("p"),
      command: "get_flashcards",
      args: { pdfId: "p" },
      answer: J([card("c", "p")]),
      after: (s) => s.flashcards.map((x) => x.id),
      expected: ["c"],
    },
    {
      name: "loadChatMessages maps to entries with the native time parsed",
      run: (s) => s.loadChatMessages("p"),
      command: "get_chat_messages",
      args: { pdfId: "p" },
      answer: J([{ id: "m", pdf_id: "p", role: "user", content: "hi", created_at: "2025-03-01T09:30:00.123456789+00:00" }]),
      after: (s) => s.chatMessages,
      expected: [{ id: "m", role: "user", content: "hi", timestamp: Date.UTC(2025, 2, 1, 9, 30, 0, 123) }],
    },
    {
      name: "loadOutline",
      run: (s) => s.loadOutline("p"),
      command: "get_outline",
      args: { pdfId: "p" },
      answer: J([{ id: "o", pdf_id: "p", parent_id: null, title: "T", page: 1, order_index: 0, source: "embedded", created_at: "t" }]),
      after: (s) => s.outline.map((o) => o.id),
      expected: ["o"],
    },
  ];

  it.each(cases)("$name: calls $command and applies the answer", async (c) => {
    setState(c.before ?? {});
    h.fake.handlers[c.command] = () => c.answer;
    await c.run(S());
    expect(h.fake.callsOf(c.command)).toEqual([c.args]);
    expect(c.after(S())).toEqual(c.expected);
  });

  it.each(cases)("$name: a failing command rejects with its text and changes nothing", async (c) => {
    setState(c.before ?? {});
    const before = S();
    h.fake.handlers[c.command] = () => {
      throw "database is locked";
    };
    await expect(c.run(S())).rejects.toBe("database is locked");
    expect(S()).toBe(before);
  });

  it("loadDrawings rejects on points that are not JSON and keeps the list", async () => {
    const kept = [{ id: "x", pdf_id: "p", page: 1, tool_type: "pen", color: "#000", stroke_width: 2, points: [], created_at: "t" }];
    setState({ drawings: kept });
    h.fake.handlers.get_drawings = () => J([{ id: "d", pdf_id: "p", page: 1, tool_type: "pen", color: "#000", stroke_width: 2, points: "[{", created_at: "t" }]);
    await expect(S().loadDrawings("p")).rejects.toBeInstanceOf(SyntaxError);
    expect(S().drawings).toBe(kept);
  });

  it("restorePdf drops it from the trash, then reloads the library", async () => {
    setState({ trashedPdfs: [pdf("t"), pdf("u")] });
    h.fake.handlers.restore_pdf = () => null;
    h.fake.handlers.get_pdfs = () => J([pdf("t")]);
    await S().restorePdf("t");
    expect(S().trashedPdfs.map((p) => p.id)).toEqual(["u"]);
    expect(S().pdfs.map((p) => p.id)).toEqual(["t"]);
  });

  it("deleteDeck unassigns its cards everywhere, pane B included", async () => {
    const inDeck = card("c1", "p", { deck_id: "d" });
    const other = card("c2", "p", { deck_id: "e" });
    setState({
      decks: [deck("d"), deck("e")],
      allCards: [inDeck, other],
      flashcards: [inDeck],
      paneB: { ...newPaneSession("q"), flashcards: [inDeck, other] },
    });
    h.fake.handlers.delete_deck = () => null;
    await S().deleteDeck("d");
    expect(S().decks.map((d) => d.id)).toEqual(["e"]);
    expect(S().allCards.map((c) => c.deck_id)).toEqual([null, "e"]);
    expect(S().flashcards.map((c) => c.deck_id)).toEqual([null]);
    expect(S().paneB!.flashcards.map((c) => c.deck_id)).toEqual([null, "e"]);
  });
});

describe("library", () => {
  it("loadPdfs asks for the content hash of every unhashed PDF, all at once", async () => {
    const answers = new Map<string, ReturnType<typeof deferred<string>>>();
    h.fake.handlers.get_pdfs = () => J([pdf("a", { content_hash: null }), pdf("b"), pdf("c", { content_hash: null })]);
    h.fake.handlers.update_pdf_content_hash = (args) => {
      const d = deferred<string>();
      answers.set(args.id as string, d);
      return d.promise;
    };
    await S().loadPdfs();
    await flush();
    // Resolved before any hash came back, with both requests already out.
    expect(h.fake.callsOf("update_pdf_content_hash")).toEqual([
      { id: "a", filepath: "/docs/a.pdf" },
      { id: "c", filepath: "/docs/c.pdf" },
    ]);
    expect(S().pdfs.map((p) => p.content_hash)).toEqual([null, "hash-b", null]);

    // A reload in between replaces the list; the late answer still lands on its PDF by id.
    h.fake.handlers.get_pdfs = () => J([pdf("c", { content_hash: null }), pdf("a", { content_hash: null })]);
    h.fake.handlers.update_pdf_content_hash = () => new Promise(() => {});
    await S().loadPdfs();
    answers.get("c")!.resolve("h-c");
    await flush();
    expect(S().pdfs.map((p) => [p.id, p.content_hash])).toEqual([["c", "h-c"], ["a", null]]);
    expect(sync.checkRemoteAnnotations).toHaveBeenCalledWith("h-c");
    expect(sync.pushAfterContentHash).toHaveBeenCalledWith("c");

    answers.get("a")!.reject("No such file or directory (os error 2)");
    await flush();
    expect(errors).toContainEqual(["No such file or directory (os error 2)"]);
    expect(S().pdfs.find((p) => p.id === "a")!.content_hash).toBeNull();
  });

  it.each([
    ["a new path is appended", pdf("n"), ["a", "n"]],
    ["the same id leaves the list", pdf("a", { filename: "other" }), ["a"]],
    ["the same path leaves the list", pdf("z", { filepath: "/docs/a.pdf" }), ["a"]],
  ])("addPdf: %s", async (_n, answer, ids) => {
    setState({ pdfs: [pdf("a")] });
    h.fake.handlers.add_pdf = () => J(answer);
    const got = await S().addPdf(answer.filepath);
    expect(got).toEqual(answer);
    expect(h.fake.callsOf("add_pdf")).toEqual([{ filepath: answer.filepath }]);
    expect(S().pdfs.map((p) => p.id)).toEqual(ids);
  });

  it("addPdf with a hash checks for waiting annotations and shows the banner", async () => {
    vi.mocked(sync.checkRemoteAnnotations).mockResolvedValue({
      content_hash: "hash-n",
      pdf_display_name: "Remote name.pdf",
      highlight_count: 2,
      note_count: 0,
      flashcard_count: 1,
      fetched_at: "t",
      payload_json: null,
    });
    h.fake.handlers.add_pdf = () => J(pdf("n"));
    await S().addPdf("/docs/n.pdf");
    await flush();
    expect(S().pendingImportPrompt).toEqual({
      pdfId: "n",
      contentHash: "hash-n",
      displayName: "Remote name.pdf",
      highlightCount: 2,
      noteCount: 0,
      flashcardCount: 1,
    });
    expect(h.fake.callsOf("update_pdf_content_hash")).toEqual([]);
  });

  it("addPdf without a hash runs the hash follow-up, then the pending check and the held push", async () => {
    h.fake.handlers.add_pdf = () => J(pdf("n", { content_hash: null }));
    h.fake.handlers.update_pdf_content_hash = () => "abc";
    await S().addPdf("/docs/n.pdf");
    await flush();
    expect(S().pdfs[0].content_hash).toBe("abc");
    expect(sync.checkRemoteAnnotations).toHaveBeenCalledWith("abc");
    expect(sync.pushAfterContentHash).toHaveBeenCalledWith("n");
  });

  it("a failing add_pdf rejects and changes nothing", async () => {
    h.fake.handlers.add_pdf = () => {
      throw "Permission denied (os error 13)";
    };
    const before = S();
    await expect(S().addPdf("/x.pdf")).rejects.toBe("Permission denied (os error 13)");
    expect(S()).toBe(before);
  });

  it.each([
    [{ highlight_count: 0, note_count: 0, flashcard_count: 0 }, null],
    [{ highlight_count: 0, note_count: 3, flashcard_count: 0 }, 3],
  ])("checkPendingImport shows a banner only for counts above 0 (%j)", async (counts, noteCount) => {
    vi.mocked(sync.checkRemoteAnnotations).mockResolvedValue({
      content_hash: "h",
      pdf_display_name: "n",
      fetched_at: "t",
      payload_json: null,
      ...counts,
    });
    await checkPendingImport("p", "h");
    expect(S().pendingImportPrompt?.noteCount ?? null).toBe(noteCount);
  });

  it("checkPendingImport logs a failure with its text", async () => {
    vi.mocked(sync.checkRemoteAnnotations).mockRejectedValue("boom");
    await checkPendingImport("p", "h");
    expect(errors).toContainEqual(["[sync] pending import check failed", "boom"]);
  });

  it.each<[string, Partial<AppFields>, Partial<AppFields>]>([
    [
      "pane A's PDF: no selection, pane B kept",
      { selectedPdfId: "x", paneB: newPaneSession("y"), focusedPane: "A" },
      { selectedPdfId: null, focusedPane: "A" },
    ],
    [
      "a focused pane B's PDF: pane B closes, pane A focused",
      { selectedPdfId: "y", paneB: newPaneSession("x"), focusedPane: "B" },
      { selectedPdfId: "y", paneB: null, focusedPane: "A" },
    ],
    [
      "an unfocused pane B's PDF: pane B closes, focus stays",
      { selectedPdfId: "y", paneB: newPaneSession("x"), focusedPane: "A" },
      { selectedPdfId: "y", paneB: null, focusedPane: "A" },
    ],
  ])("trashPdf of %s", async (_n, before, expected) => {
    setState({ pdfs: [pdf("x"), pdf("y")], trashedPdfs: [pdf("t")], ...before });
    const keptB = S().paneB?.pdfId === "y" ? S().paneB : undefined;
    h.fake.handlers.trash_pdf = () => null;
    await S().trashPdf("x");
    expect(S()).toMatchObject(expected);
    expect(S().pdfs.map((p) => p.id)).toEqual(["y"]);
    expect(S().trashedPdfs.map((p) => p.id)).toEqual(["t"]);
    if (keptB) expect(S().paneB).toBe(keptB);
  });

  it.each([
    ["a live PDF", { pdfs: [pdf("x")], trashedPdfs: [] }],
    ["a trashed PDF", { pdfs: [], trashedPdfs: [pdf("x")] }],
  ])("permanentlyDeletePdf of %s forgets its pull watermark and drops it everywhere", async (_n, lists) => {
    setState({ ...lists, selectedPdfId: "x", paneB: null });
    h.fake.handlers.delete_pdf = () => null;
    await S().permanentlyDeletePdf("x");
    expect(sync.forgetPullWatermark).toHaveBeenCalledWith("hash-x");
    expect(S()).toMatchObject({ pdfs: [], trashedPdfs: [], selectedPdfId: null });
  });

  it("deleteFolder removes the whole subtree and moves its PDFs to the top level", async () => {
    // Children listed before their parents: the pass repeats until nothing is added.
    setState({
      folders: [folder("g", "c"), folder("c", "r"), folder("r"), folder("other"), folder("o2", "other")],
      pdfs: [pdf("p1", { folder_id: "g" }), pdf("p2", { folder_id: "r" }), pdf("p3", { folder_id: "other" })],
    });
    h.fake.handlers.delete_folder = () => null;
    await S().deleteFolder("r");
    expect(S().folders.map((f) => f.id)).toEqual(["other", "o2"]);
    expect(S().pdfs.map((p) => p.folder_id)).toEqual([null, null, "other"]);
  });

  it.each([
    ["a stored time", "2025-03-01T09:30:00+00:00", "2025-03-01T09:30:00+00:00"],
    ["an empty answer", "", null],
  ])("loadLastSyncedAt with %s", async (_n, answer, expected) => {
    h.fake.handlers.get_setting = () => answer;
    await S().loadLastSyncedAt();
    expect(S().lastSyncedAt).toBe(expected);
  });

  it("loadLastSyncedAt treats a failure as empty", async () => {
    setState({ lastSyncedAt: "kept" });
    await S().loadLastSyncedAt();
    expect(S().lastSyncedAt).toBe("kept");
  });
});

describe("preferences", () => {
  const defaults = { ai_provider: "", ai_model: "", ai_base_url: "", ai_api_key: "", ai_use_custom_provider: "" };
  it.each<[string, Record<string, string>, Partial<AppFields>]>([
    [
      "empty texts fall back to the defaults",
      defaults,
      { aiProvider: "ollama", aiModel: "llama3.2", aiBaseUrl: "http://localhost:11434/v1", aiApiKey: "", aiUseCustomProvider: false },
    ],
    [
      "stored values are taken",
      { ai_provider: "groq", ai_model: "m", ai_base_url: "https://x/v1", ai_api_key: "k", ai_use_custom_provider: "true" },
      { aiProvider: "groq", aiModel: "m", aiBaseUrl: "https://x/v1", aiApiKey: "k", aiUseCustomProvider: true },
    ],
    ["only the exact text true switches the own provider on", { ...defaults, ai_use_custom_provider: "TRUE" }, { aiUseCustomProvider: false }],
  ])("loadAiSettings: %s", async (_n, stored, expected) => {
    h.fake.handlers.get_setting = (a) => stored[a.key as string] ?? "";
    await S().loadAiSettings();
    expect(S()).toMatchObject(expected);
  });

  it("loadAiSettings changes nothing when any read fails", async () => {
    h.fake.handlers.get_setting = (a) => {
      if (a.key === "ai_api_key") throw "database is locked";
      return "groq";
    };
    await S().loadAiSettings();
    expect(S().aiProvider).toBe("ollama");
    expect(errors).toContainEqual(["Failed to load AI settings:", "database is locked"]);
  });

  it.each<[string, string, number, boolean]>([
    ["", "", 13, true],
    ["16", "false", 16, false],
    ["abc", "true", 13, true],
    ["Infinity", "yes", 13, false],
    ["12.5", "", 12.5, true],
  ])("loadUiPrefs: size %j, wrap %j", async (size, wrap, expectedSize, expectedWrap) => {
    h.fake.handlers.get_setting = (a) => (a.key === "editor_font_size" ? size : wrap);
    await S().loadUiPrefs();
    expect(S()).toMatchObject({ editorFontSize: expectedSize, editorLineWrap: expectedWrap });
    expect(document.documentElement.style.getPropertyValue("--note-font-size")).toBe(`${expectedSize}px`);
  });

  it("loadUiPrefs logs and changes nothing on failure", async () => {
    await S().loadUiPrefs();
    expect(S().editorFontSize).toBe(13);
    expect(errors[0][0]).toBe("Failed to load UI preferences:");
  });
});

describe("panes", () => {
  const busyA: Partial<AppFields> = {
    selectedPdfId: "a",
    pdfs: [pdf("a"), pdf("b", { last_page: 7 }), pdf("c", { content_hash: null }), pdf("d", { last_page: 1 })],
    selectedNoteId: "n",
    currentPage: 5,
    highlights: [highlight("h", "a")],
    notes: [note("n", "a")],
    activeLens: "quotes",
    drawings: [{ id: "d", pdf_id: "a", page: 1, tool_type: "pen", color: "#000", stroke_width: 2, points: [], created_at: "t" }],
    drawMode: true,
    textBoxes: [textBox("t", "a")],
    flashcards: [card("c", "a")],
    chatMessages: [{ id: "m", role: "user", content: "x", timestamp: 1 }],
    summaryContent: "s",
    studyGuideContent: "g",
    compareContent: "c",
    comparePickerOpen: true,
    activeTagFilter: "tag",
    suggestedTags: ["t"],
    outline: [{ id: "o", pdf_id: "a", parent_id: null, title: "T", page: 1, order_index: 0, source: "embedded", created_at: "t" }],
    outlineAttempted: true,
    requestOutlineExtraction: () => {},
    deckManagerOpen: true,
    focusedPane: "B",
    paneB: newPaneSession("z"),
  };

  beforeEach(() => {
    h.fake.handlers.get_chat_messages = () => "[]";
  });

  it("selectPdf of a new PDF resets pane A's per-document state and keeps highlights, notes and lens", async () => {
    setState(busyA);
    S().selectPdf("b");
    const s = S();
    expect(s).toMatchObject({
      selectedPdfId: "b",
      selectedNoteId: null,
      currentPage: 1,
      pendingJumpPage: 7,
      chatMessages: [],
      summaryContent: null,
      studyGuideContent: null,
      compareContent: null,
      comparePickerOpen: false,
      drawings: [],
      drawMode: false,
      textBoxes: [],
      flashcards: [],
      activeTagFilter: null,
      suggestedTags: [],
      outline: [],
      outlineAttempted: false,
      requestOutlineExtraction: null,
      deckManagerOpen: false,
      focusedPane: "A",
      activeLens: "quotes",
    });
    expect(s.highlights).toBe(busyA.highlights);
    expect(s.notes).toBe(busyA.notes);
    expect(sync.syncPull).toHaveBeenCalledWith("hash-b");
    expect(h.fake.callsOf("get_chat_messages")).toEqual([{ pdfId: "b" }]);
  });

  it.each<[string, string, number | null, number | null]>([
    ["a pending jump wins over the last page", "b", 3, 3],
    ["the last page above 1", "b", null, 7],
    ["a last page of 1 opens at the top", "d", null, null],
  ])("selectPdf jump page: %s", (_n, id, pending, expected) => {
    setState({ ...busyA, pendingJumpPage: pending });
    S().selectPdf(id);
    expect(S().pendingJumpPage).toBe(expected);
  });

  it("selectPdf of a PDF without a hash pulls nothing; failures of the follow-ups are logged", async () => {
    setState(busyA);
    h.fake.handlers.get_chat_messages = () => {
      throw "no such table: chat_messages";
    };
    S().selectPdf("c");
    await flush();
    expect(sync.syncPull).not.toHaveBeenCalled();
    expect(errors).toContainEqual(["[chat] failed to load history", "no such table: chat_messages"]);

    vi.mocked(sync.syncPull).mockRejectedValue("Not authenticated");
    S().selectPdf("b");
    await flush();
    expect(errors).toContainEqual(["[sync] pull on open failed", "Not authenticated"]);
  });

  it("selectPdf of pane B's PDF only focuses pane B", () => {
    setState({ ...busyA, focusedPane: "A" });
    const before = S();
    S().selectPdf("z");
    expect(S().focusedPane).toBe("B");
    expect(S().selectedPdfId).toBe("a");
    expect(S().drawings).toBe(before.drawings);
    expect(h.fake.calls).toEqual([]);
  });

  it("selectPdf of pane A's own PDF focuses it, closes full views, keeps its loaded state and the pending jump", () => {
    setState({ ...busyA, pendingJumpPage: 9 });
    const before = S();
    S().selectPdf("a");
    const s = S();
    expect(s).toMatchObject({ focusedPane: "A", deckManagerOpen: false, pendingJumpPage: 9, currentPage: 5 });
    for (const k of ["drawings", "textBoxes", "flashcards", "outline", "requestOutlineExtraction", "chatMessages"] as const) {
      expect(s[k], k).toBe(before[k]);
    }
    expect(h.fake.calls).toEqual([]);
  });

  it("selectPdf(null) clears the selection and closes the full views and AI results", () => {
    setState(busyA);
    S().selectPdf(null);
    expect(S()).toMatchObject({ selectedPdfId: null, deckManagerOpen: false, summaryContent: null, studyGuideContent: null });
    expect(h.fake.calls).toEqual([]);
  });

  it("openPaneB opens a fresh pane at the last page and focuses it", async () => {
    setState({ ...busyA, paneB: { ...newPaneSession("z"), pendingJumpPage: 4, highlights: [highlight("x", "z")] } });
    S().openPaneB("b");
    expect(S().paneB).toEqual({ ...newPaneSession("b"), pendingJumpPage: 7 });
    expect(S().focusedPane).toBe("B");
    expect(sync.syncPull).toHaveBeenCalledWith("hash-b");
    await flush();
    expect(h.fake.callsOf("get_chat_messages")).toEqual([{ pdfId: "b" }]);
  });

  it("openPaneB of pane A's PDF only focuses pane A", () => {
    setState(busyA);
    const b = S().paneB;
    S().openPaneB("a");
    expect(S().focusedPane).toBe("A");
    expect(S().paneB).toBe(b);
  });

  it.each<[string, Partial<AppFields>, Partial<AppFields>]>([
    ["closePaneB from focused B", { paneB: newPaneSession("z"), focusedPane: "B" }, { paneB: null, focusedPane: "A" }],
    ["closePaneB from A", { paneB: newPaneSession("z"), focusedPane: "A" }, { paneB: null, focusedPane: "A" }],
  ])("%s", (_n, before, expected) => {
    setState(before);
    S().closePaneB();
    expect(S()).toMatchObject(expected);
  });

  it("selectPdfB opens only while pane B exists", () => {
    setState({ pdfs: [pdf("a"), pdf("b")], selectedPdfId: "a" });
    S().selectPdfB("b");
    expect(S().paneB).toBeNull();
    setState({ paneB: newPaneSession("z") });
    S().selectPdfB("b");
    expect(S().paneB?.pdfId).toBe("b");
  });

  it("promoteBToA moves all of pane B's state into pane A and leaves the rest", () => {
    const b: PaneSession = {
      ...newPaneSession("z"),
      currentPage: 4,
      activeLens: "concepts",
      highlights: [highlight("hz", "z")],
      expandedOutlineIds: new Set(["o"]),
    };
    setState({ ...busyA, paneB: b, focusedPane: "B" });
    S().promoteBToA();
    const s = S();
    expect(s.selectedPdfId).toBe("z");
    const { pdfId: _id, ...fields } = b;
    for (const [k, v] of Object.entries(fields)) expect(s[k as keyof AppState], k).toBe(v);
    expect(s).toMatchObject({ paneB: null, focusedPane: "A", summaryContent: "s", deckManagerOpen: true });
  });

  it("promoteBToA without pane B does nothing", () => {
    const before = S();
    S().promoteBToA();
    expect(S()).toBe(before);
  });
});

describe("per-pane actions and the push rule", () => {
  type PaneCase = [string, (s: AppState, sfx: "" | "B") => void, (f: PaneSession | AppState) => unknown, unknown, string[]];
  const act = (s: AppState, name: string) => (s as unknown as Record<string, (...a: unknown[]) => unknown>)[name];
  const seeded = () => ({
    highlights: [highlight("h1", "p"), highlight("h2", "p")],
    notes: [note("n1", "p"), note("n2", null)],
    flashcards: [card("c1", "p"), card("c2", null)],
    drawings: [{ id: "d1", pdf_id: "p", page: 1, tool_type: "pen", color: "#000", stroke_width: 2, points: [], created_at: "t" }],
    textBoxes: [textBox("t1", "p")],
  });
  const cases: PaneCase[] = [
    ["addHighlight pushes its PDF", (s, x) => act(s, `addHighlight${x}`)(highlight("h3", "p")), (f) => f.highlights.map((i) => i.id), ["h1", "h2", "h3"], ["p"]],
    ["removeHighlight pushes", (s, x) => act(s, `removeHighlight${x}`)("h1"), (f) => f.highlights.map((i) => i.id), ["h2"], ["p"]],
    ["removeHighlight of an unknown id does nothing", (s, x) => act(s, `removeHighlight${x}`)("nope"), (f) => f.highlights.length, 2, []],
    ["addNote puts it first and pushes", (s, x) => act(s, `addNote${x}`)(note("n3", "p")), (f) => f.notes.map((i) => i.id), ["n3", "n1", "n2"], ["p"]],
    ["addNote without a source PDF does not push", (s, x) => act(s, `addNote${x}`)(note("n3", null)), (f) => f.notes.length, 3, []],
    ["updateNote merges and pushes", (s, x) => act(s, `updateNote${x}`)("n1", { title: "T" }), (f) => f.notes[0].title, "T", ["p"]],
    ["updateNote of an unknown note does not push", (s, x) => act(s, `updateNote${x}`)("zz", { title: "T" }), (f) => f.notes[0].title, "Untitled", []],
    ["removeNote of a standalone note does not push", (s, x) => act(s, `removeNote${x}`)("n2"), (f) => f.notes.map((i) => i.id), ["n1"], []],
    ["addFlashcard pushes", (s, x) => act(s, `addFlashcard${x}`)(card("c3", "p")), (f) => f.flashcards.map((i) => i.id), ["c1", "c2", "c3"], ["p"]],
    ["removeFlashcard pushes", (s, x) => act(s, `removeFlashcard${x}`)("c1"), (f) => f.flashcards.map((i) => i.id), ["c2"], ["p"]],
    ["updateFlashcardLocal of confidence pushes", (s, x) => act(s, `updateFlashcardLocal${x}`)("c1", { confidence_level: 2 }), (f) => f.flashcards[0].confidence_level, 2, ["p"]],
    ["updateFlashcardLocal of the deck alone does not push", (s, x) => act(s, `updateFlashcardLocal${x}`)("c1", { deck_id: "d" }), (f) => f.flashcards[0].deck_id, "d", []],
    ["updateFlashcardLocal of a card without a PDF does not push", (s, x) => act(s, `updateFlashcardLocal${x}`)("c2", { front: "f" }), (f) => f.flashcards[1].front, "f", []],
    ["addDrawing never pushes", (s, x) => act(s, `addDrawing${x}`)({ ...seeded().drawings[0], id: "d2" }), (f) => f.drawings.length, 2, []],
    ["removeDrawing", (s, x) => act(s, `removeDrawing${x}`)("d1"), (f) => f.drawings.length, 0, []],
    ["updateTextBoxLocal", (s, x) => act(s, `updateTextBoxLocal${x}`)("t1", { content: "hi" }), (f) => f.textBoxes[0].content, "hi", []],
    ["removeTextBox", (s, x) => act(s, `removeTextBox${x}`)("t1"), (f) => f.textBoxes.length, 0, []],
    ["setCurrentPage", (s, x) => act(s, `setCurrentPage${x}`)(8), (f) => f.currentPage, 8, []],
    ["setActiveLens", (s, x) => act(s, `setActiveLens${x}`)("revision"), (f) => f.activeLens, "revision", []],
    ["toggleOutlineExpanded adds", (s, x) => act(s, `toggleOutlineExpanded${x}`)("o1"), (f) => [...f.expandedOutlineIds], ["o1"], []],
  ];

  describe.each([["pane A", ""], ["pane B", "B"]] as const)("%s", (_pane, sfx) => {
    const paneOf = (): PaneSession | AppState => (sfx === "" ? S() : S().paneB!);
    beforeEach(() => {
      if (sfx === "") setState({ selectedPdfId: "p", ...seeded() });
      else setState({ selectedPdfId: "a", paneB: { ...newPaneSession("p"), ...seeded() } });
    });
    it.each(cases)("%s", (_n, run, read, expected, pushed) => {
      const before = paneOf();
      const lists = { highlights: before.highlights, notes: before.notes, flashcards: before.flashcards };
      run(S(), sfx);
      expect(read(paneOf())).toEqual(expected);
      expect(pushes()).toEqual(pushed);
      // The lists that were there before are never changed in place.
      expect(lists.highlights.map((x) => x.id)).toEqual(["h1", "h2"]);
      expect(lists.notes.map((x) => x.title)).toEqual(["Untitled", "Untitled"]);
      expect(lists.flashcards.map((x) => x.confidence_level)).toEqual([0, 0]);
    });
  });

  it("pane-B actions do nothing while pane B is closed", () => {
    setState({ selectedPdfId: "p", ...seeded() });
    const before = S();
    for (const [, run] of cases) run(S(), "B");
    S().setPendingJumpPageB(3);
    S().clearChatB();
    const after = S();
    expect(after.paneB).toBeNull();
    expect(after.highlights).toBe(before.highlights);
    expect(after.pendingJumpPage).toBeNull();
    // addFlashcardB is the one exception: the card still joins the library's cards.
    expect(after.allCards.map((c) => c.id)).toEqual(["c3"]);
    expect(pushes()).toEqual(["p"]);
    expect(h.fake.calls).toEqual([]);
  });

  it("flashcard actions keep allCards and the review session in step", () => {
    const c1 = card("c1", "p");
    setState({ selectedPdfId: "p", flashcards: [c1], allCards: [c1, card("c9", "q")], reviewDeck: [c1], reviewQueue: [c1] });
    S().updateFlashcardLocal("c1", { back: "B" });
    expect([S().flashcards, S().allCards, S().reviewDeck, S().reviewQueue].map((l) => l[0].back)).toEqual(["B", "B", "B", "B"]);
    S().removeFlashcard("c1");
    expect(S().allCards.map((c) => c.id)).toEqual(["c9"]);
    // A card found only among all cards still names its PDF for the push.
    vi.mocked(sync.schedulePush).mockClear();
    S().removeFlashcard("c9");
    expect(pushes()).toEqual(["q"]);
  });

  it("updateFlashcardLocalB patches pane B's list, not pane A's", () => {
    const c1 = card("c1", "p");
    setState({ selectedPdfId: "a", flashcards: [c1], allCards: [c1], paneB: { ...newPaneSession("p"), flashcards: [c1] } });
    S().updateFlashcardLocalB("c1", { front: "F" });
    expect(S().flashcards[0].front).toBe("front");
    expect(S().paneB!.flashcards[0].front).toBe("F");
    expect(S().allCards[0].front).toBe("F");
  });

  it("a pane-B load that answers after pane B closed or changed is dropped", async () => {
    const answer = deferred<string>();
    h.fake.handlers.get_highlights = () => answer.promise;
    setState({ paneB: newPaneSession("p") });
    const load = S().loadHighlightsB("p");
    S().openPaneB("q");
    answer.resolve(J([highlight("h", "p")]));
    await load;
    expect(S().paneB).toEqual(newPaneSession("q"));
  });

  it("chat messages persist for the pane's PDF without waiting; clearing empties at once", async () => {
    h.fake.handlers.add_chat_message = () => {
      throw "FOREIGN KEY constraint failed";
    };
    h.fake.handlers.clear_chat_messages = () => null;
    setState({ selectedPdfId: "p" });
    const entry = { id: "m1", role: "user", content: "q", timestamp: 5 };
    S().addChatMessage(entry);
    expect(S().chatMessages).toEqual([entry]);
    await flush();
    expect(h.fake.callsOf("add_chat_message")).toEqual([{ pdfId: "p", id: "m1", role: "user", content: "q" }]);
    expect(errors).toContainEqual(["[chat] failed to persist message", "FOREIGN KEY constraint failed"]);
    S().clearChat();
    expect(S().chatMessages).toEqual([]);
    expect(h.fake.callsOf("clear_chat_messages")).toEqual([{ pdfId: "p" }]);
  });

  it("chat without a PDF in the pane stays in memory", () => {
    S().addChatMessage({ id: "m", role: "user", content: "q", timestamp: 1 });
    S().clearChat();
    expect(S().chatMessages).toEqual([]);
    expect(h.fake.calls).toEqual([]);
  });

  it("the text-box tool arms placement; any other tool disarms it", () => {
    S().setActiveDrawTool("textbox");
    expect(S().placingTextBox).toBe(true);
    S().setActiveDrawTool("arrow");
    expect(S().placingTextBox).toBe(false);
  });
});

describe("account actions", () => {
  it.each<[string, () => void, Partial<AppFields>]>([
    [
      "a restored session signs in",
      () =>
        vi.mocked(account.restoreSession).mockResolvedValue({
          session: { access_token: "a", refresh_token: "r", user_id: "u1", email: "e@x" },
          user: { user_id: "u1", email: "me@x" },
        }),
      { user: { id: "u1", email: "me@x" }, isAuthenticated: true, authLoading: false },
    ],
    ["no session leaves the user out", () => vi.mocked(account.restoreSession).mockResolvedValue(null), { user: null, isAuthenticated: false, authLoading: false }],
    [
      "a failure is logged and signs out",
      () => vi.mocked(account.restoreSession).mockRejectedValue(new TypeError("Failed to fetch")),
      { user: null, isAuthenticated: false, authLoading: false },
    ],
  ])("initAuth: %s", async (_n, arrange, expected) => {
    arrange();
    setState({ authTokenError: "old", authLoading: false });
    const run = S().initAuth();
    expect(S()).toMatchObject({ authLoading: true, authTokenError: null });
    await run;
    expect(S()).toMatchObject(expected);
  });

  it("initAuth logs the failure with its text", async () => {
    const e = new TypeError("Failed to fetch");
    vi.mocked(account.restoreSession).mockRejectedValue(e);
    await S().initAuth();
    expect(errors).toContainEqual(["Failed to resolve session:", e]);
  });

  it("initAuth gives up after 10 s of silence and shows the frame signed out", async () => {
    vi.useFakeTimers();
    vi.mocked(account.restoreSession).mockReturnValue(new Promise(() => {}));
    const run = S().initAuth();
    await vi.advanceTimersByTimeAsync(9_999);
    expect(S().authLoading).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await run;
    expect(S()).toMatchObject({ authLoading: false, isAuthenticated: false });
    expect(errors[0][0]).toBe("Failed to resolve session:");
  });

  it("signOut clears the user after the session is forgotten, and not when that fails", async () => {
    S().setUser({ id: "u", email: "e" });
    vi.mocked(account.signOutSession).mockRejectedValueOnce("disk full");
    await expect(S().signOut()).rejects.toBe("disk full");
    expect(S().isAuthenticated).toBe(true);
    await S().signOut();
    expect(S()).toMatchObject({ user: null, isAuthenticated: false });
  });

  it.each<[string, () => void, string, Partial<AppFields>]>([
    [
      "adopted",
      () => vi.mocked(account.adoptSessionTokens).mockResolvedValue({ access_token: "a", refresh_token: "r", user_id: "u", email: "e@x" }),
      "adopted",
      { user: { id: "u", email: "e@x" }, isAuthenticated: true, authTokenError: null },
    ],
    ["declined", () => vi.mocked(account.adoptSessionTokens).mockResolvedValue(null), "declined", { user: null, authTokenError: null }],
    [
      "failed with a message",
      () => vi.mocked(account.adoptSessionTokens).mockRejectedValue(new Error("Token expired")),
      "failed",
      { user: null, authTokenError: "Token expired" },
    ],
    [
      "failed without a message",
      () => vi.mocked(account.adoptSessionTokens).mockRejectedValue(new Error("")),
      "failed",
      { user: null, authTokenError: "Invalid or expired token" },
    ],
  ])("completeEmailVerification %s", async (_n, arrange, outcome, expected) => {
    arrange();
    const confirm = vi.fn(async () => true);
    setAdoptionConfirm(confirm);
    await expect(S().completeEmailVerification("a", "r")).resolves.toBe(outcome);
    expect(S()).toMatchObject(expected);
    expect(vi.mocked(account.adoptSessionTokens).mock.calls[0].slice(0, 2)).toEqual(["a", "r"]);
  });
});
