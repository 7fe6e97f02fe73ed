/*
 * Copies the file through its stream buffer in binary mode, so bytes stay unchanged.
 */
#include "tests/support/FileContent.h"

#include <fstream>
#include <sstream>

std::string ReadFileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}
