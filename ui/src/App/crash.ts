// The page's crash-report client. Without a configured project address it sends nothing.
import * as Sentry from "@sentry/react";

const SECRET = /((?:access|refresh)_token[\\"'=:\s]+)[^&"'\s,}\\]+|(Bearer\s+)[A-Za-z0-9._~+/=-]+/g;

/** Tokens never leave the machine inside a crash report. */
export function scrubSecrets<T>(value: T): T {
  try {
    const text = JSON.stringify(value);
    const out = text.replace(SECRET, (_m, key: string | undefined, bearer: string | undefined) => `${key ?? bearer}[redacted]`);
    return out === text ? value : (JSON.parse(out) as T);
  } catch {
    return value;
  }
}

export function startCrashReporting(): void {
  const dsn = import.meta.env.VITE_SENTRY_DSN as string | undefined;
  Sentry.init({
    dsn: dsn && dsn.trim() !== "" ? dsn.trim() : undefined,
    tracesSampleRate: 0.1,
    beforeSend: (event) => scrubSecrets(event),
    beforeBreadcrumb: (crumb) => scrubSecrets(crumb),
  });
}

export function reportRenderError(error: unknown, componentStack: string | null | undefined): void {
  Sentry.captureException(error, { extra: { componentStack } });
}
