#pragma once
// The installation's random id, kept in "analytics-id" in the data directory.
#include <filesystem>
#include <optional>

#include "platform/uuid/uuid.hpp"

namespace analytics {

// The id from the file, or a new one written there when the file cannot be
// read as text. None when the file holds text that is not a UUID (it is left
// as it is) or when a new id cannot be stored.
std::optional<platform::uuid::Uuid> installation_id(const std::filesystem::path& data_dir);

}  // namespace analytics
