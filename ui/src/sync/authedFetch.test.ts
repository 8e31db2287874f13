import { beforeEach, describe, expect, it, vi } from "vitest";

const h = vi.hoisted(() => ({ session: null as null | Record<string, string> }));
vi.mock("../account/session", () => ({ loadSession: vi.fn(async () => h.session) }));
vi.mock("../account/account", () => ({ refreshSession: vi.fn() }));

import { refreshSession } from "../account/account";
import { ServiceError } from "../account/service";
import { appStore, resetAppStore } from "../store/appStore";
import { authedFetch } from "./authedFetch";

let auth: (string | undefined)[];
let statuses: number[];

beforeEach(() => {
  resetAppStore();
  h.session = { access_token: "old", refresh_token: "r", user_id: "u", email: "e" };
  auth = [];
  statuses = [];
  vi.mocked(refreshSession).mockReset().mockImplementation(async (s) => ({ ...s, access_token: "new" }));
  vi.stubGlobal(
    "fetch",
    vi.fn(async (_u: string, init: RequestInit) => {
      auth.push((init.headers as Record<string, string>).Authorization);
      return new Response("{}", { status: statuses.shift() ?? 200 });
    }),
  );
});

describe("authedFetch", () => {
  it("sends the stored token and answers the response", async () => {
    const res = await authedFetch("/sync/manifest");
    expect(res.status).toBe(200);
    expect(auth).toEqual(["Bearer old"]);
  });

  it("renews once on 401 and answers the second response, whatever its status", async () => {
    statuses = [401, 401];
    const res = await authedFetch("/sync/pull", { method: "POST", body: "{}" });
    expect(res.status).toBe(401);
    expect(auth).toEqual(["Bearer old", "Bearer new"]);
    expect(refreshSession).toHaveBeenCalledTimes(1);
  });

  it("fails with the service's error when the refresh is refused", async () => {
    statuses = [401];
    vi.mocked(refreshSession).mockRejectedValue(new ServiceError("Invalid refresh token", 401));
    await expect(authedFetch("/sync/pull")).rejects.toMatchObject({ message: "Invalid refresh token", status: 401 });
  });

  it("without a stored session clears the user and fails with Not authenticated", async () => {
    h.session = null;
    appStore.getState().setUser({ id: "u", email: "e" });
    await expect(authedFetch("/sync/push")).rejects.toThrow("Not authenticated");
    expect(appStore.getState()).toMatchObject({ user: null, isAuthenticated: false });
    expect(auth).toEqual([]);
  });
});
