// The shell facility: addresses open in the system's handler, never in the web view.
import { callFacility } from "./facility";

const OUTSIDE = ["http://", "https://", "mailto:", "tel:"];

/** Whether the system handler takes this address (http, https, mailto, tel). */
export function isOutsideLink(url: string): boolean {
  return url !== "" && OUTSIDE.some((prefix) => url.startsWith(prefix));
}

export function openUrl(url: string): Promise<void> {
  return callFacility<null>("shell", "open", { url }).then(() => undefined);
}

/**
 * Follows clicks on the page's body: a link at or above the clicked element whose address is an
 * outside link and whose target is "_blank" opens in the system's handler instead of the web
 * view. Answers the function that stops following.
 */
export function installLinkHandler(doc: Document = document): () => void {
  const onClick = (event: MouseEvent) => {
    const start = event.target instanceof Element ? event.target : null;
    const link = start?.closest("a");
    if (!link) return;
    const href = link.getAttribute("href") ?? "";
    if (!isOutsideLink(href) || link.getAttribute("target") !== "_blank") return;
    event.preventDefault();
    openUrl(link.href || href).catch((e: unknown) => console.error("Failed to open link:", e));
  };
  const attach = () => doc.body?.addEventListener("click", onClick);
  if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", attach, { once: true });
  else attach();
  return () => {
    doc.removeEventListener("DOMContentLoaded", attach);
    doc.body?.removeEventListener("click", onClick);
  };
}
