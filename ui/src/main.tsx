import "./testing/expose";
import "../styles/index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App/App";
import { ErrorBoundary } from "./App/ErrorBoundary";
import { startCrashReporting } from "./App/crash";
import { installLinkHandler } from "./shell/opener";

startCrashReporting();
installLinkHandler();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary>
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
