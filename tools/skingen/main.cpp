// skingen OUTPUT-FOLDER: writes the 49 skin pictures, the splash picture and the program's icon as
// PNG files named as the build expects.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

#include "tools/skingen/SkinPictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen OUTPUT-FOLDER\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // Another font would silently change every picture with text.
    if (QFontInfo(QFont("IPAGothic")).family() != "IPAGothic") {
        std::fprintf(stderr, "skingen: the font IPAGothic (fonts-ipafont-gothic) is missing\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "skingen: cannot create %s\n", argv[1]);
        return 1;
    }
    std::vector<TSkinImageEntry> pictures(SkinImageTable.begin(), SkinImageTable.end());
    pictures.push_back(SplashPictureEntry);
    pictures.push_back(ProgramIconEntry);
    for (const TSkinImageEntry& entry : pictures) {
        const QString path = folder.filePath(QString::fromStdString(SkinImageFileName(entry.ResourceName)));
        if (!DrawSkinPicture(entry).save(path, "PNG")) {
            std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return EXIT_SUCCESS;
}
