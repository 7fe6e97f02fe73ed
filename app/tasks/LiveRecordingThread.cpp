/*
 * Runs a recorder as a child process on a worker thread and turns its output into log lines and
 * parser state. RunRecorder builds the command, logs in first for niconico live URLs, starts the
 * child and passes it to ReadOutput, which decodes the bytes into PendingOutput for ProcessOutput
 * to cut into lines. Lock covers Process and Parser, which Stop and the Get methods share with the
 * worker.
 */
#include "app/tasks/LiveRecordingThread.h"

#include <cerrno>

#include "app/foundation/FileUtilsW.h"
#include "app/foundation/Utility.h"
#include "app/sites/ThreadAutoLogin.h"
#include "app/tasks/OutputLines.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramPath.h"
#include "platform/text/Encoding.h"
#include "platform/text/Format.h"
#include "platform/vcl/Exception.h"
#include "platform/vcl/SysErrorMessage.h"

namespace {

constexpr int kReadBytes = 16384;  // 8192 UTF-16 code units

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

// Parser is built from the OutputFolder member, so it sees the path with its trailing separator.
// That needs OutputFolder declared before Parser, because members are initialised in declaration
// order.
TLiveRecordingThread::TLiveRecordingThread(bool CreateSuspended, std::string url, const std::wstring& outputFolder,
                                           int retireMinutes, int retryIntervalMinutes)
    : TCPPThread(CreateSuspended),
      Url(std::move(url)),
      OutputFolder(IncludeTrailingBackslashW(outputFolder)),
      RetireMinutes(retireMinutes),
      RetryIntervalMinutes(retryIntervalMinutes),
      Parser(OutputFolder) {}

TLiveRecordingThread::~TLiveRecordingThread() = default;

TRecorderCommand TLiveRecordingThread::MakeCommandLine() const {
    const std::string program = platform::ProgramFolder() + "/orbitClipRec";
    const std::wstring folder = ExcludeTrailingBackslashW(OutputFolder);
    TRecorderCommand command;
    command.Arguments = {program, "--unicode-log", "--output-dir", platform::WideToUtf8(folder), Url};
    command.Text = platform::Format(L"\"%s\" --unicode-log --output-dir \"%s\" \"%s\"", platform::Utf8ToWide(program),
                                    folder, platform::Utf8ToWide(Url));
    if (RetireMinutes > 0 && RetryIntervalMinutes > 0) {
        command.Arguments.insert(command.Arguments.end(),
                                 {"--retire-time", platform::Format("%d", RetireMinutes), "--retry-interval",
                                  platform::Format("%d", RetryIntervalMinutes)});
        command.Text += platform::Format(L" --retire-time %d --retry-interval %d", RetireMinutes, RetryIntervalMinutes);
    }
    return command;
}

// Lock is held across the kill so that a worker finishing normally cannot clear Process and
// destroy the recorder in between. A failed kill throws before Stopped and Terminate are reached,
// so the worker goes on reading.
void TLiveRecordingThread::Stop() {
    {
        TCriticalSectionLock lock(&Lock);
        if (Process && !Process->Terminate(-1)) throw Exception("子プロセスを終了できません。");
    }
    Stopped = true;
    Terminate();
}

std::uint64_t TLiveRecordingThread::GetSize() {
    TCriticalSectionLock lock(&Lock);
    return Parser.Size;
}

std::wstring TLiveRecordingThread::GetTitle() {
    TCriticalSectionLock lock(&Lock);
    return Parser.GetTitle();
}

std::wstring TLiveRecordingThread::GetTime() {
    TCriticalSectionLock lock(&Lock);
    return Parser.Time;
}

std::vector<TDownloadedFileInfo> TLiveRecordingThread::GetFiles() {
    TCriticalSectionLock lock(&Lock);
    return Parser.Files;
}

void TLiveRecordingThread::Run() {
    try {
        RunRecorder();
    } catch (const Exception& e) {
        if (LogStream) LogStream->WriteA(AnsiString(e.Message + "\r\n"));
    }
}

void TLiveRecordingThread::WriteLogLine(const std::wstring& line) {
    if (LogStream) LogStream->WriteW(line + L"\r\n");
}

void TLiveRecordingThread::RunRecorder() {
    const TRecorderCommand command = MakeCommandLine();
    WriteLogLine(command.Text);
    if (IsNicoliveUrl(Url)) LoginNicoSync();
    if (Terminated()) return;  // stopped during the log-in: no recorder at all

    int error = 0;
    const std::unique_ptr<platform::ChildProcess> recorder =
        platform::ChildProcess::Start(command.Arguments, platform::ProgramFolder(), error);
    if (!recorder) {
        WriteLogLine(platform::Format(L"コマンド実行でエラーが発生しました。\r\nエラー: %s",
                                      platform::Utf8ToWide(SysErrorMessage(error))));
        return;
    }
    {
        TCriticalSectionLock lock(&Lock);
        Process = recorder.get();
        // A stop that came while the recorder was being started found nothing to kill.
        if (Stopped) recorder->Terminate(-1);
    }
    // Runs without Lock, because a read may wait long and would hold up Stop and the Get methods.
    ReadOutput(*recorder);
    // Process is cleared while the recorder still exists: this lock is released before the
    // recorder is destroyed, so a later Stop finds null.
    TCriticalSectionLock lock(&Lock);
    Process = nullptr;
}

void TLiveRecordingThread::ReadOutput(platform::ChildProcess& recorder) {
    std::string buffer(kReadBytes, '\0');
    std::string pendingBytes;  // an odd byte, waiting for its partner
    while (!Terminated()) {
        const int count = recorder.ReadOutput(buffer.data(), kReadBytes);
        // End of output and a failed read both land here. Leaving the loop through Terminated
        // skips this branch, so Succeeded then stays false.
        if (count <= 0) {
            recorder.Wait();
            Succeeded = recorder.ExitCode() == 0;
            break;
        }
        pendingBytes.append(buffer, 0, static_cast<std::size_t>(count));
        std::u16string units(pendingBytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i) {
            // Low byte first: 0x42 0x30 gives 0x3042. The unsigned casts keep bytes from 0x80 up
            // from being sign-extended.
            units[i] = static_cast<char16_t>(static_cast<unsigned char>(pendingBytes[2 * i]) |
                                             static_cast<unsigned char>(pendingBytes[2 * i + 1]) << 8);
        }
        // Seven pending bytes make three units, so used is 6 and one byte waits; if the third unit
        // is 0xD83D, used falls to 4 and three bytes wait.
        std::size_t used = units.size() * 2;
        // A surrogate pair cut between two reads is decoded once both halves are there.
        if (!units.empty() && IsHighSurrogate(units.back())) {
            units.pop_back();
            used -= 2;
        }
        pendingBytes.erase(0, used);
        PendingOutput += platform::Utf16ToWide(units);
        ProcessOutput();
    }
    if (!PendingOutput.empty()) ProcessOutput();
}

// Text that is not consumed stays in PendingOutput for the next read to complete. Lock is taken
// only after the log write, so slow file output does not hold up the Get methods.
void TLiveRecordingThread::ProcessOutput() {
    const std::size_t consumed = CutOutputLines(PendingOutput, [this](const std::wstring& line) {
        WriteLogLine(line);
        TCriticalSectionLock lock(&Lock);
        Parser.ParseLine(line);
    });
    PendingOutput.erase(0, consumed);
}

// Blocks the worker until the log-in thread ends. No result is read back, so RunRecorder checks
// only Terminated afterwards.
void TLiveRecordingThread::LoginNicoSync() {
    const auto login = MakeThread<TAutoLoginThread>(1);
    login->Start();
    login->WaitFor();
}
