#pragma once

#include <string>

// Files of tests/fixtures, by their path below that folder.
std::string FixturePath(const std::string& relativePath);
// The file's bytes; the test fails when it cannot be read.
std::string ReadFixture(const std::string& relativePath);
