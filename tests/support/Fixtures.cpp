/*
 * Builds paths below the fixtures folder set by ORBITCLIP_FIXTURES_DIR and reads files there; a
 * path that is no regular file fails the calling test without ending it.
 */
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ScratchFolder.h"

std::string FixturePath(const std::string& relativePath) {
    return std::string(ORBITCLIP_FIXTURES_DIR "/") + relativePath;
}

std::string ReadFixture(const std::string& relativePath) {
    const std::string path = FixturePath(relativePath);
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    return ReadTextFile(path);
}
