// The painted pictures, icons and cursor, and the stock jingles the build makes.
#include "component/loudness.h"
#include "resources/baked_pictures.h"
#include "resources/picture_painting.h"
#include "resources/pictures.h"
#include "resources/stock_sounds.h"
#include "support/design_oracle.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QtTest>

#include <sndfile.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace selvio;

namespace {

// Standard deviation of the grey level over a logical rectangle of a picture.
double spread(const QPixmap& picture, const QRect& logical) {
    // The picture is read through a QImage, and the logical rectangle is scaled by the device
    // pixel ratio. At ratio 2, QRect(0, 389, 831, 61) becomes the device rectangle at (0, 778)
    // with size 1662 x 122.
    const QImage image = picture.toImage();
    const qreal dpr = picture.devicePixelRatio();
    const QRect device(QPoint(qRound(logical.left() * dpr), qRound(logical.top() * dpr)),
                       logical.size() * dpr);
    double sum = 0, squares = 0;
    int n = 0;
    // Both bounds are inclusive because QRect::bottom() and right() already are top + height - 1
    // and left + width - 1, so each device pixel of the rectangle is counted once.
    for (int y = device.top(); y <= device.bottom(); ++y) {
        for (int x = device.left(); x <= device.right(); ++x) {
            const double g = qGray(image.pixel(x, y));
            sum += g;
            squares += g * g;
            ++n;
        }
    }
    const double mean = sum / n;
    // The variance is taken as the mean of the squares minus the squared mean. It is clamped at
    // zero because rounding can push it slightly below zero on a flat area, and std::sqrt would
    // then give NaN.
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

// Holds interleaved samples, so samples.size() is frames times channels.
struct SoundFile {
    std::vector<float> samples;
    int rate = 0;
    int channels = 0;
};

bool readSound(const QString& path, SoundFile& out) {
    SF_INFO info{};
    // The unique_ptr with sf_close as its deleter closes the file on every return path, the failed
    // ones included.
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(
        sf_open(QFile::encodeName(path).constData(), SFM_READ, &info), sf_close);
    // Turns down a file that did not open, has no channel or has no frames, so the callers never
    // divide by a zero channel count or rate.
    if (!file || info.channels < 1 || info.frames <= 0) return false;
    out.rate = info.samplerate;
    out.channels = info.channels;
    out.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    // Succeeds only when every frame is read. On a short read it returns false, and the vector
    // keeps its full resized length.
    return sf_readf_float(file.get(), out.samples.data(), info.frames) == info.frames;
}

// The jingle folder comes from SELVIO_DB_DIR, and the name of each file comes from stock::fileName
// for the index.
QString jinglePath(int index) {
    return QDir(qEnvironmentVariable("SELVIO_DB_DIR"))
        .filePath(QString::fromStdString(stock::fileName(index)));
}

}  // namespace

class TestResources : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests and only writes files when the variable is set, so it cannot fail
    // a normal run.
    void initTestCase() {
        // A developer's aid: SELVIO_SAVE_PICTURES=<folder> writes the pictures out to look at.
        const QString out = qEnvironmentVariable("SELVIO_SAVE_PICTURES");
        if (out.isEmpty()) return;
        // Each picture is saved at ratio 1 and at ratio 2, and the ratio 2 copy gets the @2x
        // suffix.
        for (const qreal dpr : {1.0, 2.0}) {
            const QString suffix = dpr > 1 ? QStringLiteral("@2x.png") : QStringLiteral(".png");
            pictures::mainPicture(dpr).save(out + QStringLiteral("/main") + suffix);
            pictures::aboutPicture(dpr).save(out + QStringLiteral("/about") + suffix);
            pictures::editorPicture(dpr).save(out + QStringLiteral("/editor") + suffix);
        }
        for (const int size : {16, 32, 48}) {
            pictures::productIcon().pixmap(size).save(out +
                                                      QStringLiteral("/icon%1.png").arg(size));
            pictures::dialogIcon().pixmap(size).save(out +
                                                     QStringLiteral("/dialog%1.png").arg(size));
        }
        pictures::handCursor().pixmap().save(out + QStringLiteral("/hand.png"));
    }

    void pictureSizes_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QSize>("logical");
        for (const qreal dpr : {1.0, 2.0}) {
            // The first value picks the picture in pictureSizes: 0 main, 1 about, 2 editor.
            QTest::addRow("main @%g", dpr) << 0 << dpr << QSize(831, 450);
            QTest::addRow("about @%g", dpr) << 1 << dpr << QSize(250, 285);
            QTest::addRow("editor @%g", dpr) << 2 << dpr << QSize(493, 264);
        }
    }
    void pictureSizes() {
        QFETCH(int, which);
        QFETCH(qreal, dpr);
        QFETCH(QSize, logical);
        const QPixmap pm = which == 0   ? pictures::mainPicture(dpr)
                           : which == 1 ? pictures::aboutPicture(dpr)
                                        : pictures::editorPicture(dpr);
        // Painted for the screen: every device pixel is used, and it is drawn at its logical size.
        QCOMPARE(pm.devicePixelRatio(), dpr);
        // At ratio 2 the main picture must be 1662 x 900 device pixels, and its device-independent
        // size must still be 831 x 450.
        QCOMPARE(pm.size(), logical * dpr);
        QCOMPARE(pm.deviceIndependentSize().toSize(), logical);
    }

    void icons_data() {
        QTest::addColumn<QIcon>("icon");
        QTest::newRow("product") << pictures::productIcon();
        QTest::newRow("window") << pictures::windowIcon();
        QTest::newRow("dialog") << pictures::dialogIcon();
    }
    void icons() {
        QFETCH(QIcon, icon);
        const QList<QSize> sizes = icon.availableSizes();
        for (const int s : {16, 32, 48}) {
            QVERIFY2(sizes.contains(QSize(s, s)),
                     qPrintable(QStringLiteral("no %1 px image").arg(s)));
            // The pixmap is asked for at ratio 1.0, so the image must be exactly s x s and not
            // scaled for the screen.
            const QImage image = icon.pixmap(QSize(s, s), 1.0).toImage();
            QCOMPARE(image.size(), QSize(s, s));
            // Samples the centre pixel, for example (8, 8) at 16 px, and it must be nearly opaque.
            QVERIFY(qAlpha(image.pixel(s / 2, s / 2)) > 200);  // the emblem fills its middle
        }
    }

    void handCursor() {
        const QCursor cursor = pictures::handCursor();
        // The hot spot sits on the fingertip outline, which the checks below test as dark and
        // visible.
        QCOMPARE(cursor.hotSpot(), QPoint(12, 1));
        const QImage image = cursor.pixmap().toImage();
        QCOMPARE(image.size(), QSize(32, 32));
        QVERIFY(qAlpha(image.pixel(12, 1)) > 100);  // the fingertip's outline
        QVERIFY(qGray(image.pixel(12, 1)) < 128);
        // ORing in a full alpha makes the comparison ignore alpha, so only the colour channels
        // must be pure white.
        QCOMPARE(image.pixel(12, 6) | 0xff000000u, 0xffffffffu);  // a white finger
        QCOMPARE(qAlpha(image.pixel(2, 2)), 0);                   // and nothing around it
    }

    void userStripIsPlain_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1") << 1.0;
        QTest::newRow("2") << 2.0;
    }
    void userStripIsPlain() {
        QFETCH(qreal, dpr);
        // Rows 389 to 449 are the bottom 61 rows of the 450-high main picture. A spread under 1
        // grey level means the strip is practically one flat tone.
        QVERIFY(spread(pictures::mainPicture(dpr), QRect(0, 389, 831, 61)) < 1.0);
    }

    // The ground the build painted is what painting it here gives, pixel for pixel: a ground
    // left from an older painting would show here. Ratios the build did not paint are painted.
    void bakedGroundIsThePainting_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<bool>("baked");
        QTest::newRow("1") << 1.0 << true;
        QTest::newRow("2") << 2.0 << true;
        // Ratio 1.5 expects bakedMainGround to return no value, so the test ends after the
        // has_value check.
        QTest::newRow("1.5") << 1.5 << false;
    }
    void bakedGroundIsThePainting() {
        QFETCH(qreal, dpr);
        QFETCH(bool, baked);
        const std::optional<QPixmap> ground = pictures::bakedMainGround(dpr);
        QCOMPARE(ground.has_value(), baked);
        if (!ground) return;
        QCOMPARE(ground->devicePixelRatio(), dpr);
        const QImage painted = pictures::paintMainGround(dpr).toImage();
        // The baked image is converted to the painted format first, so the equality compares
        // pixels and not storage formats.
        QCOMPARE(ground->toImage().convertToFormat(painted.format()), painted);
    }

    // Today's date is painted over the ground, right of the version label.
    void dateLineIsPainted_data() { userStripIsPlain_data(); }
    void dateLineIsPainted() {
        QFETCH(qreal, dpr);
        // The same rectangle must be busy in mainPicture but flat in paintMainGround. This shows
        // that the text is added on top of the ground and is not part of it.
        const QRect dateLine(336, 6, 400, 18);
        QVERIFY(spread(pictures::mainPicture(dpr), dateLine) > 10.0);
        QVERIFY(spread(pictures::paintMainGround(dpr), dateLine) < 10.0);
    }

    void stockButtonsArePainted_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < stock::kStockCount; ++i) QTest::addRow("%d", i) << i;
    }
    void stockButtonsArePainted() {
        QFETCH(int, index);
        // The oracle's rectangle is taken as logical coordinates, and spread scales it for each
        // ratio.
        const QRect button = test::oracle::pixels(test::oracle::stockButton(index));
        for (const qreal dpr : {1.0, 2.0}) {
            QVERIFY(spread(pictures::mainPicture(dpr), button) > 20.0);
            // The caption band along the bottom holds text, light on dark.
            QVERIFY(spread(pictures::mainPicture(dpr), button.adjusted(10, 62, -10, -4)) > 15.0);
        }
    }

    void logoAndAboutButtonArePainted() {
        const QPixmap pm = pictures::mainPicture();
        QVERIFY(spread(pm, test::oracle::pixels(test::oracle::kSelviolink)) > 20.0);
        QVERIFY(spread(pm, test::oracle::pixels(test::oracle::kAbout)) > 20.0);
        // A rectangle of the about picture, given in its logical coordinates, must hold drawn
        // content.
        QVERIFY(spread(pictures::aboutPicture(), QRect(6, 152, 206, 50)) > 20.0);
    }

    void captions() {
        QSet<QString> seen;
        for (int i = 0; i < stock::kStockCount; ++i) {
            const QString caption = pictures::stockCaption(i);
            QVERIFY(!caption.isEmpty());
            // Comparing a caption with its upper-case form requires it to have no lower-case
            // letters.
            QCOMPARE(caption, caption.toUpper());
            seen.insert(caption);
        }
        // The set merges equal captions, so a set size equal to the stock count proves that no two
        // captions match.
        QCOMPARE(seen.size(), stock::kStockCount);
        QVERIFY(pictures::stockCaption(-1).isEmpty());
        QVERIFY(pictures::stockCaption(14).isEmpty());
    }

    void jingles_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < stock::kStockCount; ++i) QTest::addRow("%02d", i) << i;
    }
    void jingles() {
        QFETCH(int, index);
        SoundFile sound;
        QVERIFY2(readSound(jinglePath(index), sound), qPrintable(jinglePath(index)));
        QCOMPARE(sound.channels, 2);
        // Frames divided by rate give the length. For example, 441000 stereo samples at 44100 Hz
        // are 220500 frames, which is 5 seconds.
        const double seconds =
            static_cast<double>(sound.samples.size()) / sound.channels / sound.rate;
        QVERIFY2(seconds >= 2.0 && seconds <= 8.0, qPrintable(QString::number(seconds)));
        double peak = 0, energy = 0;
        for (const float s : sound.samples) {
            peak = std::max(peak, static_cast<double>(std::abs(s)));
            energy += static_cast<double>(s) * s;
        }
        // The RMS is taken over both channels together. The 0.02 floor rejects a file that is
        // silent or nearly so.
        const double rms = std::sqrt(energy / static_cast<double>(sound.samples.size()));
        QVERIFY(peak <= 1.0);
        QVERIFY2(rms > 0.02, "not silent");
        // All at one loudness, within 1 LU of the first, and none above -1 dBTP (16-bit
        // rounding aside).
        SoundFile first;
        QVERIFY(readSound(jinglePath(0), first));
        // Every jingle is measured against jingle 0, so all of them are held to the loudness of
        // that one.
        const auto figures = measureSamples(sound.samples, sound.channels, sound.rate);
        const auto reference = measureSamples(first.samples, first.channels, first.rate);
        QVERIFY(figures && reference);
        QCOMPARE_LE(std::abs(figures->integrated - reference->integrated), 1.0);
        // The 0.05 dB margin allows for the 16-bit rounding named above.
        QCOMPARE_LE(figures->truePeak, kMaxTruePeakDbtp + 0.05);
        // Starts and ends quietly: no click.
        QVERIFY(std::abs(sound.samples.front()) < 0.01f);
        QVERIFY(std::abs(sound.samples.back()) < 0.01f);
    }

    void jinglesAreDistinct() {
        QSet<QByteArray> seen;
        for (int i = 0; i < stock::kStockCount; ++i) {
            SoundFile sound;
            QVERIFY(readSound(jinglePath(i), sound));
            // Each hash covers the raw float bytes of the decoded samples, so two jingles with the
            // same audio give the same hash and shrink the set.
            seen.insert(QCryptographicHash::hash(
                QByteArrayView(reinterpret_cast<const char*>(sound.samples.data()),
                               static_cast<qsizetype>(sound.samples.size() * sizeof(float))),
                QCryptographicHash::Sha1));
        }
        QCOMPARE(seen.size(), stock::kStockCount);
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestResources)
#include "test_resources.moc"
