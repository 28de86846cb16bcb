#pragma once
// Where the shared store suite keeps its data: each test gets a fresh, empty store.  The SQLite
// build of the suite returns a temporary file; the PostgreSQL build a new database on a private
// cluster.  An empty result means the store cannot run here (the reason is in `skipReason`).
#include <string>

std::string NewStoreTarget(const std::string& tag, std::string& skipReason);
