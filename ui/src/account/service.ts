// The one request function for the maker's service: JSON in, JSON out, failures as ServiceError.
import { serviceBaseUrl } from "./config";

export class ServiceError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = "ServiceError";
    this.status = status;
  }
}

export interface ServiceRequest {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

function mergeHeaders(given: Record<string, string> | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  const hasOwnType = Object.keys(given ?? {}).some((k) => k.toLowerCase() === "content-type");
  if (!hasOwnType) out["Content-Type"] = "application/json";
  return { ...out, ...given };
}

async function readBody(res: Response): Promise<Record<string, unknown>> {
  try {
    const parsed: unknown = JSON.parse(await res.text());
    return parsed !== null && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/**
 * Sends one request to the service base address followed by `path`. Answers the parsed body of a
 * 2xx answer; any other status fails with a ServiceError; no answer at all fails with fetch's own
 * network error.
 */
export async function serviceFetch<T = Record<string, unknown>>(path: string, options: ServiceRequest = {}): Promise<T> {
  const res = await fetch(serviceBaseUrl() + path, {
    method: options.method ?? "GET",
    body: options.body,
    headers: mergeHeaders(options.headers),
    signal: options.signal,
  });
  const body = await readBody(res);
  if (res.status < 200 || res.status > 299) {
    const error = body.error;
    const message = typeof error === "string" && error !== "" ? error : `Request failed (${res.status})`;
    throw new ServiceError(message, res.status);
  }
  return body as T;
}

/** The user-facing text of a failed request: the service's own text, or the network's. */
export function isNetworkError(e: unknown): boolean {
  return e instanceof TypeError;
}
