/*
 * Turns write errors into advice for the clinician and paces progress reports. ProgressMeter
 * clamps the bytes done to the total and calls the callback only when the whole percent rises or
 * the end is first reached. It holds the callback by reference, so the caller's function must
 * outlive the meter.
 */
#include "core/transfer/transfer_outcome.hpp"

#include <algorithm>
#include <cerrno>

namespace parlivo::transfer {

std::string describe_write_failure(const std::error_code& error) {
    std::string cause;
    // Disk quota has no std::errc name, so its raw errno value is compared.
    if (error == std::errc::no_space_on_device || error.value() == EDQUOT) {
        cause = "there is not enough free space there";
    } else if (error == std::errc::read_only_file_system || error == std::errc::permission_denied ||
               error == std::errc::operation_not_permitted) {
        cause = "that place cannot be written to";
    } else if (error == std::errc::file_too_large) {
        cause = "a file is too large for that place";
    } else {
        // Causes with no plain wording give only the system's text, with no brackets.
        return error.message();
    }
    return cause + " (" + error.message() + ")";
}

ProgressMeter::ProgressMeter(const TransferProgress& report, std::uint64_t total) : report_(report), total_(total) {
    // The first report, (0, total), needs no bookkeeping: reported_percent_ starts at 0, so a
    // later 0% is not reported again.
    if (report_) report_(0, total_);
}

void ProgressMeter::advance(std::uint64_t bytes) { set_done(done_ + bytes); }

void ProgressMeter::set_done(std::uint64_t done) {
    // With total 200, advance(1) gives done 1 and 0%, so nothing is reported; advance(1) again
    // gives 2 and 1%, which is reported once.
    done_ = std::min(done, total_);
    // An empty total counts as finished: set_done(0) with total 0 gives 100% and reports (0, 0)
    // once more.
    const std::uint64_t percent = total_ == 0 ? 100 : done_ * 100 / total_;
    const bool at_end = done_ == total_;
    if (report_ && (percent > reported_percent_ || (at_end && !reported_end_))) {
        reported_percent_ = percent;
        reported_end_ = at_end;
        report_(done_, total_);
    }
}

}  // namespace parlivo::transfer
