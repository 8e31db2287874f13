import { beforeEach, describe, expect, it, vi } from "vitest";
import { appStore, resetAppStore } from "../store/appStore";
import { AUTH_TOKEN_KEY, handleDeepLink, RESET_TOKEN_KEY } from "./deepLinks";
import { sha256Hex } from "./sha256";

let complete: ReturnType<typeof vi.fn<(a: string, r: string) => Promise<string>>>;
let toast: ReturnType<typeof vi.fn<(text: string) => void>>;

beforeEach(() => {
  localStorage.clear();
  resetAppStore();
  appStore.setState({ authLoading: false });
  complete = vi.fn(async (_a: string, _r: string) => "adopted");
  appStore.setState({ completeEmailVerification: complete as never });
  toast = vi.fn((_t: string) => {});
});

const confirm = (a: string, r: string) => `torvane://auth/confirm#access_token=${a}&refresh_token=${r}&type=signup`;

describe("confirmation links", () => {
  it("are adopted once, with the digest recorded first and a welcome toast", async () => {
    await handleDeepLink([confirm("tok1", "ref1")], toast);
    expect(complete).toHaveBeenCalledWith("tok1", "ref1");
    expect(localStorage.getItem(AUTH_TOKEN_KEY)).toBe(sha256Hex("tok1"));
    expect(toast).toHaveBeenCalledWith("Email confirmed! Welcome to Torvane.");
    // The same link again, also in a second event: ignored.
    await handleDeepLink([confirm("tok1", "ref1")], toast);
    expect(complete).toHaveBeenCalledTimes(1);
    // The token itself is never stored.
    expect(JSON.stringify({ ...localStorage })).not.toContain("tok1");
  });

  it.each([
    ["without a refresh token", "torvane://auth/confirm#access_token=tok"],
    ["with an empty access token", "torvane://auth/confirm#access_token=&refresh_token=r"],
    ["without a fragment", "torvane://auth/confirm?access_token=a&refresh_token=r"],
  ])("%s are ignored and store nothing", async (_n, url) => {
    await handleDeepLink([url], toast);
    expect(complete).not.toHaveBeenCalled();
    expect(localStorage.length).toBe(0);
  });

  it.each([
    ["failed", "bad token"],
    ["declined", null],
  ])("that are %s show no toast but stay recorded", async (outcome, error) => {
    complete.mockImplementation(async () => {
      appStore.setState({ authTokenError: error });
      return outcome;
    });
    await handleDeepLink([confirm("t2", "r2")], toast);
    expect(toast).not.toHaveBeenCalled();
    expect(localStorage.getItem(AUTH_TOKEN_KEY)).toBe(sha256Hex("t2"));
  });

  it("wait for the start-up session check before signing in", async () => {
    appStore.setState({ authLoading: true });
    const done = handleDeepLink([confirm("t3", "r3")], toast);
    await Promise.resolve();
    expect(complete).not.toHaveBeenCalled();
    appStore.setState({ authLoading: false });
    await done;
    expect(complete).toHaveBeenCalledWith("t3", "r3");
  });
});

describe("reset links", () => {
  it("open the sign-in modal in reset mode without a reason, once per token", async () => {
    await handleDeepLink(["torvane://auth/reset#access_token=rt&type=recovery"], toast);
    expect(appStore.getState()).toMatchObject({ passwordResetToken: "rt", authPromptOpen: true, authPromptReason: null });
    expect(localStorage.getItem(RESET_TOKEN_KEY)).toBe(sha256Hex("rt"));
    appStore.getState().dismissAuthPrompt();
    await handleDeepLink(["torvane://auth/reset#access_token=rt"], toast);
    expect(appStore.getState().authPromptOpen).toBe(false);
  });
});

describe("other payloads", () => {
  it.each<[string, unknown]>([
    ["an empty list", []],
    ["not a list", "torvane://auth/reset#access_token=x"],
    ["another scheme", ["https://evil.example/auth/confirm#access_token=a&refresh_token=b"]],
    ["another path", ["torvane://open#access_token=a&refresh_token=b"]],
  ])("%s is ignored", async (_n, payload) => {
    await handleDeepLink(payload, toast);
    expect(complete).not.toHaveBeenCalled();
    expect(appStore.getState().authPromptOpen).toBe(false);
  });

  it("only the first URL of a list is looked at", async () => {
    await handleDeepLink(["torvane://other", confirm("a", "b")], toast);
    expect(complete).not.toHaveBeenCalled();
  });
});
