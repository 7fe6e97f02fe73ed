#pragma once

#include <cstdint>
#include <string>

#include "app/collector/MovieCollectorBaseThread.h"
#include "platform/vcl/WideString.h"

// Finds YouTube videos and reports each: a search reads up to 50 result pages of a query with
// its filters, a browse the one page of a category.
class TYoutubeCollectorThread : public TMovieCollectorBaseThread {
public:
    explicit TYoutubeCollectorThread(bool CreateSuspended);

    // A search: the labels are those of the YouTube search tables; the run refuses one that is
    // not in its table.
    void SetSearchParameters(const WideString& query, const WideString& exactQuery, const WideString& orQuery,
                             const WideString& orQuery2, const AnsiString& sort, const AnsiString& duration,
                             const AnsiString& language, const AnsiString& category, const AnsiString& uploaded,
                             bool highDefinition);
    // A browse: a label each of the browse categories, charts and periods.
    void SetCategoryParameters(const AnsiString& category, const AnsiString& chart, const AnsiString& period);

    // Both raise EMovieCollectorError for a label that is not in its table, before any request.
    void Search();
    void BrowseCategory();

    TLabelMap BrowseCategories;
    TLabelMap BrowseCharts;
    TLabelMap BrowsePeriods;
    TLabelMap SearchUploadPeriods;
    TLabelMap SearchOrders;
    TLabelMap SearchDurations;
    TLabelMap SearchLanguages;
    TLabelMap SearchCategories;
    // Nothing more is reported or fetched once set.
    bool Stop = false;
    bool HighDefinition = false;
    // Of the search categories when searching, of the browse categories when browsing.
    AnsiString Category;
    // The order when searching, the chart when browsing.
    AnsiString Sort;
    // Non-empty: a search.
    WideString Query;
    WideString ExactQuery;
    WideString OrQuery;
    WideString OrQuery2;
    AnsiString Duration;
    AnsiString Language;
    // The upload period when searching, the period when browsing.
    AnsiString Uploaded;
    // The result items of the page walked last.
    std::int32_t HitCount = 0;

protected:
    void Run() override;

private:
    // Fetches and walks the pages from 1: "&" + pageParameter + the number follow the base URL
    // unless the parameter is empty; the page `maximumPages` (or 1 when smaller) is the last.
    void CollectPages(const AnsiString& baseUrl, const AnsiString& pageParameter, std::int32_t maximumPages);
    bool HasNextPage(const TComInterface<IHTMLDocument2>& document);
    void ParseResultPage(const TComInterface<IHTMLDocument2>& document);
    // True when the item was reported.
    bool ParseResultItem(const TComInterface<IHTMLElement>& item);
};
