// The statements that create torvane.db and bring files of earlier releases up to date,
// in the order start-up runs them.
#pragma once

#include <span>
#include <string_view>

namespace torvane::db::schema {

// Tables and indexes, each CREATE ... IF NOT EXISTS; run as one batch.
extern const std::string_view kSchemaBatch;

// Indexes for reading one PDF's highlights and notes, added after the batch.
extern const std::span<const std::string_view> kReadIndexes;

// INSERT OR IGNORE of the default settings rows.
extern const std::span<const std::string_view> kDefaultSettings;

// Migrations of earlier releases, each run on its own; failures (column exists, ...) are expected.
extern const std::span<const std::string_view> kMigrations;

// The flashcards table of a fresh file, for files whose source_highlight_id is still NOT NULL.
extern const std::string_view kFlashcardsNotNullCheck;
extern const std::span<const std::string_view> kFlashcardsRebuild;  // between BEGIN and COMMIT

extern const std::string_view kContentHashIndex;
extern const std::string_view kLastPageColumn;
extern const std::string_view kFilePathIndex;

// Local Ollama server's OpenAI-compatible base address.
inline constexpr std::string_view kDefaultAiBaseUrl = "http://localhost:11434/v1";

}  // namespace torvane::db::schema
