// Replaces the whole interface with the error screen after a render error, and reports it.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { reportRenderError } from "./crash";

interface Props {
  children: ReactNode;
}
interface State {
  error: Error | null;
}

const screen = {
  position: "fixed",
  inset: 0,
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  justifyContent: "center",
  gap: 16,
  padding: 32,
  background: "#0e0e0e",
  color: "#eee0d2",
  fontFamily: '"Inter", sans-serif',
  textAlign: "center",
} as const;

export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error("Uncaught render error:", error, info.componentStack);
    reportRenderError(error, info.componentStack);
  }

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="error-screen" role="alert" style={screen}>
        <div style={{ fontSize: 15, fontWeight: 600 }}>Something went wrong</div>
        <div style={{ fontSize: 13, color: "#d7c3ae", maxWidth: 480 }}>
          Torvane hit an unexpected error and couldn't continue rendering. Your data is safe — restarting the app should fix
          this.
        </div>
        <div
          style={{
            fontSize: 11,
            color: "#8a7d6d",
            fontFamily: '"JetBrains Mono", monospace',
            whiteSpace: "pre-wrap",
            wordBreak: "break-word",
            maxWidth: 480,
          }}
        >
          {error.message}
        </div>
        <button
          type="button"
          onClick={() => window.location.reload()}
          style={{
            marginTop: 8,
            padding: "8px 20px",
            borderRadius: 8,
            border: "1px solid rgba(159, 142, 122, 0.18)",
            background: "#ffc880",
            color: "#161309",
            fontSize: 13,
            fontWeight: 600,
          }}
        >
          Reload Torvane
        </button>
      </div>
    );
  }
}
