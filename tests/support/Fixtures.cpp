#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::string FixturePath(const std::string& relativePath) { return std::string(ORBITCLIP_FIXTURES_DIR "/") + relativePath; }

std::string ReadFixture(const std::string& relativePath) {
    std::ifstream file(FixturePath(relativePath), std::ios::binary);
    EXPECT_TRUE(file.good()) << FixturePath(relativePath);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}
