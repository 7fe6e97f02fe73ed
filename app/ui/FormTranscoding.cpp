#include "app/ui/FormTranscoding.h"

#include "app/schedule/LiveScheduleDB.h"

TTranscodingForm* TranscodingForm = nullptr;

TTranscodingForm::TTranscodingForm(QWidget* owner) : TPlaceholderForm(owner, "TranscodingForm") {
    SetCaption("変換中");
}

void TTranscodingForm::EnableDownloadButtons(bool Enable) { Record("EnableDownloadButtons(" + BoolText(Enable) + ")"); }

void TTranscodingForm::SetDownloadMode(bool DownloadMode) { Record("SetDownloadMode(" + BoolText(DownloadMode) + ")"); }

void TTranscodingForm::SetActiveTab(int Tab) { Record("SetActiveTab(" + std::to_string(Tab) + ")"); }

bool TTranscodingForm::HasActiveTasks() {
    Record("HasActiveTasks()");
    return ActiveTasks;
}

void TTranscodingForm::RecordLiveNow(const TLiveScheduleDBRow& Row) { Record("RecordLiveNow(" + std::to_string(Row.id) + ")"); }
