import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("@sentry/react", () => ({ init: vi.fn(), captureException: vi.fn() }));

import * as Sentry from "@sentry/react";
import { scrubSecrets } from "./crash";
import { ErrorBoundary } from "./ErrorBoundary";

afterEach(cleanup);

function Broken(): never {
  throw new Error("pages is not iterable");
}

describe("ErrorBoundary", () => {
  it("replaces the interface with the error screen and reports the component stack", () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByText("Something went wrong")).toBeTruthy();
    expect(
      screen.getByText(
        "Torvane hit an unexpected error and couldn't continue rendering. Your data is safe — restarting the app should fix this.",
      ),
    ).toBeTruthy();
    expect(screen.getByText("pages is not iterable")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Reload Torvane" })).toBeTruthy();
    const [reported, hint] = vi.mocked(Sentry.captureException).mock.calls[0] as [Error, { extra: { componentStack: string } }];
    expect(reported.message).toBe("pages is not iterable");
    expect(hint.extra.componentStack).toContain("Broken");
    expect(err.mock.calls.some((c) => c[0] === "Uncaught render error:")).toBe(true);
  });
});

describe("scrubSecrets", () => {
  it.each([
    [{ url: "torvane://auth/confirm#access_token=abc.def&refresh_token=xyz" }, "abc.def", "xyz"],
    [{ headers: { Authorization: "Bearer eyJ.tok-en_1" } }, "eyJ.tok-en_1", "eyJ"],
    [{ body: '{"refresh_token":"r-123"}' }, "r-123", "r-123"],
  ])("takes tokens out of %j", (event, secret, alsoGone) => {
    const out = JSON.stringify(scrubSecrets(event));
    expect(out).not.toContain(secret);
    expect(out).not.toContain(alsoGone);
    expect(out).toContain("[redacted]");
  });

  it("leaves events without tokens as they are", () => {
    const event = { message: "Failed to load PDFs:" };
    expect(scrubSecrets(event)).toBe(event);
  });
});
