// The settings screen: the account with its sync state and the user's own AI provider, the note
// editor's preferences, and the library backup. It edits copies and writes them on Save.
import { useEffect, useState } from "react";
import { callFacility } from "../shell/facility";
import { appStore, useAppStore } from "../store/appStore";
import { invoke } from "../store/invoke";
import { hosted } from "../viewer/hosted";
import { providerBaseUrls, providerList } from "./providers";
import { relativeSyncTime } from "./relativeSyncTime";
import { testProviderConnection } from "./testConnection";
import "./settings.css";

type Tab = "account" | "editor" | "data";
type TestState = "idle" | "testing" | "ok" | "error";

interface Draft {
  provider: string;
  model: string;
  baseUrl: string;
  apiKey: string;
  useCustom: boolean;
  fontSize: number;
  lineWrap: boolean;
}

function setNoteFontSize(px: number): void {
  document.documentElement.style.setProperty("--note-font-size", `${px}px`);
}

function asTab(t: string): Tab {
  return t === "editor" || t === "data" ? t : "account";
}

let versionRequest: Promise<string> | null = null;
/** The program's version, asked once per run. */
function programVersion(): Promise<string> {
  versionRequest ??= callFacility<string>("app", "version").then((v) => String(v));
  return versionRequest;
}

export function SettingsPanel() {
  const open = useAppStore((s) => s.settingsPanelOpen);
  const initialTab = useAppStore((s) => s.settingsInitialTab);
  const isAuthenticated = useAppStore((s) => s.isAuthenticated);
  const user = useAppStore((s) => s.user);
  const syncStatus = useAppStore((s) => s.syncStatus);
  const lastSyncedAt = useAppStore((s) => s.lastSyncedAt);
  const aiProvider = useAppStore((s) => s.aiProvider);
  const aiModel = useAppStore((s) => s.aiModel);
  const aiBaseUrl = useAppStore((s) => s.aiBaseUrl);
  const aiApiKey = useAppStore((s) => s.aiApiKey);
  const aiUseCustomProvider = useAppStore((s) => s.aiUseCustomProvider);
  const editorFontSize = useAppStore((s) => s.editorFontSize);
  const editorLineWrap = useAppStore((s) => s.editorLineWrap);

  const [tab, setTab] = useState<Tab>("account");
  const [draft, setDraft] = useState<Draft>({
    provider: aiProvider,
    model: aiModel,
    baseUrl: aiBaseUrl,
    apiKey: aiApiKey,
    useCustom: aiUseCustomProvider,
    fontSize: editorFontSize,
    lineWrap: editorLineWrap,
  });
  const [testState, setTestState] = useState<TestState>("idle");
  const [testError, setTestError] = useState("");
  const [saving, setSaving] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [exportResult, setExportResult] = useState<{ ok: true; path: string } | { ok: false; error: string } | null>(null);
  const [version, setVersion] = useState("");

  useEffect(() => {
    let alive = true;
    programVersion().then(
      (v) => {
        if (alive) setVersion(v);
      },
      (e: unknown) => console.error("Failed to read the application version:", e),
    );
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    if (!open) {
      // Leaving without Save: the live preview of the slider gives way to the stored size.
      setNoteFontSize(appStore.getState().editorFontSize);
      return;
    }
    setTab(asTab(initialTab));
    setDraft({
      provider: aiProvider,
      model: aiModel,
      baseUrl: aiBaseUrl,
      apiKey: aiApiKey,
      useCustom: aiUseCustomProvider,
      fontSize: editorFontSize,
      lineWrap: editorLineWrap,
    });
    setTestState("idle");
    setTestError("");
    setExportResult(null);
    setNoteFontSize(editorFontSize);
  }, [open, initialTab, aiProvider, aiModel, aiBaseUrl, aiApiKey, aiUseCustomProvider, editorFontSize, editorLineWrap]);

  if (!open) return null;

  const close = () => appStore.getState().setSettingsPanelOpen(false);
  const patch = (p: Partial<Draft>) => setDraft((d) => ({ ...d, ...p }));

  const chooseProvider = (id: string) => {
    const base = providerBaseUrls[id];
    patch(base !== undefined ? { provider: id, baseUrl: base } : { provider: id });
    setTestState("idle");
    setTestError("");
  };

  const test = async () => {
    setTestState("testing");
    setTestError("");
    try {
      await testProviderConnection({ baseUrl: draft.baseUrl, model: draft.model, apiKey: draft.apiKey });
      setTestState("ok");
    } catch (e) {
      setTestState("error");
      setTestError(e instanceof Error ? e.message : String(e));
    }
  };

  const save = async () => {
    setSaving(true);
    try {
      const writes: [string, string][] = [
        ["ai_provider", draft.provider],
        ["ai_model", draft.model],
        ["ai_base_url", draft.baseUrl],
        ["ai_api_key", draft.apiKey],
        ["ai_use_custom_provider", draft.useCustom ? "true" : "false"],
        ["editor_font_size", String(draft.fontSize)],
        ["editor_line_wrap", draft.lineWrap ? "true" : "false"],
      ];
      await Promise.all(writes.map(([key, value]) => invoke("set_setting", { key, value })));
      const s = appStore.getState();
      s.setAiSettings({
        aiProvider: draft.provider,
        aiModel: draft.model,
        aiBaseUrl: draft.baseUrl,
        aiApiKey: draft.apiKey,
        aiUseCustomProvider: draft.useCustom,
      });
      s.setUiPrefs({ editorFontSize: draft.fontSize, editorLineWrap: draft.lineWrap });
      close();
    } catch (e) {
      console.error("Failed to save settings:", e);
    } finally {
      setSaving(false);
    }
  };

  const exportData = async () => {
    setExporting(true);
    setExportResult(null);
    try {
      const path = await hosted.exportLibraryData();
      if (path) setExportResult({ ok: true, path });
    } catch (e) {
      setExportResult({ ok: false, error: e instanceof Error ? e.message : String(e) });
    } finally {
      setExporting(false);
    }
  };

  let backup = "Backup enabled — syncing shortly";
  if (syncStatus === "syncing") backup = "Backing up…";
  else if (lastSyncedAt) backup = `Backed up · synced ${relativeSyncTime(lastSyncedAt)}`;

  return (
    <div
      className="settings-overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <div className="settings-modal modal-look" role="dialog" aria-label="Settings">
        <div className="settings-header">
          <span className="settings-title">Settings</span>
          <button type="button" className="settings-close" aria-label="Close" title="Close" onClick={close}>
            <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden="true">
              <path d="M6 6l12 12M18 6 6 18" />
            </svg>
          </button>
        </div>
        <div className="settings-tabs" role="tablist">
          {(["account", "editor", "data"] as const).map((t) => (
            <button
              key={t}
              type="button"
              role="tab"
              aria-selected={tab === t}
              className={`settings-tab${tab === t ? " settings-tab--active" : ""}`}
              onClick={() => setTab(t)}
            >
              {t === "account" ? "Account" : t === "editor" ? "Editor" : "Data"}
            </button>
          ))}
        </div>
        <div className="settings-body">
          {tab === "account" &&
            (isAuthenticated ? (
              <>
                <div className="settings-account">
                  <div className="settings-account-row">
                    <span className="settings-account-email">{user?.email}</span>
                    <button
                      type="button"
                      className="settings-link-btn"
                      onClick={() => appStore.getState().signOut().catch((e: unknown) => console.error("Failed to sign out:", e))}
                    >
                      Sign out
                    </button>
                  </div>
                  <div className="settings-account-sync">{backup}</div>
                </div>
                <label className="settings-check-row" htmlFor="use-custom-provider">
                  <input id="use-custom-provider" type="checkbox" checked={draft.useCustom} onChange={(e) => patch({ useCustom: e.target.checked })} />
                  <span>Use my own AI provider</span>
                </label>
                {!draft.useCustom ? (
                  <p className="settings-note">
                    AI calls route through Torvane's built-in AI. Enable this to use your own Ollama or API-key-based provider instead.
                  </p>
                ) : (
                  <>
                    <div className="settings-field">
                      <label className="settings-label" htmlFor="settings-provider">
                        Provider
                      </label>
                      <select id="settings-provider" className="settings-input" value={draft.provider} onChange={(e) => chooseProvider(e.target.value)}>
                        {providerList.map((p) => (
                          <option key={p.id} value={p.id}>
                            {p.label}
                          </option>
                        ))}
                      </select>
                    </div>
                    <div className="settings-field">
                      <label className="settings-label" htmlFor="settings-model">
                        Model
                      </label>
                      <input
                        id="settings-model"
                        className="settings-input"
                        placeholder="llama3.2"
                        spellCheck={false}
                        value={draft.model}
                        onChange={(e) => patch({ model: e.target.value })}
                      />
                    </div>
                    <div className="settings-field">
                      <label className="settings-label" htmlFor="settings-base-url">
                        Base URL
                      </label>
                      <input
                        id="settings-base-url"
                        className="settings-input"
                        placeholder={providerBaseUrls.ollama}
                        spellCheck={false}
                        value={draft.baseUrl}
                        onChange={(e) => patch({ baseUrl: e.target.value })}
                      />
                    </div>
                    <div className="settings-field">
                      <label className="settings-label" htmlFor="settings-api-key">
                        API Key
                      </label>
                      <input
                        id="settings-api-key"
                        className="settings-input"
                        type="password"
                        autoComplete="off"
                        placeholder="Leave empty for Ollama"
                        value={draft.apiKey}
                        onChange={(e) => patch({ apiKey: e.target.value })}
                      />
                    </div>
                    {testState === "ok" && <div className="settings-feedback settings-feedback--ok">Connection successful</div>}
                    {testState === "error" && <div className="settings-feedback settings-feedback--err">{testError}</div>}
                  </>
                )}
              </>
            ) : (
              <p className="settings-note">Sign in to configure AI provider settings.</p>
            ))}
          {tab === "editor" && (
            <>
              <div className="settings-field">
                <label className="settings-label" htmlFor="editor-font-size">
                  Note editor font size — {draft.fontSize}px
                </label>
                <input
                  id="editor-font-size"
                  type="range"
                  min={11}
                  max={20}
                  step={1}
                  value={draft.fontSize}
                  onChange={(e) => {
                    const n = Number(e.target.value);
                    patch({ fontSize: n });
                    setNoteFontSize(n);
                  }}
                />
              </div>
              <label className="settings-check-row" htmlFor="editor-line-wrap">
                <input id="editor-line-wrap" type="checkbox" checked={draft.lineWrap} onChange={(e) => patch({ lineWrap: e.target.checked })} />
                <span>Wrap long lines</span>
              </label>
              <p className="settings-note">Applies to the notes markdown editor.</p>
            </>
          )}
          {tab === "data" && (
            <>
              <button type="button" className="settings-btn settings-btn--secondary" disabled={exporting} onClick={() => void exportData()}>
                {exporting ? "Exporting…" : "Export Library Data"}
              </button>
              <p className="settings-note">Exports all PDFs metadata, notes, highlights, and flashcards as a single JSON backup file.</p>
              {exportResult?.ok === true && <div className="settings-feedback settings-feedback--ok">Saved to {exportResult.path}</div>}
              {exportResult?.ok === false && <div className="settings-feedback settings-feedback--err">{exportResult.error}</div>}
            </>
          )}
        </div>
        {tab !== "data" && (
          <div className="settings-footer">
            {tab === "account" && isAuthenticated && draft.useCustom && (
              <button type="button" className="settings-btn settings-btn--secondary" disabled={testState === "testing"} onClick={() => void test()}>
                {testState === "testing" ? "Testing…" : "Test connection"}
              </button>
            )}
            <button type="button" className="settings-btn settings-btn--primary" disabled={saving} onClick={() => void save()}>
              {saving ? "Saving…" : "Save"}
            </button>
          </div>
        )}
        {version && <div className="settings-version">Torvane v{version}</div>}
      </div>
    </div>
  );
}
