// A folder of the system's temporary folder for the tests that need real
// files, made on first use and removed when the test program ends.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

inline std::filesystem::path fndScratch(const char *leaf) {
    struct Remove : ::testing::Environment {
        std::filesystem::path dir;
        explicit Remove(std::filesystem::path d) : dir(std::move(d)) {}
        void TearDown() override {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static const std::filesystem::path dir = [] {
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        auto d = std::filesystem::temp_directory_path() / ("qob-fnd-text-" + std::to_string(stamp));
        std::filesystem::create_directories(d);
        ::testing::AddGlobalTestEnvironment(new Remove(d));
        return d;
    }();
    return dir / leaf;
}
