#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/MessageBox.h"

// Answers every message box with `answer` and remembers what was shown, and on which thread;
// installed for the fixture's lifetime.
class RecordingMessageBoxHost : public platform::MessageBoxHost {
public:
    struct Box {
        std::string text;
        std::string caption;
        unsigned style;
        std::thread::id thread;
    };

    RecordingMessageBoxHost();
    ~RecordingMessageBoxHost() override;

    int Show(const std::string& text, const std::string& caption, unsigned style) override;
    std::vector<Box> Boxes();

    int answer = platform::IDOK;

private:
    std::mutex mutex_;
    std::vector<Box> boxes_;
};
