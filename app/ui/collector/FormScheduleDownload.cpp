#include "app/ui/collector/FormScheduleDownload.h"

#include "app/schedule/ScheduleDB.h"
#include "platform/text/Format.h"

TScheduleDownloadForm* ScheduleDownloadForm = nullptr;

TScheduleDownloadForm::TScheduleDownloadForm(QWidget* owner) : TPlaceholderForm(owner, "ScheduleDownloadForm") {}

void TScheduleDownloadForm::Dispatch(TMessage& Message) { Record(platform::Format("Dispatch(0x%04x)", Message.Msg)); }

void TScheduleDownloadForm::EnqueueSchedule(const TScheduleTableRow& Row) {
    Record("EnqueueSchedule(" + std::to_string(Row.id) + ")");
}
