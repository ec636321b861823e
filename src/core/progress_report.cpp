/*
 * Builds a client's progress report from the app state and the scenario catalog, then writes it as
 * one standalone HTML page with its style sheet inline. build_progress_report takes, for each
 * level, the first progress record that counts as done. It lists the practised catalog scenarios
 * by practice time and suggests the easiest scenarios not yet done. render_progress_report writes
 * the header, summary bar, practised list and suggestions, escaping client and catalog text with
 * escape_html and file names with relative_url.
 */
#include "core/progress_report.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace parlivo::core {
namespace {

// Text for HTML content and attribute values alike.
std::string escape_html(std::string_view text) {
    // Only the five characters with meaning in markup are replaced, so "Tom & Jerry's" becomes
    // "Tom &amp; Jerry&#39;s"; every other byte, UTF-8 included, passes unchanged.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A file name as a relative URL: every byte but the unreserved ones percent-encoded, so that
// spaces, "#", "?" and ":" in a title stay part of the name.
std::string relative_url(std::string_view file_name) {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : file_name) {
        const auto byte = static_cast<unsigned char>(c);
        // Because '/' is encoded too, "clips/My take #1.jpg" becomes
        // "clips%2FMy%20take%20%231.jpg", a single name beside the page; each byte of a non-ASCII
        // character is encoded on its own.
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex_digits[byte >> 4];
            out += hex_digits[byte & 0xF];
        }
    }
    return out;
}

// With no stored time the text says so; a time that parse_utc_timestamp reads is shown as the long
// local date; any other stored text is shown as it is.
std::string practice_date(const std::optional<std::string>& practised_at) {
    if (!practised_at) return "Date not recorded";
    const auto seconds = parse_utc_timestamp(*practised_at);
    return seconds ? long_date(local_date(*seconds)) : *practised_at;
}

// Scenario id 7 is labelled "Video 7".
std::string video_label(const ScenarioSummary& scenario) { return "Video " + std::to_string(scenario.id); }

// The theme of the app's own pages, cut down to what paper shows: the same type, text and
// brand colours and thin rules, no shadows, and cards that never break across pages.
constexpr std::string_view style_sheet = R"CSS(
:root { color-scheme: light; --text: #1b2140; --muted: #64748b; --line: #dce6f3; --brand: #276ef1; }
* { box-sizing: border-box; }
body { margin: 0; background: #f4f7fb; color: var(--text); font: 15px/1.5 "Inter", ui-sans-serif, system-ui, sans-serif; }
main { max-width: 900px; margin: 0 auto; padding: 24px; display: grid; gap: 20px; }
h1, h2, h3, p { margin: 0; }
h1 { font-size: 32px; line-height: 1.1; }
h2 { font-size: 20px; }
h3 { font-size: 17px; }
.card { background: #ffffff; border: 1px solid var(--line); border-radius: 24px; padding: 20px; display: grid; gap: 10px; }
.eyebrow { margin: 0 0 2px; color: var(--brand); font-size: 11px; font-weight: 800; letter-spacing: 0.18em; text-transform: uppercase; }
.muted { color: var(--muted); }
.facts { display: flex; flex-wrap: wrap; gap: 8px 28px; margin: 4px 0 0; }
.facts div { display: grid; }
.facts dt { color: var(--muted); font-size: 11px; font-weight: 900; letter-spacing: 0.22em; text-transform: uppercase; }
.facts dd { margin: 0; font-weight: 700; }
.notes { white-space: pre-wrap; }
.count { font-size: 18px; font-weight: 800; }
.count strong { font-size: 44px; letter-spacing: -0.04em; }
.bar { width: 100%; height: 12px; }
.bar .track { fill: #e8f0ff; }
.bar .done { fill: var(--brand); }
ol { list-style: none; margin: 0; padding: 0; display: grid; gap: 14px; }
.practised li { display: grid; grid-template-columns: 200px 1fr; gap: 16px; align-items: start; padding: 14px; border: 1px solid var(--line); border-radius: 18px; }
.practised img, .no-poster { width: 200px; aspect-ratio: 16 / 9; object-fit: cover; border-radius: 12px; background: #dfeeff; }
.no-poster { display: grid; place-items: center; color: var(--brand); font-size: 13px; font-weight: 700; }
.practised div { display: grid; gap: 6px; }
.meta { color: var(--brand); font-size: 12px; font-weight: 800; letter-spacing: 0.04em; }
.prompt { font-style: italic; }
.file { color: var(--muted); font-size: 13px; overflow-wrap: anywhere; }
.suggested li { display: grid; gap: 2px; padding: 10px 14px; border: 1px solid var(--line); border-radius: 14px; }
footer { color: var(--muted); font-size: 12px; text-align: center; }
@page { margin: 14mm; }
@media print {
  body { background: none; font-size: 11pt; }
  main { max-width: none; padding: 0; gap: 12px; }
  .card { border-radius: 10px; padding: 12px 14px; }
  header.card, .summary, .practised li, .suggested li { break-inside: avoid; }
  .practised li { grid-template-columns: 48mm 1fr; padding: 8px; }
  .practised img, .no-poster { width: 48mm; }
  .bar { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
}
)CSS";

void append_practised(std::string& out, const PractisedScenario& entry) {
    const ScenarioSummary& scenario = entry.scenario;
    const std::string label = video_label(scenario);
    out += "<li>";
    // An empty posterFile means no poster, and a placeholder box takes the image's place.
    if (entry.posterFile.empty()) {
        out += "<div class=\"no-poster\">No poster</div>";
    } else {
        // The src is URL-encoded and the alt text HTML-escaped, giving for example "Video 7:
        // Greeting, poster".
        out += "<img src=\"" + relative_url(entry.posterFile) + "\" alt=\"" + escape_html(label + ": " + scenario.title) +
               ", poster\">";
    }
    out += "<div><p class=\"meta\">" + escape_html(label) + " · " + escape_html(practice_date(entry.practisedAt)) + "</p>";
    out += "<h3>" + escape_html(scenario.title) + "</h3>";
    out += "<p class=\"prompt\">“" + escape_html(scenario.prompt) + "”</p>";
    out += "<p class=\"file\">";
    // An empty videoFile means the video was not found; a file name is shown escaped as text, not
    // as a link.
    out += entry.videoFile.empty() ? std::string("The video file was not found on this computer.")
                                   : "Video file: " + escape_html(entry.videoFile);
    out += "</p></div></li>\n";
}

}  // namespace

bool is_level_done(const DesktopPatientProgress& record) noexcept {
    // A level counts as done through its completed flag or a non-empty recording or composite
    // path; a path that is present but empty does not count.
    return record.completed || (record.recordingPath && !record.recordingPath->empty()) ||
           (record.compositePath && !record.compositePath->empty());
}

ProgressReport build_progress_report(const DesktopAppState& state, const DesktopPatient& client,
                                     std::span<const ScenarioSummary> catalog, CalendarDate made_on) {
    ProgressReport report;
    report.client = client;
    report.scenarioCount = catalog.size();
    report.madeOn = made_on;

    // emplace keeps any existing entry, so for a level with several done records, the first one in
    // state.progress wins.
    std::map<std::int64_t, const DesktopPatientProgress*> first_done;
    for (const auto& record : state.progress) {
        if (record.patientId == client.id && is_level_done(record)) first_done.emplace(record.levelId, &record);
    }
    // This counts distinct done levels of the client, including levels missing from the catalog,
    // so it can exceed scenarioCount.
    report.doneCount = first_done.size();

    for (const ScenarioSummary& scenario : catalog) {
        const auto done = first_done.find(scenario.id);
        if (done == first_done.end()) continue;
        const DesktopPatientProgress& record = *done->second;
        // The last two members are left value-initialized here.
        report.practised.push_back({scenario, record.lastPracticedAt, record.compositePath, record.compositePosterPath, {}, {}});
    }
    // Missing practice times sort as "" and so come first; times compare as text, and the stable
    // sort keeps catalog order among equal ones.
    std::stable_sort(report.practised.begin(), report.practised.end(), [](const auto& a, const auto& b) {
        return a.practisedAt.value_or("") < b.practisedAt.value_or("");
    });

    std::vector<ScenarioSummary> not_done;
    for (const ScenarioSummary& scenario : catalog) {
        if (!first_done.contains(scenario.id)) not_done.push_back(scenario);
    }
    // Lowest difficulty comes first, with catalog order kept among equals, and the list is then
    // cut to suggested_scenario_count entries.
    std::stable_sort(not_done.begin(), not_done.end(),
                     [](const auto& a, const auto& b) { return a.difficulty < b.difficulty; });
    if (not_done.size() > suggested_scenario_count) not_done.resize(suggested_scenario_count);
    report.suggested = std::move(not_done);
    return report;
}

std::string render_progress_report(const ProgressReport& report) {
    const DesktopPatient& client = report.client;
    std::string out;
    // 8 KiB for the fixed parts plus 1 KiB per practised entry is only a size guess; a longer page
    // simply makes the string grow.
    out.reserve(8192 + 1024 * report.practised.size());
    out += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // Nothing but the pictures beside it may load, and no script may run, wherever it is opened.
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self' file:; "
           "style-src 'unsafe-inline'\">\n";
    out += "<title>Progress report: " + escape_html(client.name) + "</title>\n<style>";
    out += style_sheet;
    out += "</style>\n</head>\n<body>\n<main>\n";

    out += "<header class=\"card\">\n<p class=\"eyebrow\">Parlivo Desktop · Progress report</p>\n";
    out += "<h1>" + escape_html(client.name) + "</h1>\n<dl class=\"facts\">";
    // Age appears only when it is present and non-empty; the report date always appears.
    if (client.age && !client.age->empty()) out += "<div><dt>Age</dt><dd>" + escape_html(*client.age) + "</dd></div>";
    out += "<div><dt>Report made</dt><dd>" + escape_html(long_date(report.madeOn)) + "</dd></div></dl>\n";
    if (!client.notes.empty()) out += "<p class=\"notes\">" + escape_html(client.notes) + "</p>\n";
    out += "</header>\n";

    // Clamped so that the filled bar never outruns the track when done levels lie outside the
    // catalog.
    const std::size_t shown_done = std::min(report.doneCount, report.scenarioCount);
    out += "<section class=\"card summary\">\n<p class=\"eyebrow\">Progress</p>\n";
    out += "<p class=\"count\"><strong>" + std::to_string(report.doneCount) + "</strong> of " +
           std::to_string(report.scenarioCount) + " scenario videos done</p>\n";
    // The viewBox is one unit per scenario and never zero wide, even for an empty catalog; with 3
    // of 10 done it is "0 0 10 4", and the 3-unit done rect stretches to 30% of the bar because
    // preserveAspectRatio is none.
    out += "<svg class=\"bar\" viewBox=\"0 0 " + std::to_string(std::max<std::size_t>(report.scenarioCount, 1)) +
           " 4\" preserveAspectRatio=\"none\" role=\"img\" aria-label=\"" + std::to_string(report.doneCount) + " of " +
           std::to_string(report.scenarioCount) + " done\"><rect class=\"track\" width=\"100%\" height=\"4\"/>"
           "<rect class=\"done\" width=\"" + std::to_string(shown_done) + "\" height=\"4\"/></svg>\n</section>\n";

    out += "<section class=\"card\">\n<p class=\"eyebrow\">Practised scenarios</p>\n";
    // Each list is replaced by a short note when it is empty.
    if (report.practised.empty()) {
        out += "<p class=\"muted\">No scenario has been practised yet.</p>\n";
    } else {
        out += "<ol class=\"practised\">\n";
        for (const PractisedScenario& entry : report.practised) append_practised(out, entry);
        out += "</ol>\n";
    }
    out += "</section>\n";

    out += "<section class=\"card\">\n<p class=\"eyebrow\">Next suggested</p>\n";
    if (report.suggested.empty()) {
        // An empty suggestion list shows this text even when the catalog itself is empty.
        out += "<p class=\"muted\">Every scenario has been practised.</p>\n";
    } else {
        out += "<ol class=\"suggested\">\n";
        for (const ScenarioSummary& scenario : report.suggested) {
            // Suggestions show only the label, title and prompt, with no poster or file.
            out += "<li><strong>" + escape_html(video_label(scenario) + ": " + scenario.title) + "</strong><span class=\"prompt\">“" +
                   escape_html(scenario.prompt) + "”</span></li>\n";
        }
        out += "</ol>\n";
    }
    out += "</section>\n";

    out += "<footer>Made by Parlivo Desktop on the clinician's computer. This folder is a copy for sharing; "
           "the practice itself stays in the app.</footer>\n</main>\n</body>\n</html>\n";
    return out;
}

}  // namespace parlivo::core
