import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const h = vi.hoisted(() => ({ session: null as null | Record<string, string> }));
vi.mock("../account/session", () => ({ loadSession: vi.fn(async () => h.session) }));
vi.mock("../account/account", () => ({
  refreshSession: vi.fn(async (s: Record<string, string>) => ({ ...s, access_token: "fresh" })),
}));

import { refreshSession } from "../account/account";
import { appStore, resetAppStore } from "../store/appStore";
import { pdf } from "../testing/records";
import { FeedbackModal } from "./Feedback";
import { feedbackContext, sendFeedback } from "./feedback";

type Sent = { headers: Record<string, string>; body: { message: string; context: string } };
let sent: Sent[];
let statuses: number[];

beforeEach(() => {
  resetAppStore();
  h.session = null;
  sent = [];
  statuses = [];
  vi.mocked(refreshSession).mockClear();
  vi.stubGlobal(
    "fetch",
    vi.fn(async (_url: string, init: RequestInit) => {
      sent.push({ headers: init.headers as Record<string, string>, body: JSON.parse(init.body as string) });
      const status = statuses.shift() ?? 200;
      return new Response(JSON.stringify(status === 200 ? {} : { error: "nope" }), { status });
    }),
  );
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("feedback context", () => {
  it.each([
    ["no PDF selected", {}, { currentPdfName: null, currentPage: null }],
    ["a PDF on page 4", { selectedPdfId: "a", currentPage: 4 }, { currentPdfName: "a.pdf", currentPage: 4 }],
    ["a PDF with an empty name", { selectedPdfId: "e", currentPage: 2 }, { currentPdfName: null, currentPage: 2 }],
  ])("%s", (_n, state, expected) => {
    appStore.setState({ pdfs: [pdf("a"), pdf("e", { filename: "" })], ...state });
    expect(feedbackContext()).toEqual({ ...expected, appVersion: "0.1.1" });
  });
});

describe("sendFeedback", () => {
  it("signed out sends no token; the context travels as JSON text", async () => {
    await sendFeedback("hi", { currentPdfName: null, currentPage: null, appVersion: "0.1.1" });
    expect(sent[0].headers.Authorization).toBeUndefined();
    expect(sent[0].body).toEqual({ message: "hi", context: '{"currentPdfName":null,"currentPage":null,"appVersion":"0.1.1"}' });
  });

  it("signed in with an expired token refreshes once and resends", async () => {
    h.session = { access_token: "old", refresh_token: "r", user_id: "u", email: "e" };
    statuses = [401, 200];
    await sendFeedback("hi", feedbackContext());
    expect(sent.map((s) => s.headers.Authorization)).toEqual(["Bearer old", "Bearer fresh"]);
    expect(refreshSession).toHaveBeenCalledTimes(1);
  });

  it.each([[[500]], [[401, 401]]])("fails on %j without a further try", async (codes) => {
    h.session = { access_token: "old", refresh_token: "r", user_id: "u", email: "e" };
    statuses = [...codes];
    await expect(sendFeedback("hi", feedbackContext())).rejects.toMatchObject({ message: "nope" });
    expect(sent).toHaveLength(codes.length);
  });
});

describe("FeedbackModal", () => {
  it("counts from 1,801 characters, refuses more than 2,000, and closes 2 s after success", async () => {
    appStore.setState({ feedbackModalOpen: true });
    render(<FeedbackModal />);
    const box = screen.getByPlaceholderText("What's on your mind?");
    fireEvent.change(box, { target: { value: "x".repeat(1800) } });
    expect(document.querySelector(".feedback-counter")).toBeNull();
    fireEvent.change(box, { target: { value: "x".repeat(1801) } });
    expect(document.querySelector(".feedback-counter")!.textContent).toBe("1801 / 2000");
    fireEvent.change(box, { target: { value: "x".repeat(2100) } });
    expect((box as HTMLTextAreaElement).value).toHaveLength(2000);

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    fireEvent.click(document.querySelector(".feedback-submit-btn")!);
    await act(async () => {});
    expect(screen.getByText("Thanks — we read every message.")).toBeTruthy();
    act(() => void vi.advanceTimersByTime(1999));
    expect(appStore.getState().feedbackModalOpen).toBe(true);
    act(() => void vi.advanceTimersByTime(1));
    expect(appStore.getState().feedbackModalOpen).toBe(false);
  });

  it("starts empty each time it opens and closes on Escape", () => {
    appStore.setState({ feedbackModalOpen: true });
    render(<FeedbackModal />);
    fireEvent.change(screen.getByPlaceholderText("What's on your mind?"), { target: { value: "draft" } });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(appStore.getState().feedbackModalOpen).toBe(false);
    act(() => appStore.setState({ feedbackModalOpen: true }));
    expect((screen.getByPlaceholderText("What's on your mind?") as HTMLTextAreaElement).value).toBe("");
  });
});
