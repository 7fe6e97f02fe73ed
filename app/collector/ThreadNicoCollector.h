#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/collector/MovieCollectorBaseThread.h"
#include "platform/vcl/WideString.h"

// Searches niconico by keyword or tag and reports every video of the result pages, page after
// page, until a page has no results or repeats the one before, the owner wants no more, or the
// thread is terminated. With an account it logs in first.
class TNicoCollectorThread : public TMovieCollectorBaseThread {
public:
    explicit TNicoCollectorThread(bool CreateSuspended);

    // The account of the log-in; both empty for none.
    void SetAccount(const AnsiString& user, const AnsiString& password);
    void SetQuery(const WideString& keyword) { Keyword = keyword; }
    // A label of NicoSortOrders.
    void SetSort(const AnsiString& label) { SortLabel = label; }

    // 0 keyword search, 1 tag search; any other ends the run before any request.
    std::int32_t SearchType = 0;
    WideString Keyword;
    AnsiString SortLabel;
    TLabelMap SortTable;
    // Nothing more is reported or fetched once set.
    bool Stop = false;
    AnsiString User;
    AnsiString Password;

protected:
    void Run() override;

private:
    void Collect();
    void CollectPages(const AnsiString& prefix);
    void ParseResultPage(const TComInterface<IHTMLDocument2>& document);
    void ParseResultItem(const TComInterface<IHTMLElement>& item);

    // The watch links of the page walked last, item by item: a site that ignores the page
    // number, or repeats its last page, would otherwise be read for ever.
    std::vector<std::wstring> PreviousPageLinks;
};
