/*
 * Fills four maps from the skin tables and hands out references into them. Load writes through the
 * same getters the painters read with, so loading again overwrites entries and a key missing from
 * the tables appears at its first lookup.
 */
#include "app/ui/SkinResource.h"

TSkinResource SkinResource;

void TSkinResource::Load() {
    for (const TSkinImageEntry& entry : SkinImageTable) {
        GetImage(std::string(entry.Key)).Load(std::string(entry.ResourceName), "IMAGE");
    }
    for (const TSkinMarginEntry& entry : SkinMarginTable) GetMargins(std::string(entry.Key)) = entry.Margins;
    for (const TSkinColorEntry& entry : SkinColorTable) {
        GetColor(std::string(entry.Key)) = QColor(entry.Red, entry.Green, entry.Blue, 255);
    }
    for (const TSkinMetricEntry& entry : SkinMetricTable) GetMetric(std::string(entry.Key)) = entry.Value;
}

TSizingMargins& TSkinResource::GetMargins(const std::string& key) { return Margins[key]; }

TGdipResourceImage& TSkinResource::GetImage(const std::string& key) { return Images[key]; }

int& TSkinResource::GetMetric(const std::string& key) { return Metrics[key]; }

QColor& TSkinResource::GetColor(const std::string& key) {
    // try_emplace leaves a colour already there alone; a plain subscript would give a new key
    // QColor's invalid default instead of opaque black.
    return Colors.try_emplace(key, QColor(0, 0, 0, 255)).first->second;
}
