// The one dialog for signing up, signing in, confirming the e-mail address and resetting the
// password. It reports its outcome into the store and closes through dismissAuthPrompt.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from "react";
import { openUrl } from "../shell/opener";
import { useAppStore } from "../store/appStore";
import { forgotPassword, resendConfirmation, resetPassword, signIn, signUp } from "./account";
import { termsUrl } from "./config";
import { ServiceError } from "./service";

export type AuthMode = "signin" | "signup" | "verify-email" | "forgot-password" | "reset-password";

const NETWORK_ERROR = "Network error — check your connection and try again.";
const GENERIC_ERROR = "Something went wrong. Please try again.";
const SHORT_PASSWORD = "Password must be at least 8 characters.";
const MIN_PASSWORD = 8;

/** The line shown for a failed sign-in or sign-up. */
export function accountErrorText(e: unknown): string {
  if (e instanceof ServiceError) return e.message;
  if (e instanceof TypeError) return NETWORK_ERROR;
  return GENERIC_ERROR;
}

function initialMode(): AuthMode {
  const s = useAppStore.getState();
  if (s.passwordResetToken) return "reset-password";
  if (s.authTokenError) return "verify-email";
  return "signin";
}

function Field(props: {
  label: string;
  type: string;
  value: string;
  onChange: (v: string) => void;
  placeholder?: string;
  autoFocus?: boolean;
  required?: boolean;
  minLength?: number;
  autoComplete?: string;
}) {
  return (
    <label className="settings-field">
      <span className="settings-label">{props.label}</span>
      <input
        className="settings-input"
        type={props.type}
        value={props.value}
        placeholder={props.placeholder}
        autoFocus={props.autoFocus}
        required={props.required}
        minLength={props.minLength}
        autoComplete={props.autoComplete}
        onChange={(e) => props.onChange(e.target.value)}
      />
    </label>
  );
}

function ErrorLine({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <div className="settings-feedback settings-feedback--err" role="alert">
      {text}
    </div>
  );
}

function OkLine({ children }: { children: ReactNode }) {
  return (
    <div className="settings-feedback settings-feedback--ok" role="status">
      {children}
    </div>
  );
}

export function AuthModal({ reason }: { reason?: string }) {
  const authTokenError = useAppStore((s) => s.authTokenError);
  const passwordResetToken = useAppStore((s) => s.passwordResetToken);

  const [mode, setModeRaw] = useState<AuthMode>(initialMode);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirmPassword, setConfirmPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [resent, setResent] = useState(false);
  const [resetLinkSent, setResetLinkSent] = useState(false);
  const [resetDone, setResetDone] = useState(false);
  const modalRef = useRef<HTMLDivElement>(null);

  // The store can move the modal: a failed confirmation link, or a reset link arriving.
  useEffect(() => {
    if (authTokenError) setModeRaw("verify-email");
  }, [authTokenError]);
  useEffect(() => {
    if (passwordResetToken) setModeRaw("reset-password");
  }, [passwordResetToken]);

  const address = email.trim();
  const store = useAppStore.getState;

  /** A switch by button starts the new mode clean. */
  const switchTo = (next: AuthMode) => {
    setError(null);
    setResent(false);
    setResetLinkSent(false);
    setResetDone(false);
    store().clearAuthTokenError();
    setModeRaw(next);
  };

  /** Runs one request of the modal at a time. */
  const guarded = async (work: () => Promise<void>) => {
    if (busy) return;
    setError(null);
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  const onSignInOrUp = (e: FormEvent) => {
    e.preventDefault();
    if (mode === "signup" && password.length < MIN_PASSWORD) {
      setError(SHORT_PASSWORD);
      return;
    }
    void guarded(async () => {
      try {
        if (mode === "signup") {
          await signUp(address, password);
          setModeRaw("verify-email");
          return;
        }
        const session = await signIn(address, password);
        const s = store();
        s.setUser({ id: session.user_id, email: session.email });
        const onSuccess = s.authPromptOnSuccess;
        if (onSuccess) {
          Promise.resolve()
            .then(onSuccess)
            .catch((err: unknown) => console.error("Action after sign-in failed:", err));
        }
        s.dismissAuthPrompt();
      } catch (err) {
        setError(accountErrorText(err));
      }
    });
  };

  const onResend = () =>
    guarded(async () => {
      setResent(false);
      try {
        await resendConfirmation(address);
        setResent(true);
        store().clearAuthTokenError();
      } catch {
        setError(NETWORK_ERROR);
      }
    });

  const onForgot = (e: FormEvent) => {
    e.preventDefault();
    void guarded(async () => {
      try {
        await forgotPassword(address);
        setResetLinkSent(true);
      } catch {
        setError(NETWORK_ERROR);
      }
    });
  };

  const onReset = (e: FormEvent) => {
    e.preventDefault();
    if (newPassword.length < MIN_PASSWORD) {
      setError(SHORT_PASSWORD);
      return;
    }
    if (newPassword !== confirmPassword) {
      setError("Passwords do not match.");
      return;
    }
    void guarded(async () => {
      try {
        await resetPassword(store().passwordResetToken ?? "", newPassword);
        store().setPasswordResetToken(null);
        setNewPassword("");
        setConfirmPassword("");
        setResetDone(true);
      } catch (err) {
        setError(err instanceof ServiceError ? err.message : GENERIC_ERROR);
      }
    });
  };

  const backToSignIn = (
    <button type="button" className="auth-link-btn" onClick={() => switchTo("signin")}>
      Back to sign in
    </button>
  );

  let body: ReactNode;
  if (mode === "signin" || mode === "signup") {
    const signingUp = mode === "signup";
    body = (
      <>
        <div className="auth-tabs" role="tablist">
          <button
            type="button"
            role="tab"
            aria-selected={!signingUp}
            className={signingUp ? "auth-tab" : "auth-tab auth-tab--active"}
            onClick={() => switchTo("signin")}
          >
            Sign In
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={signingUp}
            className={signingUp ? "auth-tab auth-tab--active" : "auth-tab"}
            onClick={() => switchTo("signup")}
          >
            Create Account
          </button>
        </div>
        {reason && <div className="auth-reason-banner">{reason}</div>}
        <form className="auth-form" onSubmit={onSignInOrUp} noValidate>
          <Field label="Email" type="email" value={email} onChange={setEmail} placeholder="you@example.com" required autoFocus autoComplete="email" />
          <Field
            label="Password"
            type="password"
            value={password}
            onChange={setPassword}
            placeholder={signingUp ? "At least 8 characters" : "••••••••"}
            minLength={signingUp ? MIN_PASSWORD : undefined}
            autoComplete={signingUp ? "new-password" : "current-password"}
          />
          <ErrorLine text={error} />
          <button type="submit" className="auth-submit-btn" disabled={busy}>
            {signingUp ? (busy ? "Creating account…" : "Create Account") : busy ? "Signing in…" : "Sign In"}
          </button>
          {!signingUp && (
            <button type="button" className="auth-link-btn" onClick={() => switchTo("forgot-password")}>
              Forgot password?
            </button>
          )}
        </form>
        <p className="auth-legal">
          By creating an account, you agree to our{" "}
          <button
            type="button"
            className="auth-legal-link"
            onClick={() => openUrl(termsUrl()).catch((e: unknown) => console.error("Failed to open the terms:", e))}
          >
            Terms of Service
          </button>
          .
        </p>
      </>
    );
  } else if (mode === "verify-email") {
    body = (
      <div className="auth-verify">
        <p className="auth-verify-text">
          {authTokenError ? (
            <>
              That confirmation link is no longer valid — it may be expired or already used.
              {address
                ? " Request a new one below, or sign in if your email is already confirmed."
                : " Please sign in, or request a new confirmation link if you haven’t confirmed yet."}
            </>
          ) : (
            <>
              Check your inbox. We sent a confirmation link to <strong>{address}</strong>. Click it to activate your account.
            </>
          )}
        </p>
        {resent && <OkLine>Confirmation email sent.</OkLine>}
        <ErrorLine text={error} />
        <button type="button" className="auth-submit-btn" disabled={busy || !address} onClick={() => void onResend()}>
          {busy ? "Sending…" : "Resend confirmation email"}
        </button>
        {backToSignIn}
      </div>
    );
  } else if (mode === "forgot-password") {
    body = (
      <div className="auth-verify">
        {resetLinkSent ? (
          <p className="auth-verify-text">
            If an account exists for <strong>{address}</strong>, we've sent a link to reset your password.
          </p>
        ) : (
          <form className="auth-form" onSubmit={onForgot} noValidate>
            <p className="auth-verify-text">Enter your email and we'll send you a link to reset your password.</p>
            <Field label="Email" type="email" value={email} onChange={setEmail} placeholder="you@example.com" required autoFocus autoComplete="email" />
            <ErrorLine text={error} />
            <button type="submit" className="auth-submit-btn" disabled={busy || !address}>
              {busy ? "Sending…" : "Send reset link"}
            </button>
          </form>
        )}
        {backToSignIn}
      </div>
    );
  } else {
    body = resetDone ? (
      <div className="auth-verify">
        <p className="auth-verify-text">Your password has been reset. You can now sign in with your new password.</p>
        <button type="button" className="auth-submit-btn" onClick={() => switchTo("signin")}>
          Back to sign in
        </button>
      </div>
    ) : (
      <form className="auth-form" onSubmit={onReset} noValidate>
        <p className="auth-verify-text">Enter a new password for your account.</p>
        <Field
          label="New password"
          type="password"
          value={newPassword}
          onChange={setNewPassword}
          placeholder="At least 8 characters"
          autoFocus
          minLength={MIN_PASSWORD}
          autoComplete="new-password"
        />
        <Field
          label="Confirm password"
          type="password"
          value={confirmPassword}
          onChange={setConfirmPassword}
          placeholder="••••••••"
          minLength={MIN_PASSWORD}
          autoComplete="new-password"
        />
        <ErrorLine text={error} />
        <button type="submit" className="auth-submit-btn" disabled={busy}>
          {busy ? "Resetting…" : "Reset password"}
        </button>
        {error && (
          <button
            type="button"
            className="auth-link-btn"
            onClick={() => {
              store().setPasswordResetToken(null);
              switchTo("forgot-password");
            }}
          >
            Request a new reset link
          </button>
        )}
      </form>
    );
  }

  return (
    <div
      className="auth-overlay"
      onMouseDown={(e) => {
        if (!modalRef.current?.contains(e.target as Node)) store().dismissAuthPrompt();
      }}
    >
      <div className="auth-modal" role="dialog" aria-modal="true" aria-label="Sign in to Torvane" ref={modalRef}>
        <button type="button" className="auth-dismiss-x" aria-label="Dismiss" onClick={() => store().dismissAuthPrompt()}>
          ×
        </button>
        <div className="auth-head">
          <div className="auth-brand-mark">Torvane</div>
        </div>
        {body}
      </div>
    </div>
  );
}
