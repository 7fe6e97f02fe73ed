#include "tests/support/LiveHtmlReaders.h"

#include "platform/html/HtmlReaderProcess.h"
#include "tests/support/AdoptedProcesses.h"

std::size_t LiveHtmlReaders() { return DescendantsRunning(platform::htmltree::HtmlReaderFile()).size(); }
