// The per-model tables, the fallback for an unknown model code and the
// clamping rule of knob-driven settings.
#include <QtTest>

#include <climits>
#include <vector>

#include "visca/models.h"

using namespace kdx;

// Registers std::vector<int> with Qt's meta-type system so that QTest::addColumn and QFETCH can
// carry it as a row value in the limit and format tables.
Q_DECLARE_METATYPE(std::vector<int>)

class TestModels : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs each slot once per row that its matching *_data slot adds, with QFETCH reading
    // the row's columns by name.
    void limitRows_data();
    void limitRows();
    void featureRows_data();
    void featureRows();
    void formatRows_data();
    void formatRows();
    void unknownModelUsesGenericRow_data();
    void unknownModelUsesGenericRow();
    void clampStep_data();
    void clampStep();
    void clampWithModelLimits_data();
    void clampWithModelLimits();
};

void TestModels::limitRows_data() {
    QTest::addColumn<int>("model");
    // lower, upper for red, blue, sharpness, gamma, saturation, shutter, gain,
    // iris, zoom, focus, pedestal, digital zoom.
    QTest::addColumn<std::vector<int>>("pairs");
    // Pairs are read as lower then upper, in the limit order listed above. For Vella: sharpness is
    // 0..20, gamma 0..10, zoom 0..16384, focus 6500..34000 and digital zoom 1..12.
    QTest::newRow("Vella") << int(Vella) << std::vector<int>{0, 255, 0, 255, 0, 20,    0,    10,    0, 14, 0, 21,
                                                             0, 15,  0, 20,  0, 16384, 6500, 34000, 0, 32, 1, 12};
    // Kite's zoom and focus are both 0..0, so any step on them stays at 0. This matches the zoom
    // and focus flags being 0 in Kite's feature row.
    QTest::newRow("Kite") << int(Kite) << std::vector<int>{0, 255, 0, 255, 0, 20, 0, 10, 0, 14, 0, 21,
                                                           0, 15,  0, 20,  0, 0,  0, 0,  0, 32, 1, 12};
    // Wren differs from Vella only in gamma, whose upper limit is 4 instead of 10.
    QTest::newRow("Wren") << int(Wren) << std::vector<int>{0, 255, 0, 255, 0, 20,    0,    4,     0, 14, 0, 21,
                                                           0, 15,  0, 20,  0, 16384, 6500, 34000, 0, 32, 1, 12};
    QTest::newRow("Heron") << int(Heron) << std::vector<int>{0, 255, 0, 255, 0, 20,    0,    4,     0, 14, 0, 21,
                                                             0, 15,  0, 20,  0, 16384, 6500, 34000, 0, 32, 1, 12};
    // Generic has the widest ranges, such as shutter 0..100 and zoom and focus 0..65535. Unknown
    // model codes fall back to this row.
    QTest::newRow("Generic") << int(Generic) << std::vector<int>{0, 255, 0, 255, 0, 100,   0, 10,    0, 16, 0, 100,
                                                                 0, 100, 0, 100, 0, 65535, 0, 65535, 0, 32, 1, 12};
    QTest::newRow("Finch") << int(Finch) << std::vector<int>{0, 255, 0, 255, 0, 20,    0,    10,    0, 14, 0, 21,
                                                             0, 15,  0, 20,  0, 16384, 6500, 34000, 0, 32, 1, 12};
}

void TestModels::limitRows() {
    QFETCH(int, model);
    QFETCH(std::vector<int>, pairs);
    // Checks the row's length first, so that a table with a different kLimitCount fails here
    // instead of reading past the end of the vector.
    QCOMPARE(int(pairs.size()), 2 * kLimitCount);
    for (int l = 0; l < kLimitCount; ++l) {
        const LimitPair got = limits(model, Limit(l));
        QCOMPARE(got.lower, pairs[2 * l]);
        QCOMPARE(got.upper, pairs[2 * l + 1]);
        // Ties the accessor to the raw modellimits array, so both views of the table must stay in
        // step.
        QCOMPARE(modellimits[model][l].upper, got.upper);
    }
}

void TestModels::featureRows_data() {
    QTest::addColumn<int>("model");
    // red blue sharp gamma sat shutter gain iris zoom focus expo-gamma pan
    // tilt nr hue pedestal
    QTest::addColumn<QString>("flags");
    // Character i is feature i in the order of the comment above. For Vella, pan, tilt and
    // pedestal are 0 and every other feature is 1.
    QTest::newRow("Vella") << int(Vella) << QStringLiteral("1111111111100110");
    QTest::newRow("Kite") << int(Kite) << QStringLiteral("1111111000100111");
    QTest::newRow("Wren") << int(Wren) << QStringLiteral("1111111111100110");
    QTest::newRow("Heron") << int(Heron) << QStringLiteral("1111111111111110");
    QTest::newRow("Generic") << int(Generic) << QStringLiteral("1111111111111111");
    QTest::newRow("Finch") << int(Finch) << QStringLiteral("1111111000100111");
}

void TestModels::featureRows() {
    QFETCH(int, model);
    QFETCH(QString, flags);
    QCOMPARE(flags.size(), int(kFeatureCount));
    QString got;
    for (int f = 0; f < kFeatureCount; ++f) {
        got += hasFeature(model, Feature(f)) ? QLatin1Char('1') : QLatin1Char('0');
        // modelfeatures holds 0 or 1 per entry, and it must agree with hasFeature for each model
        // and feature.
        QCOMPARE(modelfeatures[model][f], hasFeature(model, Feature(f)) ? 1 : 0);
    }
    QCOMPARE(got, flags);
}

void TestModels::formatRows_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<std::vector<int>>("offered");
    // Lists every code from 0 to kFormatCount - 1, for the models that offer all formats.
    std::vector<int> every;
    for (int c = 0; c < kFormatCount; ++c) every.push_back(c);
    // The codes must be in ascending order, because formatRows collects the offered codes by
    // walking c upward.
    QTest::newRow("Vella") << int(Vella) << std::vector<int>{1, 4, 9, 12, 19, 20, 27, 28, 29, 30};
    QTest::newRow("Kite") << int(Kite) << std::vector<int>{1, 2, 4, 6, 7, 8, 9, 10, 12, 14, 19, 20, 21};
    QTest::newRow("Wren") << int(Wren) << std::vector<int>{1, 2, 4, 7, 8, 9, 10, 12, 15, 17, 19, 20, 21};
    QTest::newRow("Heron") << int(Heron) << every;
    QTest::newRow("Generic") << int(Generic) << every;
    QTest::newRow("Finch") << int(Finch) << std::vector<int>{1, 2, 4, 6, 7, 8, 9, 10, 12, 14, 19, 20, 21};
}

void TestModels::formatRows() {
    QFETCH(int, model);
    QFETCH(std::vector<int>, offered);
    std::vector<int> got;
    for (int c = 0; c < kFormatCount; ++c) {
        if (offersFormat(model, c)) got.push_back(c);
        QCOMPARE(modelformats[model][c], offersFormat(model, c) ? 1 : 0);
    }
    QCOMPARE(got, offered);
    // Codes past the table are never offered, whatever the model.
    QVERIFY(!offersFormat(model, -1));
    // Codes at or past kFormatCount and negative codes, including both int extremes, must be
    // refused rather than used as an index into modelformats.
    QVERIFY(!offersFormat(model, kFormatCount));
    QVERIFY(!offersFormat(model, INT_MAX));
    QVERIFY(!offersFormat(model, INT_MIN));
}

void TestModels::unknownModelUsesGenericRow_data() {
    QTest::addColumn<int>("model");
    // The unknown codes include negatives and both int extremes, so modelRow must check both ends
    // of the range.
    QTest::newRow("-1") << -1;
    QTest::newRow("6") << 6;
    QTest::newRow("99") << 99;
    QTest::newRow("INT_MIN") << INT_MIN;
    QTest::newRow("INT_MAX") << INT_MAX;
}

void TestModels::unknownModelUsesGenericRow() {
    QFETCH(int, model);
    // Limits, features and formats all follow from the row that modelRow picks. So an unknown code
    // must see exactly Generic's values.
    QCOMPARE(modelRow(model), int(Generic));
    for (int l = 0; l < kLimitCount; ++l) {
        QCOMPARE(limits(model, Limit(l)).lower, modellimits[Generic][l].lower);
        QCOMPARE(limits(model, Limit(l)).upper, modellimits[Generic][l].upper);
    }
    // This holds because Generic's feature row is all ones and it offers every format.
    for (int f = 0; f < kFeatureCount; ++f) QCOMPARE(hasFeature(model, Feature(f)), true);
    for (int c = 0; c < kFormatCount; ++c) QCOMPARE(offersFormat(model, c), true);
    // The valid codes keep their own rows.
    for (int m = 0; m < kModelCount; ++m) QCOMPARE(modelRow(m), m);
}

void TestModels::clampStep_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("expected");

    // The expected results follow one rule. A negative delta tests only the lower limit: max(value
    // + delta, lower). A zero or positive delta tests only the upper limit: min(value + delta,
    // upper).
    QTest::newRow("inside, up") << 5 << 1 << 0 << 20 << 6;
    QTest::newRow("inside, down") << 5 << -3 << 0 << 20 << 2;
    QTest::newRow("up onto the upper limit") << 19 << 1 << 0 << 20 << 20;
    QTest::newRow("up past the upper limit") << 18 << 5 << 0 << 20 << 20;
    QTest::newRow("down onto the lower limit") << 1 << -1 << 0 << 20 << 0;
    QTest::newRow("down past the lower limit") << 2 << -5 << 0 << 20 << 0;
    QTest::newRow("at upper, delta 0") << 20 << 0 << 0 << 20 << 20;
    QTest::newRow("at lower, delta 0") << 0 << 0 << 0 << 20 << 0;
    // 7000 - 1100 = 5900, which is below 6500, so the result is the lower limit, not 0.
    QTest::newRow("nonzero lower") << 7000 << -1100 << 6500 << 34000 << 6500;
    // A decrease tests only the lower limit, an increase only the upper one.
    QTest::newRow("above range, down walks back") << 50 << -1 << 0 << 20 << 49;
    QTest::newRow("above range, up is pulled to upper") << 50 << 1 << 0 << 20 << 20;
    QTest::newRow("above range, delta 0 counts as up") << 50 << 0 << 0 << 20 << 20;
    QTest::newRow("below range, up walks back") << -10 << 1 << 0 << 20 << -9;
    QTest::newRow("below range, down is pulled to lower") << -10 << -1 << 0 << 20 << 0;
    // A delta of 0 goes the upward way: min(-10, 20) = -10. A value below the range is left where
    // it is.
    QTest::newRow("below range, delta 0 stays") << -10 << 0 << 0 << 20 << -10;
    QTest::newRow("empty range 0..0, up") << 0 << 1 << 0 << 0 << 0;
    QTest::newRow("empty range 0..0, down") << 0 << -1 << 0 << 0 << 0;
    // Extreme stored values and deltas must not overflow.
    QTest::newRow("INT_MAX up") << INT_MAX << 1 << 0 << 255 << 255;
    QTest::newRow("INT_MAX plus INT_MAX") << INT_MAX << INT_MAX << 0 << 255 << 255;
    // A decrease only checks the lower limit, so a stored INT_MAX steps to INT_MAX - 1 even though
    // the upper limit is 255.
    QTest::newRow("INT_MAX down walks back") << INT_MAX << -1 << 0 << 255 << INT_MAX - 1;
    QTest::newRow("INT_MIN down") << INT_MIN << -1 << 0 << 255 << 0;
    QTest::newRow("INT_MIN plus INT_MIN") << INT_MIN << INT_MIN << 0 << 255 << 0;
    QTest::newRow("INT_MIN up walks back") << INT_MIN << 1 << 0 << 255 << INT_MIN + 1;
    QTest::newRow("huge delta up from inside") << 10 << INT_MAX << 0 << 255 << 255;
    QTest::newRow("huge delta down from inside") << 10 << INT_MIN << 0 << 255 << 0;
}

void TestModels::clampStep() {
    QFETCH(int, value);
    QFETCH(int, delta);
    QFETCH(int, lower);
    QFETCH(int, upper);
    QFETCH(int, expected);
    QCOMPARE(kdx::clampStep(value, delta, lower, upper), expected);
    // The four-int form and the LimitPair form must give the same result for every row.
    QCOMPARE(kdx::clampStep(value, delta, LimitPair{lower, upper}), expected);
}

void TestModels::clampWithModelLimits_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    // Vella's sharpness upper limit is 20. Stepping down from 50 gives 49, while stepping up is
    // pulled to 20.
    QTest::newRow("Vella sharpness 50, one down") << int(Vella) << int(LimSharpness) << 50 << -1 << 49;
    QTest::newRow("Vella sharpness 50, one up") << int(Vella) << int(LimSharpness) << 50 << 1 << 20;
    // 3 + 5 = 8, which Wren's gamma upper limit of 4 cuts to 4. The same step on Vella would give
    // 8, since its gamma limit is 10.
    QTest::newRow("Wren gamma stops at 4") << int(Wren) << int(LimGamma) << 3 << 5 << 4;
    QTest::newRow("Vella gamma stops at 10") << int(Vella) << int(LimGamma) << 3 << 50 << 10;
    QTest::newRow("Kite zoom stays 0") << int(Kite) << int(LimZoomPos) << 0 << 327 << 0;
    // 8000 - 5500 = 2500, which Heron's focus lower limit of 6500 raises to 6500.
    QTest::newRow("Heron focus floor") << int(Heron) << int(LimFocusPos) << 8000 << -5500 << 6500;
    QTest::newRow("Generic shutter 100") << int(Generic) << int(LimShutter) << 99 << 4 << 100;
    // 2 - 3 = -1, which is lifted to digital zoom's lower limit of 1.
    QTest::newRow("digital zoom floor 1") << int(Finch) << int(LimDZoom) << 2 << -3 << 1;
    // Code 42 falls back to Generic's sharpness range of 0..100, so 50 + 1 gives 51. Vella would
    // give 20.
    QTest::newRow("unknown model, Generic sharpness") << 42 << int(LimSharpness) << 50 << 1 << 51;
}

void TestModels::clampWithModelLimits() {
    QFETCH(int, model);
    QFETCH(int, limit);
    QFETCH(int, value);
    QFETCH(int, delta);
    QFETCH(int, expected);
    // Chains the model lookup into the LimitPair overload, as a knob handler would.
    QCOMPARE(kdx::clampStep(value, delta, limits(model, Limit(limit))), expected);
}

// Runs the tests without a GUI application. The moc include that follows is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestModels)
#include "test_models.moc"
