// The task list's 500 ms repaint: a TVirtualList of 1000 rows and the task list's seven columns,
// whose texts the form formats anew at every paint and whose progress column paints a bar,
// against a QTreeView over a QStandardItemModel that holds the same texts ready-made. Prints the
// median time of one whole repaint of each, their ratio with its verdict (goal: at most 1; exit
// code 1 when it is missed), and the share of the 500 ms tick.
#include <QLinearGradient>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Median.h"
#include "bench/Verdicts.h"
#include "platform/gui/QtApplication.h"
#include "platform/gui/VirtualList.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 1000;
constexpr int kRepaints = 300;
constexpr int kTickMilliseconds = 500;
// The list that formats its texts at every paint is no slower than the model that holds them.
constexpr double kGoalRatio = 1;
const std::vector<int> kWidths = {200, 200, 100, 110, 50, 50, 150};
const char* const kCaptions[] = {"タイトル", "変換フォーマット", "状態", "進行状況", "サイズ", "速度", "URL"};

// The texts of a task row, as the task manager would give them.
std::wstring CellText(unsigned row, int column) {
    switch (column) {
    case 0: return L"ニコニコ動画 テスト動画 第" + std::to_wstring(row) + L"回";
    case 1: return L"PSP (H.264/AVC 368x208)";
    case 2: return row % 3 ? L"変換中" : L"ダウンロード中";
    case 3: return std::to_wstring(row % 100) + L"." + std::to_wstring(row % 10) + L"%";
    case 4: return std::to_wstring(row * 1234 % 99999) + L" KB";
    case 5: return std::to_wstring(row % 900) + L" KB/s";
    default: return L"http://www.nicovideo.jp/watch/sm" + std::to_wstring(1000000 + row);
    }
}

double Milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// The median of `kRepaints` synchronous repaints of the whole viewport.
double MedianRepaint(QAbstractItemView& view) {
    std::vector<double> times;
    for (int i = 0; i < kRepaints; ++i) {
        const Clock::time_point start = Clock::now();
        view.viewport()->repaint();
        times.push_back(Milliseconds(Clock::now() - start));
    }
    return Median(times);
}

struct TaskRow {
    unsigned row;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::QtApplication application(argc, argv);

    TVirtualList list(nullptr, "vstTask");
    list.SetNodeDataSize(sizeof(TaskRow));
    list.SetDefaultNodeHeight(20);
    TVirtualTreeOptions options;
    options.PaintOptions = toHideFocusRect | toShowHorzGridLines;
    options.SelectionOptions = toFullRowSelect | toMultiSelect;
    list.SetTreeOptions(options);
    list.Header()->SetOptions(hoColumnResize | hoDrag | hoVisible);
    list.Header()->SetHeight(20);
    for (std::size_t i = 0; i < kWidths.size(); ++i) {
        TVirtualTreeColumn* column = list.Header()->AddColumn();
        column->SetText(kCaptions[i]);
        column->SetWidth(kWidths[i]);
        if (i == 3) column->SetAlignment(taCenter);
        if (i == 4 || i == 5) column->SetAlignment(taRightJustify);
    }
    list.OnGetText = [&](TVirtualList* sender, TVirtualNode* node, int column, TVSTTextType, std::wstring& text) {
        text = CellText(sender->GetNodeData<TaskRow>(node)->row, column);
    };
    list.OnBeforeCellPaint = [](TVirtualList* sender, QPainter& canvas, TVirtualNode* node, int column,
                                TVTCellPaintMode, const QRect& cell, QRect&) {
        if (column != 3) return;
        const double progress = (sender->GetNodeData<TaskRow>(node)->row % 100) / 100.0;
        QLinearGradient gradient(cell.left() + 1, 0, cell.right() - 2, 0);
        gradient.setColorAt(0, QColor(120, 200, 255));
        gradient.setColorAt(1, QColor(30, 90, 200));
        const QRect bar = cell.adjusted(2, 2, -2, -2);
        canvas.fillRect(QRect(bar.left(), bar.top(), static_cast<int>(progress * bar.width()), bar.height()), gradient);
        canvas.setPen(QColor(100, 100, 100));
        canvas.drawRect(bar);
    };
    list.BeginUpdate();
    for (unsigned row = 0; row < kRows; ++row) list.GetNodeData<TaskRow>(list.AddChild(nullptr))->row = row;
    list.EndUpdate();

    QStandardItemModel model(kRows, static_cast<int>(kWidths.size()));
    for (unsigned row = 0; row < kRows; ++row) {
        for (int column = 0; column < static_cast<int>(kWidths.size()); ++column) {
            model.setItem(static_cast<int>(row), column,
                          new QStandardItem(QString::fromStdWString(CellText(row, column))));
        }
    }
    QTreeView peer;
    peer.setModel(&model);
    peer.setRootIsDecorated(false);
    for (std::size_t i = 0; i < kWidths.size(); ++i) peer.header()->resizeSection(static_cast<int>(i), kWidths[i]);

    Verdicts verdicts;
    for (const QSize size : {QSize(716, 291), QSize(1280, 900)}) {
        for (QAbstractItemView* view :
             {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&peer)}) {
            view->resize(size);
            view->show();
        }
        QCoreApplication::processEvents();
        MedianRepaint(list);  // warm up
        MedianRepaint(peer);
        const double ours = MedianRepaint(list);
        const double theirs = MedianRepaint(peer);
        std::printf(
            "%dx%d, %d rows, median of %d repaints: TVirtualList %.3f ms (%.2f %% of the %d ms tick), "
            "QStandardItemModel %.3f ms, ratio %.2f (goal at most %.0f: %s)\n",
            size.width(), size.height(), kRows, kRepaints, ours, 100.0 * ours / kTickMilliseconds, kTickMilliseconds,
            theirs, ours / theirs, kGoalRatio, verdicts(ours / theirs <= kGoalRatio));
    }
    return verdicts.ExitCode();
}
