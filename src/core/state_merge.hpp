#pragma once

#include <string_view>

#include "core/desktop_state.hpp"

namespace parlivo::core {

// The state after merging a backup's state into this computer's. Clients are matched by id
// alone (two clients of the same name are two clients); a client in both keeps the record with
// the later `updatedAt`, and each client's level keeps the records with the later
// `lastPracticedAt`. A tie keeps this computer's, so nothing newer is ever overwritten. The list
// stays newest client first; the open client and the settings are this computer's.
[[nodiscard]] DesktopAppState merge_states(const DesktopAppState& local, const DesktopAppState& incoming);

// Every media path of `state` that lies in `from_data_folder` moves to the same place in
// `to_data_folder`: a backup made on another computer names its media by that computer's paths.
void move_media_paths(DesktopAppState& state, std::string_view from_data_folder, std::string_view to_data_folder);

// Every media path equal to `from` becomes `to`.
void rename_media_path(DesktopAppState& state, std::string_view from, std::string_view to);

}  // namespace parlivo::core
