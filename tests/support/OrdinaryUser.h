#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs `body` in a child process as an ordinary user, where permissions hold: as "nobody" when the
// test runs as root (as CI does), else as the user running it. Answers what `body` answered, or
// what went wrong with the child. Start no thread before: the child is a fork of this process.
// What the child reaches must be open to that user (a folder of /tmp made 0755, say).
std::string RunAsOrdinaryUser(const std::function<std::string()>& body);

// Runs the program argv[0] (a path) with `argv` as that user, with the test's environment and
// standard input from /dev/null, and answers its standard output and error, as one pipe, once it
// has ended; a program still running after `limitSeconds` is killed (SIGALRM). Threads may run
// meanwhile: the child only becomes the user and starts the program. The program runs from a
// folder of its own under /tmp, open to that user, which is also its working folder and holds
// copies of the suppressions files that the sanitizers' options name.
std::string RunProgramAsOrdinaryUser(const std::vector<std::string>& argv, unsigned limitSeconds);

// The user RunAsOrdinaryUser runs as.
unsigned OrdinaryUserId();
