// Document intelligence as the frame and the library call it. This holds the contract only;
// ingestion and the AI call path fill these bodies.

/** Ingests one PDF (page text, OCR, chunks, embeddings). Never rejects. */
export async function ingestPdf(pdfId: string, filepath: string): Promise<void> {
  void pdfId;
  void filepath;
}

export interface AiMessage {
  role: "system" | "user" | "assistant";
  content: string;
}

/** Sends one chat request to the configured provider or the maker's service; answers its text. */
export async function callAi(messages: AiMessage[], signal?: AbortSignal): Promise<string> {
  void messages;
  void signal;
  throw new Error("AI features are not available in this build.");
}
