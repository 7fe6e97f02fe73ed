#pragma once

#include <map>
#include <string>

#include <QColor>

#include "app/ui/GdipImages.h"
#include "app/ui/SkinTables.h"

// The program's one look: the skin pictures with their nine-slice margins, colours and a layout
// metric, looked up by key (compared byte-wise). Every lookup behaves as a map's subscript: a
// missing key is inserted with its default (zero margins, an image holding nothing, 0, opaque
// black) and that is returned. Main thread only.
class TSkinResource {
public:
    // Registers the pictures, then the margins, colours and the metric of SkinTables.h. A picture
    // missing from the program raises EResNotFound; those loaded before it stay.
    void Load();

    TSizingMargins& GetMargins(const std::string& key);
    TGdipResourceImage& GetImage(const std::string& key);
    int& GetMetric(const std::string& key);
    QColor& GetColor(const std::string& key);

private:
    std::map<std::string, TSizingMargins> Margins;
    std::map<std::string, TGdipResourceImage> Images;
    std::map<std::string, int> Metrics;
    std::map<std::string, QColor> Colors;
};

extern TSkinResource SkinResource;
