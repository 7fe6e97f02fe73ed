/*
 * Loads the first Qt catalogue found for a language into a translator that is a child of the
 * application object. The child's object name marks the work as done, so a later call finds it and
 * returns true.
 */
#include "platform/gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace platform {
namespace {

constexpr char kTranslatorName[] = "QtTranslations";

}  // namespace

bool InstallQtTranslations(const std::string& language) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    if (application->findChild<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly)) return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QString suffix = QString::fromStdString(language);
    for (const QString& catalogue : {QStringLiteral("qt_") + suffix, QStringLiteral("qtbase_") + suffix}) {
        auto translator = std::make_unique<QTranslator>(application);
        // After a failure the unique_ptr deletes the translator at the end of the round, so it
        // does not stay among the application's children.
        if (!translator->load(catalogue, folder) || !QCoreApplication::installTranslator(translator.get())) continue;
        translator->setObjectName(kTranslatorName);
        translator.release();  // the application's child
        return true;
    }
    return false;
}

}  // namespace platform
