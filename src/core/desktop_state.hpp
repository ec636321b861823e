#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parlivo::core {

// The persisted records. Members carry the JSON keys' names, since the state file and the
// commands use these records one to one.

struct DesktopAppSettings {
    bool shareAnonymousUsageData = true;

    bool operator==(const DesktopAppSettings&) const = default;
};

struct DesktopPatient {
    std::string id;
    std::string name;
    std::optional<std::string> age;
    std::string notes;
    std::string createdAt;
    std::string updatedAt;

    bool operator==(const DesktopPatient&) const = default;
};

struct DesktopPatientProgress {
    std::string patientId;
    std::int64_t levelId = 0;
    bool completed = false;
    std::optional<std::string> lastPracticedAt;
    std::optional<std::string> recordingPath;
    std::optional<std::string> recordingMimeType;
    std::optional<std::string> compositePath;
    std::optional<std::string> compositeMimeType;
    std::optional<std::string> compositePosterPath;

    bool operator==(const DesktopPatientProgress&) const = default;
};

// A default-constructed state is the state of a fresh installation.
struct DesktopAppState {
    std::vector<DesktopPatient> patients;
    std::vector<DesktopPatientProgress> progress;
    std::optional<std::string> activePatientId;
    DesktopAppSettings settings;

    bool operator==(const DesktopAppState&) const = default;
};

}  // namespace parlivo::core
