// The screens name "Droid Sans" and draw arrows and a block glyph; wherever
// the panel runs, those must come out as real glyphs, not empty boxes.
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

#include "ui/fonts.h"

namespace {

// The screens' text: Droid Sans, weight 600, 14 pt (arrows up to 30 pt).
QFont screenFont() {
    QFont font(QStringLiteral("Droid Sans"));
    font.setPointSize(18);
    font.setWeight(QFont::DemiBold);
    return font;
}

QString text(uint ucs4) { return QString::fromUcs4(&ucs4, 1); }

// Family of the font that actually supplies the glyph of `ucs4`, after
// substitution and fallback; empty when no font has it.
QString familyDrawing(uint ucs4, const QFont& font) {
    QTextLayout layout(text(ucs4), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        if (raw.isValid() && raw.supportsCharacter(ucs4)) return raw.familyName();
    }
    return QString();
}

QImage render(uint ucs4, const QFont& font) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, text(ucs4));
    painter.end();
    return image;
}

int litPixels(const QImage& image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 64) ++lit;
    return lit;
}

}  // namespace

class FontsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { kdx::installFontSubstitutes(); }
    void droidSansResolvesToAStandIn();
    void glyphsAreDrawn_data();
    void glyphsAreDrawn();
};

void FontsTest::droidSansResolvesToAStandIn() {
    const QStringList installed = QFontDatabase().families();
    const QString resolved = QFontInfo(screenFont()).family();
    QVERIFY2(installed.contains(resolved), qPrintable(resolved));
    // Where Droid Sans itself is missing, the first stand-in named by the
    // substitution is used, not whatever the system would pick.
    const QString expected =
        installed.contains(QStringLiteral("Droid Sans")) ? QStringLiteral("Droid Sans") : QStringLiteral("Open Sans");
    QVERIFY2(installed.contains(expected), "neither Droid Sans nor Open Sans is installed");
    QCOMPARE(resolved, expected);
}

void FontsTest::glyphsAreDrawn_data() {
    QTest::addColumn<uint>("ucs4");
    QTest::newRow("left arrow U+2B05") << 0x2B05u;
    QTest::newRow("right arrow U+27A1") << 0x27A1u;
    QTest::newRow("up arrow U+2B06") << 0x2B06u;
    QTest::newRow("down arrow U+2B07") << 0x2B07u;
    QTest::newRow("full block U+2588") << 0x2588u;
    QTest::newRow("letter") << uint('K');
    QTest::newRow("question mark") << uint('?');
}

void FontsTest::glyphsAreDrawn() {
    QFETCH(uint, ucs4);
    const QFont font = screenFont();

    const QString family = familyDrawing(ucs4, font);
    QVERIFY2(!family.isEmpty(), "no installed font has this character");

    // What an unassigned code point looks like: a replacement box or nothing.
    const QImage missing = render(0xE000, font);
    const QImage drawn = render(ucs4, font);
    QVERIFY(litPixels(drawn) > 20);
    QVERIFY(drawn != missing);
}

QTEST_MAIN(FontsTest)
#include "test_fonts.moc"
