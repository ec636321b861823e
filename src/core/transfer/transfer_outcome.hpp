#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

namespace parlivo::transfer {

// Why an export, backup or restore did not finish: a sentence for the clinician, or a cancel.
struct TransferFailure {
    std::string message;
    bool cancelled = false;

    bool operator==(const TransferFailure&) const = default;
};

[[nodiscard]] inline TransferFailure cancelled_transfer() { return {"Cancelled.", true}; }

// The cause of a failed write in words a clinician can act on; the system's own text follows in
// brackets for anyone who needs it.
[[nodiscard]] std::string describe_write_failure(const std::error_code& error);

// Bytes done of the bytes in all, reported on the thread that does the work.
using TransferProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Hands progress on at most once per whole percent, and always the last step.
class ProgressMeter {
public:
    ProgressMeter(const TransferProgress& report, std::uint64_t total);

    void advance(std::uint64_t bytes);
    void set_done(std::uint64_t done);

private:
    const TransferProgress& report_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::uint64_t reported_percent_ = 0;
    bool reported_end_ = false;
};

}  // namespace parlivo::transfer
