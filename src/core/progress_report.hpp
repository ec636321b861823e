#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/calendar_time.hpp"
#include "core/desktop_state.hpp"

namespace parlivo::core {

// One scenario of the page's catalog, as far as a report shows it.
struct ScenarioSummary {
    std::int64_t id = 0;
    std::string title;
    std::string prompt;
    std::int64_t difficulty = 1;

    bool operator==(const ScenarioSummary&) const = default;
};

// A scenario the client has practised, with the record's media and, once exported, the names
// its files got in the export folder (empty when a file was not there to copy).
struct PractisedScenario {
    ScenarioSummary scenario;
    std::optional<std::string> practisedAt;
    std::optional<std::string> videoPath;
    std::optional<std::string> posterPath;
    std::string videoFile;
    std::string posterFile;
};

struct ProgressReport {
    DesktopPatient client;
    std::size_t doneCount = 0;
    std::size_t scenarioCount = 0;
    CalendarDate madeOn;
    std::vector<PractisedScenario> practised;  // earliest practice first
    std::vector<ScenarioSummary> suggested;
};

// How many scenarios the report suggests to practise next.
inline constexpr std::size_t suggested_scenario_count = 5;

// Whether a progress record counts as done, by the page's rule.
[[nodiscard]] bool is_level_done(const DesktopPatientProgress& record) noexcept;

// The client's report from the state and the page's catalog: the done count by the page's rule,
// each practised catalog scenario with its first done record, and as suggestions the easiest
// scenarios not done yet, in catalog order.
[[nodiscard]] ProgressReport build_progress_report(const DesktopAppState& state, const DesktopPatient& client,
                                                   std::span<const ScenarioSummary> catalog, CalendarDate made_on);

// The report as one HTML document with its own style sheet and no scripts, that loads nothing
// but the poster images beside it and prints on A4 and Letter alike.
[[nodiscard]] std::string render_progress_report(const ProgressReport& report);

}  // namespace parlivo::core
