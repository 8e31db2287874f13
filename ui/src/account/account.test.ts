import { beforeEach, describe, expect, it, vi } from "vitest";

// The store file as an in-memory map; `saved` is what reached the disk.
const file = vi.hoisted(() => ({
  data: new Map<string, unknown>(),
  saved: null as Record<string, unknown> | null,
  loads: 0,
  failSave: false,
}));

vi.mock("../shell/store", () => ({
  Store: {
    load: vi.fn(async () => {
      file.loads++;
      return {
        get: async (k: string) => file.data.get(k),
        set: async (k: string, v: unknown) => void file.data.set(k, v),
        delete: async (k: string) => file.data.delete(k),
        save: async () => {
          if (file.failSave) throw "No space left on device (os error 28)";
          file.saved = Object.fromEntries(file.data);
        },
      };
    }),
  },
}));

import {
  adoptSessionTokens,
  fetchMe,
  refreshSession,
  restoreSession,
  signIn,
  signOutSession,
  signUp,
} from "./account";
import { checkServiceAddress, serviceBaseUrl } from "./config";
import { ServiceError, serviceFetch } from "./service";
import { loadSession, resetAuthStoreForTests, type StoredSession } from "./session";

type Reply = { status: number; body?: unknown; raw?: string } | "network";
interface Seen {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

let seen: Seen[];
let routes: Record<string, Reply[]>;

function route(key: string, ...replies: Reply[]) {
  routes[key] = replies;
}

beforeEach(() => {
  file.data = new Map();
  file.saved = null;
  file.loads = 0;
  file.failSave = false;
  resetAuthStoreForTests();
  seen = [];
  routes = {};
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      const path = new URL(url).pathname.replace(/^\/api/, "");
      const key = `${init.method} ${path}`;
      seen.push({
        url,
        method: init.method ?? "GET",
        headers: init.headers as Record<string, string>,
        body: init.body ? JSON.parse(init.body as string) : undefined,
      });
      const reply = routes[key]?.shift();
      if (!reply) throw new Error(`no route for ${key}`);
      if (reply === "network") throw new TypeError("Failed to fetch");
      const text = reply.raw ?? JSON.stringify(reply.body ?? {});
      return new Response(text, { status: reply.status });
    }),
  );
});

const SESSION: StoredSession = { access_token: "old-a", refresh_token: "old-r", user_id: "u1", email: "me@x.org" };

describe("service address", () => {
  it.each([
    ["https://api.example.org/api/", "https://api.example.org/api"],
    ["http://127.0.0.1:4010/api", "http://127.0.0.1:4010/api"],
    ["http://localhost:9/api", "http://localhost:9/api"],
  ])("accepts %s", (given, expected) => {
    expect(checkServiceAddress(given)).toBe(expected);
  });

  it.each(["http://api.example.org/api", "ftp://x/api", "not a url"])("refuses %s", (given) => {
    expect(() => checkServiceAddress(given)).toThrow();
  });

  it("takes a test override only for loopback", () => {
    window.__torvaneServiceBase = "http://127.0.0.1:5000/api";
    expect(serviceBaseUrl()).toBe("http://127.0.0.1:5000/api");
    window.__torvaneServiceBase = "https://elsewhere.example/api";
    expect(serviceBaseUrl()).not.toContain("elsewhere");
    delete window.__torvaneServiceBase;
  });
});

describe("serviceFetch", () => {
  it("sends JSON with the content type and answers the parsed body", async () => {
    route("POST /x", { status: 200, body: { ok: 1 } });
    await expect(serviceFetch("/x", { method: "POST", body: "{}" })).resolves.toEqual({ ok: 1 });
    expect(seen[0].url).toBe(`${serviceBaseUrl()}/x`);
    expect(seen[0].headers["Content-Type"]).toBe("application/json");
  });

  it("lets a content type of the caller win", async () => {
    route("POST /x", { status: 200, raw: "" });
    await expect(serviceFetch("/x", { method: "POST", headers: { "content-type": "text/plain" } })).resolves.toEqual({});
    expect(seen[0].headers).toEqual({ "content-type": "text/plain" });
  });

  it.each<[string, Reply, string, number]>([
    ["a JSON error text", { status: 500, body: { error: "x" } }, "x", 500],
    ["an HTML body", { status: 500, raw: "<html>oops</html>" }, "Request failed (500)", 500],
    ["an empty error text", { status: 409, body: { error: "" } }, "Request failed (409)", 409],
    ["a non-text error", { status: 400, body: { error: { code: 1 } } }, "Request failed (400)", 400],
  ])("fails with a ServiceError for %s", async (_n, reply, message, status) => {
    route("GET /x", reply);
    const e = await serviceFetch("/x").catch((err: unknown) => err);
    expect(e).toBeInstanceOf(ServiceError);
    expect(e).toMatchObject({ message, status });
  });

  it("passes a network failure on as the web view's own type error", async () => {
    route("GET /x", "network");
    await expect(serviceFetch("/x")).rejects.toBeInstanceOf(TypeError);
  });
});

describe("account operations", () => {
  it("signIn sends the trimmed address and saves the session at once", async () => {
    route("POST /auth/signin", { status: 200, body: { access_token: "a", refresh_token: "r", user_id: "u" } });
    const s = await signIn("  me@x.org ", "pw with spaces ");
    expect(seen[0].body).toEqual({ email: "me@x.org", password: "pw with spaces " });
    expect(s).toEqual({ access_token: "a", refresh_token: "r", user_id: "u", email: "me@x.org" });
    expect(file.saved).toEqual({ session: s });
  });

  it("signIn rejects when the file cannot be written", async () => {
    file.failSave = true;
    route("POST /auth/signin", { status: 200, body: { access_token: "a", refresh_token: "r", user_id: "u" } });
    await expect(signIn("me@x.org", "p")).rejects.toBe("No space left on device (os error 28)");
  });

  it("signUp posts the trimmed address and saves nothing", async () => {
    route("POST /auth/signup", { status: 200, body: {} });
    await expect(signUp(" a@b.c ", "12345678")).resolves.toEqual({ email: "a@b.c" });
    expect(file.saved).toBeNull();
  });

  it("fetchMe carries the bearer token", async () => {
    route("GET /auth/me", { status: 200, body: { user_id: "u", email: "e" } });
    await fetchMe("tok");
    expect(seen[0].headers.Authorization).toBe("Bearer tok");
  });

  it("adoptSessionTokens saves the account of /auth/me after the confirmation, and nothing when declined", async () => {
    route("GET /auth/me", { status: 200, body: { user_id: "u9", email: "them@x.org" } }, { status: 200, body: { user_id: "u9", email: "them@x.org" } });
    const confirm = vi.fn(async () => false);
    await expect(adoptSessionTokens("a", "r", confirm)).resolves.toBeNull();
    expect(confirm).toHaveBeenCalledWith({ user_id: "u9", email: "them@x.org" });
    expect(file.saved).toBeNull();
    await adoptSessionTokens("a", "r", async () => true);
    expect(file.saved).toEqual({ session: { access_token: "a", refresh_token: "r", user_id: "u9", email: "them@x.org" } });
  });

  it("signOutSession deletes the key and saves", async () => {
    file.data.set("session", SESSION);
    await signOutSession();
    expect(file.saved).toEqual({});
  });

  it("opens the store file once per page", async () => {
    file.data.set("session", SESSION);
    await loadSession();
    await loadSession();
    expect(file.loads).toBe(1);
  });

  it("reads a malformed stored session as none", async () => {
    file.data.set("session", { access_token: "a" });
    await expect(loadSession()).resolves.toBeNull();
  });

  it("concurrent refreshes share one request and one saved pair", async () => {
    route("POST /auth/refresh", { status: 200, body: { access_token: "new-a", refresh_token: "new-r" } });
    const [a, b] = await Promise.all([refreshSession(SESSION), refreshSession(SESSION)]);
    expect(a).toBe(b);
    expect(seen.filter((s) => s.url.endsWith("/auth/refresh"))).toHaveLength(1);
    expect(seen[0].body).toEqual({ refresh_token: "old-r" });
    expect(file.saved).toEqual({ session: { ...SESSION, access_token: "new-a", refresh_token: "new-r" } });
  });
});

describe("restoreSession", () => {
  const me = { status: 200, body: { user_id: "u1", email: "me@x.org" } } as const;
  const refreshed = { status: 200, body: { access_token: "new-a", refresh_token: "new-r" } } as const;
  type Case = [string, Record<string, Reply[]>, "session" | "none" | "throws", "kept" | "cleared" | "renewed"];
  const cases: Case[] = [
    ["a valid token restores the session", { "GET /auth/me": [me] }, "session", "kept"],
    ["an expired token is refreshed once", { "GET /auth/me": [{ status: 401 }, me], "POST /auth/refresh": [refreshed] }, "session", "renewed"],
    ["a refused refresh (401) removes the session", { "GET /auth/me": [{ status: 401 }], "POST /auth/refresh": [{ status: 401 }] }, "none", "cleared"],
    ["a refused refresh (400) removes the session", { "GET /auth/me": [{ status: 401 }], "POST /auth/refresh": [{ status: 400, body: { error: "invalid" } }] }, "none", "cleared"],
    ["a refresh that meets a 5xx keeps the session", { "GET /auth/me": [{ status: 401 }], "POST /auth/refresh": [{ status: 503 }] }, "throws", "kept"],
    ["a refresh that meets no network keeps the session", { "GET /auth/me": [{ status: 401 }], "POST /auth/refresh": ["network"] }, "throws", "kept"],
    ["an offline start keeps the session", { "GET /auth/me": ["network"] }, "throws", "kept"],
    ["another status keeps the session", { "GET /auth/me": [{ status: 500 }] }, "throws", "kept"],
    ["a new pair refused at once removes the session", { "GET /auth/me": [{ status: 401 }, { status: 401 }], "POST /auth/refresh": [refreshed] }, "none", "cleared"],
  ];

  it.each(cases)("%s", async (_n, replies, outcome, stored) => {
    file.data.set("session", SESSION);
    routes = { ...replies };
    const result = restoreSession();
    if (outcome === "throws") await expect(result).rejects.toBeDefined();
    else if (outcome === "none") await expect(result).resolves.toBeNull();
    else await expect(result).resolves.toMatchObject({ user: { user_id: "u1", email: "me@x.org" } });

    const now = file.data.get("session");
    if (stored === "kept") expect(now).toEqual(SESSION);
    if (stored === "cleared") expect(now).toBeUndefined();
    if (stored === "renewed") expect(now).toEqual({ ...SESSION, access_token: "new-a", refresh_token: "new-r" });
    // Never more than one refresh.
    expect(seen.filter((s) => s.url.endsWith("/auth/refresh")).length).toBeLessThanOrEqual(1);
  });

  it("answers none without a stored session and sends nothing", async () => {
    await expect(restoreSession()).resolves.toBeNull();
    expect(seen).toEqual([]);
  });

  it("checks the refreshed pair with the new access token", async () => {
    file.data.set("session", SESSION);
    route("GET /auth/me", { status: 401 }, me);
    route("POST /auth/refresh", refreshed);
    await restoreSession();
    expect(seen.map((s) => s.headers.Authorization ?? null)).toEqual(["Bearer old-a", null, "Bearer new-a"]);
  });
});
