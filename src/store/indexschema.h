#pragma once

struct SqliteSchema;

// The index's tables, step by step under PRAGMA user_version (see
// EntryIndex for what they hold).
const SqliteSchema &IndexSchema();

// The version this program writes, one step a version: an older index is
// brought up to it, a newer one is left alone.
constexpr int IndexSchemaVersion = 3;
