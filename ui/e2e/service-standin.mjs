// A loopback stand-in of the maker's service for the end-to-end tests: the account paths under
// /api/auth/ and /api/feedback with their statuses and error bodies, CORS preflights answered,
// and controls for the tests (fail the next requests, delay answers, read the request log,
// make users and tokens). Later features add their paths with `route`.
import { randomUUID } from "node:crypto";
import { createServer } from "node:http";

export async function startServiceStandin() {
  const users = new Map(); // email -> { user_id, password, confirmed }
  const access = new Map(); // access token -> user_id
  const refresh = new Map(); // refresh token -> user_id
  const log = [];
  const extra = new Map(); // "METHOD /path" -> handler(req, body) => { status, body }
  let failures = []; // [{ status, body }] consumed one per request
  let delayMs = 0;

  const emailOf = (userId) => [...users].find(([, u]) => u.user_id === userId)?.[0] ?? null;

  function issue(userId) {
    const pair = { access_token: `at-${randomUUID()}`, refresh_token: `rt-${randomUUID()}` };
    access.set(pair.access_token, userId);
    refresh.set(pair.refresh_token, userId);
    return pair;
  }

  function bearerUser(req) {
    const m = /^Bearer (.+)$/.exec(req.headers.authorization ?? "");
    return m ? (access.get(m[1]) ?? null) : null;
  }

  const routes = {
    "POST /api/auth/signup": (_req, b) => {
      if (!b.email || !b.password) return [400, { error: "Email and password are required" }];
      if (users.has(b.email)) return [400, { error: "User already registered" }];
      users.set(b.email, { user_id: randomUUID(), password: b.password, confirmed: false });
      return [200, { email: b.email }];
    },
    "POST /api/auth/signin": (_req, b) => {
      const u = users.get(b.email);
      if (!u || u.password !== b.password) return [400, { error: "Invalid login credentials" }];
      return [200, { ...issue(u.user_id), user_id: u.user_id }];
    },
    "GET /api/auth/me": (req) => {
      const id = bearerUser(req);
      if (!id) return [401, { error: "Invalid or expired token" }];
      return [200, { user_id: id, email: emailOf(id) }];
    },
    "POST /api/auth/refresh": (_req, b) => {
      const id = refresh.get(b.refresh_token);
      if (!id) return [401, { error: "Invalid refresh token" }];
      refresh.delete(b.refresh_token); // rotated: a refresh token buys one pair
      return [200, issue(id)];
    },
    "POST /api/auth/resend-confirmation": () => [200, {}],
    "POST /api/auth/forgot-password": () => [200, {}],
    "POST /api/auth/reset-password": (_req, b) => {
      const id = access.get(b.access_token);
      if (!id) return [401, { error: "Reset link expired" }];
      users.get(emailOf(id)).password = b.new_password;
      return [200, {}];
    },
    "POST /api/feedback": () => [200, { ok: true }],
  };

  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    const raw = Buffer.concat(chunks).toString("utf8");
    let body = {};
    try {
      body = raw ? JSON.parse(raw) : {};
    } catch {
      body = {};
    }
    res.setHeader("Access-Control-Allow-Origin", req.headers.origin ?? "*");
    res.setHeader("Access-Control-Allow-Headers", "Content-Type, Authorization");
    res.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
    if (req.method === "OPTIONS") {
      res.writeHead(204).end();
      return;
    }
    const path = new URL(req.url, "http://x").pathname;
    const key = `${req.method} ${path}`;
    log.push({ method: req.method, path, headers: req.headers, body });
    if (delayMs > 0) await new Promise((r) => setTimeout(r, delayMs));
    let status;
    let answer;
    if (failures.length > 0) {
      ({ status, body: answer } = failures.shift());
    } else if (extra.has(key)) {
      [status, answer] = await extra.get(key)(req, body);
    } else if (routes[key]) {
      [status, answer] = routes[key](req, body);
    } else {
      [status, answer] = [404, { error: "Not found" }];
    }
    const text = typeof answer === "string" ? answer : JSON.stringify(answer ?? {});
    res.writeHead(status, { "Content-Type": typeof answer === "string" ? "text/html" : "application/json" }).end(text);
  });

  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${server.address().port}`;

  return {
    /** The service base address the page is given (path "/api"). */
    base: `${url}/api`,
    log,
    /** Requests to one path, oldest first. */
    requests(path) {
      return log.filter((r) => r.path === `/api${path}`);
    },
    /** The next n requests answer `status` with `body` (default: an error text). */
    failNext(n, status, body = { error: `Stand-in failure ${status}` }) {
      failures = [...failures, ...Array.from({ length: n }, () => ({ status, body }))];
    },
    setDelay(ms) {
      delayMs = ms;
    },
    addUser(email, password, confirmed = true) {
      const user_id = randomUUID();
      users.set(email, { user_id, password, confirmed });
      return user_id;
    },
    /** A fresh token pair for a user, as a confirmation link carries it. */
    tokensFor(email) {
      return issue(users.get(email).user_id);
    },
    expireAccessToken(token) {
      access.delete(token);
    },
    route(method, path, handler) {
      extra.set(`${method} /api${path}`, handler);
    },
    async stop() {
      server.closeAllConnections();
      await new Promise((r) => server.close(r));
    },
  };
}
