import "./testing/expose";
import "../styles/index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App/App";
import { ErrorBoundary } from "./App/ErrorBoundary";
import { startCrashReporting } from "./App/crash";

startCrashReporting();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary>
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
