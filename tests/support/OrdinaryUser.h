#pragma once

#include <functional>
#include <string>

// Runs `body` in a child process as an ordinary user, where permissions hold: as "nobody" when the
// test runs as root (as CI does), else as the user running it. Answers what `body` answered, or
// what went wrong with the child. Start no thread before: the child is a fork of this process.
// What the child reaches must be open to that user (a folder of /tmp made 0755, say).
std::string RunAsOrdinaryUser(const std::function<std::string()>& body);

// The user RunAsOrdinaryUser runs as.
unsigned OrdinaryUserId();
