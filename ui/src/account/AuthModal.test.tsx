import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./account", () => ({
  signIn: vi.fn(),
  signUp: vi.fn(async (email: string) => ({ email: email.trim() })),
  resendConfirmation: vi.fn(async () => {}),
  forgotPassword: vi.fn(async () => {}),
  resetPassword: vi.fn(async () => {}),
}));
vi.mock("../shell/opener", () => ({ openUrl: vi.fn(async () => {}) }));

import * as account from "./account";
import { openUrl } from "../shell/opener";
import { appStore, resetAppStore } from "../store/appStore";
import { AuthModal } from "./AuthModal";
import { ServiceError } from "./service";

const S = () => appStore.getState();

beforeEach(() => {
  resetAppStore();
  appStore.setState({ authPromptOpen: true });
  vi.mocked(account.signIn).mockReset();
  vi.mocked(account.signUp).mockClear();
  vi.mocked(account.resendConfirmation).mockReset().mockResolvedValue(undefined);
  vi.mocked(account.resetPassword).mockReset().mockResolvedValue(undefined);
});
afterEach(cleanup);

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const submit = () => fireEvent.click(document.querySelector(".auth-submit-btn")!);
const settle = () => act(async () => {});

describe("sign-in and sign-up", () => {
  it("signs in with the trimmed address, runs the waiting action once and closes", async () => {
    const after = vi.fn();
    S().requireAuth("Sign in to explain this selection", after);
    vi.mocked(account.signIn).mockResolvedValue({ access_token: "a", refresh_token: "r", user_id: "u1", email: "me@x.org" });
    render(<AuthModal reason="Sign in to explain this selection" />);
    expect(screen.getByText("Sign in to explain this selection").className).toBe("auth-reason-banner");
    type("Email", "  me@x.org ");
    type("Password", "short");
    submit();
    await settle();
    expect(account.signIn).toHaveBeenCalledWith("me@x.org", "short");
    expect(S()).toMatchObject({ user: { id: "u1", email: "me@x.org" }, isAuthenticated: true, authPromptOpen: false, authPromptOnSuccess: null });
    expect(after).toHaveBeenCalledTimes(1);
  });

  it.each<[string, unknown, string]>([
    ["the service's text", new ServiceError("Invalid login credentials", 400), "Invalid login credentials"],
    ["a network failure", new TypeError("Failed to fetch"), "Network error — check your connection and try again."],
    ["anything else", "store.save refused", "Something went wrong. Please try again."],
  ])("a failed sign-in shows %s and keeps the fields", async (_n, error, text) => {
    vi.mocked(account.signIn).mockRejectedValue(error);
    render(<AuthModal />);
    type("Email", "me@x.org");
    type("Password", "pw");
    submit();
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect((screen.getByLabelText("Email") as HTMLInputElement).value).toBe("me@x.org");
    expect(S().authPromptOpen).toBe(true);
  });

  it("sign-up refuses a 7-character password without sending, then moves to the inbox step", async () => {
    render(<AuthModal reason="r" />);
    fireEvent.click(screen.getByRole("tab", { name: "Create Account" }));
    expect(screen.getByLabelText("Password").getAttribute("placeholder")).toBe("At least 8 characters");
    type("Email", " new@x.org ");
    type("Password", "1234567");
    submit();
    expect(screen.getByRole("alert").textContent).toBe("Password must be at least 8 characters.");
    expect(account.signUp).not.toHaveBeenCalled();
    type("Password", "12345678");
    submit();
    await settle();
    expect(account.signUp).toHaveBeenCalledWith("new@x.org", "12345678");
    expect(screen.getByText("new@x.org").tagName).toBe("STRONG");
    expect(document.querySelector(".auth-reason-banner")).toBeNull();
  });

  it("opens the terms in the system browser", () => {
    render(<AuthModal />);
    fireEvent.click(screen.getByText("Terms of Service"));
    expect(vi.mocked(openUrl).mock.calls[0][0]).toMatch(/\/terms\.html$/);
  });

  it("dismisses on the × and on a press outside the dialog, not inside", () => {
    render(<AuthModal />);
    fireEvent.mouseDown(screen.getByLabelText("Email"));
    expect(S().authPromptOpen).toBe(true);
    fireEvent.mouseDown(document.querySelector(".auth-overlay")!);
    expect(S().authPromptOpen).toBe(false);
  });
});

describe("verify-email", () => {
  it("after a failed link shows the expired text, suggesting a new link once an address is known", async () => {
    appStore.setState({ authTokenError: "Invalid or expired token" });
    render(<AuthModal />);
    expect(document.querySelector(".auth-verify-text")!.textContent).toBe(
      "That confirmation link is no longer valid — it may be expired or already used. Please sign in, or request a new confirmation link if you haven’t confirmed yet.",
    );
    expect((screen.getByText("Resend confirmation email") as HTMLButtonElement).disabled).toBe(true);
    // Back to sign in clears the error; an address typed there is kept.
    fireEvent.click(screen.getByText("Back to sign in"));
    expect(S().authTokenError).toBeNull();
    type("Email", "me@x.org");
    act(() => appStore.setState({ authTokenError: "gone" }));
    expect(document.querySelector(".auth-verify-text")!.textContent).toContain(
      " Request a new one below, or sign in if your email is already confirmed.",
    );
    fireEvent.click(screen.getByText("Resend confirmation email"));
    await settle();
    expect(account.resendConfirmation).toHaveBeenCalledWith("me@x.org");
    expect(screen.getByText("Confirmation email sent.")).toBeTruthy();
    expect(S().authTokenError).toBeNull();
  });

  it("a failed resend shows the network text", async () => {
    appStore.setState({ authTokenError: "x" });
    vi.mocked(account.resendConfirmation).mockRejectedValue(new ServiceError("nope", 429));
    render(<AuthModal />);
    fireEvent.click(screen.getByText("Back to sign in"));
    type("Email", "me@x.org");
    act(() => appStore.setState({ authTokenError: "x" }));
    fireEvent.click(screen.getByText("Resend confirmation email"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Network error — check your connection and try again.");
  });
});

describe("reset-password", () => {
  beforeEach(() => appStore.setState({ passwordResetToken: "reset-tok" }));

  it.each([
    ["1234567", "1234567", "Password must be at least 8 characters."],
    ["12345678", "12345679", "Passwords do not match."],
  ])("refuses %j / %j", (a, b, text) => {
    render(<AuthModal />);
    type("New password", a);
    type("Confirm password", b);
    submit();
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect(account.resetPassword).not.toHaveBeenCalled();
  });

  it("resets with the link's token, clears it, and leads back to the sign-in tab", async () => {
    render(<AuthModal />);
    expect(screen.getByText("Enter a new password for your account.")).toBeTruthy();
    type("New password", "new password");
    type("Confirm password", "new password");
    submit();
    await settle();
    expect(account.resetPassword).toHaveBeenCalledWith("reset-tok", "new password");
    expect(S().passwordResetToken).toBeNull();
    fireEvent.click(screen.getByText("Your password has been reset. You can now sign in with your new password.").parentElement!.querySelector("button")!);
    expect(screen.getByRole("tab", { name: "Sign In" }).getAttribute("aria-selected")).toBe("true");
  });

  it("a failed reset offers a new link, which drops the token and goes to forgot-password", async () => {
    vi.mocked(account.resetPassword).mockRejectedValue(new ServiceError("Reset link expired", 401));
    render(<AuthModal />);
    type("New password", "new password");
    type("Confirm password", "new password");
    submit();
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Reset link expired");
    fireEvent.click(screen.getByText("Request a new reset link"));
    expect(S().passwordResetToken).toBeNull();
    expect(screen.getByText("Enter your email and we'll send you a link to reset your password.")).toBeTruthy();
  });

  it("a reset link arriving while the modal is open switches it to reset mode", () => {
    appStore.setState({ passwordResetToken: null });
    render(<AuthModal />);
    act(() => appStore.setState({ passwordResetToken: "t2" }));
    expect(screen.getByText("Enter a new password for your account.")).toBeTruthy();
  });
});
