import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../shell/updater", () => ({ check: vi.fn() }));
vi.mock("../shell/process", () => ({ relaunch: vi.fn(async () => {}) }));
vi.mock("../shell/dialog", () => ({ message: vi.fn() }));

import { message } from "../shell/dialog";
import { relaunch } from "../shell/process";
import { check } from "../shell/updater";
import { checkForUpdate } from "./update";

const install = vi.fn(async () => {});
let errors: unknown[][];

beforeEach(() => {
  vi.mocked(check).mockReset();
  vi.mocked(message).mockReset();
  vi.mocked(relaunch).mockClear();
  install.mockClear();
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...a) => void errors.push(a));
});

const update = { version: "0.2.0", notes: null, date: null, downloadAndInstall: install };

describe("checkForUpdate", () => {
  it("asks with the new version and installs, then restarts, on Install", async () => {
    vi.mocked(check).mockResolvedValue(update);
    vi.mocked(message).mockResolvedValue(true);
    await checkForUpdate();
    expect(check).toHaveBeenCalledWith({ timeout: 10000 });
    expect(message).toHaveBeenCalledWith("A new version of Torvane is available (0.2.0). Would you like to update?", {
      title: "Update available",
      okLabel: "Install",
      cancelLabel: "Later",
    });
    expect(install).toHaveBeenCalledTimes(1);
    expect(relaunch).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["no update", null, false],
    ["Later", update, false],
  ])("does nothing more for %s", async (_n, found, answer) => {
    vi.mocked(check).mockResolvedValue(found);
    vi.mocked(message).mockResolvedValue(answer);
    await checkForUpdate();
    expect(install).not.toHaveBeenCalled();
    expect(relaunch).not.toHaveBeenCalled();
    if (!found) expect(message).not.toHaveBeenCalled();
  });

  it.each([
    ["a time-out", () => vi.mocked(check).mockRejectedValue("update check timed out")],
    ["a failed install", () => (vi.mocked(check).mockResolvedValue(update), vi.mocked(message).mockResolvedValue(true), install.mockRejectedValueOnce("signature mismatch"))],
  ])("writes one line for %s and shows no box afterwards", async (_n, arrange) => {
    arrange();
    await expect(checkForUpdate()).resolves.toBeUndefined();
    expect(errors).toHaveLength(1);
    expect(errors[0][0]).toBe("Update check failed:");
    expect(relaunch).not.toHaveBeenCalled();
  });
});
