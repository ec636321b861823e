/*
 * Checks MediaScope and MediaFile::open, which decide whether an absolute path names a regular
 * file below the app's resource or per-user data folder and, if so, open it for sized, positioned
 * reads. A fixture builds a throwaway tree for each test. The tree holds a linked public folder,
 * hidden folders, a link out, an empty folder, a FIFO and a sibling differing only in case.
 * Refusal rows expect forbidden when a path is out of scope or malformed, and not_found when it is
 * in scope but not a readable regular file. A last test calls MediaScope::covers directly on plain
 * strings.
 */
#include "core/media_scope.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "table_rows.hpp"

namespace {

namespace fs = std::filesystem;
using parlivo::core::MediaFile;
using parlivo::core::MediaRefusal;
using parlivo::core::MediaScope;

// Parent folders are made first because the fixture writes files deep inside fresh trees. The
// stream is a temporary, so it is flushed and closed before the next statement.
void write_file(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// resource/           the installed folder, with `public` linked to sample media elsewhere
// appdata/            the per-user folder, with client media, hidden folders (the working folder
//                     among them) and a link out
// outside/            files no request may reach
class MediaScopeTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep the trees of concurrent runs and of each test
        // apart. remove_all clears anything left by an earlier run before the tree is built.
        root_ = fs::temp_directory_path() / ("parlivo-scope-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        write_file(root_ / "resource/public-src/assets/scenarios/level1.mp4", "video-bytes");
        // The public folder is a link to a folder beside it, so serving through it needs
        // resolution to a canonical path that still lies in scope.
        fs::create_directory_symlink(root_ / "resource/public-src", root_ / "resource/public");
        write_file(root_ / "appdata/patients/p1/level-1-composite-5.webm", "0123456789");
        // AppData differs from appdata only in case and is not a scope folder; the case-variant
        // refusal row uses it.
        write_file(root_ / "AppData/patients/p1/level-1-composite-5.webm", "a sibling, not the data folder");
        write_file(root_ / "appdata/.webview/localstorage.db", "secret");
        // The .working folder is the hidden folder that is still served, while the .partial
        // temporary file inside it is refused.
        write_file(root_ / "appdata/.working/combined-1.webm", "unsaved");
        write_file(root_ / "appdata/.working/.combined-1.webm.0a1b2c.partial", "half");
        write_file(root_ / "appdata/patients/.trash/old.webm", "old");
        write_file(root_ / "outside/secret.txt", "secret");
        // A link inside appdata that resolves to a file outside; it must be refused although the
        // requested path itself lies in scope.
        fs::create_symlink(root_ / "outside/secret.txt", root_ / "appdata/escape.txt");
        // An empty client folder, opened as a path to show that folders answer not_found.
        fs::create_directories(root_ / "appdata/patients/p2");
        ::mkfifo((root_ / "appdata/patients/p1/pipe.webm").c_str(), 0600);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The scope's roots are this test's resource and appdata folders.
    MediaScope scope() const { return MediaScope::for_app(root_ / "resource", root_ / "appdata"); }
    // Turns a tree-relative path into the absolute string that open expects.
    std::string at(const std::string& relative) const { return (root_ / relative).string(); }

    fs::path root_;
};

TEST_F(MediaScopeTest, ServesFilesBelowTheScopeFolders) {
    const auto saved = MediaFile::open(scope(), at("appdata/patients/p1/level-1-composite-5.webm"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->size(), 10u);
    std::string tail(100, '\0');
    // Reading at offset 7 of the 10-byte file returns 3 bytes, and the buffer is shrunk to the
    // count read_at reports.
    tail.resize(saved->read_at(7, tail).value());  // a short read at the end
    EXPECT_EQ(tail, "789");

    // Through the link the build places in the resource folder.
    const auto scenario = MediaFile::open(scope(), at("resource/public/assets/scenarios/level1.mp4"));
    ASSERT_TRUE(scenario.has_value());
    // path() reports the resolved target beneath public-src, not the link path that was requested.
    EXPECT_EQ(scenario->path(), fs::canonical(root_ / "resource/public-src/assets/scenarios/level1.mp4"));

    // The take's unsaved combined video, in the hidden working folder.
    const auto unsaved = MediaFile::open(scope(), at("appdata/.working/combined-1.webm"));
    ASSERT_TRUE(unsaved.has_value());
    EXPECT_EQ(unsaved->size(), 7u);
}

struct RefusalCase {
    std::string_view name;
    std::string relative;
    MediaRefusal expected;
};

class MediaScopeRefusalTest : public MediaScopeTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(MediaScopeRefusalTest, RefusesWithTheRightStatus) {
    // Rows starting with a slash are already absolute system paths and pass unchanged; the others
    // are joined to the tree root.
    const auto file = MediaFile::open(scope(), GetParam().relative.starts_with("/") ? GetParam().relative
                                                                                    : at(GetParam().relative));
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), GetParam().expected);
}

// Rows show that any .. component is forbidden, even where the result stays inside, and that a
// missing file outside scope reads forbidden rather than not_found. A NUL byte is refused. Its row
// gives the length 49 because the literal holds a NUL that would otherwise end the string after 44
// characters.
INSTANTIATE_TEST_SUITE_P(
    Requests, MediaScopeRefusalTest,
    testing::Values(RefusalCase{"outside_the_scope", "outside/secret.txt", MediaRefusal::forbidden},
                    RefusalCase{"missing_outside_the_scope", "outside/missing.txt", MediaRefusal::forbidden},
                    RefusalCase{"parent_out_of_the_scope", "appdata/../outside/secret.txt", MediaRefusal::forbidden},
                    RefusalCase{"parent_within_the_scope", "appdata/patients/../patients/p1/level-1-composite-5.webm",
                                MediaRefusal::forbidden},
                    RefusalCase{"link_inside_pointing_outside", "appdata/escape.txt", MediaRefusal::forbidden},
                    RefusalCase{"hidden_folder", "appdata/.webview/localstorage.db", MediaRefusal::forbidden},
                    RefusalCase{"hidden_folder_in_the_media_root", "appdata/patients/.trash/old.webm", MediaRefusal::forbidden},
                    RefusalCase{"temporary_file_in_the_working_folder", "appdata/.working/.combined-1.webm.0a1b2c.partial",
                                MediaRefusal::forbidden},
                    RefusalCase{"missing_inside_the_scope", "appdata/patients/p1/missing.webm", MediaRefusal::not_found},
                    RefusalCase{"folder", "appdata/patients/p2", MediaRefusal::not_found},
                    RefusalCase{"fifo", "appdata/patients/p1/pipe.webm", MediaRefusal::not_found},
                    RefusalCase{"nul_inside", std::string("appdata/patients/p1/level-1-composite-5.webm\0.png", 49),
                                MediaRefusal::forbidden},
                    RefusalCase{"scope_root_itself", "appdata", MediaRefusal::forbidden},
                    RefusalCase{"system_file", "/etc/hostname", MediaRefusal::forbidden},
                    // On a case-sensitive file system a name differing in case is another folder.
                    RefusalCase{"case_variant_of_the_data_folder", "AppData/patients/p1/level-1-composite-5.webm",
                                MediaRefusal::forbidden}),
    parlivo::test::case_name<RefusalCase>);

// Resolved against the working folder, a relative path would name whatever lies there; it is
// refused even where that is a file in scope.
TEST_F(MediaScopeTest, RefusesARelativePathThatWouldNameAFileInScope) {
    // The working folder is restored before the assertions, so a failure cannot leave later tests
    // running inside this tree.
    const fs::path previous = fs::current_path();
    fs::current_path(root_ / "appdata");
    const auto file = MediaFile::open(scope(), "patients/p1/level-1-composite-5.webm");
    fs::current_path(previous);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), MediaRefusal::forbidden);
}

TEST(MediaScopeRule, MatchesRootsExactlyByWholeComponents) {
    // A scope built from one root string and matched as text, without touching the file system.
    const MediaScope scope({"/data/app.parlivo"});
    EXPECT_TRUE(scope.covers("/data/app.parlivo/patients/x.webm"));
    EXPECT_FALSE(scope.covers("/DATA/APP.PARLIVO/x.png"));
    // A name that only starts with the root's last component belongs to another folder.
    EXPECT_FALSE(scope.covers("/data/app.parlivo2/x.png"));
    // The root itself is not covered; only paths strictly below it are.
    EXPECT_FALSE(scope.covers("/data/app.parlivo"));
    // A hidden component below the root also puts the path outside the scope.
    EXPECT_FALSE(scope.covers("/data/app.parlivo/.cache/x.png"));
}

}  // namespace
