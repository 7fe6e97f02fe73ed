#include "app/sites/ThreadMovieDownloader.h"

#include <exception>

#include "app/foundation/FileUtilsW.h"
#include "app/foundation/GuidString.h"
#include "app/foundation/UrlEncoding.h"
#include "app/foundation/Utility.h"
#include "app/sites/DownloaderManager.h"
#include "platform/fs/File.h"
#include "platform/text/Encoding.h"
#include "platform/text/WideText.h"

namespace {

constexpr unsigned kQuietDelete = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
// The failure line of an error that brings no text of its own.
constexpr char kUnexpectedError[] = "予期しないエラーが発生しました。";

// The text of an error outside the program's own family: what it says, or our line.
std::string UnexpectedErrorText() {
    try {
        throw;
    } catch (const std::exception& e) {
        if (*e.what() != '\0') return e.what();
    } catch (...) {}
    return kUnexpectedError;
}

// The extension becomes part of a path: only "." and one to eight ASCII letters or digits are
// taken; anything else gives none.
std::wstring UsableExtension(const std::wstring& extension) {
    if (extension.size() < 2 || extension.size() > 9 || extension[0] != L'.') return std::wstring();
    for (std::size_t i = 1; i < extension.size(); ++i) {
        const wchar_t c = extension[i];
        const bool alnum = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
        if (!alnum) return std::wstring();
    }
    return extension;
}

}  // namespace

template <class... Args>
void TMovieDownloaderThread::Log(const char* format, const Args&... args) {
    LogText = FormatString(format, args...);
    if (OnLog) Synchronize([this] { DoLog(); });
}

TMovieDownloaderThread::TMovieDownloaderThread(bool CreateSuspended, std::wstring outputFolder, std::string url)
    : TCPPThread(CreateSuspended), Url(std::move(url)) {
    FileInfo.Folder = IncludeTrailingBackslashW(outputFolder);
}

TMovieDownloaderThread::~TMovieDownloaderThread() { DeleteDownloader(); }

void TMovieDownloaderThread::Cancel() {
    Cancelled = true;
    TCriticalSectionLock lock(&Lock);
    if (Downloader) Downloader->Stop();
}

void TMovieDownloaderThread::FinishNow() {
    KeepReceived = true;
    TCriticalSectionLock lock(&Lock);
    if (Downloader) Downloader->Stop();
}

std::wstring TMovieDownloaderThread::GetTitle() {
    TCriticalSectionLock lock(&Lock);
    return FileInfo.Title;
}

void TMovieDownloaderThread::Run() {
    try {
        try {
            bool supported = false;
            {
                TDownloaderManagerReference registry;
                supported = registry->IsSupported(Url);
            }
            Log("%s からのダウンロードを開始します...", Url);
            if (!supported) throw Exception("このサイトからのダウンロードには対応していません。");
            DownloadMovie();
        } catch (const Exception& e) {
            // After a stop, what the interrupted request raised is the stop itself.
            if (!StopRequested()) {
                Failed = true;
                Log("%s", e.Message);
            }
        }
    } catch (...) {
        // Not the program's own error (a library's, such as a pattern too complex to match): its
        // text is the failure line, and the thread base traces it. No half file stays behind as
        // if it had been received.
        Failed = true;
        Log("%s", UnexpectedErrorText());
        DeleteReceivedFile();
        throw;
    }
    if (Cancelled || Failed) DeleteReceivedFile();
}

void TMovieDownloaderThread::DownloadMovie() {
    CreateDownloader(Url);
    while (!Terminated() && !StopRequested()) {
        bool retry = false;
        try {
            DownloadAttempt();
        } catch (const ESiteDownloaderAccountInformationNeeded& e) {
            if (StopRequested()) break;
            AnsiString userName;
            AnsiString password;
            Downloader->GetAccount(userName, password);
            if (RequestAccount(e.AccountKey, userName, password)) {
                Downloader->SetAccount(userName, password);
                retry = true;
            } else {
                // A file already opened would otherwise pass for a received one.
                if (FileCreated) Failed = true;
                Log("動画をダウンロードするにはログインする必要があります。");
            }
        } catch (const ESiteDownloader& e) {
            // After a stop, what the interrupted request raised is the stop itself.
            if (StopRequested()) break;
            Failed = true;
            Log("ダウンロードに失敗しました。");
            Log("%s", e.Message);
        }
        if (!retry) break;
    }
    DeleteDownloader();
}

void TMovieDownloaderThread::DownloadAttempt() {
    std::wstring title(platform::TrimWhiteSpaceW(ToStdWString(Downloader->GetTitle())));
    if (title.empty()) title = L"タイトルが不明なビデオ";
    {
        TCriticalSectionLock lock(&Lock);
        FileInfo.Title = title;
    }
    const std::wstring extension = UsableExtension(ToStdWString(Downloader->GetExtension()));
    // A stop that came while the site read its pages ends the attempt before a file is chosen.
    if (StopRequested()) return;
    const std::wstring name = MakeGuidString();
    if (FileInfo.FullPath.empty()) {
        FileInfo.FullPath = MakeUniqueFileNameW(FileInfo.Folder + name + extension);
        // With the number the name got when it was taken.
        FileInfo.BaseName = ExtractFileBaseNameW(FileInfo.FullPath);
    }
    if (!ForceDirectoriesW(FileInfo.Folder)) {
        throw Exception(FormatString("ディレクトリを作成できません。\n'%s'", ToAnsiString(FileInfo.Folder)));
    }

    const std::unique_ptr<THandleStream> stream = OpenReceivedFile();
    Downloader->OnProgress = [this](std::int64_t position, std::int64_t total) { NotifyProgress(position, total); };
    if (!Downloader->DownloadMovie(stream.get(), &FileInfo.Note)) {
        if (Cancelled) return;
        if (!KeepReceived) {
            // The site did not complete and nobody stopped it: that is no success.
            Failed = true;
            Log("ダウンロードに失敗しました。");
            return;
        }
    }
    Log("ダウンロード完了 (%I64d バイト)", stream->GetSize());
}

void TMovieDownloaderThread::CreateDownloader(const std::string& url) {
    {
        TDownloaderManagerReference registry;
        TCriticalSectionLock lock(&Lock);
        Downloader = registry->CreateDownloader(url);
        // A stop that came before there was a downloader to stop.
        if (Downloader && StopRequested()) Downloader->Stop();
    }
    if (!Downloader) throw Exception(FormatString("このサイトからのダウンロードには対応していません。(%s)", url));
    Synchronize([this] { DoLoadConfig(); });
    Downloader->Url = url;
    Downloader->Prepare();
}

void TMovieDownloaderThread::DeleteDownloader() {
    TCriticalSectionLock lock(&Lock);
    Downloader.reset();
}

std::unique_ptr<THandleStream> TMovieDownloaderThread::OpenReceivedFile() {
    // Never into a file that someone else made under the chosen name meanwhile.
    const auto disposition =
        FileCreated ? platform::FileDisposition::CreateAlways : platform::FileDisposition::CreateNew;
    platform::File file =
        platform::File::Open(platform::WideToUtf8(FileInfo.FullPath), platform::kReadAccess | platform::kWriteAccess,
                             platform::kShareNone, disposition);
    if (!file.IsOpen()) throw EFCreateError("Can't create file.");
    FileCreated = true;
    return std::make_unique<THandleStream>(std::move(file));
}

void TMovieDownloaderThread::DeleteReceivedFile() {
    if (FileCreated) ShellDeleteFileW(FileInfo.FullPath, kQuietDelete);
}

void TMovieDownloaderThread::NotifyProgress(std::int64_t position, std::int64_t total) {
    if (!OnProgress) return;
    ProgressPosition = position;
    ProgressTotal = total;
    Synchronize([this] { DoProgress(); });
}

bool TMovieDownloaderThread::RequestAccount(const AnsiString& accountKey, AnsiString& userName, AnsiString& password) {
    if (!OnAccountNeeded) return false;
    return Account.Request(accountKey, userName, password, [this] { Synchronize([this] { DoAccountNeeded(); }); });
}

void TMovieDownloaderThread::DoLog() { OnLog(LogText); }

void TMovieDownloaderThread::DoProgress() { OnProgress(ProgressPosition, ProgressTotal); }

void TMovieDownloaderThread::DoAccountNeeded() { Account.Answer(OnAccountNeeded); }

void TMovieDownloaderThread::DoLoadConfig() { Downloader->LoadConfig(); }
