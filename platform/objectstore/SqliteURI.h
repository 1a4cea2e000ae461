#pragma once
// SQLite "file:" URIs for a path, so that open parameters (immutable, mode) can be given.

#include <filesystem>
#include <string>

namespace quorin::objectstore {

// The path made absolute and normal, percent-encoded so that no byte of it reads as part of the
// query, followed by "?" and `query`.
std::string sqliteFileURI(const std::filesystem::path& path, const std::string& query);

}  // namespace quorin::objectstore
