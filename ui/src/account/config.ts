// Where the maker's service lives. The address is build configuration; tokens travel to it, so
// only https is accepted, with loopback http for the local stand-in the tests run.

const DEFAULT_SERVICE_URL = "https://api.torvane.app/api";
const DEFAULT_TERMS_URL = "https://torvane.app/terms.html";

declare global {
  interface Window {
    /** Set by end-to-end tests before the page's scripts run; honoured for loopback only. */
    __torvaneServiceBase?: string;
  }
}

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

export function isLoopback(url: URL): boolean {
  return LOOPBACK_HOSTS.has(url.hostname);
}

/** Accepts https anywhere and http on loopback only; answers the address without a trailing "/". */
export function checkServiceAddress(address: string): string {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    throw new Error(`The service address is not a valid URL: ${address}`);
  }
  const ok = url.protocol === "https:" || (url.protocol === "http:" && isLoopback(url));
  if (!ok) throw new Error(`The service address must use https: ${address}`);
  return address.replace(/\/+$/, "");
}

function configured(): string {
  const fromBuild = import.meta.env.VITE_TORVANE_SERVICE_URL as string | undefined;
  return fromBuild && fromBuild.trim() !== "" ? fromBuild.trim() : DEFAULT_SERVICE_URL;
}

/** The service base address (its path is "/api"); every account, sync, AI and feedback path follows it. */
export function serviceBaseUrl(): string {
  if (typeof window !== "undefined" && window.__torvaneServiceBase) {
    const override = window.__torvaneServiceBase;
    try {
      if (isLoopback(new URL(override))) return checkServiceAddress(override);
    } catch {
      // not a URL: fall back to the configured address
    }
  }
  return checkServiceAddress(configured());
}

/** The maker's terms page, opened in the system browser. */
export function termsUrl(): string {
  const fromBuild = import.meta.env.VITE_TORVANE_TERMS_URL as string | undefined;
  return fromBuild && fromBuild.trim() !== "" ? fromBuild.trim() : DEFAULT_TERMS_URL;
}
