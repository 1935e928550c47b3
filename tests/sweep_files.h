// What the tests share: a fresh folder per test for their files, reading them back, what a refusal
// must be, and a verb's arguments.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testing_support {

// A fresh folder for one test's files, removed afterwards.
class SweepFiles : public ::testing::Test {
protected:
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("shufadd_sweep_test_" + std::to_string(getpid()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(dir, ignored);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Returns the names in the folder (or in its subfolder sub), sorted.
    std::vector<std::string> files(const std::string& sub = "") const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir / sub))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Returns the path of an executable shell script with body, made in the test's folder.
    std::string script(const std::string& name, const std::string& body) {
        const std::string file = path(name);
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        chmod(file.c_str(), 0755);
        return file;
    }
};

// Returns the arguments of `shufadd VERB ARGS...`: verb, then args.
inline std::vector<std::string> with_verb(const std::string& verb, std::vector<std::string> args) {
    args.insert(args.begin(), verb);
    return args;
}

inline std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the summary in path without its timing, which no two sweeps share.
inline nlohmann::json summary_without_time(const std::string& path) {
    auto j = nlohmann::json::parse(read(path));
    j.erase("seconds");
    return j;
}

// Returns the verb a message of shufadd starts with ("shufadd VERB: "), or "" if none.
inline std::string verb_of_message(const std::string& message) {
    for (const char* verb : {"sweep", "merge", "model", "explain", "reveal"}) {
        if (message.rfind("shufadd " + std::string(verb) + ": ", 0) == 0) return verb;
    }
    return "";
}

// Expects the one-line message of a refusal with status, and nothing on standard output; what
// names the case. The message starts with its verb ("shufadd VERB: "), which it names only there.
// Outcome is shufadd::process::outcome.
template <class Outcome>
void expect_refused(const Outcome& got, int status, const std::string& message, const std::string& what) {
    EXPECT_EQ(got.status, status) << what << ": " << got.err;
    const std::string verb = verb_of_message(got.err);
    EXPECT_NE(verb, "") << what << ": " << got.err;
    EXPECT_EQ(got.err.find(" " + verb + ": ", 8), std::string::npos) << what << ", the verb once: " << got.err;
    EXPECT_NE(got.err.find(message), std::string::npos) << what << ": " << got.err;
    EXPECT_EQ(got.err.find('\n'), got.err.size() - 1) << what << ", one line: " << got.err;
    EXPECT_EQ(got.out, "") << what;
}

// Expects a refusal holding every one of words: as expect_refused above, for each word.
template <class Outcome>
void expect_refused(const Outcome& got, int status, const std::vector<std::string>& words, const std::string& what) {
    for (const auto& word : words) expect_refused(got, status, word, what);
}

// Returns a sweep's text summary without its last line, the time it took.
inline std::string text_without_time(const std::string& text) {
    const auto time = text.rfind("\ntime ");
    return time == std::string::npos ? text : text.substr(0, time);
}

}  // namespace testing_support
