import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeCommands, flush, type FakeCommands } from "../testing/fakeCommands";

const h = vi.hoisted(() => ({ fake: null as unknown as FakeCommands }));
vi.mock("../store/invoke", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../store/invoke")>()),
  invoke: (name: string, args?: Record<string, unknown>) => h.fake.invoke(name, args),
}));
vi.mock("../shell/facility", () => ({ callFacility: vi.fn(async () => "0.1.10") }));

import { appStore, resetAppStore } from "../store/appStore";
import { SettingsPanel } from "./SettingsPanel";

const fontVar = () => document.documentElement.style.getPropertyValue("--note-font-size");

beforeEach(() => {
  resetAppStore();
  h.fake = fakeCommands({ set_setting: () => null });
  vi.spyOn(console, "error").mockImplementation(() => {});
  appStore.setState({ isAuthenticated: true, user: { id: "u", email: "me@example.com" }, editorFontSize: 13 });
});
afterEach(cleanup);

async function open(tab?: string) {
  render(<SettingsPanel />);
  act(() => appStore.getState().setSettingsPanelOpen(true, tab));
  await act(async () => flush());
}

describe("SettingsPanel", () => {
  it("Save writes all seven settings, updates the store and closes", async () => {
    await open("account");
    expect(screen.getByText("Torvane v0.1.10")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Use my own AI provider"));
    fireEvent.change(screen.getByLabelText("Model"), { target: { value: "my-model" } });
    fireEvent.change(screen.getByLabelText("Provider"), { target: { value: "groq" } });
    fireEvent.change(screen.getByLabelText("API Key"), { target: { value: " sk-1 " } });
    fireEvent.click(screen.getByText("Save"));
    await act(async () => flush());
    expect(h.fake.callsOf("set_setting")).toEqual([
      { key: "ai_provider", value: "groq" },
      { key: "ai_model", value: "my-model" },
      { key: "ai_base_url", value: "https://api.groq.com/openai/v1" },
      { key: "ai_api_key", value: " sk-1 " },
      { key: "ai_use_custom_provider", value: "true" },
      { key: "editor_font_size", value: "13" },
      { key: "editor_line_wrap", value: "true" },
    ]);
    const s = appStore.getState();
    expect([s.aiProvider, s.aiModel, s.aiUseCustomProvider, s.settingsPanelOpen]).toEqual(["groq", "my-model", true, false]);
  });

  it("a failed Save keeps the panel open with the edits and the store unchanged", async () => {
    h.fake.handlers.set_setting = (a) => {
      if (a.key === "ai_model") throw "database is locked";
      return null;
    };
    await open("account");
    fireEvent.click(screen.getByLabelText("Use my own AI provider"));
    fireEvent.click(screen.getByText("Save"));
    await act(async () => flush());
    expect(appStore.getState().settingsPanelOpen).toBe(true);
    expect(appStore.getState().aiUseCustomProvider).toBe(false);
    expect((screen.getByLabelText("Use my own AI provider") as HTMLInputElement).checked).toBe(true);
  });

  it("closing without Save writes nothing and gives the stored font size back", async () => {
    await open("editor");
    fireEvent.change(screen.getByLabelText(/Note editor font size/), { target: { value: "18" } });
    expect(fontVar()).toBe("18px");
    fireEvent.click(screen.getByTitle("Close"));
    await act(async () => flush());
    expect(fontVar()).toBe("13px");
    expect(h.fake.callsOf("set_setting")).toEqual([]);
    act(() => appStore.getState().setSettingsPanelOpen(true));
    await act(async () => flush());
    expect(screen.getByText("Note editor font size — 13px")).toBeTruthy();
  });

  it("signed out, the account tab only says to sign in", async () => {
    appStore.setState({ isAuthenticated: false, user: null });
    await open("account");
    expect(screen.getByText("Sign in to configure AI provider settings.")).toBeTruthy();
    expect(screen.queryByText("Test connection")).toBeNull();
  });
});
