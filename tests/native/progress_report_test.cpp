/*
 * Tests the progress report: build_progress_report counts a client's finished levels, lists
 * practised catalogue scenarios by date and suggests the rest, and render_progress_report turns a
 * ProgressReport into one self-contained HTML page. The second test fills a report by hand with
 * hostile text and searches the page for escaped and percent-encoded output.
 */
#include "core/progress_report.hpp"

#include <gtest/gtest.h>

namespace {

using namespace parlivo::core;

// The expected suggestions run by the fourth field, lowest first, with ties in id order.
const std::vector<ScenarioSummary> catalog{
    {1, "Ice Cream Order", "What flavor can I get for you today?", 1}, {2, "Play Soccer", "Hey do you want to play?", 2},
    {3, "Thank You Moment", "You are all set!", 1},                     {4, "Hard One", "Why?", 3},
    {5, "Easy Five", "Hi?", 1},                                         {6, "Easy Six", "Yes?", 1},
    {7, "Easy Seven", "No?", 1},                                        {8, "Middle Eight", "Maybe?", 2},
};

// Every record is for client "p1"; a test changes patientId afterwards to make one belong to
// another client.
DesktopPatientProgress record(std::int64_t level, std::optional<std::string> practised, bool completed = true) {
    DesktopPatientProgress progress;
    progress.patientId = "p1";
    progress.levelId = level;
    progress.completed = completed;
    progress.lastPracticedAt = std::move(practised);
    return progress;
}

TEST(ProgressReport, CountsLikeThePageListsPractiseInOrderAndSuggestsTheEasiestNext) {
    DesktopAppState state;
    state.progress = {record(3, "2026-03-02T10:00:00.000Z"), record(1, "2026-03-01T10:00:00.000Z"), record(2, std::nullopt, false),
                      record(99, "2026-03-03T10:00:00.000Z"), record(5, "2026-03-04T10:00:00.000Z")};
    state.progress[2].recordingPath = "";  // neither completed nor a file: not done
    state.progress.push_back(record(6, "2026-03-05T10:00:00.000Z"));
    state.progress.back().patientId = "someone else";
    const DesktopPatient client{"p1", "Ana", std::nullopt, "", "", ""};

    // Traced: p1 has completed records for 3, 1, 99 and 5, so four are done. By date the practised
    // run 1, 3, 99, 5, and 99 is dropped for having no catalogue scenario. Not done are 2, 4, 6, 7
    // and 8, whose fourth fields 2, 3, 1, 1 and 2 give 6, 7, 2, 8, 4.
    const ProgressReport report = build_progress_report(state, client, catalog, {2026, 3, 9});
    EXPECT_EQ(report.doneCount, 4U);  // level 99 is done too, as the page counts it
    EXPECT_EQ(report.scenarioCount, 8U);
    std::vector<std::int64_t> practised;
    for (const auto& entry : report.practised) practised.push_back(entry.scenario.id);
    EXPECT_EQ(practised, (std::vector<std::int64_t>{1, 3, 5}));
    std::vector<std::int64_t> suggested;
    for (const auto& scenario : report.suggested) suggested.push_back(scenario.id);
    EXPECT_EQ(suggested, (std::vector<std::int64_t>{6, 7, 2, 8, 4}));
}

TEST(ProgressReport, IsOneDocumentThatRunsNothingAndEscapesEveryText) {
    ProgressReport report;
    report.client = {"p1", "<script>alert(1)</script> & Co", "7 \"and a half\"", "Line one\nLine two", "", ""};
    report.doneCount = 1;
    report.scenarioCount = 100;
    report.madeOn = {2026, 12, 13};
    // The entry holds the scenario, a practice time, two empty fields, the video's file name shown
    // as text and the poster's file name used as an image source.
    report.practised = {{{12, "Ask for <Help>", "Can you \"help\"?", 1}, "2026-12-01T10:00:00.000Z", {}, {}, "Video 12.webm",
                         "Video 12 - Ask for #Help?.png"}};
    report.suggested = {{1, "Ice Cream Order", "What flavor?", 1}};

    const std::string html = render_progress_report(report);
    EXPECT_TRUE(html.starts_with("<!doctype html>\n<html lang=\"en\">"));
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // None of these may appear, so the page fetches nothing by address or stylesheet.
    for (const auto* loads : {"://", "<link", "url(", "@import"}) EXPECT_EQ(html.find(loads), std::string::npos) << loads;
    EXPECT_NE(html.find("<h1>&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co</h1>"), std::string::npos);
    EXPECT_NE(html.find("<dd>7 &quot;and a half&quot;</dd>"), std::string::npos);
    EXPECT_NE(html.find("<h3>Ask for &lt;Help&gt;</h3>"), std::string::npos);
    // Spaces, '#' and '?' are percent-encoded, so the browser reads the whole name as one relative
    // file, not a fragment or query.
    EXPECT_NE(html.find("src=\"Video%2012%20-%20Ask%20for%20%23Help%3F.png\""), std::string::npos);
    EXPECT_NE(html.find("<dd>13 December 2026</dd>"), std::string::npos);
    EXPECT_NE(html.find("Video file: Video 12.webm"), std::string::npos);
    EXPECT_NE(html.find("<strong>Video 1: Ice Cream Order</strong>"), std::string::npos);
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
}

}  // namespace
