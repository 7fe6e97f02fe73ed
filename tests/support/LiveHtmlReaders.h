#pragma once

#include <cstddef>

// How many HtmlReader children of this process run and have not ended (a killed one that is not
// reaped yet no longer counts).
std::size_t LiveHtmlReaders();
