// Build-time painter of the main picture's ground: one file per device pixel ratio, in the form
// the program reads back from its resources.
//
// Usage: bake_pictures FOLDER RATIO_IN_HUNDREDTHS...
#include "resources/baked_pictures.h"
#include "resources/fonts.h"
#include "resources/picture_painting.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Painted without a display, whatever the build's environment names: the build may have
    // none, and the pictures must not depend on which one it has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fputs("usage: bake_pictures FOLDER RATIO_IN_HUNDREDTHS...\n", stderr);
        return EXIT_FAILURE;
    }
    // Without a face that has Greek letters the captions would be missing from every picture
    // the program shows: better no build than that.
    const QString family = QFontInfo(selvio::verdanaBold(9)).family();
    if (!QFontDatabase::writingSystems(family).contains(QFontDatabase::Greek)) {
        std::fputs("bake_pictures: no font with Greek letters (Debian: fonts-dejavu-core)\n",
                   stderr);
        return EXIT_FAILURE;
    }
    for (qsizetype i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int hundredths = args[i].toInt(&ok);
        if (!ok || hundredths < 50 || hundredths > 800) {
            std::fprintf(stderr, "bake_pictures: not a ratio: %s\n", qPrintable(args[i]));
            return EXIT_FAILURE;
        }
        const qreal dpr = hundredths / 100.0;
        const QString path = args[1] + QLatin1Char('/') + selvio::pictures::bakedGroundName(dpr);
        if (!selvio::pictures::writeBakedGround(
                path, selvio::pictures::paintMainGround(dpr).toImage(), dpr)) {
            std::fprintf(stderr, "bake_pictures: cannot write %s\n", qPrintable(path));
            return EXIT_FAILURE;
        }
    }
    return EXIT_SUCCESS;
}
