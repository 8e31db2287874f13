import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore, resetAppStore } from "../store/appStore";
import { emit } from "../store/events";
import { newPaneSession } from "../store/types";
import { pdf } from "../testing/records";

vi.mock("../store/invoke", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../store/invoke")>()),
  invoke: vi.fn(async (name: string) => {
    throw `command ${name} is not available in this build`;
  }),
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
vi.mock("./update", () => ({ checkForUpdate: vi.fn(async () => {}) }));
vi.mock("../account/account", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../account/account")>()),
  restoreSession: vi.fn(async () => null),
  resendConfirmation: vi.fn(async () => {}),
}));

import * as sync from "../sync";
import * as account from "../account/account";
import { App, TOAST_MS } from "./App";

beforeEach(() => {
  resetAppStore();
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.mocked(sync.foregroundSync).mockClear();
  vi.mocked(sync.refreshManifest).mockClear();
  vi.mocked(account.resendConfirmation).mockClear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function renderFrame() {
  const view = render(<App />);
  await act(async () => {
    await Promise.resolve();
  });
  return view;
}

describe("App", () => {
  it("shows only an empty shell while the session check runs, then the frame", async () => {
    let finish!: (v: null) => void;
    vi.mocked(account.restoreSession).mockReturnValueOnce(new Promise((r) => (finish = r)));
    const { container } = await renderFrame();
    expect(container.innerHTML).toBe('<div class="app-shell auth-loading-shell"></div>');
    await act(async () => finish(null));
    expect(container.querySelector(".app-body .icon-rail")).not.toBeNull();
    expect(container.querySelector(".right-panel")).toBeNull();
    expect(screen.getByTitle("Sign In")).toBeTruthy();
  });

  it("starts the loads once and logs what failed", async () => {
    await renderFrame();
    const lines = vi.mocked(console.error).mock.calls.map((c) => c[0]);
    expect(lines).toEqual(
      expect.arrayContaining(["Failed to load PDFs:", "Failed to load collections:", "Failed to load AI settings:", "Failed to load UI preferences:"]),
    );
    expect(sync.refreshManifest).toHaveBeenCalledTimes(1);
  });

  it("shows the right panel only while a PDF is selected", async () => {
    const { container } = await renderFrame();
    act(() => appStore.setState({ selectedPdfId: "p" }));
    expect(container.querySelector(".right-panel")).not.toBeNull();
  });

  it.each([
    [{ key: "k", ctrlKey: true }, true],
    [{ key: "k", metaKey: true }, true],
    [{ key: "K", ctrlKey: true, shiftKey: true }, false],
    [{ key: "k" }, false],
  ])("key %j opens the search: %s", async (init, opens) => {
    await renderFrame();
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    act(() => void window.dispatchEvent(event));
    expect(appStore.getState().searchModalOpen).toBe(opens);
    expect(event.defaultPrevented).toBe(opens);
  });

  it("starts the foreground sync on focus and on becoming visible, not on hiding", async () => {
    await renderFrame();
    act(() => void window.dispatchEvent(new Event("focus")));
    Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    Object.defineProperty(document, "visibilityState", { value: "visible", configurable: true });
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(sync.foregroundSync).toHaveBeenCalledTimes(2);
  });

  it("a second toast replaces the first and stays its full time", async () => {
    const { container } = await renderFrame();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    appStore.setState({ completeEmailVerification: (async () => "adopted") as never });
    // The verify-email toast's resend shows the frame's toast.
    act(() => appStore.setState({ user: { id: "u", email: "e@x" }, emailVerifyToastOpen: true }));
    expect(screen.getByText("Please verify your email to use AI features. Check your inbox for a confirmation link.")).toBeTruthy();
    fireEvent.click(screen.getByText("Resend confirmation"));
    expect(account.resendConfirmation).toHaveBeenCalledWith("e@x");
    expect(appStore.getState().emailVerifyToastOpen).toBe(false);
    expect(container.querySelector(".app-toast")!.textContent).toBe("Confirmation email sent.");
    act(() => void vi.advanceTimersByTime(3000));
    await act(async () => {
      emit("deep-link://new-url", ["torvane://auth/confirm#access_token=x1&refresh_token=y1"]);
      for (let i = 0; i < 5; i++) await Promise.resolve();
    });
    expect(container.querySelector(".app-toast")!.textContent).toBe("Email confirmed! Welcome to Torvane.");
    act(() => void vi.advanceTimersByTime(TOAST_MS - 1));
    expect(container.querySelector(".app-toast")).not.toBeNull();
    act(() => void vi.advanceTimersByTime(1));
    expect(container.querySelector(".app-toast")).toBeNull();
  });

  it("the verify-email toast needs a signed-in user; its dismiss button only dismisses", async () => {
    const { container } = await renderFrame();
    act(() => appStore.setState({ emailVerifyToastOpen: true }));
    expect(container.querySelector(".app-toast--action")).toBeNull();
    act(() => appStore.setState({ user: { id: "u", email: "e@x" } }));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(appStore.getState().emailVerifyToastOpen).toBe(false);
    expect(account.resendConfirmation).not.toHaveBeenCalled();
  });
});

describe("IconRail", () => {
  it("follows the sidebar and sign-in state in its titles and pills", async () => {
    const { container } = await renderFrame();
    const library = screen.getByTitle("Collapse Library");
    expect(library.className).toBe("ir-btn ir-btn--active");
    fireEvent.click(library);
    expect(screen.getByTitle("Expand Library").className).toBe("ir-btn");
    fireEvent.click(screen.getByTitle("Sign In"));
    expect(appStore.getState()).toMatchObject({ authPromptOpen: true, authPromptReason: null });
    act(() => appStore.setState({ isAuthenticated: true, authPromptOpen: false }));
    fireEvent.click(screen.getByTitle("Account"));
    expect(appStore.getState()).toMatchObject({ settingsPanelOpen: true, settingsInitialTab: "account" });
    fireEvent.click(screen.getByTitle("Settings"));
    expect(appStore.getState().settingsInitialTab).toBe("editor");
    fireEvent.click(screen.getByTitle("Knowledge Graph"));
    fireEvent.click(screen.getByTitle("Flashcard Decks"));
    expect(appStore.getState()).toMatchObject({ graphViewOpen: false, deckManagerOpen: true });
    expect(container.querySelector('[title="Flashcard Decks"]')!.className).toContain("ir-btn--active");
    fireEvent.click(screen.getByTitle("Semantic Search (Ctrl+K)"));
    expect(appStore.getState().searchModalOpen).toBe(true);
  });

  it("home returns to the start state and leaves pane B open", async () => {
    await renderFrame();
    act(() =>
      appStore.setState({
        pdfs: [pdf("a"), pdf("b")],
        selectedPdfId: "a",
        paneB: newPaneSession("b"),
        settingsPanelOpen: true,
        searchModalOpen: true,
        exportDialogOpen: true,
        reviewModeOpen: true,
        feedbackModalOpen: true,
        globalChatOpen: true,
        summaryContent: "s",
        studyGuideContent: "g",
      }),
    );
    fireEvent.click(screen.getByTitle("Home"));
    expect(appStore.getState()).toMatchObject({
      selectedPdfId: null,
      settingsPanelOpen: false,
      searchModalOpen: false,
      exportDialogOpen: false,
      reviewModeOpen: false,
      feedbackModalOpen: false,
      globalChatOpen: false,
      summaryContent: null,
      studyGuideContent: null,
    });
    expect(appStore.getState().paneB?.pdfId).toBe("b");
  });
});
